// What a CLAP host may hand Pelloran.clap that no session should: a sample rate the product
// does not run at, and NaN, infinity or samples far beyond any audio level in the input.

#include "ClapTestHost.h"
#include "HostileInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace clap_test;

namespace
{
const Library& library()
{
    static Library lib (PELLORAN_CLAP_FILE);
    return lib;
}

constexpr clap_id distanceId = 288459765;

// The distance knob, 0 (8 m) to 1 (80 m), set outside of processing.
void setDistance (Plugin& plugin, double value)
{
    const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    InputEvents events;
    events.addParamValue (0, distanceId, value);
    OutputEvents out;
    params->flush (plugin.plugin, events.list(), out.list());
}

// Out of place, as most hosts call it.
auto outOfPlace (Plugin& plugin)
{
    return [&plugin] (const float* inL, const float* inR, float* outL, float* outR, int n) {
        EXPECT_EQ (plugin.process ({ const_cast<float*> (inL), const_cast<float*> (inR) }, { outL, outR }, (uint32_t) n),
                   CLAP_PROCESS_CONTINUE);
    };
}
} // namespace

TEST (PelloranClapInput, ActivatesOnlyAtSupportedSampleRates)
{
    ASSERT_TRUE (library().isOpen()) << library().error;
    Host host;
    Plugin plugin (library(), host, PELLORAN_CLAP_ID);
    ASSERT_TRUE (plugin.isValid());

    for (double rate : pelloran::test::unsupportedSampleRates)
        EXPECT_FALSE (plugin.activate (rate, 512)) << rate;

    // A refused activation leaves the instance as it was: the supported edges still work.
    for (double rate : { 1000.0, 44100.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (plugin.activate (rate, 512));
        std::vector<float> left (512, 0.25f), right (512, -0.25f), outL (512), outR (512);
        outOfPlace (plugin) (left.data(), right.data(), outL.data(), outR.data(), 512);
        for (size_t i = 0; i < outL.size(); ++i)
            ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << i;
        EXPECT_NE (outL[511], 0.0f);
        plugin.deactivate();
    }
}

TEST (PelloranClapInput, NonFiniteSamplesDoNotStick)
{
    ASSERT_TRUE (library().isOpen()) << library().error;

    for (int blockSize : { 64, 512 })
        for (const auto& bad : pelloran::test::badSamples)
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize << ", " << bad.value << " at "
                                             << bad.offset << " on channel " << bad.channel);
            Host host, cleanHost;
            Plugin plugin (library(), host, PELLORAN_CLAP_ID), clean (library(), cleanHost, PELLORAN_CLAP_ID);
            ASSERT_TRUE (plugin.activate (48000.0, (uint32_t) blockSize));
            ASSERT_TRUE (clean.activate (48000.0, (uint32_t) blockSize));

            const auto outcome = pelloran::test::runBadSampleScenario (outOfPlace (plugin), outOfPlace (clean),
                                                                       48000.0, blockSize, bad);
            EXPECT_TRUE (outcome.finite);
            EXPECT_LT (outcome.lateDifference, 1e-6f);
            EXPECT_GT (outcome.lateLevel, 0.1f);
        }
}

// At 8 m, where a huge sample goes furthest, at the default 16 m and at 80 m.
TEST (PelloranClapInput, BlowUpRampLeavesNothingBehind)
{
    ASSERT_TRUE (library().isOpen()) << library().error;

    for (double rate : { 44100.0, 8000.0 })
        for (double distance : { 0.0, -1.0, 1.0 })   // -1: the default
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, distance " << distance);
            Host host, cleanHost;
            Plugin plugin (library(), host, PELLORAN_CLAP_ID), clean (library(), cleanHost, PELLORAN_CLAP_ID);
            ASSERT_TRUE (plugin.activate (rate, 512));
            ASSERT_TRUE (clean.activate (rate, 512));
            if (distance >= 0.0)
                for (auto* p : { &plugin, &clean })
                    setDistance (*p, distance);

            const auto outcome = pelloran::test::runBlowUpScenario (outOfPlace (plugin), outOfPlace (clean), rate, 512);
            EXPECT_TRUE (outcome.finite);
            EXPECT_LT (outcome.lateDifference, 1e-6f);
            EXPECT_GT (outcome.lateLevel, 0.1f);
        }
}
