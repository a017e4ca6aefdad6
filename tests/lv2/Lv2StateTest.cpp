// The LV2 plug-in's state as hosts restore it: deep data refused on a worker thread's stack, an
// honest answer, the same text saved after a restore, and the guard on every host's URID map in
// the process.

#include "Lv2Host.h"
#include "SmallStack.h"
#include "state/StateBlob.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <lv2/state/state.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::string stateKey = std::string (JucePlugin_LV2URI) + ":StateString";

struct Value
{
    Lv2Host& host;
    std::string text;
};

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* data, size_t size, uint32_t, uint32_t)
{
    auto& value = *static_cast<Value*> (handle);
    if (key == value.host.map (stateKey))
        value.text.assign (static_cast<const char*> (data), size);
    return LV2_STATE_SUCCESS;
}

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& value = *static_cast<Value*> (handle);
    if (key != value.host.map (stateKey))
        return nullptr;
    *size = value.text.size() + 1;
    *type = value.host.map (LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return value.text.c_str();
}

const LV2_State_Interface& stateOf (const Lv2Plugin& plugin)
{
    return *static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface));
}

// The saved value's text, without the terminator an atom string carries.
std::string save (Lv2Host& host, Lv2Plugin& plugin)
{
    Value value { host, {} };
    stateOf (plugin).save (plugin.instance->lv2_handle, store, &value, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features());
    return value.text.c_str();
}

LV2_State_Status restore (Lv2Host& host, Lv2Plugin& plugin, const std::string& text)
{
    Value value { host, text };
    return stateOf (plugin).restore (plugin.instance->lv2_handle, retrieve, &value, 0, host.features());
}

// A processor state as the text JUCE's LV2 client keeps it in.
std::string asStateText (const std::string& xml)
{
    return pelloran::test::rawStateBlob (xml).toBase64Encoding().toStdString();
}

// A state of 40 m followed by a byte the processor refuses (no UTF-8), in a text with a byte of
// 0x80 right after the characters that hold the root. JUCE's client reads the text one
// character a byte and skips it; read as UTF-8 it would be a zero and end the text there,
// leaving a blob of the root alone.
std::string stateTextWithAByteOfLatin1()
{
    std::string xml = "<STATE><PARAM id=\"distance\" value=\"40\"/></STATE>";
    while ((8 + xml.size()) % 3 != 0)   // the root ends where a character does: 3 bytes, 4 characters
        xml.insert (7, " ");

    auto text = asStateText (xml + "\xff");
    text.insert (text.find ('.') + 1 + (8 + xml.size()) / 3 * 4, "\x80");
    return text;
}

} // namespace

//==============================================================================
TEST (Lv2State, DeepStateIsRefusedOnAWorkerThreadsStack)
{
    Lv2Host host;
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    plugin.setDistance (30.0f);
    const auto before = save (host, plugin);

    restore (host, plugin, asStateText (pelloran::test::nestedState (60000)));
    EXPECT_EQ (save (host, plugin), before);

    // 4000 levels, about 28 KB of state, on the stack a host's restore thread may have.
    ASSERT_TRUE (pelloran::test::runOnSmallStack (256 * 1024, [&] {
        restore (host, plugin, asStateText (pelloran::test::nestedState (4000)));
    }));
    EXPECT_EQ (save (host, plugin), before);

    // A state nested no deeper than ours is taken.
    restore (host, plugin, asStateText (pelloran::test::nestedState (1)));
    EXPECT_NE (save (host, plugin), before);
}

// Restore answers the host: success only when the processor took the state; a well-formed value
// whose state it refuses is an error, and the state stays as it was.
TEST (Lv2State, RestoreAnswersWhetherTheStateWasTaken)
{
    Lv2Host host;
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    plugin.setDistance (30.0f);
    const auto before = save (host, plugin);

    juce::MemoryBlock junk (100000);
    std::mt19937 random (5);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) random();

    const std::string refused[] {
        asStateText ("<OTHER><PARAM id=\"distance\" value=\"40\"/></OTHER>"),
        asStateText ("<STATE><PARAM id=\"distance\" value=\"40\"/>"),
        asStateText (""),
        juce::MemoryBlock().toBase64Encoding().toStdString(),
        junk.toBase64Encoding().toStdString(),
        asStateText (pelloran::test::stateWithReferences (1000000)),
        asStateText (pelloran::test::stateWithAttributes (1000000)),
        asStateText (pelloran::test::stateOfLength (pelloran::maxStateBlobBytes - 8)),
        // A small count, with more characters after it than a blob within the bounds is written with.
        asStateText ("<STATE><PARAM id=\"distance\" value=\"40\"/></STATE>") + std::string (pelloran::maxStateBlobBytes * 4 / 3, 'A'),
        stateTextWithAByteOfLatin1(),
    };
    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substr (0, 60));
        EXPECT_NE (restore (host, plugin, text), LV2_STATE_SUCCESS);
        EXPECT_EQ (save (host, plugin), before);
    }

    // A state such as ours, and larger ones such as another version might write, up to the bounds.
    for (const auto& xml : { std::string ("<state><PARAM id=\"distance\" value=\"40\"/></state>"),
                             std::string ("<STATE version=\"3\" name=\"Across &quot;the&quot; street\"><PARAM id=\"distance\" "
                                          "value=\"40.0\"/><PARAM id=\"mix\" value=\"1.0\"/></STATE>"),
                             pelloran::test::stateOfLength (pelloran::maxStateBlobBytes - 9) })
    {
        SCOPED_TRACE (xml.substr (0, 60));
        plugin.setDistance (30.0f);
        EXPECT_EQ (restore (host, plugin, asStateText (xml)), LV2_STATE_SUCCESS);
        EXPECT_NE (save (host, plugin), before);
    }
}

// The plug-in's saved text after a restore, and the host's own save (lilv's snapshot text),
// are what they were before it.
TEST (Lv2State, ARestoredStateSavesTheSameText)
{
    Lv2Host host;
    // The first moved by an ulp when restored through the normalised value, as the one after it
    // did in a CLAP host.
    std::vector<float> values { 25.423023223876953f, 24.30674743652344f, 8.0f, 9.3f, 16.0f, 33.333f, 41.0f, 57.77f, 79.9f, 80.0f };
    std::mt19937 random (29);
    for (int i = 0; i < 100; ++i)
        values.push_back (std::uniform_real_distribution<float> (8.0f, 80.0f) (random));

    const auto snapshotText = [&] (Lv2Plugin& plugin)
    {
        auto* snapshot = lilv_state_new_from_instance (host.plugin, plugin.instance, &host.uridMap, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                       host.features());
        auto* text = lilv_state_to_string (host.world, &host.uridMap, &host.uridUnmap, snapshot, "urn:pelloran:test", nullptr);
        const std::string result = text != nullptr ? text : "";
        lilv_free (text);
        lilv_state_free (snapshot);
        return result;
    };

    for (const float metres : values)
    {
        SCOPED_TRACE (metres);
        Lv2Plugin first (host);
        ASSERT_TRUE (first.isValid());
        first.setDistance (metres);
        const auto saved = save (host, first);
        const auto snapshot = snapshotText (first);

        Lv2Plugin second (host);
        EXPECT_EQ (restore (host, second, saved), LV2_STATE_SUCCESS);
        EXPECT_EQ (save (host, second), saved);

        // The host's save restored through lilv, then saved by the host again.
        Lv2Plugin third (host);
        auto* loaded = lilv_state_new_from_string (host.world, &host.uridMap, snapshot.c_str());
        ASSERT_NE (loaded, nullptr);
        lilv_state_restore (loaded, third.instance, nullptr, nullptr, 0, host.features());
        lilv_state_free (loaded);
        EXPECT_EQ (snapshotText (third), snapshot);
    }
}

// A patch:Get after a restore is answered with the distance restored, the number the processor
// runs on and saves, not one the parameter's normalised value maps back to.
TEST (Lv2State, PatchGetAnswersTheDistanceRestored)
{
    Lv2Host host;
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    const auto distance = std::string (JucePlugin_LV2URI) + ":distance";

    std::vector<float> values { 25.423023223876953f, 24.30674743652344f, 8.0f, 9.3f, 16.0f, 33.333f, 80.0f };
    std::mt19937 random (31);
    for (int i = 0; i < 300; ++i)
        values.push_back (std::uniform_real_distribution<float> (8.0f, 80.0f) (random));

    std::vector<float> in (64), out (64);
    for (const float metres : values)
    {
        SCOPED_TRACE (metres);
        char number[32];
        std::snprintf (number, sizeof number, "%.9g", (double) metres);   // read back as the same float
        ASSERT_EQ (restore (host, plugin, asStateText ("<STATE><PARAM id=\"distance\" value=\"" + std::string (number) + "\"/></STATE>")),
                   LV2_STATE_SUCCESS);
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());   // JUCE's client tells of the change

        plugin.sendGet (distance.c_str());
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());
        const auto said = plugin.notifications();
        ASSERT_EQ (said.size(), 1u);
        EXPECT_EQ (said[0].value, metres);
    }
}

// Two hosts in one process, each with a URID map of its own (their numbers differ): the damaged
// values the guard refuses are refused in the older host's instance too.
TEST (Lv2State, EveryHostsInstanceIsGuarded)
{
    Lv2Host older;
    Lv2Plugin olderPlugin (older);
    ASSERT_TRUE (olderPlugin.isValid());

    Lv2Host newer;
    for (int i = 0; i < 50; ++i)
        newer.map ("urn:pelloran:test:shift:" + std::to_string (i));
    Lv2Plugin newerPlugin (newer);
    ASSERT_TRUE (newerPlugin.isValid());
    ASSERT_NE (older.map (stateKey), newer.map (stateKey));

    olderPlugin.setDistance (30.0f);
    newerPlugin.setDistance (50.0f);

    for (auto [host, plugin] : { std::pair { &older, &olderPlugin }, std::pair { &newer, &newerPlugin } })
    {
        const auto before = save (*host, *plugin);
        for (const std::string damaged : { "98555555555555555555555555.xxx", "-1.", "4294967295.AB", "2000000000.ABCD" })
        {
            SCOPED_TRACE (damaged);
            EXPECT_NE (restore (*host, *plugin, damaged), LV2_STATE_SUCCESS);
            EXPECT_EQ (save (*host, *plugin), before);
        }
    }
}
