#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace pelloran
{

/** The host's input sequence as JUCE's client and the patch:Get reader see it: a copy of its
    leading well-formed events, so that neither reads past what the host declared. An event is
    well formed when its header and body lie within the sequence's declared size, and, for an
    object, each property lies within the object and each URID value holds its four bytes. The
    first event that is not ends the copy.
    The room is made at instantiation; take runs on the audio thread, neither allocating nor
    locking. */
class Lv2InputSequence
{
public:
    // The copy's room, header included: far more than JUCE's own description asks hosts for.
    static constexpr uint32_t roomBytes = 65536;

    explicit Lv2InputSequence (const LV2_URID_Map& map);

    // What JUCE's input port is connected to. The address stays as long as this object.
    LV2_Atom_Sequence& sequence() { return *reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

    // Before each block: the copy of the host's sequence (none when null or not a sequence).
    void take (const LV2_Atom_Sequence* host);

private:
    bool isWellFormed (const LV2_Atom& body) const;

    std::vector<uint64_t> words;   // 64-bit words keep the events aligned
    const LV2_URID sequenceType, object, blank, urid;
};

} // namespace pelloran
