// Saved state that JUCE's XML reader would recurse through too deeply, and the texts with
// processing instructions that it reads safely.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "SmallStack.h"
#include "state/StateBlob.h"
#include "StateTexts.h"
#include "state/XmlReaderWalk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace pelloran::test;

namespace
{
constexpr float kept = 0.0f;

// The distance the text restores, or `kept` when the processor keeps the one it had.
float restoredDistance (const std::string& text)
{
    auto processor = makeProcessor();
    const float held = setDistance (*processor, 30.0f);
    const auto blob = rawStateBlob (text);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    const float now = processor->distanceValue->load();
    return now == held ? kept : now;
}

// Elements only: text is no level of the reader's.
int treeDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, treeDepth (*child));
    return deepest + 1;
}

// Stops the run when JUCE's reader has not come back from a text within seconds: a thread
// that loops for ever can't be stopped otherwise.
class HangWatch
{
public:
    HangWatch()
        : watcher ([this] {
              std::unique_lock<std::mutex> lock (mutex);
              for (int seen = -1; ! finished;)
              {
                  if (! wake.wait_for (lock, std::chrono::seconds (10), [&] { return finished || steps != seen; }))
                  {
                      std::fprintf (stderr, "JUCE's reader never returned from: %s\n", current.c_str());
                      std::_Exit (1);
                  }
                  seen = steps;
              }
          })
    {
    }

    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_one();
        watcher.join();
    }

    std::unique_ptr<juce::XmlElement> parse (const std::string& text)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = text;
            ++steps;
        }
        wake.notify_one();
        return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    int steps = 0;
    bool finished = false;
    std::thread watcher;
};
} // namespace

// A saved state holds two levels; a few thousand overflow the stack in JUCE's reader, which
// recurses once per level. Such data is refused before JUCE reads it, and the distance stays.
TEST (StateNesting, DeepStatesAreRefusedBeforeJuceReadsThem)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    EXPECT_EQ (restoredDistance (nestedState (60000)), kept);   // about 420 KB

    // 4000 levels, about 28 KB, on a thread with the stack of a host's worker thread.
    float onSmallStack = -1.0f;
    ASSERT_TRUE (runOnSmallStack (256 * 1024, [&] { onSmallStack = restoredDistance (nestedState (4000)); }));
    EXPECT_EQ (onSmallStack, kept);

    // The limit is 16 levels, the root's included: far more than a state of ours needs.
    EXPECT_EQ (restoredDistance (nestedState (15)), 40.0f);
    EXPECT_EQ (restoredDistance (nestedState (16)), kept);
}

// The reader loops for ever only on a processing instruction followed by text inside an element.
// One anywhere else is read safely, and its state is restored (by JUCE itself: a hang would
// stop this test).
TEST (StateNesting, ProcessingInstructionsJuceReadsSafelyAreRestored)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::string param = "<PARAM id=\"distance\" value=\"40\"/>";

    for (const auto& text : { "  \n<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE>" + param + "</STATE>",
                              "<?xml version=\"1.0\"?><?app keep?><STATE>" + param + "</STATE>",
                              "<STATE><!-- <?x?> text -->" + param + "</STATE>",
                              "<STATE>" + param + "</STATE><?x?>tail",
                              "<STATE><?x?>" + param + "<?y?></STATE>",
                              std::string ("<STATE><PARAM id=\"distance\" value=\"40\" note=\"&lt;?x?&gt;\"/><![CDATA[<?x?>a]]></STATE>") })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (restoredDistance (text), 40.0f);
    }

    for (const auto& text : { "<STATE><?x?>a" + param + "</STATE>",
                              "<STATE>" + param + "a<?x?> <!-- --> b</STATE>",
                              "<STATE>" + param + "<?x?><?y?>&amp;</STATE>" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (restoredDistance (text), kept);
    }
}

// Random texts made of XML's pieces, well formed and not, checked against JUCE's reader itself:
// whatever the walk lets through, the reader comes back from; and where the reader builds a
// tree, the walk's depth verdict matches the tree's depth.
TEST (StateNesting, TheWalkAgreesWithJucesReader)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int limit = 3;

    std::mt19937 random (11);
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };

    const char* const extras[] = { " ", "\n", "text", "&amp;", "&#65;", "<!-- c -->", "<!-- <a> -->", "<?pi?>",
                                   "<![CDATA[<a>]]>", "<b/>", "<c x=\"/>\"/>", "<d y='<e>'/>", "<", ">", "/>", "</",
                                   "\"", "=", "<!x>", "< f/>", "<?", "-->", "]]>" };

    // Elements to a random depth, with pieces in between; a few pieces are left unbalanced.
    std::function<void (std::string&, int)> element = [&] (std::string& out, int depth)
    {
        out += pick (4) == 0 ? "<e a=\"1\">" : "<e>";
        for (int n = pick (3); n > 0; --n)
        {
            if (depth < limit + 3 && pick (2) == 0)
                element (out, depth + 1);
            else
                out += extras[pick (pick (3) == 0 ? (int) std::size (extras) : 10)];
        }
        out += "</e>";
    };

    HangWatch watch;
    int returned = 0, parsed = 0, deep = 0, stuck = 0;
    for (int run = 0; run < 50000; ++run)
    {
        std::string text = pick (3) == 0 ? "<?xml version=\"1.0\"?>" : "";
        element (text, 1);
        if (pick (5) == 0)
            text += extras[pick ((int) std::size (extras))];

        // A third of them damaged: a character of markup put in, or one taken out.
        if (pick (3) == 0)
        {
            const auto at = (size_t) pick ((int) text.size());
            if (pick (2) == 0 && text[at] != '&' && text[at] != ';')
                text.erase (at, 1);
            else
                text.insert (at, 1, "<>/\"'=!?-[] x"[pick (13)]);
        }

        // Without a depth limit the walk goes on to the end, where a deep text may still loop.
        const auto verdict = pelloran::walkXmlAsJuceReads (text.data(), (int) text.size(), limit);
        ASSERT_NE (verdict, pelloran::XmlReaderWalk::unknown) << text;
        if (pelloran::walkXmlAsJuceReads (text.data(), (int) text.size(), 1000) == pelloran::XmlReaderWalk::neverReturns)
        {
            ++stuck;
            continue;   // shown by the restore tests; here it would leave a thread spinning
        }

        const auto xml = watch.parse (text);
        returned += verdict == pelloran::XmlReaderWalk::returns;
        if (xml == nullptr)
            continue;

        // Each element whose children the reader reads is one level: the tree's leaves may or
        // may not have been read as such.
        ++parsed;
        const int depth = treeDepth (*xml);
        if (depth <= limit)
            EXPECT_EQ (verdict, pelloran::XmlReaderWalk::returns) << text;
        if (depth > limit + 1)
            EXPECT_EQ (verdict, pelloran::XmlReaderWalk::tooDeep) << text;
        deep += depth > limit + 1;
    }

    // The texts cover every verdict.
    EXPECT_GT (returned, 30000);
    EXPECT_GT (parsed, 30000);
    EXPECT_GT (deep, 1000);
    EXPECT_GT (stuck, 100);
}

// The walk ends by itself on any text, even one its callers keep from it: an '&' with no ';'
// after it, in text or in a value, puts JUCE's reader out of data, and the reader comes back.
// Each text is walked on a thread of its own, so that a walk that never ends fails here instead
// of stopping the run (the thread is left to the process's exit).
TEST (StateNesting, TheWalkEndsOnReferencesWithoutTheirEnd)
{
    HangWatch watch;
    for (const std::string text : { "<a>&", "<a b=\"&\">", "<a b='&'/>", "<a b=\"&", "<a>&amp", "<a>x&#12",
                                    "<a><b>&amp;&</b></a>", "<a b=\"&\" c=\"d\"><e/>&</a>", "<a>&<b>&</b>" })
    {
        SCOPED_TRACE (text);
        watch.parse (text);   // the reader itself comes back from each
        auto verdict = std::make_shared<std::promise<pelloran::XmlReaderWalk>>();
        auto result = verdict->get_future();
        std::thread ([text, verdict] { verdict->set_value (pelloran::walkXmlAsJuceReads (text.data(), (int) text.size(), 16)); })
            .detach();

        ASSERT_EQ (result.wait_for (std::chrono::seconds (5)), std::future_status::ready) << "the walk never ended";
        EXPECT_EQ (result.get(), pelloran::XmlReaderWalk::returns);
    }
}

// Where JUCE's reader would ask the locale about a character, the walk gives no verdict and the
// state is refused; the same character in text or in a value is fine.
TEST (StateNesting, NonAsciiWhereTheReaderAsksTheLocaleIsRefused)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    EXPECT_EQ (restoredDistance ("<STATE><PARAM id=\"distance\" value=\"40\" note=\"caf\xc3\xa9\"/>\xe3\x80\x80 caf\xc3\xa9</STATE>"), 40.0f);

    for (const char* text : { "\xe3\x80\x80<STATE><PARAM id=\"distance\" value=\"40\"/></STATE>",
                              "<STATE\xe3\x80\x80><PARAM id=\"distance\" value=\"40\"/></STATE>",
                              "<STATE><PARAM\xc3\xa9 id=\"distance\" value=\"40\"/></STATE>" })
    {
        EXPECT_EQ (pelloran::walkXmlAsJuceReads (text, (int) std::strlen (text), 16), pelloran::XmlReaderWalk::unknown) << text;
        EXPECT_EQ (restoredDistance (text), kept) << text;
    }
}
