// The test host itself, checked against CLAP plug-ins built elsewhere (zam-plugins), so that
// a failure against Pelloran.clap points at the plug-in and not at the host.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

using namespace clap_test;

namespace
{
// Parameterised over the path of one plug-in bundle; each instantiation runs the whole walk
// against that single library file.
class ThirdPartyClap : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // A missing bundle skips the test rather than failing it, so a machine without these
        // libraries still passes the suite.
        if (! std::filesystem::exists (GetParam()))
            GTEST_SKIP() << GetParam() << " is not installed";
    }
};

TEST_P (ThirdPartyClap, WalksFactoryAndRunsEachPlugin)
{
    Library library (GetParam());
    ASSERT_TRUE (library.isOpen()) << library.error;

    const auto count = library.factory->get_plugin_count (library.factory);
    ASSERT_GE (count, 1u);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* desc = library.factory->get_plugin_descriptor (library.factory, i);
        ASSERT_NE (desc, nullptr);
        ASSERT_NE (desc->id, nullptr);
        // Tags every failure below with the plug-in's id, since one library can hold several
        // plug-ins.
        SCOPED_TRACE (desc->id);

        // A fresh Host and Plugin for each descriptor, so no state carries over from one plug-in
        // to the next.
        Host host;
        Plugin plugin (library, host, desc->id);
        ASSERT_TRUE (plugin.isValid());

        // Every audio port, each with its own channels.
        const auto* ports = plugin.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        ASSERT_NE (ports, nullptr);
        // audio[0] holds the output ports and audio[1] the input ports, following isInput; each
        // port is a list of channels of 512 floats, the block size given to activate.
        std::vector<std::vector<std::vector<float>>> audio[2];
        for (int isInput = 0; isInput < 2; ++isInput)
            for (uint32_t port = 0; port < ports->count (plugin.plugin, isInput == 1); ++port)
            {
                clap_audio_port_info_t info {};
                ASSERT_TRUE (ports->get (plugin.plugin, port, isInput == 1, &info));
                audio[isInput].emplace_back (info.channel_count, std::vector<float> (512));
            }
        ASSERT_FALSE (audio[0].empty()); // outputs

        // Parameters: info, value and text for each.
        const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_NE (params, nullptr);
        const auto numParams = params->count (plugin.plugin);
        ASSERT_GT (numParams, 0u);
        // Parameter 0's info is kept for the flush check after processing.
        clap_param_info_t first {};
        for (uint32_t p = 0; p < numParams; ++p)
        {
            clap_param_info_t info {};
            ASSERT_TRUE (params->get_info (plugin.plugin, p, &info));
            if (p == 0)
                first = info;
            // If get_value reports success without writing, the -1.0 stays and fails the range
            // check for any parameter whose minimum is above -1.
            double value = -1.0;
            ASSERT_TRUE (params->get_value (plugin.plugin, info.id, &value));
            EXPECT_GE (value, info.min_value);
            EXPECT_LE (value, info.max_value);
            char text[CLAP_NAME_SIZE] {};
            EXPECT_TRUE (params->value_to_text (plugin.plugin, info.id, value, text, sizeof (text)));
        }

        // Processing: noise in, finite audio out.
        ASSERT_TRUE (plugin.activate (48000.0, 512));
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // pointers mirrors audio's port and channel layout as raw data pointers; audio is not
        // resized after this, so the pointers stay valid.
        std::vector<std::vector<float*>> pointers[2];
        for (int isInput = 0; isInput < 2; ++isInput)
            for (auto& port : audio[isInput])
            {
                pointers[isInput].emplace_back();
                for (auto& channel : port)
                {
                    for (auto& x : channel)
                        x = isInput == 1 ? noise (random) : 0.0f;
                    pointers[isInput].back().push_back (channel.data());
                }
            }

        // Eight blocks of 512 samples reuse the same input buffers; any status other than
        // CLAP_PROCESS_ERROR is accepted.
        for (int block = 0; block < 8; ++block)
            ASSERT_NE (plugin.processPorts (pointers[1], pointers[0], 512), CLAP_PROCESS_ERROR);
        for (auto& port : audio[0])
            for (auto& channel : port)
                for (auto x : channel)
                    ASSERT_TRUE (std::isfinite (x));

        // A parameter event through flush moves the value, and state carries it.
        InputEvents events;
        // A quarter of the way through the range: for a parameter from 0 to 4 the target is 1.
        const double target = first.min_value + 0.25 * (first.max_value - first.min_value);
        events.addParamValue (0, first.id, target);
        // The plug-in is deactivated first, so the event reaches it through params->flush and not
        // through process.
        plugin.deactivate();
        OutputEvents outEvents;
        params->flush (plugin.plugin, events.list(), outEvents.list());
        double value = 0.0;
        ASSERT_TRUE (params->get_value (plugin.plugin, first.id, &value));
        // Tolerance is 1% of the range, plus one whole unit for stepped parameters: for a stepped
        // 0–4 range that is 0.04 + 1 = 1.04.
        EXPECT_NEAR (value, target, 0.01 * (first.max_value - first.min_value) + ((first.flags & CLAP_PARAM_IS_STEPPED) != 0 ? 1.0 : 0.0));

        // State, where offered: what one instance saves, another loads and saves the same.
        if (plugin.extension<clap_plugin_state_t> (CLAP_EXT_STATE) == nullptr)
            continue;
        const auto saved = plugin.saveState();
        ASSERT_FALSE (saved.empty());

        Host otherHost;
        // The second instance has its own Host, so the value has to come through the saved bytes
        // alone.
        Plugin other (library, otherHost, desc->id);
        MemoryIStream stream (saved);
        stream.chunkLimit = 5;
        ASSERT_TRUE (other.loadState (stream));
        // Saving right after loading must give back the same bytes.
        EXPECT_EQ (other.saveState(), saved);
    }
}

// Each path becomes one instance of the suite; any that is not installed skips in SetUp.
INSTANTIATE_TEST_SUITE_P (Zam, ThirdPartyClap,
                          ::testing::Values ("/usr/lib/clap/ZamComp.clap", "/usr/lib/clap/ZamDelay.clap"));
} // namespace
