// Real-time factor of the built plug-ins, driven through their entry points the way a host
// drives them: the LV2 library through lv2_descriptor (instantiate with the host's features,
// connect ports, activate, run) and the CLAP library through clap_entry (factory, create,
// init, activate, start processing, process). The plain per-sample engine path (tick) runs
// in the same program, and a summary at the end gives every row as a ratio to it as well:
// machines differ and are noisy, ratios travel better than figures.
//
// realtime = seconds of stereo audio processed per CPU second of the processing thread. The
// clock is read around a whole loop of blocks, never per block (a read costs about as much as
// a short block's processing).
// Rows: sample rate, block size, and whether the distance holds still (fixed, 24 m; the plug-in
// settles there before the clock starts) or sweeps 8 -> 80 -> 8 m (a 2 s ramp each way), the
// host sending the new value with every block.

#include "BenchSignals.h"
#include "ClapTestHost.h"
#include "Lv2Host.h"

#include <benchmark/benchmark.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Long enough for a fixed distance to settle completely from the plug-in's default (the
// smoothing's time constant is 0.15 s; the double it keeps stops moving after about 5 s).
constexpr double pluginWarmUpSeconds = 8.0;

const std::vector<float>& noise (int channel)
{
    static const std::vector<float> channels[2] = { bench::whiteNoise (bench::noiseLength, 1),
                                                    bench::whiteNoise (bench::noiseLength, 2) };
    return channels[channel];
}

// Whether a block's output is the effect's: finite, not silent and not the input passed
// through. A path that fails or bypasses quietly must not pass for a fast one.
bool isProcessed (const float* inL, const std::vector<float>& left, const std::vector<float>& right)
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
        bench::plainTicks (engine, left, right, outL.data(), outR.data(), frames);
        benchmark::DoNotOptimize (outL.data());
    }

private:
    pelloran::Engine engine;
    std::vector<float> outL, outR;
};

//==============================================================================
// One row: the path built for the rate and block, fed noise block after block with the
// distance the host asks for, warmed up, then timed over the benchmark's iterations (a block
// each).
template <typename Path>
void runRow (benchmark::State& state, double rate, int block, bool sweep)
{
    Path path (rate, block);
    if (! path.isValid())
    {
        state.SkipWithError ("the plug-in did not load, instantiate or activate");
        return;
    }

    const float* left = noise (0).data();
    const float* right = noise (1).data();
    int offset = 0, lastOffset = 0;
    long long done = 0;
    float sent = -1.0f;
    auto nextBlock = [&]
    {
        if (offset + block > bench::noiseLength)
            offset = 0;
        const auto metres = (float) bench::targetAt (sweep, (double) done / rate);
        const bool changed = metres != sent;
        sent = metres;
        path.run (left + offset, right + offset, block, changed ? &metres : nullptr);
        lastOffset = offset;
        offset += block;
        done += block;
    };

    while ((double) done < Path::warmUpSeconds * rate)
        nextBlock();

    for (auto _ : state)
        nextBlock();

    if (! path.processed (left + lastOffset))
        state.SkipWithError ("the last block was silent, not finite, the input itself, or a call failed");
    const double audioSeconds = (double) state.iterations() * (double) block / rate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

std::string rowName (double rate, int block, bool sweep)
{
    return std::to_string ((int) rate) + "/" + std::to_string (block) + (sweep ? "/sweep" : "/fixed");
}

// The console table as usual, then a summary: each row's real-time factor through LV2, CLAP
// and tick (the median over repetitions, if any) and the ratios to tick.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter (std::vector<std::string> rowsInOrder) : rows (std::move (rowsInOrder)) {}

    bool failed = false;   // some row could not run its path

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("realtime");
            failed = failed || run.error_occurred;
            if (run.error_occurred || counter == run.counters.end())
                continue;
            // Each repetition, or only the medians when the runs themselves are not reported.
            const auto& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                figures[name].push_back (counter->second.value);
            else if (run.aggregate_name == "median")
                medians[name] = counter->second.value;
            else
                continue;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        char line[160];
        std::snprintf (line, sizeof (line), "\n%-18s %10s %10s %10s %10s %10s\n", "rate/block/mode", "lv2", "clap", "tick",
                       "lv2/tick", "clap/tick");
        out << line;
        for (const auto& row : rows)
        {
            const double lv2 = median ("lv2/" + row), clap = median ("clap/" + row), tick = median ("tick/" + row);
            if (std::isnan (lv2) && std::isnan (clap) && std::isnan (tick))
                continue;   // filtered out
            std::snprintf (line, sizeof (line), "%-18s %9.0fx %9.0fx %9.0fx %10.2f %10.2f\n", row.c_str(), lv2, clap, tick,
                           lv2 / tick, clap / tick);
            out << line;
        }
    }

private:
    double median (const std::string& name) const
    {
        auto found = figures.find (name);
        if (found == figures.end() || found->second.empty())
            return medians.count (name) != 0 ? medians.at (name) : std::nan ("");
        auto values = found->second;
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    std::vector<std::string> rows;
    std::map<std::string, std::vector<double>> figures;
    std::map<std::string, double> medians;
};

template <typename Path>
void registerPath (double rate, int block, bool sweep)
{
    const auto name = std::string (Path::name()) + "/" + rowName (rate, block, sweep);
    benchmark::RegisterBenchmark (name.c_str(), runRow<Path>, rate, block, sweep);
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE inside the plug-ins falls back to display ":0.0" when DISPLAY is unset, which may be
    // some other program's server that goes away mid-run and takes this process with it. The
    // audio path needs no display.
    setenv ("DISPLAY", ":nodisplay", 0);

    std::vector<std::string> rows;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 256, 1024 })
            for (bool sweep : { false, true })
            {
                rows.push_back (rowName (rate, block, sweep));
                registerPath<Lv2Path> (rate, block, sweep);
                registerPath<ClapPath> (rate, block, sweep);
                registerPath<TickPath> (rate, block, sweep);
            }

    // On a shared, noisy machine: several short repetitions of every row, run in random order
    // so that a busy spell falls on all paths alike, summed up by their medians. Flags given
    // on the command line come later and win.
    std::vector<char*> args { argv[0] };
    char repetitions[] = "--benchmark_repetitions=7", interleave[] = "--benchmark_enable_random_interleaving=true",
         minTime[] = "--benchmark_min_time=0.2", aggregates[] = "--benchmark_display_aggregates_only=true";
    args.insert (args.end(), { repetitions, interleave, minTime, aggregates });
    args.insert (args.end(), argv + 1, argv + argc);
    int count = (int) args.size();

    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    SummaryReporter reporter (rows);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
