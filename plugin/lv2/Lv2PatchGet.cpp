#include "Lv2PatchGet.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

namespace pelloran
{
namespace
{
// One patch:Set as written below: the event's time and atom header, the object's id and type,
// two properties whose values are four bytes padded to eight.
constexpr uint32_t answerSize = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body)
                                + 2 * (sizeof (LV2_Atom_Property_Body) + 8);

LV2_URID mapUri (LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}
} // namespace

Lv2PatchGet::Lv2PatchGet (LV2_URID_Map hostMap, const char* pluginUri, const juce::AudioProcessorValueTreeState& parameters)
    : map (hostMap),
      plugin (mapUri (map, pluginUri)),
      sequence (mapUri (map, LV2_ATOM__Sequence)),
      object (mapUri (map, LV2_ATOM__Object)),
      blank (mapUri (map, LV2_ATOM__Blank)),
      urid (mapUri (map, LV2_ATOM__URID)),
      get (mapUri (map, LV2_PATCH__Get)),
      set (mapUri (map, LV2_PATCH__Set)),
      subject (mapUri (map, LV2_PATCH__subject)),
      property (mapUri (map, LV2_PATCH__property)),
      value (mapUri (map, LV2_PATCH__value))
{
    lv2_atom_forge_init (&forge, &map);

    // The property URIs JUCE's client gives its parameters: the plug-in's URI, a colon, the id.
    // The tree's raw value, not the parameter's normalised one mapped back, which is often an ulp
    // or two away from it.
    for (const auto* parameter : parameters.processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
            if (const auto* raw = parameters.getRawParameterValue (withId->paramID))
            {
                const auto uri = juce::String (pluginUri) + ":" + juce::URL::addEscapeChars (withId->paramID, true);
                properties.push_back ({ mapUri (map, uri.toRawUTF8()), raw, false });
            }
}

void Lv2PatchGet::read (const LV2_Atom_Sequence& in)
{
    if (in.atom.type != sequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (&in, event)
    {
        if (event->body.type != object && event->body.type != blank)
            continue;

        const auto* message = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (message->body.otype != get)
            continue;

        const LV2_Atom* about = nullptr;
        const LV2_Atom* asked = nullptr;
        lv2_atom_object_get (message, subject, &about, property, &asked, 0);

        // Another subject is not us; a property named otherwise than by URID names nothing.
        if (about != nullptr && (about->type != urid || reinterpret_cast<const LV2_Atom_URID*> (about)->body != plugin))
            continue;
        if (asked != nullptr && asked->type != urid)
            continue;

        for (auto& p : properties)
            if (asked == nullptr || reinterpret_cast<const LV2_Atom_URID*> (asked)->body == p.urid)
                anyAsked = p.asked = true;
    }
}

void Lv2PatchGet::write (LV2_Atom_Sequence& out, uint32_t room)
{
    if (! anyAsked)
        return;
    anyAsked = false;

    // After the events already there, and no earlier than the last of them.
    int64_t time = 0;
    if (out.atom.type == sequence && sizeof (LV2_Atom) + out.atom.size <= room)
    {
        LV2_ATOM_SEQUENCE_FOREACH (&out, event)
            time = event->time.frames;

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (&out), room);
        forge.offset = sizeof (LV2_Atom) + out.atom.size;

        LV2_Atom_Forge_Frame events;
        lv2_atom_forge_push (&forge, &events, (LV2_Atom_Forge_Ref) &out);

        for (const auto& p : properties)
        {
            if (! p.asked || forge.offset + answerSize > forge.size)
                continue;

            lv2_atom_forge_frame_time (&forge, time);
            LV2_Atom_Forge_Frame answer;
            lv2_atom_forge_object (&forge, &answer, 0, set);
            lv2_atom_forge_key (&forge, property);
            lv2_atom_forge_urid (&forge, p.urid);
            lv2_atom_forge_key (&forge, value);
            lv2_atom_forge_float (&forge, p.raw->load());
            lv2_atom_forge_pop (&forge, &answer);
        }

        lv2_atom_forge_pop (&forge, &events);
    }

    for (auto& p : properties)
        p.asked = false;
}

} // namespace pelloran
