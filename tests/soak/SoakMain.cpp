// Long-running soak of one plug-in format: audio much faster than real time through the built
// deliverable, random block lengths up to the announced maximum, random distance automation
// and a new sample rate every few minutes of audio. Every output sample must be finite. With
// --strict it also holds the plug-in to a steady cost (the last audio minute's real-time
// factor within 20 % of the first, both fed the same signal) and a flat resident size.
//
//   pelloran_soak --format clap|lv2 [--audio-seconds 1800] [--minute-seconds 60]
//                 [--rate-change-seconds 180] [--seed 1] [--strict]

#include "SoakSignal.h"
#include "SoakTarget.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Runs one plug-in format through many audio minutes, each a fixed number of frames at the current
// stretch's rate, and logs per-minute CPU, wall time, resident size, peak and sample counts.
// `parse` fills Settings, then the target is started, warmed up with unmeasured audio, and driven
// minute by minute; a rate change is issued only when a minute crosses into a new stretch. The
// first and last minutes rebuild their generators from one seed, so their real-time factors are
// comparable. Failures are collected as strings and only reported at the end, so one bad minute
// does not stop the run.
struct Settings
{
    std::string format;
    double audioSeconds = 1800.0, minuteSeconds = 60.0, rateChangeSeconds = 180.0;
    uint32_t seed = 1;
    bool strict = false;
};

// Returns false on an unknown argument, or a value flag given as the last argument; atof yields 0
// for unreadable text, which the final checks then reject for the minute length.
bool parse (int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--strict")
            s.strict = true;
        else if (arg == "--format" && hasValue)
            s.format = argv[++i];
        else if (arg == "--audio-seconds" && hasValue)
            s.audioSeconds = std::atof (argv[++i]);
        else if (arg == "--minute-seconds" && hasValue)
            s.minuteSeconds = std::atof (argv[++i]);
        else if (arg == "--rate-change-seconds" && hasValue)
            s.rateChangeSeconds = std::atof (argv[++i]);
        else if (arg == "--seed" && hasValue)
            s.seed = (uint32_t) std::strtoul (argv[++i], nullptr, 10);
        else
            return false;
    }
    // Requiring audioSeconds >= minuteSeconds makes the minute count at least 1, so `log` is never
    // empty when `front()` and `back()` are read.
    return (s.format == "clap" || s.format == "lv2") && s.minuteSeconds > 0.0 && s.rateChangeSeconds >= s.minuteSeconds
           && s.audioSeconds >= s.minuteSeconds;
}

// CPU time of the calling thread only, so time spent by other threads is not counted in a minute's
// cost.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double wallSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    // The second field of statm is the resident page count; the first is read only to reach it.
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The rate of each stretch between changes: 48 kHz first and last (so the first and last
// minute compare like with like), the others in turn between them.
double rateForStretch (int stretch, int stretches)
{
    static const double others[] = { 44100.0, 96000.0, 192000.0, 88200.0 };
    // The last minute always lands in stretch `stretches - 1`, because `stretches` is the ceiling
    // of minutes over minutes per stretch. With a single stretch, every minute runs at 48 kHz.
    if (stretch == 0 || stretch == stretches - 1)
        return 48000.0;
    // For example, with 10 stretches, stretches 1 to 8 get 44.1, 96, 192, 88.2, 44.1, 96, 192 and
    // 88.2 kHz.
    return others[(stretch - 1) % 4];
}

struct Minute
{
    // `peak` is the largest magnitude among finite output samples. `rss` is sampled once, after
    // the minute ends.
    double rate = 0.0, cpu = 0.0, wall = 0.0, rss = 0.0, peak = 0.0;
    long blocks = 0, nonFinite = 0, subnormal = 0;
};
} // namespace

int main (int argc, char** argv)
{
    Settings settings;
    if (! parse (argc, argv, settings))
    {
        std::fprintf (stderr, "usage: %s --format clap|lv2 [--audio-seconds S] [--minute-seconds S] "
                              "[--rate-change-seconds S] [--seed N] [--strict]\n", argv[0]);
        // Exit code 2 tells bad arguments apart from a test failure (1).
        return 2;
    }

    auto target = settings.format == "clap" ? soak::makeClapTarget() : soak::makeLv2Target();
    // With the defaults, 1800 / 60 gives 30 minutes and 180 / 60 gives 3 minutes per stretch. The
    // ceiling division then gives 10 stretches.
    const auto minutes = (int) std::lround (settings.audioSeconds / settings.minuteSeconds);
    const auto minutesPerStretch = std::max (1, (int) std::lround (settings.rateChangeSeconds / settings.minuteSeconds));
    const auto stretches = (minutes + minutesPerStretch - 1) / minutesPerStretch;

    // The target must be started at the rate of stretch 0 (48 kHz), because the loop below only
    // calls `changeRate` when the stretch index moves past 0.
    if (const auto error = target->start (rateForStretch (0, stretches)); ! error.empty())
    {
        std::fprintf (stderr, "FAIL start: %s\n", error.c_str());
        return 1;
    }

    // The first and the last minute hear the same signal and host; the others go on from
    // the main generators.
    const uint32_t probeSeed = settings.seed * 7919u + 17u;
    soak::SignalSource signal (settings.seed);
    soak::HostBehaviour behaviour (settings.seed + 1, soak::SoakTarget::maxBlock);

    std::vector<float> inLeft (soak::SoakTarget::maxBlock), inRight (soak::SoakTarget::maxBlock);
    std::vector<float> outLeft (soak::SoakTarget::maxBlock), outRight (soak::SoakTarget::maxBlock);
    std::vector<Minute> log;
    std::vector<std::string> failures;
    int stretch = 0;
    const auto started = wallSeconds();

    // A few unmeasured seconds first, so first-touch costs (fresh delay lines, cold caches)
    // do not flatter the last minute against the first.
    {
        // The seed offsets +2 and +3 keep the warm-up generators apart from the probe pair
        // (probeSeed, +1) and the main pair (seed, +1), so warming up consumes none of their
        // streams.
        soak::SignalSource warmSignal (probeSeed + 2);
        soak::HostBehaviour warmHost (probeSeed + 3, soak::SoakTarget::maxBlock);
        for (uint64_t done = 0, frames = (uint64_t) (5.0 * rateForStretch (0, stretches)); done < frames;)
        {
            const auto n = (uint32_t) std::min<uint64_t> (warmHost.nextBlockSize(), frames - done);
            const auto automation = warmHost.nextAutomation (n);
            warmSignal.fill (inLeft.data(), inRight.data(), n, rateForStretch (0, stretches));
            target->process (inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), n,
                             automation.offset, automation.present ? automation.normalised : -1.0);
            done += n;
        }
    }

    std::printf ("format %s, %d minutes of %.0f s audio, rate change every %d minutes, seed %u\n",
                 settings.format.c_str(), minutes, settings.minuteSeconds, minutesPerStretch, settings.seed);
    std::printf ("minute     rate  blocks   cpu s  wall s   x real time  RSS MiB      peak  non-finite  subnormal\n");

    for (int m = 0; m < minutes; ++m)
    {
        // A failed rate change is recorded, and the minute still runs, at the rate the log then
        // reports.
        if (m / minutesPerStretch != stretch)
        {
            stretch = m / minutesPerStretch;
            if (const auto error = target->changeRate (rateForStretch (stretch, stretches)); ! error.empty())
                failures.push_back ("minute " + std::to_string (m) + ": " + error);
        }

        const bool probe = m == 0 || m == minutes - 1;
        // These generators are rebuilt every minute, so each probe minute starts from the same
        // state. The main generators are not advanced during probe minutes.
        soak::SignalSource probeSignal (probeSeed);
        soak::HostBehaviour probeBehaviour (probeSeed + 1, soak::SoakTarget::maxBlock);
        auto& source = probe ? probeSignal : signal;
        auto& host = probe ? probeBehaviour : behaviour;

        Minute minute;
        minute.rate = rateForStretch (stretch, stretches);
        // Each minute's frame count follows its own rate, e.g. 60 s at 44.1 kHz is 2,646,000
        // frames.
        const auto frames = (uint64_t) std::llround (settings.minuteSeconds * minute.rate);
        const auto idleEvery = (uint64_t) (5.0 * minute.rate);
        const auto wallStart = wallSeconds();
        uint64_t done = 0, sinceIdle = 0;

        while (done < frames)
        {
            const auto n = (uint32_t) std::min<uint64_t> (host.nextBlockSize(), frames - done);
            const auto automation = host.nextAutomation (n);
            source.fill (inLeft.data(), inRight.data(), n, minute.rate);

            // Only the process call is timed, so signal generation and output checks stay out of
            // the CPU figure.
            const auto before = threadCpuSeconds();
            target->process (inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), n,
                             automation.offset, automation.present ? automation.normalised : -1.0);
            minute.cpu += threadCpuSeconds() - before;

            for (uint32_t i = 0; i < n; ++i)
                for (const auto s : { outLeft[i], outRight[i] })
                {
                    if (! std::isfinite (s))
                        ++minute.nonFinite;
                    else
                        minute.peak = std::max (minute.peak, (double) std::abs (s));
                    // This check is separate from the non-finite branch. A subnormal is finite, so
                    // it is counted here and can also set the peak.
                    if (std::fpclassify (s) == FP_SUBNORMAL)
                        ++minute.subnormal;
                }

            ++minute.blocks;
            done += n;
            // `idle` runs once per 5 s of audio, e.g. every 240,000 frames or more at 48 kHz. The
            // counter resets to 0, not to the overshoot, so the spacing slips by up to one block
            // each time.
            if ((sinceIdle += n) >= idleEvery)
            {
                target->idle();
                sinceIdle = 0;
            }
        }

        minute.wall = wallSeconds() - wallStart;
        minute.rss = residentMiB();
        log.push_back (minute);
        std::printf ("%6d %8.0f %7ld %7.3f %7.3f %13.1f %8.1f %9.2e %11ld %10ld%s\n", m, minute.rate, minute.blocks,
                     minute.cpu, minute.wall, settings.minuteSeconds / minute.cpu, minute.rss, minute.peak,
                     minute.nonFinite, minute.subnormal, probe ? "  (probe)" : "");
        std::fflush (stdout);

        // Non-finite output fails the run whether or not --strict is given.
        if (minute.nonFinite > 0)
            failures.push_back ("minute " + std::to_string (m) + ": " + std::to_string (minute.nonFinite) + " non-finite samples");
    }

    const auto firstFactor = settings.minuteSeconds / log.front().cpu;
    const auto lastFactor = settings.minuteSeconds / log.back().cpu;
    // This is a relative change, e.g. factors of 400 then 340 give -0.15, which passes the 20 %
    // limit.
    const auto change = (lastFactor - firstFactor) / firstFactor;

    // Resident size: the second half may not rise above the first half's high mark by more
    // than allocator slack. Both halves run through every rate.
    double firstHalfHigh = 0.0, secondHalfHigh = 0.0;
    for (size_t i = 0; i < log.size(); ++i)
        (i < log.size() / 2 ? firstHalfHigh : secondHalfHigh) = std::max (i < log.size() / 2 ? firstHalfHigh : secondHalfHigh, log[i].rss);
    constexpr double rssSlackMiB = 1.0;

    std::printf ("real-time factor: first minute %.1f, last minute %.1f (%+.1f %%)\n", firstFactor, lastFactor, 100.0 * change);
    std::printf ("resident size: first half high %.2f MiB, second half high %.2f MiB, end %.2f MiB\n",
                 firstHalfHigh, secondHalfHigh, log.back().rss);
    std::printf ("wall time %.1f s\n", wallSeconds() - started);

    if (settings.strict)
    {
        if (std::abs (change) > 0.2)
            failures.push_back ("the last minute's real-time factor is not within 20 % of the first");
        // The size check needs two logged minutes, so that the first half holds at least one.
        if (log.size() >= 2 && secondHalfHigh > firstHalfHigh + rssSlackMiB)
            failures.push_back ("resident size grew");
    }

    for (auto& f : failures)
        std::printf ("FAIL %s\n", f.c_str());
    std::printf ("%s\n", failures.empty() ? "PASS" : "FAILED");
    return failures.empty() ? 0 : 1;
}
