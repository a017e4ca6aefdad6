/*
 * Builds an aligned copy of the host's input sequence before each block. Events are copied one at
 * a time into the fixed room and each is checked in the copy. The copy's declared size grows only
 * past events that passed, so any early return leaves a valid sequence of the events accepted so
 * far.
 */
#include "Lv2InputSequence.h"

#include <algorithm>
#include <cstring>

namespace pelloran
{
namespace
{
uint64_t padded (uint64_t size)
{
    // Rounds up to the next multiple of eight, the atom padding: 13 gives 16, and 16 stays 16.
    return (size + 7) & ~uint64_t { 7 };
}

LV2_URID mapUri (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}
} // namespace

Lv2InputSequence::Lv2InputSequence (const LV2_URID_Map& map)
    : words (roomBytes / sizeof (uint64_t)),
      sequenceType (mapUri (map, LV2_ATOM__Sequence)),
      object (mapUri (map, LV2_ATOM__Object)),
      blank (mapUri (map, LV2_ATOM__Blank)),
      urid (mapUri (map, LV2_ATOM__URID))
{
    // So the port JUCE is connected to holds an empty sequence before the first block.
    take (nullptr);
}

void Lv2InputSequence::take (const LV2_Atom_Sequence* host)
{
    auto& copy = sequence();
    // Reset first, so every return below leaves at least this empty sequence.
    copy.atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
    copy.body = { 0, 0 };

    if (host == nullptr || host->atom.type != sequenceType || host->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;
    copy.body = host->body;

    // Offsets from the start of both buffers; nothing at or after `end` is read.
    const auto* from = reinterpret_cast<const uint8_t*> (host);
    auto* to = reinterpret_cast<uint8_t*> (words.data());
    // Capped at the room: a host declaring 100000 bytes is read only up to 65536.
    const auto end = std::min<uint64_t> (sizeof (LV2_Atom) + uint64_t { host->atom.size }, roomBytes);

    for (uint64_t offset = sizeof (LV2_Atom_Sequence); offset + sizeof (LV2_Atom_Event) <= end;)
    {
        LV2_Atom_Event header;
        std::memcpy (&header, from + offset, sizeof header);
        // The sums are 64-bit, so a body size near 2^32 cannot wrap around past end.
        const auto bodyEnd = offset + sizeof (LV2_Atom_Event) + header.body.size;
        if (bodyEnd > end)
            return;

        // Checked in the copy, which is aligned and stays as it was checked.
        const auto next = padded (bodyEnd);
        std::memcpy (to + offset, from + offset, bodyEnd - offset);
        std::memset (to + bodyEnd, 0, next - bodyEnd);
        if (! isWellFormed (reinterpret_cast<const LV2_Atom_Event*> (to + offset)->body))
            return;

        copy.atom.size = (uint32_t) (next - sizeof (LV2_Atom));
        offset = next;
    }
}

bool Lv2InputSequence::isWellFormed (const LV2_Atom& body) const
{
    if (body.type != object && body.type != blank)
        return true;
    if (body.size < sizeof (LV2_Atom_Object_Body))
        return false;

    // The properties as lv2_atom_object_next steps through them, up to the object's end.
    const auto* bytes = reinterpret_cast<const uint8_t*> (&body + 1);
    for (uint64_t offset = sizeof (LV2_Atom_Object_Body); offset < body.size;)
    {
        if (offset + sizeof (LV2_Atom_Property_Body) > body.size)
            return false;

        const auto& property = *reinterpret_cast<const LV2_Atom_Property_Body*> (bytes + offset);
        const auto valueEnd = offset + sizeof (LV2_Atom_Property_Body) + property.value.size;
        // A URID value shorter than its four bytes would be read beyond the property.
        if (valueEnd > body.size || (property.value.type == urid && property.value.size < sizeof (LV2_URID)))
            return false;

        offset = padded (valueEnd);
    }
    return true;
}

} // namespace pelloran
