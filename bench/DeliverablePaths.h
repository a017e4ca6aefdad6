#pragma once

// The three ways the deliverable benchmark runs the effect, each built for one sample rate and
// longest block: the LV2 library and the CLAP library through their entry points, hosted as a
// host hosts them, and the plain per-sample engine path. Each runs one block at a time
// (with the distance when the host changes it) and tells whether its last block was processed.

#include "BenchSignals.h"
#include "ClapTestHost.h"
#include "Lv2Host.h"

#include <benchmark/benchmark.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench
{
// Long enough for a fixed distance to settle completely from the plug-in's default (the
// smoothing's time constant is 0.15 s; the double it keeps stops moving after about 5 s).
constexpr double pluginWarmUpSeconds = 8.0;

// Whether a block's output is the effect's: finite, not silent and not the input passed
// through. A path that fails or bypasses quietly must not pass for a fast one.
inline bool isProcessed (const float* inL, const std::vector<float>& left, const std::vector<float>& right)
{
    bool nonZero = false;
    for (const auto* channel : { &left, &right })
        for (float x : *channel)
        {
            if (! std::isfinite (x))
                return false;
            nonZero = nonZero || x != 0.0f;
        }
    return nonZero && ! std::equal (left.begin(), left.end(), inL);
}

//==============================================================================
// The LV2 library as a host runs it: its own buffers connected to the ports before each run,
// and a patch:Set of the distance in the input sequence when the value changes.
class Lv2Path
{
public:
    Lv2Path (double rate, int block)
        : host (rate, block),
          inSequence (sequenceBytes / sizeof (uint64_t)),
          outSequence (sequenceBytes / sizeof (uint64_t))
    {
        if (host.plugin == nullptr)
            return;
        instance = lilv_plugin_instantiate (host.plugin, rate, host.features());
        if (instance == nullptr)
            return;

        for (auto& buffer : audioIn)
            buffer.resize ((size_t) block);
        for (auto& buffer : audioOut)
            buffer.resize ((size_t) block);
        lv2_atom_forge_init (&forge, &host.uridMap);
        writeSequence (nullptr);
        connectPortsAndActivate (instance, audioIn, audioOut, inSequence, outSequence, latency, freeWheeling, enabled);
    }

    ~Lv2Path()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    bool isValid() const { return instance != nullptr; }
    bool processed (const float* inL) const { return isProcessed (inL, audioOut[0], audioOut[1]); }
    static const char* name() { return "lv2"; }
    static constexpr double warmUpSeconds = pluginWarmUpSeconds;

    void run (const float* left, const float* right, int frames, const float* metres)
    {
        lilv_instance_connect_port (instance, 0, const_cast<float*> (left));
        lilv_instance_connect_port (instance, 1, const_cast<float*> (right));
        if (metres != nullptr || sentLast)
            writeSequence (metres);

        // The output sequence's size tells the plug-in how much room it has.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outSequence.data());
        out->atom.size = (uint32_t) (sequenceBytes - sizeof (LV2_Atom));
        out->atom.type = chunk;

        lilv_instance_run (instance, (uint32_t) frames);
    }

private:
    // A sequence holding one patch:Set of the distance at frame 0, or an empty one.
    void writeSequence (const float* metres)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inSequence.data()), sequenceBytes);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (metres != nullptr)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, distance);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, *metres);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        sentLast = metres != nullptr;
    }

    static constexpr size_t sequenceBytes = 16384;

    Lv2Host host;
    LilvInstance* instance = nullptr;
    std::vector<float> audioIn[2], audioOut[2];
    std::vector<uint64_t> inSequence, outSequence;   // 64-bit words keep atoms aligned
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge {};
    bool sentLast = false;
    const LV2_URID patchSet = host.map (LV2_PATCH__Set), patchProperty = host.map (LV2_PATCH__property),
                   patchValue = host.map (LV2_PATCH__value), chunk = host.map (LV2_ATOM__Chunk),
                   distance = host.map (std::string (JucePlugin_LV2URI) + ":distance");
};

//==============================================================================
// The CLAP library as a host runs it: process calls laid out once, pointed at the host's
// buffers each block, with a parameter value event when the distance changes.
class ClapPath
{
public:
    ClapPath (double rate, int block)
        : outL ((size_t) block), outR ((size_t) block)
    {
        if (! plugin.isValid() || ! plugin.activate (rate, (uint32_t) block))
            return;

        const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        clap_param_info_t info {};
        if (params == nullptr || params->count (plugin.plugin) != 1 || ! params->get_info (plugin.plugin, 0, &info))
            return;

        // A global change of the one parameter, at the block's start.
        change = { { sizeof (change), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 }, info.id, info.cookie, -1, -1, -1, -1, 0.0 };
        valid = true;
    }

    bool isValid() const { return valid; }
    bool processed (const float* inL) const { return ! failed && isProcessed (inL, outL, outR); }
    static const char* name() { return "clap"; }
    static constexpr double warmUpSeconds = pluginWarmUpSeconds;

    void run (const float* left, const float* right, int frames, const float* metres)
    {
        inChannels[0] = const_cast<float*> (left);
        inChannels[1] = const_cast<float*> (right);
        eventCount = metres != nullptr ? 1u : 0u;
        if (metres != nullptr)
            change.value = std::log10 ((double) *metres / 8.0);   // the parameter's normalised value
        call.frames_count = (uint32_t) frames;

        failed = plugin.process (call) != CLAP_PROCESS_CONTINUE || failed;
        call.steady_time += frames;
    }

private:
    static clap_test::Library& library()
    {
        static clap_test::Library loaded (PELLORAN_CLAP_FILE);
        return loaded;
    }

    static uint32_t CLAP_ABI eventsSize (const clap_input_events_t* list)
    {
        return static_cast<const ClapPath*> (list->ctx)->eventCount;
    }

    static const clap_event_header_t* CLAP_ABI eventAt (const clap_input_events_t* list, uint32_t index)
    {
        const auto* self = static_cast<const ClapPath*> (list->ctx);
        return index < self->eventCount ? &self->change.header : nullptr;
    }

    clap_test::Host host;
    clap_test::Plugin plugin { library(), host, PELLORAN_CLAP_ID };
    bool valid = false, failed = false;
    std::vector<float> outL, outR;
    float* inChannels[2] {};
    float* outChannels[2] { outL.data(), outR.data() };
    clap_audio_buffer_t inputs { inChannels, nullptr, 2, 0, 0 }, outputs { outChannels, nullptr, 2, 0, 0 };
    clap_event_param_value_t change {};
    uint32_t eventCount = 0;
    clap_input_events_t events { this, eventsSize, eventAt };
    clap_test::OutputEvents outEvents;
    clap_process_t call { 0, 0, nullptr, &inputs, &outputs, 1, 1, &events, outEvents.list() };
};

//==============================================================================
// The plain per-sample engine path, the reference every faster path is measured against.
class TickPath
{
public:
    TickPath (double rate, int block)
        : outL ((size_t) block), outR ((size_t) block)
    {
        engine.prepare (rate, block);
    }

    bool isValid() const { return true; }
    bool processed (const float* inL) const { return isProcessed (inL, outL, outR); }
    static const char* name() { return "tick"; }
    static constexpr double warmUpSeconds = 0.0;   // the full control update every period, settled or not

    void run (const float* left, const float* right, int frames, const float* metres)
    {
        if (metres != nullptr)
            engine.distance = *metres;
        plainTicks (engine, left, right, outL.data(), outR.data(), frames);
        benchmark::DoNotOptimize (outL.data());
    }

private:
    pelloran::Engine engine;
    std::vector<float> outL, outR;
};
} // namespace bench
