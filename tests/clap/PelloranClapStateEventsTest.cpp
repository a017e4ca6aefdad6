// Pelloran.clap's state and parameter events as hosts and validators use them: honest answers
// to a load, the same bytes after a load and a save, events in a real host's forms.

#include "ClapTestHost.h"
#include "ProcessorHarness.h"
#include "SmallStack.h"
#include "state/StateBlob.h"
#include "StateTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace clap_test;

namespace
{
constexpr clap_id distanceId = 288459765;

const Library& library()
{
    static Library lib (PELLORAN_CLAP_FILE);
    return lib;
}

class ClapStateEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library().isOpen()) << library().error;
        plugin = makePlugin (host);
        ASSERT_TRUE (plugin->isValid());
        params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_NE (params, nullptr);
    }

    std::unique_ptr<Plugin> makePlugin (Host& h) { return std::make_unique<Plugin> (library(), h, PELLORAN_CLAP_ID); }

    double distance (Plugin& p) const
    {
        double value = -1.0;
        EXPECT_TRUE (p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (p.plugin, distanceId, &value));
        return value;
    }

    void flush (const InputEvents& events)
    {
        OutputEvents out;
        params->flush (plugin->plugin, events.list(), out.list());
    }

    static std::vector<uint8_t> bytesOf (const juce::MemoryBlock& blob)
    {
        const auto* raw = static_cast<const uint8_t*> (blob.getData());
        return { raw, raw + blob.getSize() };
    }

    juce::ScopedJuceInitialiser_GUI juce;   // for the processor made here as a reference
    Host host;
    std::unique_ptr<Plugin> plugin;
    const clap_plugin_params_t* params = nullptr;
};

// A value event as qtractor 0.9.31 queues its generic form's changes: note id and port index
// zero-filled rather than the -1 wildcard.
clap_event_param_value_t zeroFilledValue (double value)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = distanceId;
    e.value = value;
    return e;
}
} // namespace

//==============================================================================
// The host is told whether the load worked: data the processor refuses changes nothing, and
// the load answers false and asks for no rescan.
TEST_F (ClapStateEvents, LoadAnswersFalseForDataItRefuses)
{
    InputEvents events;
    events.addParamValue (0, distanceId, 0.42);
    flush (events);
    const auto good = plugin->saveState();
    const auto before = distance (*plugin);

    std::vector<uint8_t> junk (100000);
    std::mt19937 random (17);
    for (auto& b : junk)
        b = (uint8_t) random();

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        { "empty stream", {} },
        { "3 bytes", { good.begin(), good.begin() + 3 } },
        { "half a state", { good.begin(), good.begin() + (long) good.size() / 2 } },
        { "100 KB of junk", junk },
        { "60000 nested elements", bytesOf (pelloran::test::rawStateBlob (pelloran::test::nestedState (60000))) },
        { "a million references in one attribute", bytesOf (pelloran::test::rawStateBlob (pelloran::test::stateWithReferences (1000000))) },
        { "a million distinct attribute names", bytesOf (pelloran::test::rawStateBlob (pelloran::test::stateWithAttributes (1000000))) },
        { "a blob one byte too long", bytesOf (pelloran::test::rawStateBlob (pelloran::test::stateOfLength (pelloran::maxStateBlobBytes - 8))) },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        MemoryIStream in (c.bytes);
        EXPECT_FALSE (plugin->loadState (in));
        EXPECT_EQ (distance (*plugin), before);
        EXPECT_EQ (plugin->saveState(), good);

        // A stream longer than any state taken is not read to its end.
        if (c.bytes.size() > (size_t) pelloran::maxStateBlobBytes + 4096)
            EXPECT_LT (in.position, c.bytes.size());
    }
    EXPECT_EQ (host.rescanCalls, 0);

    MemoryIStream in (good);
    EXPECT_TRUE (plugin->loadState (in));
    EXPECT_EQ (host.rescanCalls, 1);

    // Larger states than ours, as another version might write, are taken up to the bounds.
    for (const auto& text : { std::string ("<STATE version=\"3\" name=\"Across &quot;the&quot; street\"><PARAM id=\"distance\" "
                                           "value=\"40.0\"/><PARAM id=\"mix\" value=\"1.0\"/></STATE>"),
                              pelloran::test::stateOfLength (pelloran::maxStateBlobBytes - 9) })
    {
        SCOPED_TRACE (text.substr (0, 60));
        MemoryIStream larger (bytesOf (pelloran::test::rawStateBlob (text)));
        EXPECT_TRUE (plugin->loadState (larger));
        EXPECT_NEAR (distance (*plugin), std::log10 (40.0 / 8.0), 1.0e-6);
    }
}

// A host may restore on a worker thread with a small stack; deep data must not reach JUCE's
// recursive reader there either.
TEST_F (ClapStateEvents, DeepStateOnASmallStackIsRefused)
{
    const auto before = plugin->saveState();
    const auto deep = bytesOf (pelloran::test::rawStateBlob (pelloran::test::nestedState (4000)));

    bool loaded = true;
    ASSERT_TRUE (pelloran::test::runOnSmallStack (256 * 1024, [&] {
        MemoryIStream in (deep);
        loaded = plugin->loadState (in);
    }));
    EXPECT_FALSE (loaded);
    EXPECT_EQ (plugin->saveState(), before);
}

// Saved, loaded into a new instance and saved again: the same bytes, generation after generation.
TEST_F (ClapStateEvents, ALoadedStateSavesTheSameBytes)
{
    // The first moved by an ulp when restored through the normalised value.
    std::vector<double> values { 0.66909711959708895, 0.0, 0.1, 0.2, 0.30103, 0.48265, 0.5, 0.6180339, 0.77, 0.999, 1.0 };
    std::mt19937 random (23);
    for (int i = 0; i < 200; ++i)
        values.push_back (std::uniform_real_distribution<double> (0.0, 1.0) (random));

    for (const double value : values)
    {
        SCOPED_TRACE (value);
        InputEvents events;
        events.addParamValue (0, distanceId, value);
        flush (events);
        const auto saved = plugin->saveState();

        auto generation = saved;
        for (int g = 0; g < 2; ++g)
        {
            Host otherHost;
            auto other = makePlugin (otherHost);
            MemoryIStream in (generation);
            ASSERT_TRUE (other->loadState (in));
            generation = other->saveState();
            EXPECT_EQ (generation, saved) << "generation " << g + 1;
        }
    }
}

//==============================================================================
// Value events in the forms hosts send them, each value twice as qtractor does, inside process
// (where qtractor delivers them) and through flush: each takes effect.
TEST_F (ClapStateEvents, ValueEventsInEachHostsFormTakeEffect)
{
    ASSERT_TRUE (plugin->activate (48000.0, 256));
    std::vector<float> left (256), right (256);

    const struct
    {
        const char* form;
        bool zeroFilled;
        bool inProcess;
    } rows[] = {
        { "wildcards, in process", false, true },
        { "wildcards, through flush", false, false },
        { "zero-filled (qtractor), in process", true, true },
        { "zero-filled (qtractor), through flush", true, false },
    };

    double value = 0.2;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.form);
        value += 0.15;

        InputEvents events;
        for (int twice = 0; twice < 2; ++twice)
        {
            if (row.zeroFilled)
            {
                const auto e = zeroFilledValue (value);
                events.addBytes (&e, sizeof (e));
            }
            else
            {
                events.addParamValue (0, distanceId, value);
            }
        }

        if (row.inProcess)
            EXPECT_EQ (plugin->process ({ left.data(), right.data() }, { left.data(), right.data() }, 256, &events),
                       CLAP_PROCESS_CONTINUE);
        else
            flush (events);

        EXPECT_NEAR (distance (*plugin), value, 1.0e-6);
    }
}

// An event is read only as far as its header's size says it goes: a value event shorter than
// the struct is not one, wherever its bytes end.
TEST_F (ClapStateEvents, ValueEventsShorterThanTheStructAreIgnored)
{
    InputEvents events;
    events.addParamValue (0, distanceId, 0.3);
    flush (events);
    const auto before = distance (*plugin);

    const auto whole = zeroFilledValue (0.9);
    for (const uint32_t size : { 8u, (uint32_t) sizeof (clap_event_header_t), (uint32_t) sizeof (whole) - 1 })
    {
        SCOPED_TRACE (size);
        auto shortened = whole;
        shortened.header.size = size;

        // The event's bytes in full, and only as many as its size claims (the header at least).
        InputEvents full, cut;
        full.addBytes (&shortened, sizeof (shortened));
        cut.addBytes (&shortened, std::max<size_t> (size, sizeof (clap_event_header_t)));

        flush (full);
        EXPECT_EQ (distance (*plugin), before);
        flush (cut);
        EXPECT_EQ (distance (*plugin), before);
    }
}

// A text that does not fit the host's buffer is refused, not cut into another value's text.
TEST_F (ClapStateEvents, ValueToTextRefusesABufferTooSmall)
{
    auto reference = pelloran::test::makeProcessor();
    const auto& param = pelloran::test::distanceParameter (*reference);
    const double at25 = pelloran::test::normalisedFor (param, 25.0f);
    const double at8 = 0.0;

    const struct
    {
        double value;
        uint32_t size;
        const char* text;   // null: refused
    } rows[] = {
        { at25, 1, nullptr }, { at25, 2, nullptr }, { at25, 3, nullptr }, { at25, 4, nullptr },
        { at25, 5, "25 m" },  { at25, 64, "25 m" },
        { at8, 5, nullptr },  { at8, 6, "8.0 m" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.value << ", " << row.size << " bytes");
        std::vector<char> buffer (row.size, 'x');
        const bool ok = params->value_to_text (plugin->plugin, distanceId, row.value, buffer.data(), row.size);
        EXPECT_EQ (ok, row.text != nullptr);
        if (ok)
            EXPECT_STREQ (buffer.data(), row.text);
    }
}
