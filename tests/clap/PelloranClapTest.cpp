// Pelloran.clap as a CLAP host sees it, compared with the processor called directly.

#include "ClapTestHost.h"
#include "ProcessorHarness.h"
#include "Signals.h"
#include "StateTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace clap_test;
using pelloran::test::makeProcessor;

namespace
{
// Host-facing id of the distance parameter. DescribesTheDistanceParameter checks that it equals
// the JUCE hash code of the string "distance" cast to 32 bits, so the two must change together.
constexpr clap_id distanceId = 288459765;
// Sample rate for every activation and every directly called processor, so both paths always run
// at the same rate.
constexpr double rate = 48000.0;

// Opens the built plug-in binary once per test process, as a function-local static, so every test
// and every Plugin share one library. A failure to open is not raised here: callers check isOpen
// and print error.
const Library& library()
{
    static Library lib (PELLORAN_CLAP_FILE);
    return lib;
}

// Stereo planar audio with its channel pointers.
struct Stereo
{
    // Both channels get n zeroed samples. size() reads only the left one, so code building a
    // Stereo keeps the two lengths equal.
    explicit Stereo (size_t n) : left (n), right (n) {}
    std::vector<float> left, right;
    // Raw pointers into the vectors. They go stale if either vector is resized, so take them only
    // after the size is final.
    std::vector<float*> channels() { return { left.data(), right.data() }; }
    size_t size() const { return left.size(); }
};

// Deterministic noise in [-0.5, 0.5) on each channel. The same seed gives the same samples on
// every call, which lets two paths be fed identical input. Left and right draw alternately from
// one generator, so they are different signals.
Stereo noise (size_t n, unsigned seed)
{
    Stereo s (n);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = dist (random);
        s.right[i] = dist (random);
    }
    return s;
}

// A state of the given distance, as a host's session holds it.
std::vector<uint8_t> stateAt (double metres)
{
    // Builds the state the processor's own serialisation holds for a distance in metres.
    // std::to_string prints six decimals, so 40.0 becomes "40.000000".
    const auto blob = pelloran::test::rawStateBlob ("<STATE><PARAM id=\"distance\" value=\"" + std::to_string (metres) + "\"/></STATE>");
    const auto* raw = static_cast<const uint8_t*> (blob.getData());
    // Copies the bytes out, so the blob's memory can be released on return.
    return { raw, raw + blob.getSize() };
}

// A parameter change at a sample position of the whole signal.
struct Change
{
    // Absolute sample index in the whole signal, not an offset within a block.
    size_t at;
    // Normalised value as the plug-in receives it; info.min_value and max_value give the range 0
    // to 1.
    double value;
};

// The processor called directly, block by block, with the same changes at the same samples.
// `before` is the value set before the processor is prepared (none when negative).
Stereo processDirectly (const Stereo& input, const std::vector<size_t>& blocks, int maxBlock,
                        const std::vector<Change>& changes = {}, double before = -1.0)
{
    // A fresh processor on every call, so each reference run starts from default state with empty
    // internal buffers.
    auto processor = makeProcessor();
    auto& param = pelloran::test::distanceParameter (*processor);
    // Set before prepareToPlay, so the processor starts at this value instead of gliding to it.
    // This reproduces a value flushed into the plug-in while it was inactive.
    if (before >= 0.0)
        param.setValueNotifyingHost ((float) before);
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);

    // Processed in place: out starts as a copy of the input, and each buffer below wraps pointers
    // into it.
    Stereo out = input;
    juce::MidiBuffer midi;
    size_t pos = 0, nextChange = 0;
    for (auto block : blocks)
    {
        const size_t blockEnd = pos + block;
        while (pos < blockEnd)
        {
            // Applies every change whose sample has been reached. Changes must be sorted by
            // position, because the loop stops at the first one still ahead.
            for (; nextChange < changes.size() && changes[nextChange].at <= pos; ++nextChange)
                param.setValueNotifyingHost ((float) changes[nextChange].value);

            // A sub-block ends at the earliest of three points: the host block's end, maxBlock
            // samples on, or the next change. Example: maxBlock 256, a 3000-sample block starting
            // at 1000 and a change at 1500. The runs are 1000–1256, then 1256–1500, then the
            // change is applied, then 1500–1756, and so on.
            size_t end = std::min (blockEnd, pos + (size_t) maxBlock);
            if (nextChange < changes.size())
                end = std::min (end, changes[nextChange].at);

            float* channels[] = { out.left.data() + pos, out.right.data() + pos };
            // The buffer refers to the existing channel data instead of allocating, so
            // processBlock writes straight into out.
            juce::AudioBuffer<float> buffer (channels, 2, (int) (end - pos));
            processor->processBlock (buffer, midi);
            pos = end;
        }
    }
    return out;
}

class PelloranClap : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test body from running. A missing library therefore fails the
    // test, with its error printed, before any plug-in call.
    void SetUp() override
    {
        ASSERT_TRUE (library().isOpen()) << library().error;
        // Each test gets its own instance bound to the fixture's host. That host records timers,
        // descriptors and thread checks for TearDown.
        plugin = std::make_unique<Plugin> (library(), host, PELLORAN_CLAP_ID);
        ASSERT_TRUE (plugin->isValid());
        params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_NE (params, nullptr);
    }

    void TearDown() override
    {
        // The plug-in is destroyed first, so the checks below see only what it left registered
        // with the host after it is gone.
        plugin.reset();
        EXPECT_EQ (host.threadViolations, 0);
        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fds.empty());
    }

    // Reads the current normalised value through the params extension. If the plug-in refuses, the
    // expectation fails and -1 is returned.
    double distance() const
    {
        double value = -1.0;
        EXPECT_TRUE (params->get_value (plugin->plugin, distanceId, &value));
        return value;
    }

    // Sends a single value event at time 0 through params flush, the route a host uses outside
    // process calls. Any output events are discarded.
    void flushValue (double value)
    {
        InputEvents events;
        events.addParamValue (0, distanceId, value);
        OutputEvents out;
        params->flush (plugin->plugin, events.list(), out.list());
    }

    // The plug-in's output for the input cut into the given process calls, with events
    // stamped relative to the call that contains them.
    Stereo processThroughPlugin (Plugin& p, const Stereo& input, const std::vector<size_t>& blocks,
                                 const std::vector<Change>& changes = {}, bool inPlace = false)
    {
        // The input is copied, so in-place runs can overwrite it without touching the caller's
        // data. out starts at zero.
        Stereo in = input, out (input.size());
        size_t pos = 0, nextChange = 0;
        for (auto block : blocks)
        {
            InputEvents events;
            // Collects the changes that fall inside this call, stamped with their offset from the
            // call's first sample. For example, a change at 1500 in a call starting at 1000 gets
            // time 500. The strict < puts a change that lies exactly on a boundary into the next
            // call at time 0. Changes must be sorted.
            for (; nextChange < changes.size() && changes[nextChange].at < pos + block; ++nextChange)
                events.addParamValue ((uint32_t) (changes[nextChange].at - pos), distanceId, changes[nextChange].value);

            std::vector<float*> ins { in.left.data() + pos, in.right.data() + pos };
            // In place, the input and output pointer lists are identical, so the result is read
            // back from in.
            std::vector<float*> outs = inPlace ? ins : std::vector<float*> { out.left.data() + pos, out.right.data() + pos };
            EXPECT_EQ (p.process (ins, outs, (uint32_t) block, &events), CLAP_PROCESS_CONTINUE);
            pos += block;
        }
        return inPlace ? in : out;
    }

    juce::ScopedJuceInitialiser_GUI juce; // for the processors called directly
    Host host;
    std::unique_ptr<Plugin> plugin;
    const clap_plugin_params_t* params = nullptr;
};

// Compares with exact float equality and no tolerance, so the plug-in must match the direct
// processor bit for bit. Stops at the first differing sample to keep the report short.
void expectSameAudio (const Stereo& a, const Stereo& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a.left[i], b.left[i]) << "left, sample " << i;
        ASSERT_EQ (a.right[i], b.right[i]) << "right, sample " << i;
    }
}

//==============================================================================
TEST (PelloranClapLibrary, DescribesOnePluginAndCreatesOnlyForItsOwnId)
{
    ASSERT_TRUE (library().isOpen()) << library().error;
    const auto* factory = library().factory;

    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);
    // The entry point must answer a null pointer for the preset-discovery factory id.
    EXPECT_EQ (library().entry->get_factory ("clap.preset-discovery-factory/2"), nullptr);

    const auto* desc = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (desc, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (desc->clap_version));
    EXPECT_STREQ (desc->id, PELLORAN_CLAP_ID);
    EXPECT_STREQ (desc->name, "Pelloran");
    EXPECT_STREQ (desc->vendor, "Quorvel");
    EXPECT_STREQ (desc->url, PELLORAN_MAKER_URL);
    EXPECT_STREQ (desc->manual_url, "");
    EXPECT_STREQ (desc->support_url, "");
    EXPECT_STREQ (desc->version, PELLORAN_PROJECT_VERSION);
    EXPECT_STREQ (desc->description, "The track from across the street. One knob: how far away.");

    // The same build settings as the processor's, which the standalone and the LV2 plug-in show.
    EXPECT_STREQ (desc->name, JucePlugin_Name);
    EXPECT_STREQ (desc->vendor, JucePlugin_Manufacturer);
    EXPECT_STREQ (desc->version, JucePlugin_VersionString);
    EXPECT_STREQ (desc->description, JucePlugin_Desc);
    ASSERT_NE (desc->features, nullptr);
    EXPECT_STREQ (desc->features[0], "audio-effect");
    EXPECT_EQ (desc->features[1], nullptr);

    Host host;
    const std::string id = PELLORAN_CLAP_ID;
    // Ids with a suffix, a trailing dot or a missing last character, a bare name, and the empty
    // string are all rejected, so id matching is exact.
    for (const auto& wrong : { id + "x", id + ".", id.substr (0, id.size() - 1), std::string ("pelloran"), std::string() })
        EXPECT_EQ (factory->create_plugin (factory, host.get(), wrong.c_str()), nullptr) << wrong;

    EXPECT_EQ (factory->create_plugin (factory, host.get(), nullptr), nullptr);

    const auto* created = factory->create_plugin (factory, host.get(), id.c_str());
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->desc, desc);
    // The instance is destroyed without init, so teardown must not depend on initialisation having
    // happened.
    created->destroy (created); // never initialised: destroy alone must be enough
}

TEST_F (PelloranClap, OffersStereoMainPortsAndNoNotePorts)
{
    const auto* ports = plugin->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    // Both directions get the same checks: exactly one main stereo port, and index 1 refused.
    for (bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (plugin->plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (plugin->plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
        ASSERT_NE (info.port_type, nullptr);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_FALSE (ports->get (plugin->plugin, 1, isInput, &info));
    }

    const auto* notes = plugin->extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    // The note ports extension is optional. When it is present, it must report zero ports in both
    // directions.
    if (notes != nullptr)
    {
        EXPECT_EQ (notes->count (plugin->plugin, true), 0u);
        EXPECT_EQ (notes->count (plugin->plugin, false), 0u);
    }
}

TEST_F (PelloranClap, DescribesTheDistanceParameter)
{
    EXPECT_EQ ((uint32_t) juce::String ("distance").hashCode(), distanceId);

    auto reference = makeProcessor();
    const auto& param = pelloran::test::distanceParameter (*reference);

    ASSERT_EQ (params->count (plugin->plugin), 1u);
    clap_param_info_t info {};
    ASSERT_TRUE (params->get_info (plugin->plugin, 0, &info));
    EXPECT_FALSE (params->get_info (plugin->plugin, 1, &info));
    // Index 0 is read again because the refused call for index 1 may have written into info.
    ASSERT_TRUE (params->get_info (plugin->plugin, 0, &info));

    EXPECT_EQ (info.id, distanceId);
    EXPECT_STREQ (info.name, "Distance");
    EXPECT_EQ (info.min_value, 0.0);
    EXPECT_EQ (info.max_value, 1.0);
    EXPECT_EQ (info.default_value, (double) param.getDefaultValue());
    // The normalised default is about log10(2). With the log10(metres / 8) mapping used in
    // AValueSetBeforeTheFirstBlockTakesEffectAtOnce, that is 16 m.
    EXPECT_NEAR (info.default_value, 0.30103, 1.0e-6);
    // Exactly automatable, with no other flag set.
    EXPECT_EQ (info.flags, (uint32_t) CLAP_PARAM_IS_AUTOMATABLE);
    EXPECT_EQ (distance(), info.default_value);

    double value = 0.0;
    // An unknown id is refused instead of being answered with some value.
    EXPECT_FALSE (params->get_value (plugin->plugin, distanceId + 1, &value));
}

TEST_F (PelloranClap, ConvertsTextsThroughTheParametersOwnFunctions)
{
    auto reference = makeProcessor();
    const auto& param = pelloran::test::distanceParameter (*reference);

    for (double value : { 0.0, 0.01, 0.1, 0.30103, 0.5, 0.77, 1.0 })
    {
        char text[64] {};
        ASSERT_TRUE (params->value_to_text (plugin->plugin, distanceId, value, text, sizeof (text)));
        // The text must match the JUCE parameter's own formatting with a 63-character limit, which
        // is the buffer size minus the terminator.
        EXPECT_EQ (juce::String (text), param.getText ((float) value, 63)) << value;

        double back = -1.0;
        // Round trip: the displayed text, parsed back, must give what the parameter's own parser
        // gives, which need not be the original value.
        ASSERT_TRUE (params->text_to_value (plugin->plugin, distanceId, text, &back));
        EXPECT_EQ (back, (double) param.getValueForText (text)) << text;
    }

    // Units, negative numbers, exponents, malformed numbers, out-of-range values and the empty
    // string are all accepted. Each converts exactly as the parameter's parser converts it, so the
    // plug-in adds no validation of its own.
    for (const char* text : { "25 m", "-12", "1e2", "12.5.3", "no digits", "100", "" })
    {
        double value = -1.0;
        ASSERT_TRUE (params->text_to_value (plugin->plugin, distanceId, text, &value));
        EXPECT_EQ (value, (double) param.getValueForText (text)) << text;
    }

    char small[4] {};   // "80 m" needs five bytes
    // The plug-in refuses when the text plus terminator does not fit, instead of writing a
    // truncated string.
    EXPECT_FALSE (params->value_to_text (plugin->plugin, distanceId, 1.0, small, sizeof (small)));

    char text[64] {};
    double value = 0.0;
    // Both conversions refuse an unknown id.
    EXPECT_FALSE (params->value_to_text (plugin->plugin, distanceId + 1, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (plugin->plugin, distanceId + 1, "20", &value));
}

//==============================================================================
TEST_F (PelloranClap, ProcessesLikeTheProcessorCalledDirectly)
{
    // One second of noise at 48 kHz.
    const auto input = noise (48000, 1);
    const std::vector<size_t> blocks { 512, 100, 1, 333, 512, 7, 480, 512 };
    std::vector<size_t> all;
    // Cycles through the block pattern until the signal is covered, trimming the last block to
    // what remains. The odd sizes, including a single sample, make the calls start at irregular
    // positions.
    for (size_t done = 0; done < input.size();)
        for (auto b : blocks)
            if (done < input.size())
            {
                all.push_back (std::min (b, input.size() - done));
                done += all.back();
            }

    // Announces 512 as the largest block, matching the maxBlock passed to the direct processor.
    ASSERT_TRUE (plugin->activate (rate, 512));
    expectSameAudio (processThroughPlugin (*plugin, input, all), processDirectly (input, all, 512));
}

TEST_F (PelloranClap, ParameterEventsTakeEffectAtTheirSample)
{
    const auto input = noise (8192, 2);
    // Sixteen calls of 512 samples cover the 8192 samples exactly.
    const std::vector<size_t> blocks (16, 512);
    // Mid-block changes, one on a block boundary and two in the same block.
    const std::vector<Change> changes { { 137, 0.9 }, { 1024, 0.1 }, { 3000, 0.6 }, { 3300, 0.0 }, { 6001, 1.0 } };

    ASSERT_TRUE (plugin->activate (rate, 512));
    const auto automated = processThroughPlugin (*plugin, input, blocks, changes);
    expectSameAudio (automated, processDirectly (input, blocks, 512, changes));
    // The plug-in ends up reporting the value of the last change, 1.0 at sample 6001.
    EXPECT_NEAR (distance(), 1.0, 1.0e-6);

    // And the changes are audible: without them the output differs.
    const auto plain = processDirectly (input, blocks, 512);
    // Compares only the left channel, where a single differing sample is enough.
    EXPECT_NE (automated.left, plain.left);
}

TEST_F (PelloranClap, SplitsBlocksLongerThanAnnounced)
{
    const auto input = noise (5000, 3);
    // Every host call is longer than the announced 256 samples, and the change at 1500 falls
    // inside the second call. The plug-in must split into pieces of at most 256 samples and also
    // at the event, exactly as processDirectly does.
    const std::vector<size_t> blocks { 1000, 3000, 1000 };
    const std::vector<Change> changes { { 1500, 0.8 } };

    ASSERT_TRUE (plugin->activate (rate, 256));
    expectSameAudio (processThroughPlugin (*plugin, input, blocks, changes), processDirectly (input, blocks, 256, changes));
}

TEST_F (PelloranClap, ZeroFrameBlocksOnlyApplyEvents)
{
    ASSERT_TRUE (plugin->activate (rate, 512));
    InputEvents events;
    events.addParamValue (0, distanceId, 0.75);
    // Zero frames with null channel pointers: the plug-in must touch no audio but must still apply
    // the event.
    EXPECT_EQ (plugin->process ({ nullptr, nullptr }, { nullptr, nullptr }, 0, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR (distance(), 0.75, 1.0e-6);
}

TEST_F (PelloranClap, InPlaceAndOutOfPlaceGiveTheSameOutput)
{
    // A second instance with its own host, so the two runs share nothing but the library.
    Host otherHost;
    Plugin other (library(), otherHost, PELLORAN_CLAP_ID);
    ASSERT_TRUE (other.isValid());

    const auto input = noise (4096, 4);
    const std::vector<size_t> blocks { 512, 512, 1024, 2048 };
    const std::vector<Change> changes { { 700, 0.2 } };

    ASSERT_TRUE (plugin->activate (rate, 512));
    ASSERT_TRUE (other.activate (rate, 512));
    // Same input, blocks and change through both instances; the only difference is whether the
    // output pointers alias the input.
    expectSameAudio (processThroughPlugin (*plugin, input, blocks, changes, true),
                     processThroughPlugin (other, input, blocks, changes, false));
}

TEST_F (PelloranClap, OutputStaysFiniteAndFreeOfSubnormals)
{
    ASSERT_TRUE (plugin->activate (rate, 512));
    // Flushed before processing, so the whole run is at the maximum distance.
    flushValue (1.0); // the longest tails

    // A loud burst, then silence long enough for every tail to decay into the subnormal range.
    Stereo signal = noise (48000 * 5, 5);
    // The first 4800 samples, 0.1 s at 48 kHz, are noise scaled to about ±1000; the remaining 4.9
    // s are silence.
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float gain = i < 4800 ? 2000.0f : 0.0f;
        signal.left[i] *= gain;
        signal.right[i] *= gain;
    }

    // 500 calls of 480 samples cover all 240000 samples exactly.
    const auto out = processThroughPlugin (*plugin, signal, std::vector<size_t> (signal.size() / 480, 480));
    for (size_t i = 0; i < out.size(); ++i)
        for (float x : { out.left[i], out.right[i] })
            ASSERT_TRUE (std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL) << "sample " << i << ": " << x;
}

//==============================================================================
TEST_F (PelloranClap, FlushAppliesValuesWhetherActiveOrNot)
{
    // Flushed before activation, with no process call to carry the value.
    flushValue (0.25);
    EXPECT_NEAR (distance(), 0.25, 1.0e-6);

    ASSERT_TRUE (plugin->activate (rate, 512));
    flushValue (0.5);
    EXPECT_NEAR (distance(), 0.5, 1.0e-6);

    // The processor was prepared at the first value and now moves to the second.
    const auto input = noise (2048, 6);
    const std::vector<size_t> blocks { 1024, 1024 };
    // The reference is prepared at 0.25 and given 0.5 at sample 0, the same order in which the
    // plug-in received them.
    expectSameAudio (processThroughPlugin (*plugin, input, blocks), processDirectly (input, blocks, 512, { { 0, 0.5 } }, 0.25));

    // Events for other ids and out-of-range values do no harm.
    InputEvents events;
    events.addParamValue (0, distanceId + 1, 0.9);
    events.addGesture (0, distanceId, true);
    // Together with the expectation below: the event for another id is ignored, the gesture
    // changes nothing, and 7.0 is clamped to the maximum 1.0.
    events.addParamValue (0, distanceId, 7.0);
    OutputEvents out;
    params->flush (plugin->plugin, events.list(), out.list());
    EXPECT_NEAR (distance(), 1.0, 1.0e-6);
    EXPECT_TRUE (out.events.empty()); // host changes are not echoed back
}

//==============================================================================
TEST_F (PelloranClap, SavesTheProcessorsStateBlobAndLoadsItBack)
{
    juce::MemoryBlock blob;
    makeProcessor()->getStateInformation (blob);
    const auto* raw = static_cast<const uint8_t*> (blob.getData());
    // A fresh plug-in saves the processor's default state blob byte for byte.
    EXPECT_EQ (plugin->saveState(), std::vector<uint8_t> (raw, raw + blob.getSize()));

    flushValue (0.8);
    const auto saved = plugin->saveState();

    Host otherHost;
    Plugin other (library(), otherHost, PELLORAN_CLAP_ID);
    ASSERT_TRUE (other.isValid());
    MemoryIStream stream (saved);
    ASSERT_TRUE (other.loadState (stream));
    EXPECT_EQ (other.saveState(), saved);
    // Loading a state must ask the host exactly once to rescan, with the values flag set, so the
    // host's displays follow the new value.
    EXPECT_EQ (otherHost.rescanCalls, 1);
    EXPECT_EQ (otherHost.rescanFlags & CLAP_PARAM_RESCAN_VALUES, (uint32_t) CLAP_PARAM_RESCAN_VALUES);

    double value = 0.0;
    const auto* otherParams = other.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_TRUE (otherParams->get_value (other.plugin, distanceId, &value));
    EXPECT_NEAR (value, 0.8, 1.0e-6);
}

TEST_F (PelloranClap, StateSurvivesStreamsThatMoveFewBytesAtATime)
{
    flushValue (0.6);
    const auto whole = plugin->saveState();

    // Each chunk limit caps how many bytes a stream call moves, down to one, so the plug-in must
    // loop over partial writes and reads.
    for (uint64_t chunk : { 1u, 3u, 7u, 64u })
    {
        SCOPED_TRACE (chunk);
        MemoryOStream out;
        out.chunkLimit = chunk;
        const auto* state = plugin->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        ASSERT_TRUE (state->save (plugin->plugin, &out.stream));
        EXPECT_EQ (out.bytes, whole);

        Host otherHost;
        Plugin other (library(), otherHost, PELLORAN_CLAP_ID);
        MemoryIStream in (whole);
        in.chunkLimit = chunk;
        ASSERT_TRUE (other.loadState (in));
        EXPECT_EQ (other.saveState(), whole);
    }
}

TEST_F (PelloranClap, BadStateStreamsLeaveTheValueAlone)
{
    flushValue (0.42);
    const auto good = plugin->saveState();
    const auto before = distance();

    std::vector<uint8_t> otherRoot = good;
    // Finds the first "STATE" in the saved bytes; end minus one leaves out the literal's
    // terminating null. Overwriting it with "OTHER" keeps the length but renames the root element.
    const auto at = std::search (otherRoot.begin(), otherRoot.end(), std::begin ("STATE"), std::end ("STATE") - 1);
    ASSERT_NE (at, otherRoot.end());
    std::copy_n ("OTHER", 5, at);

    std::mt19937 random (9);
    // 300 bytes from a fixed seed, so the run repeats exactly.
    std::vector<uint8_t> garbage (300);
    for (auto& b : garbage)
        b = (uint8_t) random();

    // The five cases: empty, an 8-byte prefix, half the blob, random bytes, and a complete
    // document with the wrong root.
    const std::vector<std::vector<uint8_t>> streams {
        {},
        std::vector<uint8_t> (good.begin(), good.begin() + 8),
        std::vector<uint8_t> (good.begin(), good.begin() + (long) good.size() / 2),
        garbage,
        otherRoot,
    };

    for (size_t i = 0; i < streams.size(); ++i)
    {
        MemoryIStream in (streams[i]);
        plugin->loadState (in); // may accept or refuse, but must not change anything
        EXPECT_EQ (distance(), before) << "stream " << i;
    }

    // A stream that fails part-way is refused.
    MemoryIStream failing (good);
    // Ten-byte reads make the plug-in call the stream several times before the failure that
    // failAfter sets up.
    failing.chunkLimit = 10;
    failing.failAfter = 40;
    EXPECT_FALSE (plugin->loadState (failing));
    EXPECT_EQ (distance(), before);

    // So is one that reports more than it was asked for, however little it moves at a time.
    for (uint64_t chunk : { 0u, 10u })
    {
        // A valid state for 40 m, so only the stream's misreporting can make the load fail. Had it
        // been accepted, the distance would have moved away from before.
        MemoryIStream overstating (stateAt (40.0));
        overstating.overstates = true;
        overstating.chunkLimit = chunk;
        EXPECT_FALSE (plugin->loadState (overstating)) << chunk;
        EXPECT_EQ (distance(), before) << chunk;
    }

    // A save into a stream that fails, or reports taking more than it was offered, answers false.
    MemoryOStream full;
    // A save must report the stream's failure instead of claiming success.
    full.failAfter = 20;
    const auto* state = plugin->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    EXPECT_FALSE (state->save (plugin->plugin, &full.stream));

    for (uint64_t chunk : { 0u, 10u })
    {
        MemoryOStream overstated;
        overstated.overstates = true;
        overstated.chunkLimit = chunk;
        EXPECT_FALSE (state->save (plugin->plugin, &overstated.stream)) << chunk;
    }
}

// Hosts load a session's state after activating (qtractor does): the first block starts at the
// loaded distance, exactly as if the state had come before the activation. So does a value the
// host sets in between, and so again after the host activates it anew.
TEST_F (PelloranClap, AValueSetBeforeTheFirstBlockTakesEffectAtOnce)
{
    // Half a second of noise, processed as 50 calls of 480 samples.
    const auto input = noise (24000, 7);
    const std::vector<size_t> blocks (input.size() / 480, 480);

    // Two ways to set a distance in metres: loading a state, or flushing the normalised value
    // log10(metres / 8). For example, 40 m gives about 0.699 and 20 m about 0.398.
    const std::pair<const char*, std::function<void (Plugin&, double)>> ways[] {
        { "state", [] (Plugin& p, double metres)
          {
              MemoryIStream in (stateAt (metres));
              EXPECT_TRUE (p.loadState (in));
          } },
        { "event", [] (Plugin& p, double metres)
          {
              InputEvents events;
              events.addParamValue (0, distanceId, std::log10 (metres / 8.0));
              OutputEvents out;
              p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (p.plugin, events.list(), out.list());
          } },
    };

    for (const auto& [what, set] : ways)
    {
        // Two instances for each way. before gets the value while inactive; after gets it once
        // active but before its first block.
        Host firstHost, secondHost;
        Plugin before (library(), firstHost, PELLORAN_CLAP_ID), after (library(), secondHost, PELLORAN_CLAP_ID);

        for (double metres : { 40.0, 20.0 })
        {
            SCOPED_TRACE (std::string (what) + " " + std::to_string (metres));
            // Deactivating at the top of each pass means the 20 m pass repeats the sequence on
            // instances that have already run, which covers reactivation.
            before.deactivate();
            after.deactivate();
            set (before, metres);
            ASSERT_TRUE (before.activate (rate, 512));
            ASSERT_TRUE (after.activate (rate, 512));
            set (after, metres);
            // The outputs must match exactly, so a value set between activation and the first
            // block must not glide.
            expectSameAudio (processThroughPlugin (after, input, blocks), processThroughPlugin (before, input, blocks));
        }
    }
}

// Once audio has run, a loaded state glides to its distance like any other change.
TEST_F (PelloranClap, AStateLoadedWhileRunningGlidesThere)
{
    Host otherHost;
    // settled is at 40 m before it is ever activated, so it runs there from its first sample.
    Plugin settled (library(), otherHost, PELLORAN_CLAP_ID);
    MemoryIStream early (stateAt (40.0));
    ASSERT_TRUE (settled.loadState (early));
    ASSERT_TRUE (settled.activate (rate, 512));
    ASSERT_TRUE (plugin->activate (rate, 512));

    // A block of silence first leaves both engines empty, so only their distances differ.
    const Stereo silence (512);
    // The outputs are discarded; these calls only move both instances past their first block.
    processThroughPlugin (settled, silence, { 512 });
    processThroughPlugin (*plugin, silence, { 512 });
    MemoryIStream late (stateAt (40.0));
    // Loaded after audio has run, so plugin starts from its default distance and glides to 40 m.
    ASSERT_TRUE (plugin->loadState (late));

    const auto input = noise (96000, 8);
    const std::vector<size_t> blocks (input.size() / 480, 480);
    const auto there = processThroughPlugin (settled, input, blocks);
    const auto gliding = processThroughPlugin (*plugin, input, blocks);

    // The difference from the settled output, relative to that output, from one time to another.
    auto differenceDb = [&] (double from, double to)
    {
        // Times are converted to samples; for example, 0.1 to 0.4 s is samples 4800 to 19200.
        const auto start = (size_t) (from * rate), end = (size_t) (to * rate);
        std::vector<float> difference (end - start);
        for (size_t i = start; i < end; ++i)
            difference[i - start] = gliding.left[i] - there.left[i];
        // The RMS of the difference relative to the RMS of the settled output, in dB. For example,
        // -30 dB means the difference is about 3% of the output's amplitude.
        return 20.0 * std::log10 (pelloran::test::rms (difference.data(), (int) difference.size())
                                  / pelloran::test::rms (there.left.data() + start, (int) (end - start)));
    };
    // The first 0.1 s must still differ clearly, 0.1 to 0.4 s less clearly, and from 1 s to 2 s
    // the glide must be almost complete.
    EXPECT_GT (differenceDb (0.0, 0.1), -3.0);
    EXPECT_GT (differenceDb (0.1, 0.4), -10.0);
    EXPECT_LT (differenceDb (1.0, 2.0), -30.0);
}

//==============================================================================
TEST_F (PelloranClap, ReportsTailAtTheActiveRateAndNoLatency)
{
    const auto* tail = plugin->extension<PluginTail> (extTail);
    const auto* latency = plugin->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (tail, nullptr);
    ASSERT_NE (latency, nullptr);

    // No tail is reported while the plug-in is inactive.
    EXPECT_EQ (tail->get (plugin->plugin), 0u);

    ASSERT_TRUE (plugin->activate (48000.0, 512));
    // 144000 samples at 48 kHz and 132300 at 44100 Hz are both three seconds, so the tail is a
    // fixed time converted at the active rate.
    EXPECT_EQ (tail->get (plugin->plugin), 144000u);
    EXPECT_EQ (latency->get (plugin->plugin), 0u);
    plugin->deactivate();
    EXPECT_EQ (tail->get (plugin->plugin), 0u);

    ASSERT_TRUE (plugin->activate (44100.0, 64));
    EXPECT_EQ (tail->get (plugin->plugin), 132300u);
    plugin->deactivate();
}

TEST_F (PelloranClap, RegistersItsMessageLoopWithTheHost)
{
    // A 20 ms timer and JUCE's own descriptors, for reading only.
    ASSERT_EQ (host.timers.size(), 1u);
    // Registered during construction in SetUp, before any activation.
    EXPECT_EQ (host.timers.begin()->second.periodMs, 20u);
    EXPECT_FALSE (host.fds.empty());
    for (auto& [fd, flags] : host.fds)
        EXPECT_EQ (flags, posixFdRead) << fd;

    // Runs the host's loop for 0.1 s, which calls the plug-in's timer and descriptor callbacks.
    // TearDown then checks that both were unregistered.
    host.pumpEventLoop (plugin->plugin, 0.1);
}

TEST (PelloranClapInstances, ComeAndGoInAnyOrder)
{
    ASSERT_TRUE (library().isOpen());
    std::mt19937 random (11);
    const auto input = noise (1024, 7);

    struct Instance
    {
        Host host;
        std::unique_ptr<Plugin> plugin;
    };
    std::vector<std::unique_ptr<Instance>> live;

    // Forty rounds. A round adds an instance when none is live, or with odds of about two in three
    // while fewer than six are live; otherwise it destroys a random one. Seed 11 makes the
    // sequence repeatable.
    for (int round = 0; round < 40; ++round)
    {
        if (live.empty() || (live.size() < 6 && random() % 3 != 0))
        {
            auto instance = std::make_unique<Instance>();
            instance->plugin = std::make_unique<Plugin> (library(), instance->host, PELLORAN_CLAP_ID);
            ASSERT_TRUE (instance->plugin->isValid());
            ASSERT_TRUE (instance->plugin->activate (rate, 256));
            live.push_back (std::move (instance));
        }
        else
        {
            live.erase (live.begin() + (long) (random() % live.size()));
        }

        // Every living instance still processes like a fresh processor would.
        for (auto& instance : live)
        {
            Stereo in = input, out (input.size());
            // Processes 256 of the 1024 input samples, the maximum announced at activation. Only
            // finiteness is checked here.
            ASSERT_EQ (instance->plugin->process (in.channels(), out.channels(), 256), CLAP_PROCESS_CONTINUE);
            for (size_t i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i]));
        }
    }

    while (! live.empty())
    {
        // Picks a random survivor and destroys its plug-in first, because the checks below concern
        // what that instance left with its own host afterwards.
        auto& instance = live[random() % live.size()];
        instance->plugin.reset();
        EXPECT_TRUE (instance->host.timers.empty());
        EXPECT_TRUE (instance->host.fds.empty());
        EXPECT_EQ (instance->host.threadViolations, 0);
        // std::find compares the unique_ptrs by address. instance is a reference into live, which
        // stays valid until this erase.
        live.erase (std::find (live.begin(), live.end(), instance));
    }
}
} // namespace
