// Real-time factor and memory of the distance engine.
//
// realtime = seconds of stereo audio processed per CPU second on one core.
// perSample = CPU time per stereo sample, for comparing sample rates.
// Rows: sample rate, block size, and whether the distance holds still (fixed, 24 m)
// or sweeps 8 -> 80 -> 8 m (a 2 s ramp each way of the parameter's target). The high-rate
// rows show the cost per sample where the smoothing kernels and the ground line are longest.

#include "BenchSignals.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using bench::noiseLength;
using bench::targetAt;
using bench::whiteNoise;

size_t engineBytes (const pelloran::Engine& e)
{
    size_t bytes = 0;
    for (const auto* v : { &e.kernel1, &e.histL, &e.histR, &e.groundLines[0], &e.groundLines[1],
                           &e.kernel2, &e.hist2, &e.echoRaw, &e.echoSmooth })
        bytes += v->capacity() * sizeof (float);
    for (const auto& line : e.fdnLine)
        bytes += line.capacity() * sizeof (float);
    return bytes;
}

void setCounters (benchmark::State& state, double sampleRate, const pelloran::Engine& engine, size_t ownSize)
{
    const double audioSeconds = (double) state.iterations() * (double) state.range (1) / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * (double) state.range (1),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = (double) (engineBytes (engine) + ownSize);
}

// The whole audio path as a host drives it: processBlock on an in-place stereo buffer.
void BM_ProcessBlock (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int block = (int) state.range (1);
    const bool sweep = state.range (2) != 0;

    PelloranProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, block);
    processor.distanceValue->store ((float) targetAt (sweep, 0.0));
    processor.prepareToPlay (sampleRate, block);

    const auto noiseL = whiteNoise (noiseLength, 1), noiseR = whiteNoise (noiseLength, 2);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int offset = 0;
    long long done = 0;

    for (auto _ : state)
    {
        if (offset + block > noiseLength)
            offset = 0;
        buffer.copyFrom (0, 0, noiseL.data() + offset, block);
        buffer.copyFrom (1, 0, noiseR.data() + offset, block);
        offset += block;
        processor.distanceValue->store ((float) targetAt (sweep, (double) done / sampleRate));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        done += block;
    }

    setCounters (state, sampleRate, processor.engine, sizeof (PelloranProcessor));
}

// What the engine rows share: the engine prepared for the row's rate and block, the noise
// it reads and the arrays it writes.
struct EngineRow
{
    explicit EngineRow (const benchmark::State& state)
        : sampleRate ((double) state.range (0)), block ((int) state.range (1)), sweep (state.range (2) != 0)
    {
        engine.distance = targetAt (sweep, 0.0);
        engine.prepare (sampleRate, block);
    }

    // Each block reads the next stretch of noise (round and round) with the distance the
    // sweep has reached by then.
    void beginBlock()
    {
        if (offset + block > noiseLength)
            offset = 0;
        engine.distance = targetAt (sweep, (double) done / sampleRate);
    }

    void endBlock()
    {
        offset += block;
        done += block;
    }

    const double sampleRate;
    const int block;
    const bool sweep;
    pelloran::Engine engine;
    const std::vector<float> noiseL = whiteNoise (noiseLength, 1), noiseR = whiteNoise (noiseLength, 2);
    std::vector<float> outL = std::vector<float> ((size_t) block), outR = std::vector<float> ((size_t) block);
    int offset = 0;
    long long done = 0;
};

// The engine alone, separate input and output arrays (no refill, no meter).
void BM_EngineProcess (benchmark::State& state)
{
    EngineRow row (state);

    for (auto _ : state)
    {
        row.beginBlock();
        row.engine.process (row.noiseL.data() + row.offset, row.noiseR.data() + row.offset, row.outL.data(), row.outR.data(), row.block);
        benchmark::DoNotOptimize (row.outL.data());
        row.endBlock();
    }

    setCounters (state, row.sampleRate, row.engine, sizeof (pelloran::Engine));
}

// The per-sample reference: tick driven the way the processor's sample loop drives it.
void BM_PlainTick (benchmark::State& state)
{
    EngineRow row (state);

    for (auto _ : state)
    {
        row.beginBlock();
        bench::plainTicks (row.engine, row.noiseL.data() + row.offset, row.noiseR.data() + row.offset, row.outL.data(), row.outR.data(), row.block);
        benchmark::DoNotOptimize (row.outL.data());
        row.endBlock();
    }

    setCounters (state, row.sampleRate, row.engine, sizeof (pelloran::Engine));
}

void rows (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block", "sweep" });
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 32, 256, 1024 })
            for (int sweep : { 0, 1 })
                b->Args ({ rate, block, sweep });
}

void highRates (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block", "sweep" });
    for (int rate : { 192000, 384000, 400000, 768000 })
        for (int sweep : { 0, 1 })
            b->Args ({ rate, 256, sweep });
}
} // namespace

BENCHMARK (BM_ProcessBlock)->Apply (rows);
BENCHMARK (BM_EngineProcess)->Apply (rows);
BENCHMARK (BM_PlainTick)->Apply (rows);
BENCHMARK (BM_EngineProcess)->Apply (highRates);

int main (int argc, char** argv)
{
    // The processor's parameter tree wants JUCE's message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
