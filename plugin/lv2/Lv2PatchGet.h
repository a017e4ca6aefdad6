#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <vector>

namespace pelloran
{

/** Answers a host's patch:Get, which JUCE's LV2 client ignores: each parameter asked for (all
    of them when the message names no property) gets a patch:Set of the raw value the processor
    runs on and saves, in the form JUCE's client sends its own changes, on the notify port after
    the block.
    Built at instantiation; read and write run on the audio thread and neither allocate nor
    lock. */
class Lv2PatchGet
{
public:
    Lv2PatchGet (LV2_URID_Map map, const char* pluginUri, const juce::AudioProcessorValueTreeState& parameters);

    // Before the block: notes what the input sequence asks for. Its events are trusted to lie
    // within it, as Lv2InputSequence's copy has them.
    void read (const LV2_Atom_Sequence& in);

    // After the block: appends the answers to the sequence JUCE's client wrote, within the
    // room the host offered (the output atom's size before the block, counted as JUCE does
    // from the start of the buffer). Answers that do not fit are dropped whole.
    void write (LV2_Atom_Sequence& out, uint32_t room);

private:
    struct Property
    {
        LV2_URID urid;
        const std::atomic<float>* raw;
        bool asked;
    };

    std::vector<Property> properties;
    bool anyAsked = false;

    LV2_URID_Map map;
    LV2_Atom_Forge forge;
    const LV2_URID plugin, sequence, object, blank, urid, get, set, subject, property, value;
};

} // namespace pelloran
