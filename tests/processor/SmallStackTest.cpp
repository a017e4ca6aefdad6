// Hosts may run audio on threads with small stacks. Prepared processing runs here on a thread
// whose 64 KB stack is painted beforehand and has an inaccessible page below it, so that an
// overflow faults instead of passing unseen, and the deepest use can be read off afterwards.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "Signals.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>

using namespace pelloran::test;

namespace
{
constexpr size_t stackSize = 64 * 1024;
// What the audio path may use beyond what an empty thread uses (its TLS and start-up): a
// host's own frames share the stack with ours. Sanitizers widen every frame and add their
// own runtime's, so their builds get a looser budget.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t budget = 32 * 1024;
#else
constexpr size_t budget = 8 * 1024;
#endif
constexpr unsigned char paint = 0xA5;

void* runFunction (void* f)
{
    (*static_cast<std::function<void()>*> (f))();
    return nullptr;
}

// Runs fn on a thread with a painted stack of stackSize bytes; returns how deep it reached.
size_t threadStackUse (std::function<void()> fn)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    void* mapping = mmap (nullptr, stackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return SIZE_MAX;
    mprotect (mapping, page, PROT_NONE);   // the stack grows down into this page
    auto* stack = static_cast<unsigned char*> (mapping) + page;
    std::memset (stack, paint, stackSize);

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstack (&attributes, stack, stackSize);
    pthread_t thread;
    const bool started = pthread_create (&thread, &attributes, runFunction, &fn) == 0;
    pthread_attr_destroy (&attributes);
    if (started)
        pthread_join (thread, nullptr);

    size_t untouched = 0;
    while (untouched < stackSize && stack[untouched] == paint)
        ++untouched;
    munmap (mapping, stackSize + page);
    return started ? stackSize - untouched : SIZE_MAX;
}

// The same less what a thread doing nothing uses.
size_t deepestStackUse (std::function<void()> fn)
{
    const size_t idle = threadStackUse ([] {});
    const size_t used = threadStackUse (std::move (fn));
    return used > idle ? used - idle : 0;
}

struct Case
{
    double sampleRate;
    int block;
};

// Every block size the chunked path treats differently, at rates with short and long kernels.
const Case cases[] = { { 44100.0, 1 }, { 48000.0, 32 }, { 48000.0, 256 }, { 96000.0, 1024 },
                       { 192000.0, 4096 }, { 384000.0, 512 } };

// A distance sweep and then a settled stretch, so both the ramping and the still chunks run.
template <typename ProcessBlock>
void sweepThenSettle (int block, double sampleRate, ProcessBlock&& process)
{
    const int blocks = (int) (sampleRate * 1.5) / block + 2;
    for (int b = 0; b < blocks; ++b)
        process (b < blocks / 2 ? 8.0f + 72.0f * (float) b / (float) (blocks / 2) : 30.0f);
}
} // namespace

TEST (SmallStack, ProcessorRunsWithinAFewKilobytes)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, block " << c.block);
        auto processor = makeProcessor();
        processor->setPlayConfigDetails (2, 2, c.sampleRate, c.block);
        processor->prepareToPlay (c.sampleRate, c.block);
        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> noise (2, c.block);
        fillNoise (noise, 3);

        const size_t used = deepestStackUse ([&]
        {
            sweepThenSettle (c.block, c.sampleRate, [&] (float metres)
            {
                processor->distanceValue->store (metres);
                buffer.makeCopyOf (noise, true);
                processor->processBlock (buffer, midi);
            });
        });
        EXPECT_LE (used, budget) << "the processor's block used " << used << " bytes of stack";
        EXPECT_GT (processor->meterPeak.load(), 0.0f);   // it did run
    }
}

TEST (SmallStack, EngineRunsWithinAFewKilobytes)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, block " << c.block);
        pelloran::Engine engine;
        engine.prepare (c.sampleRate, c.block);
        juce::AudioBuffer<float> noise (2, c.block);
        fillNoise (noise, 5);
        std::vector<float> outL ((size_t) c.block), outR ((size_t) c.block);

        const size_t used = deepestStackUse ([&]
        {
            sweepThenSettle (c.block, c.sampleRate, [&] (float metres)
            {
                engine.distance = metres;
                engine.process (noise.getReadPointer (0), noise.getReadPointer (1), outL.data(), outR.data(), c.block);
            });
        });
        EXPECT_LE (used, budget) << "the engine's block used " << used << " bytes of stack";
    }
}
