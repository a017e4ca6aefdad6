// What an LV2 host may hand the plug-in that no session should: a sample rate the product does
// not run at, and NaN, infinity or samples far beyond any audio level in the input.

#include "HostileInput.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

namespace
{
// Adapts an Lv2Plugin to the callback the hostile-input scenarios call, which passes both inputs,
// then both outputs, then the count; plugin.run takes the count between inputs and outputs. The
// lambda holds a reference, so the plugin must outlive it, as it does within each test's scope.
auto runner (Lv2Plugin& plugin)
{
    return [&plugin] (const float* inL, const float* inR, float* outL, float* outR, int n) {
        plugin.run (inL, inR, n, outL, outR);
    };
}
} // namespace

TEST (Lv2Input, InstantiatesOnlyAtSupportedSampleRates)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    // Each listed rate must be refused; an instance that is created anyway is freed so that one
    // failure doesn't leak into the rest of the loop.
    for (double rate : pelloran::test::unsupportedSampleRates)
    {
        auto* instance = lilv_plugin_instantiate (host.plugin, rate, host.features());
        EXPECT_EQ (instance, nullptr) << rate;
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    // These two rates must both instantiate, so a plug-in that refuses every rate can't pass the
    // loop above.
    for (double rate : { 1000.0, 768000.0 })
    {
        auto* instance = lilv_plugin_instantiate (host.plugin, rate, host.features());
        EXPECT_NE (instance, nullptr) << rate;
        if (instance != nullptr)
            lilv_instance_free (instance);
    }
}

TEST (Lv2Input, NonFiniteSamplesDoNotStick)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    for (int blockSize : { 64, Lv2Host::maxBlock })
        for (const auto& bad : pelloran::test::badSamples)
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize << ", " << bad.value << " at "
                                             << bad.offset << " on channel " << bad.channel);
            // A fresh pair for every case keeps a non-finite value from one case out of the next.
            Lv2Plugin plugin (host), clean (host);
            ASSERT_TRUE (plugin.isValid() && clean.isValid());

            const auto outcome = pelloran::test::runBadSampleScenario (runner (plugin), runner (clean),
                                                                       Lv2Host::sampleRate, blockSize, bad);
            // The late level above 0.1 keeps an output that has gone silent from passing, since
            // silence would be finite and could match closely.
            EXPECT_TRUE (outcome.finite);
            EXPECT_LT (outcome.lateDifference, 1e-6f);
            EXPECT_GT (outcome.lateLevel, 0.1f);
        }
}

// At 8 m a huge sample goes furthest.
TEST (Lv2Input, BlowUpRampLeavesNothingBehind)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    for (float metres : { 8.0f, 16.0f, 80.0f })
    {
        SCOPED_TRACE (metres);
        Lv2Plugin plugin (host), clean (host);
        ASSERT_TRUE (plugin.isValid() && clean.isValid());
        // Both instances get the same distance, so the two differ in nothing this test sets.
        plugin.setDistance (metres);
        clean.setDistance (metres);

        const auto outcome = pelloran::test::runBlowUpScenario (runner (plugin), runner (clean), Lv2Host::sampleRate,
                                                                Lv2Host::maxBlock);
        EXPECT_TRUE (outcome.finite);
        EXPECT_LT (outcome.lateDifference, 1e-6f);
        EXPECT_GT (outcome.lateLevel, 0.1f);
    }
}
