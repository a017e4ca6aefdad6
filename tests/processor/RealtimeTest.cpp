/*
 * Tests that the processor's audio path neither allocates nor locks. A RealtimeWatch is made just
 * before the watched calls and read just after them. The first test shows the watch does see plain
 * allocations and locks. The others run blocks over several layouts and sizes, during a distance
 * sweep, and while another thread keeps saving and restoring state. They sum the counts over every
 * watched block and expect zero.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "RealtimeWatch.h"
#include "Signals.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace pelloran::test;
using Set = juce::AudioChannelSet;

namespace
{
// The empty asm takes the pointer as an input and clobbers memory, so the compiler cannot drop the
// allocation that made it.
void keep (void* p) { asm volatile ("" : : "g"(p) : "memory"); }

struct Realtime : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;
};
} // namespace

// The counters must see what they are meant to catch, or the tests below prove nothing.
TEST_F (Realtime, WatchCountsAllocationsAndLocks)
{
    RealtimeWatch watch;
    auto* p = new float[16];
    keep (p);
    delete[] p;
    void* m = std::malloc (32);
    keep (m);
    std::free (m);
    juce::HeapBlock<float> block (64);
    keep (block.get());
    // At least one each from new[], malloc and HeapBlock.
    EXPECT_GE (watch.allocations(), 3);

    std::mutex mutex;
    { std::lock_guard<std::mutex> lock (mutex); }
    juce::CriticalSection section;
    { const juce::ScopedLock lock (section); }
    EXPECT_GE (watch.locks(), 2);
}

TEST_F (Realtime, BlocksNeitherAllocateNorLock)
{
    const struct
    {
        const char* what;
        Set inputSet;
        // channels is the buffer's channel count, which may differ from the layout: six for extra
        // channels, one for a buffer narrower than stereo.
        int channels;
    } layouts[] = {
        { "stereo", Set::stereo(), 2 },
        { "mono input", Set::mono(), 2 },
        { "extra channels", Set::stereo(), 6 },
        { "one channel", Set::stereo(), 1 },
    };

    for (const auto& layout : layouts)
    {
        for (int blockSize : { 1, 32, 100, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << layout.what << ", " << blockSize);
            auto processor = makeProcessor();
            ASSERT_TRUE (processor->setBusesLayout (layoutOf ({ layout.inputSet }, { Set::stereo() })));
            processor->prepareToPlay (48000.0, blockSize);

            juce::AudioBuffer<float> buffer (layout.channels, blockSize);
            // A zero-sample buffer: blocks of length zero must pass without allocating too.
            juce::AudioBuffer<float> empty (layout.channels, 0);
            long allocations = 0, locks = 0;

            for (int i = 0; i < 4; ++i)
            {
                fillNoise (buffer, i);
                // Made after fillNoise, so only the three processing calls are counted.
                RealtimeWatch watch;
                processor->processBlock (buffer, midi);
                processor->processBlock (empty, midi);
                processor->processBlockBypassed (buffer, midi);
                allocations += watch.allocations();
                locks += watch.locks();
            }

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (locks, 0);
        }
    }
}

TEST_F (Realtime, DistanceSweepNeitherAllocatesNorLocks)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    long allocations = 0, locks = 0;

    for (int i = 0; i < 400; ++i)
    {
        // The host moves the parameter from its own thread between blocks; only the block is watched.
        const float phase = (float) (i % 200) / 100.0f;
        setDistance (*processor, 8.0f + 72.0f * (phase < 1.0f ? phase : 2.0f - phase));
        fillNoise (buffer, i);

        RealtimeWatch watch;
        processor->processBlock (buffer, midi);
        allocations += watch.allocations();
        locks += watch.locks();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (allFinite (buffer));
}

// State saves, restores and parameter changes on another thread never make the audio thread
// wait or allocate.
TEST_F (Realtime, BlocksStayLockFreeWhileStateIsSavedAndRestored)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    std::atomic<bool> done { false };

    std::thread messageThread ([&] {
        juce::MemoryBlock blob;
        for (int i = 0; ! done.load(); ++i)
        {
            setDistance (*processor, 8.0f + (float) (i % 72));
            processor->getStateInformation (blob);
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            // Swaps the meter back to zero from this thread while the audio thread writes it.
            processor->meterPeak.exchange (0.0f);
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    long allocations = 0, locks = 0;
    bool finite = true;
    for (int i = 0; i < 300; ++i)
    {
        fillNoise (buffer, i);
        RealtimeWatch watch;
        processor->processBlock (buffer, midi);
        allocations += watch.allocations();
        locks += watch.locks();
        finite = finite && allFinite (buffer);
    }

    // The other thread keeps running until all 300 blocks are done. It is joined before the checks
    // so it no longer touches the processor.
    done = true;
    messageThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (finite);
}
