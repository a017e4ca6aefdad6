#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <vector>

namespace pelloran
{

/** A host's feature list with its integer options in the one form JUCE's LV2 client reads: an
    atom:Int of four bytes. Hosts also send an atom:Int of eight bytes (Audacity) or an
    atom:Long; their value is read at its own width and handed on as four bytes when it fits.
    Anything else is handed on untouched, so JUCE refuses what it could not read before.
    The copy lives as long as this object. */
class Lv2ReadableOptions
{
public:
    explicit Lv2ReadableOptions (const LV2_Feature* const* features);

    const LV2_Feature* const* features() const { return list.empty() ? hostFeatures : list.data(); }

private:
    const LV2_Feature* const* hostFeatures;
    std::vector<LV2_Options_Option> options;
    std::vector<int32_t> values;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> list;
};

} // namespace pelloran
