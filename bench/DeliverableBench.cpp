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
//
// --paired[=ROWS] prints ratios measured another way instead: tick and the plug-ins take
// turns on each row (ROWS, e.g. 48000/256, picks rows by name), so that a machine whose
// speed drifts slows both sides of each ratio alike.

#include "DeliverablePaths.h"
#include "SummaryReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
// A path fed the way a host feeds it: noise block after block, round and round, with the
// distance the host asks for sent whenever it changes.
template <typename Path>
struct Fed
{
    Fed (double r, int b, bool s) : path (r, b), rate (r), block (b), sweep (s) {}

    void nextBlock()
    {
        if (offset + block > bench::noiseLength)
            offset = 0;
        const auto metres = (float) bench::targetAt (sweep, (double) done / rate);
        const bool changed = metres != sent;
        sent = metres;
        path.run (noise (0).data() + offset, noise (1).data() + offset, block, changed ? &metres : nullptr);
        lastOffset = offset;
        offset += block;
        done += block;
    }

    void warmUp()
    {
        while ((double) done < Path::warmUpSeconds * rate)
            nextBlock();
    }

    bool processedLastBlock() const { return path.processed (noise (0).data() + lastOffset); }

    Path path;
    const double rate;
    const int block;
    const bool sweep;
    int offset = 0, lastOffset = 0;
    long long done = 0;
    float sent = -1.0f;
};

// One row: the path built for the rate and block, warmed up, then timed over the benchmark's
// iterations (a block each).
template <typename Path>
void runRow (benchmark::State& state, double rate, int block, bool sweep)
{
    Fed<Path> fed (rate, block, sweep);
    if (! fed.path.isValid())
    {
        state.SkipWithError ("the plug-in did not load, instantiate or activate");
        return;
    }
    fed.warmUp();

    for (auto _ : state)
        fed.nextBlock();

    if (! fed.processedLastBlock())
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

//==============================================================================
// Paired ratios, for a machine whose speed drifts: on one row, tick and the plug-ins take
// turns, each turn a whole loop over the same length of audio timed on the thread's CPU
// clock, and every plug-in turn is divided by the tick turn just before it, so that a slow
// or fast spell falls on both. Prints each row's median ratio and the spread of the middle
// half of the turns.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

template <typename Path>
double turn (Fed<Path>& fed, long long blocks)
{
    const double start = threadSeconds();
    for (long long i = 0; i < blocks; ++i)
        fed.nextBlock();
    return threadSeconds() - start;
}

struct Spread
{
    double median, low, high;   // the median and the quartiles
};

Spread spreadOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto at = [&v] (double q) { return v[(size_t) std::lround (q * (double) (v.size() - 1))]; };
    return { at (0.5), at (0.25), at (0.75) };
}

bool pairedRow (double rate, int block, bool sweep)
{
    constexpr int turns = 31;
    constexpr double audioSecondsPerTurn = 2.0;
    Fed<bench::TickPath> tick (rate, block, sweep);
    Fed<bench::Lv2Path> lv2 (rate, block, sweep);
    Fed<bench::ClapPath> clap (rate, block, sweep);
    if (! lv2.path.isValid() || ! clap.path.isValid())
        return false;
    lv2.warmUp();
    clap.warmUp();

    const auto blocks = std::max (1LL, (long long) (audioSecondsPerTurn * rate / block));
    std::vector<double> lv2Ratios, clapRatios, tickSpeeds;
    for (int i = 0; i < turns; ++i)
    {
        const double tickTime = turn (tick, blocks);
        lv2Ratios.push_back (tickTime / turn (lv2, blocks));
        clapRatios.push_back (tickTime / turn (clap, blocks));
        tickSpeeds.push_back ((double) blocks * block / rate / tickTime);
    }
    if (! lv2.processedLastBlock() || ! clap.processedLastBlock())
        return false;

    const auto l = spreadOf (lv2Ratios), c = spreadOf (clapRatios), t = spreadOf (tickSpeeds);
    std::printf ("%-18s %5.2f (%4.2f-%4.2f) %5.2f (%4.2f-%4.2f) %5.0fx (%3.0f-%3.0f)\n", rowName (rate, block, sweep).c_str(),
                 l.median, l.low, l.high, c.median, c.low, c.high, t.median, t.low, t.high);
    std::fflush (stdout);
    return true;
}

// The paired ratios of every row whose name contains `rows` (all rows when it is empty).
int runPaired (const std::string& rows)
{
    std::printf ("%-18s %-17s %-17s %s\n", "rate/block/mode", "lv2/tick", "clap/tick", "tick");
    bool failed = false;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 256, 1024 })
            for (bool sweep : { false, true })
                if (rowName (rate, block, sweep).find (rows) != std::string::npos && ! pairedRow (rate, block, sweep))
                {
                    std::printf ("%-18s a plug-in did not load, or its last block was not the effect's\n",
                                 rowName (rate, block, sweep).c_str());
                    failed = true;
                }
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE inside the plug-ins falls back to display ":0.0" when DISPLAY is unset, which may be
    // some other program's server that goes away mid-run and takes this process with it. The
    // audio path needs no display.
    setenv ("DISPLAY", ":nodisplay", 0);

    // --paired[=ROWS]: the paired ratios instead of the benchmark, for the rows whose names
    // contain ROWS (e.g. --paired=48000/256).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--paired", 8) == 0 && (argv[i][8] == '\0' || argv[i][8] == '='))
            return runPaired (argv[i][8] == '=' ? argv[i] + 9 : "");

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
