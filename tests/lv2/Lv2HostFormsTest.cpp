// What hosts in the field send the LV2 plug-in: block lengths as integers of either width
// (Audacity's 8-byte atom:Int, an atom:Long), and patch:Get for the distance (Ardour, when its
// plug-in window opens).

#include "DirectProcessor.h"
#include "Lv2Host.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
const std::string pluginUri = JucePlugin_LV2URI;
const std::string distanceUri = pluginUri + ":distance";

// The host's features, with the three block lengths sent as `size` bytes of `type` (or only the
// shortest and the usual one, beside a longest of 4096 as an atom:Int), next to a 4-byte
// sequence size and the sample rate, as Audacity sends them.
struct BlockLengthForm
{
    BlockLengthForm (Lv2Host& host, const char* type, uint32_t size, const void* value, bool longestToo = true)
    {
        for (const char* key : { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
            if (longestToo || std::strcmp (key, LV2_BUF_SIZE__maxBlockLength) != 0)
                options.push_back ({ LV2_OPTIONS_INSTANCE, 0, host.map (key), size, host.map (type), value });
            else
                options.push_back ({ LV2_OPTIONS_INSTANCE, 0, host.map (key), sizeof (int32_t), host.map (LV2_ATOM__Int), &longest });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t),
                             host.map (LV2_ATOM__Int), &sequenceSize });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, host.map (LV2_PARAMETERS__sampleRate), sizeof (float),
                             host.map (LV2_ATOM__Float), &rate });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        optionsFeature = { LV2_OPTIONS__options, options.data() };
        for (auto* const* f = host.features(); *f != nullptr; ++f)
            features.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);
        features.push_back (nullptr);
    }

    int32_t longest = 4096;
    int32_t sequenceSize = 16384;
    float rate = (float) Lv2Host::sampleRate;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> features;
};

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// Runs one second of a tone with noise through `run` in blocks of `blockLength`; the left output.
template <typename Run>
std::vector<float> leftOutput (Run&& run, int blockLength)
{
    const int n = (int) Lv2Host::sampleRate;
    std::vector<float> left ((size_t) n), right ((size_t) n), outLeft ((size_t) n), outRight ((size_t) n);
    pelloran::test::fillSine (left.data(), n, 440.0, Lv2Host::sampleRate, 0.5f);
    juce::Random random (3);
    for (auto& x : right)
        x = random.nextFloat() - 0.5f;

    for (int start = 0; start < n; start += blockLength)
    {
        const auto count = std::min (blockLength, n - start);
        run (left.data() + start, right.data() + start, count, outLeft.data() + start, outRight.data() + start);
    }
    return outLeft;
}
} // namespace

// Every block length JUCE's client would read (it takes the longest as a Bool, Int, Long, Float
// or Double and casts it to int) is a whole number of frames from 1 to 2^22, or the plug-in is
// not made; lengths within that range are taken at their own width and run.
TEST (Lv2HostForms, BlockLengthsAreReadAtTheirOwnWidth)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    DirectProcessor direct;
    const auto expected = leftOutput ([&] (auto... args) { direct.run (args...); }, Lv2Host::maxBlock);
    ASSERT_GT (pelloran::test::rms (expected.data(), (int) expected.size()), 0.01);

    constexpr int64_t longest = int64_t { 1 } << 22;
    const int32_t int32s[] = { 1048576, -1, INT32_MAX, INT32_MIN, 1 << 28, 0, (int32_t) longest, (int32_t) longest + 1, 1, 0, 4096 };
    const int64_t int64s[] = { 1048576, -1, int64_t { 1 } << 31, -512, int64_t { 1 } << 33 };
    const float floats[] = { 4096.0f, -1.0f, 1.0e10f, 512.5f, std::numeric_limits<float>::quiet_NaN(), (float) longest };
    const double doubles[] = { 4096.0, -1.0, (double) longest + 1.0, 0.5 };
    const char text[] = "4096";
    const struct
    {
        const char* what;
        const char* type;
        uint32_t size;
        const void* value;
        int64_t taken;   // the length announced, or 0 when the plug-in is refused
        bool longestToo = true;
    } forms[] = {
        { "atom:Int of 4 bytes", LV2_ATOM__Int, 4, &int64s[0], 1048576 },
        { "atom:Int of 8 bytes (Audacity)", LV2_ATOM__Int, 8, &int64s[0], 1048576 },
        { "atom:Long", LV2_ATOM__Long, 8, &int64s[0], 1048576 },
        { "atom:Float", LV2_ATOM__Float, 4, &floats[0], 4096 },
        { "atom:Double", LV2_ATOM__Double, 8, &doubles[0], 4096 },
        { "atom:Int of 4 bytes, the longest taken", LV2_ATOM__Int, 4, &int32s[6], longest },
        { "atom:Float, the longest taken", LV2_ATOM__Float, 4, &floats[5], longest },
        { "atom:Int of 4 bytes, one frame", LV2_ATOM__Int, 4, &int32s[8], 1 },
        { "atom:Bool true, one frame", LV2_ATOM__Bool, 4, &int32s[8], 1 },
        { "atom:Int of 2 bytes", LV2_ATOM__Int, 2, &int64s[0], 0 },
        { "atom:String", LV2_ATOM__String, sizeof (text), text, 0 },
        { "atom:Int of 4 bytes, -1", LV2_ATOM__Int, 4, &int32s[1], 0 },
        { "atom:Int of 4 bytes, INT_MAX", LV2_ATOM__Int, 4, &int32s[2], 0 },
        { "atom:Int of 4 bytes, INT_MIN", LV2_ATOM__Int, 4, &int32s[3], 0 },
        { "atom:Int of 4 bytes, 2^28", LV2_ATOM__Int, 4, &int32s[4], 0 },
        { "atom:Int of 4 bytes, 0", LV2_ATOM__Int, 4, &int32s[5], 0 },
        { "atom:Int of 4 bytes, one past the longest", LV2_ATOM__Int, 4, &int32s[7], 0 },
        { "atom:Int of 8 bytes, -1", LV2_ATOM__Int, 8, &int64s[1], 0 },
        { "atom:Int of 8 bytes beyond 32 bits", LV2_ATOM__Int, 8, &int64s[4], 0 },
        { "atom:Long, -1", LV2_ATOM__Long, 8, &int64s[1], 0 },
        { "atom:Long, 2^31", LV2_ATOM__Long, 8, &int64s[2], 0 },
        { "atom:Long, -512", LV2_ATOM__Long, 8, &int64s[3], 0 },
        { "atom:Float, -1", LV2_ATOM__Float, 4, &floats[1], 0 },
        { "atom:Float, 1e10", LV2_ATOM__Float, 4, &floats[2], 0 },
        { "atom:Float, 512.5", LV2_ATOM__Float, 4, &floats[3], 0 },
        { "atom:Float, NaN", LV2_ATOM__Float, 4, &floats[4], 0 },
        { "atom:Double, -1", LV2_ATOM__Double, 8, &doubles[1], 0 },
        { "atom:Double, one past the longest", LV2_ATOM__Double, 8, &doubles[2], 0 },
        { "atom:Double, 0.5", LV2_ATOM__Double, 8, &doubles[3], 0 },
        { "atom:Bool false", LV2_ATOM__Bool, 4, &int32s[9], 0 },
        // JUCE's client reads only the longest block; the others go by untouched.
        { "shortest and usual -1, longest 4096", LV2_ATOM__Int, 4, &int32s[1], 4096, false },
        { "shortest and usual INT_MAX, longest 4096", LV2_ATOM__Int, 4, &int32s[2], 4096, false },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.what);
        BlockLengthForm features (host, form.type, form.size, form.value, form.longestToo);
        const auto blockLength = (int) std::max<int64_t> (form.taken, 1);
        Lv2Plugin plugin (host, features.features.data(), std::max (blockLength, 4096));
        ASSERT_EQ (plugin.isValid(), form.taken > 0);
        if (! plugin.isValid())
            continue;

        // Blocks up to eight times the test host's usual length sound as the processor does.
        const auto output = leftOutput ([&] (auto... args) { plugin.run (args...); }, std::min (blockLength, 4096));
        EXPECT_LT (largestDifference (output, expected), 1.0e-6f);

        // And a block of the longest length announced runs.
        if (blockLength > 4096)
        {
            const auto n = (size_t) blockLength;
            std::vector<float> in (n), outLeft (n), outRight (n);
            pelloran::test::fillSine (in.data(), blockLength, 440.0, Lv2Host::sampleRate, 0.5f);
            plugin.run (in.data(), in.data(), blockLength, outLeft.data(), outRight.data());
            EXPECT_TRUE (std::isfinite (pelloran::test::rms (outLeft.data(), blockLength)));
            EXPECT_GT (pelloran::test::rms (outLeft.data() + n - 4096, 4096), 0.01);
        }
    }
}

TEST (Lv2HostForms, PatchGetIsAnsweredWithTheCurrentValue)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    const auto other = pluginUri + ":other";
    const struct
    {
        const char* what;
        std::optional<float> before, sameRun;   // host values set in an earlier run, and in the Get's own
        const char* property;
        const char* subject;
        bool answered;
    } cases[] = {
        { "the distance, never set", {}, {}, distanceUri.c_str(), nullptr, true },
        { "the distance", 40.0f, {}, distanceUri.c_str(), nullptr, true },
        { "every property", 40.0f, {}, nullptr, nullptr, true },
        { "the distance, of the plug-in", 40.0f, {}, distanceUri.c_str(), pluginUri.c_str(), true },
        { "after a set in the same run", 40.0f, 60.0f, distanceUri.c_str(), nullptr, true },
        { "another property", 40.0f, {}, other.c_str(), nullptr, false },
        { "of another subject", 40.0f, {}, distanceUri.c_str(), "urn:pelloran:test:elsewhere", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Plugin plugin (host);
        DirectProcessor direct;
        ASSERT_TRUE (plugin.isValid());
        std::vector<float> in (64), out (64);

        if (c.before.has_value())
        {
            plugin.setDistance (*c.before);
            direct.setDistance (*c.before);
        }
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());
        EXPECT_TRUE (plugin.notifications().empty()) << "a quiet run says nothing";

        if (c.sameRun.has_value())
        {
            plugin.sendDistance (*c.sameRun);
            direct.setDistance (*c.sameRun);
        }
        plugin.sendGet (c.property, c.subject);
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());

        const auto said = plugin.notifications();
        if (! c.answered)
        {
            EXPECT_TRUE (said.empty());
            continue;
        }
        ASSERT_EQ (said.size(), 1u);
        EXPECT_EQ (said[0].property, distanceUri);
        // The processor's own value, which JUCE's parameter maps back to 1 to 3 ulps away.
        EXPECT_EQ (said[0].value, static_cast<PelloranProcessor&> (*direct.processor).distanceValue->load());
        if (! c.before.has_value())
            EXPECT_EQ (said[0].value, 16.0f);

        // Asked once, answered once.
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());
        EXPECT_TRUE (plugin.notifications().empty());
    }
}

// The answer goes out whole or not at all: the room a host offers for the notify port is
// counted, as JUCE's client counts it, from the start of the buffer.
TEST (Lv2HostForms, PatchGetAnswersOnlyWithinTheRoomOffered)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    // An empty sequence takes 16 bytes, one patch:Set of a float 72 more.
    for (const auto [room, answers] : { std::pair { 88u, 1u }, std::pair { 87u, 0u }, std::pair { 16u, 0u } })
    {
        SCOPED_TRACE (room);
        Lv2Plugin plugin (host);
        ASSERT_TRUE (plugin.isValid());
        plugin.notifyRoom = room;
        std::vector<float> in (64), out (64);
        plugin.sendGet (nullptr);
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());

        EXPECT_EQ (plugin.notifications().size(), answers);
        const auto* sequence = reinterpret_cast<const LV2_Atom*> (plugin.notifyBuffer());
        EXPECT_LE (sizeof (LV2_Atom) + sequence->size, room);
    }
}
