#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <vector>

namespace pelloran
{

/** A host's feature list with its integer options in the one form JUCE's LV2 client reads as
    an integer: an atom:Int of four bytes. Hosts also send an atom:Int of eight bytes (Audacity)
    or an atom:Long; their value is read at its own width and handed on as four bytes when it
    fits. Anything else is handed on untouched.

    JUCE's client takes the longest block from the first bufsz:maxBlockLength it can read (an
    atom:Bool, Int, Long, Float or Double), casts it to int itself and sizes its buffers by it,
    whatever it is; so every such length the host announces is checked here, and a list with
    one that is not a whole number of frames from 1 to longestBlock is not to be handed on.

    The copy points into this object, which therefore stays where it was made. */
class Lv2ReadableOptions
{
public:
    // Four times Audacity's 2^20, the longest any host announces; 87 s at 48 kHz.
    static constexpr int64_t longestBlock = int64_t { 1 } << 22;

    explicit Lv2ReadableOptions (const LV2_Feature* const* features);

    Lv2ReadableOptions (const Lv2ReadableOptions&) = delete;
    Lv2ReadableOptions& operator= (const Lv2ReadableOptions&) = delete;

    // False when the host announced a longest block outside the range above.
    bool blockLengthUsable() const { return usable; }

    const LV2_Feature* const* features() const { return list.empty() ? hostFeatures : list.data(); }

private:
    const LV2_Feature* const* hostFeatures;
    bool usable = true;
    std::vector<LV2_Options_Option> options;
    std::vector<int32_t> values;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> list;
};

} // namespace pelloran
