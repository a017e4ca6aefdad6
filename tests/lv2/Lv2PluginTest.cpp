// The built LV2 bundle driven through lilv as a host drives it, checked against the processor
// called directly.

#include "DirectProcessor.h"
#include "Lv2Host.h"
#include "Signals.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The build's plug-in URI; the state key, the UI URI and the preset URI checked below are all
// formed by appending to it.
const std::string pluginUri = JucePlugin_LV2URI;

// Two seconds of stereo test signal: different noise on each side plus a tone.
struct Stereo
{
    // The default length is 2 × sampleRate samples. The fixed seed gives every Stereo the same
    // signal, so two processors fed separate copies can be compared sample by sample.
    explicit Stereo (int n = 2 * (int) Lv2Host::sampleRate) : left ((size_t) n), right ((size_t) n)
    {
        juce::Random random (7);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Left is a 0.3 tone plus noise in [-0.3, 0.3), so it stays within ±0.6; right takes
            // the tone at half level. Both sides draw from one generator in turn, so their noise
            // differs.
            const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / Lv2Host::sampleRate);
            left[i] = tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            right[i] = 0.5f * tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        }
    }

    int size() const { return (int) left.size(); }

    std::vector<float> left, right;
};

// Block sizes a host may use, the empty block included; repeated until the signal ends.
const int blockPattern[] = { 512, 1, 31, 32, 33, 0, 256, 500, 7, 64 };

// Cuts the input into blocks following blockPattern, cycling through it, and clamps the last block
// to what is left. A 0 entry runs an empty block without advancing start; the block index still
// moves on, so the loop ends. One full cycle covers 1436 samples. beforeBlock is called with the
// block's start before each run, the empty block included.
template <typename Processor, typename BeforeBlock>
Stereo process (Processor& processor, const Stereo& input, BeforeBlock&& beforeBlock)
{
    Stereo output (input.size());
    int start = 0;

    for (int block = 0; start < input.size(); ++block)
    {
        const auto n = std::min (blockPattern[block % std::size (blockPattern)], input.size() - start);
        beforeBlock (processor, start);
        processor.run (input.left.data() + start, input.right.data() + start, n,
                       output.left.data() + start, output.right.data() + start);
        start += n;
    }

    return output;
}

template <typename Processor>
Stereo process (Processor& processor, const Stereo& input)
{
    // The same run with a hook that does nothing.
    return process (processor, input, [] (Processor&, int) {});
}

// Largest absolute sample difference over both channels; b must be at least as long as a.
float largestDifference (const Stereo& a, const Stereo& b)
{
    float largest = 0.0f;
    for (int i = 0; i < a.size(); ++i)
        largest = std::max ({ largest, std::abs (a.left[(size_t) i] - b.left[(size_t) i]),
                              std::abs (a.right[(size_t) i] - b.right[(size_t) i]) });
    return largest;
}

// RMS of the samples from start to the end of x.
double rmsFrom (const std::vector<float>& x, int start)
{
    return pelloran::test::rms (x.data() + start, (int) x.size() - start);
}

// What the plug-in stored under one key through its state interface.
struct StoredState
{
    std::string key, type, text;
    uint32_t flags = 0;
    size_t size = 0;
    // Counts storeValue calls, so a test can require exactly one stored value.
    int stores = 0;
};

// The handle is the pair built in storeState. Each call overwrites the previous key, type and
// text, so only the last stored value is kept. The text is copied with its full size, so a
// trailing terminator is kept in it.
LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                             uint32_t type, uint32_t flags)
{
    auto& context = *static_cast<std::pair<Lv2Host*, StoredState>*> (handle);
    auto& stored = context.second;
    stored.key = context.first->unmap (key);
    stored.type = context.first->unmap (type);
    stored.text.assign (static_cast<const char*> (value), size);
    stored.flags = flags;
    stored.size = size;
    ++stored.stores;
    return LV2_STATE_SUCCESS;
}

// Saves with the POD and portable flags and expects success. It assumes the plug-in returns a
// state interface; a null one is not checked.
StoredState storeState (Lv2Host& host, Lv2Plugin& plugin)
{
    auto* state = static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface));
    std::pair<Lv2Host*, StoredState> context { &host, {} };
    EXPECT_EQ (state->save (plugin.instance->lv2_handle, storeValue, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features()),
               LV2_STATE_SUCCESS);
    return context.second;
}

// Hands the plug-in one stored value under the state key, as a host restoring a session does.
struct RetrieveContext
{
    Lv2Host* host;
    std::string text;
};

// Any key other than the StateString key gets null, meaning the host holds no value for it. The
// returned pointer stays valid only while the context lives, which covers the restore call.
const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& context = *static_cast<RetrieveContext*> (handle);
    if (key != context.host->map (pluginUri + ":StateString"))
        return nullptr;
    *size = context.text.size();
    *type = context.host->map (LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return context.text.data();
}

// Restores with no flags; the single value comes from retrieveValue.
void restoreState (Lv2Host& host, Lv2Plugin& plugin, const std::string& text)
{
    auto* state = static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface));
    RetrieveContext context { &host, text };
    EXPECT_EQ (state->restore (plugin.instance->lv2_handle, retrieveValue, &context, 0, host.features()),
               LV2_STATE_SUCCESS);
}

// c_str stops at the first null, so a stored terminator is dropped before decoding. A decode that
// fails is reported but still returns the block.
juce::MemoryBlock decode (const std::string& text)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (juce::String::fromUTF8 (text.c_str())));
    return block;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Returns -1 when the blob holds no XML or no PARAM child. It reads only the first PARAM's value,
// and -1 can't pass the closeness checks at 25, 40 or 50.
float storedDistance (const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || xml->getChildByName ("PARAM") == nullptr)
        return -1.0f;
    return (float) xml->getChildByName ("PARAM")->getDoubleAttribute ("value");
}

// Members are built in order, so JUCE is initialised before the host and the input, and shut down
// after them.
class Lv2PluginTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceForTheDirectProcessor;
    Lv2Host host;
    Stereo input;
};

//==============================================================================
TEST (Lv2EntryPoints, AnswerIndexZeroOnly)
{
    // The bundle path macro is a string literal, joined at compile time with the library's file
    // name.
    auto* library = dlopen (PELLORAN_LV2_BUNDLE "libPelloran.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();

    using PluginEntry = const LV2_Descriptor* (*) (uint32_t);
    using UiEntry = const LV2UI_Descriptor* (*) (uint32_t);
    auto pluginEntry = reinterpret_cast<PluginEntry> (dlsym (library, "lv2_descriptor"));
    auto uiEntry = reinterpret_cast<UiEntry> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (pluginEntry, nullptr);
    ASSERT_NE (uiEntry, nullptr);

    ASSERT_NE (pluginEntry (0), nullptr);
    EXPECT_EQ (std::string (pluginEntry (0)->URI), pluginUri);
    ASSERT_NE (uiEntry (0), nullptr);
    EXPECT_EQ (std::string (uiEntry (0)->URI), pluginUri + ":UI");

    // Every index past 0, up to the largest uint32_t, must return null from both entry points.
    for (uint32_t index : { 1u, 2u, 1000u, 0xffffffffu })
    {
        EXPECT_EQ (pluginEntry (index), nullptr) << index;
        EXPECT_EQ (uiEntry (index), nullptr) << index;
    }

    dlclose (library);
}

// A host asking for no extension at all is told there is none.
TEST (Lv2EntryPoints, ExtensionDataOfNoUriIsNull)
{
    auto* library = dlopen (PELLORAN_LV2_BUNDLE "libPelloran.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();

    using PluginEntry = const LV2_Descriptor* (*) (uint32_t);
    using UiEntry = const LV2UI_Descriptor* (*) (uint32_t);
    const auto* plugin = reinterpret_cast<PluginEntry> (dlsym (library, "lv2_descriptor")) (0);
    const auto* ui = reinterpret_cast<UiEntry> (dlsym (library, "lv2ui_descriptor")) (0);

    EXPECT_EQ (plugin->extension_data (nullptr), nullptr);
    EXPECT_NE (plugin->extension_data (LV2_STATE__interface), nullptr);
    EXPECT_EQ (ui->extension_data (nullptr), nullptr);
    EXPECT_NE (ui->extension_data (LV2_UI__idleInterface), nullptr);

    dlclose (library);
}

TEST_F (Lv2PluginTest, RefusesHostsWithoutARequiredFeature)
{
    ASSERT_NE (host.plugin, nullptr);

    // Each required feature is left out on its own; instantiation must fail for every one of them.
    for (const char* missing : { LV2_URID__map, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
                                 LV2_BUF_SIZE__maxBlockLength })
    {
        const auto features = host.featuresWithout (missing);
        auto* instance = lilv_plugin_instantiate (host.plugin, Lv2Host::sampleRate, features.data());
        EXPECT_EQ (instance, nullptr) << missing;
        if (instance != nullptr)
            lilv_instance_free (instance);
    }
}

TEST_F (Lv2PluginTest, ProcessesLikeTheProcessorInAnyBlockSize)
{
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    DirectProcessor direct;

    // Both run the same input in the irregular block pattern, empty block included, so they must
    // agree to within 1e-6 whatever the block boundaries.
    const auto fromPlugin = process (plugin, input);
    const auto fromProcessor = process (direct, input);

    EXPECT_LT (largestDifference (fromPlugin, fromProcessor), 1.0e-6f);
    // A non-zero level rules out both outputs being silent and still matching.
    EXPECT_GT (rmsFrom (fromPlugin.left, 0), 0.01);
    EXPECT_EQ (plugin.latency, 0.0f);
}

TEST_F (Lv2PluginTest, PatchSetOfDistanceIsHeard)
{
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    DirectProcessor direct, unchanged;
    // The change comes a quarter of the way through; at any sampleRate above 718 the two seconds
    // span more than one full blockPattern cycle.
    const auto changeAt = input.size() / 4;

    // Both get the new value before the first block that starts at or after changeAt.
    bool pluginChanged = false, processorChanged = false;
    const auto fromPlugin = process (plugin, input, [&] (Lv2Plugin& p, int start) {
        // std::exchange sets the flag and returns its old value, so only the first block starting
        // at or after changeAt sends the value. Both runs share the same block boundaries, so the
        // change lands on the same sample in each.
        if (start >= changeAt && ! std::exchange (pluginChanged, true)) p.sendDistance (60.0f);
    });
    const auto fromProcessor = process (direct, input, [&] (DirectProcessor& p, int start) {
        if (start >= changeAt && ! std::exchange (processorChanged, true)) p.setDistance (60.0f);
    });
    const auto stayedAt16 = process (unchanged, input);

    EXPECT_LT (largestDifference (fromPlugin, fromProcessor), 1.0e-6f);
    // The direct processor's parameter is stored normalised; convertFrom0to1 maps it back to
    // metres.
    EXPECT_NEAR (direct.distance().convertFrom0to1 (direct.distance().getValue()), 60.0f, 1.0e-3f);

    // After the change the sound is plainly not the one at 16 m.
    std::vector<float> difference (fromPlugin.left.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = fromPlugin.left[i] - stayedAt16.left[i];
    // Before the change the plug-in's output must equal the unchanged one exactly. Only the second
    // half is measured afterwards; the stretch between a quarter and a half is not checked.
    EXPECT_EQ (pelloran::test::rms (difference.data(), changeAt), 0.0);
    EXPECT_GT (rmsFrom (difference, input.size() / 2), 0.1 * rmsFrom (stayedAt16.left, input.size() / 2));
}

TEST_F (Lv2PluginTest, DisabledPassesTheInputThrough)
{
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());

    // With the enabled port at 0 the output must be the input exactly. The same instance then runs
    // again with it at 1, continuing from the state the first pass left.
    plugin.enabled = 0.0f;
    const auto bypassed = process (plugin, input);
    EXPECT_EQ (largestDifference (bypassed, input), 0.0f);

    plugin.enabled = 1.0f;
    const auto processed = process (plugin, input);
    EXPECT_GT (largestDifference (processed, input), 0.01f);
}

TEST_F (Lv2PluginTest, StateIsTheProcessorsBlobInMemoryBlockText)
{
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    DirectProcessor direct;

    plugin.setDistance (40.0f);
    direct.setDistance (40.0f);

    const auto stored = storeState (host, plugin);
    EXPECT_EQ (stored.stores, 1);
    EXPECT_EQ (stored.key, pluginUri + ":StateString");
    EXPECT_EQ (stored.type, LV2_ATOM__String);
    // Only the two flags are required; other flag bits may be set.
    EXPECT_EQ (stored.flags & (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE), (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    ASSERT_FALSE (stored.text.empty());
    EXPECT_EQ (stored.text.back(), '\0');   // an atom string carries its terminator

    // Drops the terminator, so the text can be compared with JUCE's base64 form of the processor's
    // own blob.
    const auto text = std::string (stored.text.c_str());
    const auto expectedBlob = stateOf (*direct.processor);
    EXPECT_EQ (text, expectedBlob.toBase64Encoding().toStdString());
    // The text before the first '.' is the blob's byte count: a 120-byte blob would give text
    // beginning "120.".
    EXPECT_EQ (text.substr (0, text.find ('.')), std::to_string (expectedBlob.getSize()));
    EXPECT_EQ (decode (text), expectedBlob);
    EXPECT_NEAR (storedDistance (decode (text)), 40.0f, 1.0e-4f);
}

TEST_F (Lv2PluginTest, RestoredStateSurvivesIntoANewInstance)
{
    // The first instance is destroyed at the end of this scope, so the restore goes into an
    // instance created after it is gone.
    std::string saved;
    {
        Lv2Plugin first (host);
        ASSERT_TRUE (first.isValid());
        first.setDistance (40.0f);
        saved = storeState (host, first).text;
    }

    Lv2Plugin second (host);
    ASSERT_TRUE (second.isValid());
    restoreState (host, second, saved);
    // Saving the restored instance must give back exactly the text it was given.
    EXPECT_EQ (storeState (host, second).text, saved);

    // The restored instance sounds like the processor restored from the same blob.
    DirectProcessor direct;
    // saved ends in a terminator; building the string through c_str leaves it out.
    const auto blob = decode (saved.c_str());
    direct.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_LT (largestDifference (process (second, input), process (direct, input)), 1.0e-6f);
}

// JUCE's client prepares the processor when the host instantiates it (its activate does
// nothing), and hosts restore a session's state after that: the first block starts at the
// restored distance, exactly as the processor prepared there does, also when the host has run
// it disabled before.
TEST_F (Lv2PluginTest, AStateRestoredBeforeTheFirstBlockTakesEffectAtOnce)
{
    const auto blob = pelloran::test::rawStateBlob ("<STATE><PARAM id=\"distance\" value=\"40\"/></STATE>");
    // The terminator is appended to match the form the plug-in stores, as checked above.
    const auto text = blob.toBase64Encoding().toStdString() + '\0';

    DirectProcessor preparedThere;
    preparedThere.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    preparedThere.processor->prepareToPlay (Lv2Host::sampleRate, Lv2Host::maxBlock);
    const auto expected = process (preparedThere, input);

    Lv2Plugin restored (host);
    ASSERT_TRUE (restored.isValid());
    restoreState (host, restored, text);
    // Both this check and the next require exact equality, not a tolerance.
    EXPECT_EQ (largestDifference (process (restored, input), expected), 0.0f);

    Lv2Plugin disabledFirst (host);
    ASSERT_TRUE (disabledFirst.isValid());
    disabledFirst.enabled = 0.0f;
    std::vector<float> left (256), right (256);
    // Four disabled blocks of 256 run before the restore.
    for (int block = 0; block < 4; ++block)
        disabledFirst.run (input.left.data(), input.right.data(), 256, left.data(), right.data());
    restoreState (host, disabledFirst, text);
    disabledFirst.enabled = 1.0f;
    EXPECT_EQ (largestDifference (process (disabledFirst, input), expected), 0.0f);
}

// A saved value whose byte count can't match its text is refused before it is decoded: an
// impossible count would otherwise be allocated up front and throw through the C interface.
TEST_F (Lv2PluginTest, StateWithAnImpossibleByteCountIsRefused)
{
    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    plugin.setDistance (40.0f);
    const auto before = storeState (host, plugin).text;

    auto* state = static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface));

    // Each value has no count, no '.', a count that overflows or is negative, or a count larger
    // than its text can carry. Every restore must fail, and the state saved afterwards must equal
    // the one saved before, so a refused value changes nothing.
    for (const std::string bad : { "98555555555555555555555555.xxx", "-1.", "4294967295.AB", "2000000000.ABCD",
                                   "100.AB", ".ABC", "12" })
    {
        SCOPED_TRACE (bad);
        RetrieveContext context { &host, bad };
        EXPECT_NE (state->restore (plugin.instance->lv2_handle, retrieveValue, &context, 0, host.features()),
                   LV2_STATE_SUCCESS);
        EXPECT_EQ (storeState (host, plugin).text, before);
    }
}

// A host's own save: lilv's snapshot written as Turtle text and loaded into another instance.
const void* portValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    // Answers lilv's port query: enabled and freeWheeling get the address of the plug-in's float
    // and the atom Float type. Any other port gets size 0 and null, so it is left out of the
    // snapshot.
    auto& plugin = *static_cast<std::pair<Lv2Host*, Lv2Plugin*>*> (user);
    *size = sizeof (float);
    *type = plugin.first->map (LV2_ATOM__Float);
    if (std::string (symbol) == "enabled") return &plugin.second->enabled;
    if (std::string (symbol) == "freeWheeling") return &plugin.second->freeWheeling;
    *size = 0;
    return nullptr;
}

// Port values from a restore are dropped; these tests check only the stored state.
void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

TEST_F (Lv2PluginTest, HostSnapshotRestoresTheDistance)
{
    Lv2Plugin first (host);
    ASSERT_TRUE (first.isValid());
    first.setDistance (25.0f);

    std::pair<Lv2Host*, Lv2Plugin*> user { &host, &first };
    // No directories are given, and the snapshot is taken with the POD and portable flags.
    auto* snapshot = lilv_state_new_from_instance (host.plugin, first.instance, &host.uridMap, nullptr, nullptr, nullptr,
                                                   nullptr, portValue, &user, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features());
    ASSERT_NE (snapshot, nullptr);
    auto* text = lilv_state_to_string (host.world, &host.uridMap, &host.uridUnmap, snapshot, "urn:pelloran:test-snapshot", nullptr);
    ASSERT_NE (text, nullptr);
    // The Turtle text must carry the plug-in's state key, or the reload below would have nothing
    // to restore.
    EXPECT_NE (std::string (text).find (pluginUri + ":StateString"), std::string::npos);

    auto* loaded = lilv_state_new_from_string (host.world, &host.uridMap, text);
    ASSERT_NE (loaded, nullptr);
    Lv2Plugin second (host);
    ASSERT_TRUE (second.isValid());
    lilv_state_restore (loaded, second.instance, ignorePortValue, nullptr, 0, host.features());

    // The distance of 25 m must reach the second instance through the text alone.
    EXPECT_NEAR (storedDistance (decode (storeState (host, second).text.c_str())), 25.0f, 1.0e-4f);

    lilv_state_free (loaded);
    lilv_free (text);
    lilv_state_free (snapshot);
}

TEST_F (Lv2PluginTest, TheOnePresetLeavesTheDistanceWhereItWas)
{
    // Exactly one preset must be related to the plug-in.
    auto* presets = lilv_plugin_get_related (host.plugin, host.uri (LV2_PRESETS__Preset));
    ASSERT_EQ (lilv_nodes_size (presets), 1u);
    const auto* preset = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    EXPECT_EQ (std::string (lilv_node_as_uri (preset)), pluginUri + ":preset1");

    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    plugin.setDistance (50.0f);
    const auto before = storeState (host, plugin).text;

    // Loads the preset's description into the world, so that the state can then be built from it.
    lilv_world_load_resource (host.world, preset);
    auto* state = lilv_state_new_from_world (host.world, &host.uridMap, preset);
    ASSERT_NE (state, nullptr);
    lilv_state_restore (state, plugin.instance, ignorePortValue, nullptr, 0, host.features());
    std::vector<float> out (64);
    // One block runs after the restore, writing both channels into the same buffer; only the saved
    // state is checked afterwards.
    plugin.run (input.left.data(), input.right.data(), 64, out.data(), out.data());

    // The preset must leave the saved text unchanged, and that text must still hold 50 m.
    EXPECT_EQ (storeState (host, plugin).text, before);
    EXPECT_NEAR (storedDistance (decode (before.c_str())), 50.0f, 1.0e-4f);

    lilv_state_free (state);
    lilv_nodes_free (presets);
}

TEST_F (Lv2PluginTest, InstancesComeAndGoInAnyOrder)
{
    // A fixed seed makes the same order of creating and destroying instances on every run.
    std::mt19937 random (1234);
    std::vector<std::unique_ptr<Lv2Plugin>> live;
    std::vector<float> outLeft (256), outRight (256);

    const auto runOne = [&] (Lv2Plugin& plugin)
    {
        plugin.run (input.left.data(), input.right.data(), 256, outLeft.data(), outRight.data());
        // Every live instance must produce some output in every block, whichever others have come
        // and gone.
        EXPECT_GT (pelloran::test::rms (outLeft.data(), 256), 0.001);
    };

    for (int step = 0; step < 40; ++step)
    {
        // Creates when none are live, never lets more than six be live, and otherwise tosses a
        // coin.
        const bool create = live.empty() || (live.size() < 6 && random() % 2 == 0);

        if (create)
        {
            live.push_back (std::make_unique<Lv2Plugin> (host));
            ASSERT_TRUE (live.back()->isValid());
        }
        else
        {
            // Destroys one chosen at random, not always the newest, so instances go in any order.
            live.erase (live.begin() + (long) (random() % live.size()));
        }

        for (auto& plugin : live)
            runOne (*plugin);
    }

    // The rest are destroyed in random order as well.
    while (! live.empty())
        live.erase (live.begin() + (long) (random() % live.size()));

    // After the last one went, a new instance still works like the processor.
    Lv2Plugin again (host);
    ASSERT_TRUE (again.isValid());
    DirectProcessor direct;
    // A fresh instance created after all the others are gone must still match the processor.
    EXPECT_LT (largestDifference (process (again, input), process (direct, input)), 1.0e-6f);
}

} // namespace
