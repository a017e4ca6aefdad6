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

#include "DeliverablePaths.h"
#include "SummaryReporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const std::vector<float>& noise (int channel)
{
    static const std::vector<float> channels[2] = { bench::whiteNoise (bench::noiseLength, 1),
                                                    bench::whiteNoise (bench::noiseLength, 2) };
    return channels[channel];
}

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
                registerPath<bench::Lv2Path> (rate, block, sweep);
                registerPath<bench::ClapPath> (rate, block, sweep);
                registerPath<bench::TickPath> (rate, block, sweep);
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
    bench::SummaryReporter reporter (rows);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
