// The LV2 plug-in's run, watched on its own: answering a host's patch:Get, and checking the
// input sequence, add no allocation and no lock to a block.

#include "Lv2Host.h"
#include "Lv2SequenceBytes.h"
#include "RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using pelloran::test::RealtimeWatch;

TEST (Lv2Realtime, AnsweringPatchGetNeitherAllocatesNorLocks)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);
    const auto distance = std::string (JucePlugin_LV2URI) + ":distance";

    // The watch sees inside the plug-in's library, or what follows proves nothing.
    {
        RealtimeWatch watch;
        Lv2Plugin counted (host);
        ASSERT_TRUE (counted.isValid());
        EXPECT_GT (watch.allocations(), 0);
    }

    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    std::vector<float> in (256, 0.1f), out (256);
    plugin.run (in.data(), in.data(), 256, out.data(), out.data());

    // JUCE's own run takes the processor's callback lock, and its parameter listeners' lock
    // when a host sets a value: the same block without the Get is the baseline.
    struct Counts
    {
        long allocations = 0, locks = 0;
    };
    const auto watchedRun = [&] (Counts& counts)
    {
        plugin.prepareRun (in.data(), in.data(), 256);
        {
            RealtimeWatch watch;
            lilv_instance_run (plugin.instance, 256);
            counts.allocations += watch.allocations();
            counts.locks += watch.locks();
        }
        plugin.finishRun (256, out.data(), out.data());
    };

    // A Get, then an event whose body runs past the sequence, in a buffer of the sequence's size.
    Lv2SequenceBytes malformed (host);
    malformed.get().eventHeader (1000, LV2_ATOM__Object);
    const auto bytes = malformed.sequence();
    std::vector<uint64_t> malformedWords (bytes.size() / sizeof (uint64_t));
    std::memcpy (malformedWords.data(), bytes.data(), bytes.size());

    Counts quiet, asked, set, setAndAsked, malformedAsked;
    for (int i = 0; i < 50; ++i)
    {
        const char* property = i % 2 == 0 ? distance.c_str() : nullptr;

        watchedRun (quiet);
        EXPECT_TRUE (plugin.notifications().empty());

        plugin.sendGet (property);
        watchedRun (asked);
        EXPECT_EQ (plugin.notifications().size(), 1u);

        plugin.sendDistance (8.0f + (float) i);
        watchedRun (set);

        plugin.sendDistance (20.0f + (float) i);
        plugin.sendGet (property);
        watchedRun (setAndAsked);
        EXPECT_EQ (plugin.notifications().size(), 1u);

        plugin.connectInput (malformedWords.data());
        watchedRun (malformedAsked);
        plugin.connectInput (nullptr);
        EXPECT_EQ (plugin.notifications().size(), 1u);
    }

    for (const auto* counts : { &quiet, &asked, &set, &setAndAsked, &malformedAsked })
        EXPECT_EQ (counts->allocations, 0);
    EXPECT_EQ (asked.locks, quiet.locks);
    EXPECT_EQ (malformedAsked.locks, quiet.locks);
    EXPECT_EQ (setAndAsked.locks, set.locks);
}
