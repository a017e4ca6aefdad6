// Saved states on which JUCE's XML reader would take seconds are refused before it reads them;
// our own states, and larger ones such as another version might write, are taken.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "state/StateBlob.h"
#include "StateTexts.h"

#include <string>

using namespace pelloran::test;

namespace
{
// The longest text a blob within the bounds holds: the wrapper takes 8 bytes and a zero.
constexpr size_t longestText = (size_t) pelloran::maxStateBlobBytes - 9;
} // namespace

TEST (StateBounds, TextsBeyondTheBoundsAreRefusedAndStatesWithinThemTaken)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Each within one bound and at the edge of it. The PARAM's own id and value are two of the
    // attributes.
    const struct
    {
        const char* what;
        std::string text;
    } taken[] = {
        { "another version's state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE version=\"3\" name=\"Across &quot;the&quot; "
                                     "street &amp; back\"><PARAM id=\"distance\" value=\"40.0\"/><PARAM id=\"width\" "
                                     "value=\"0.5\" unit=\"&#215;\"/><PARAM id=\"mix\" value=\"1.0\"/></STATE>" },
        { "the longest text", stateOfLength (longestText) },
        { "the most references", stateWithReferences (pelloran::maxStateReferences) },
        { "the most attributes", stateWithAttributes (pelloran::maxStateAttributes - 2) },
    };

    // Beyond one bound each; the first two took JUCE's reader seconds.
    const struct
    {
        const char* what;
        std::string text;
    } refused[] = {
        { "a million references in one attribute", stateWithReferences (1000000) },
        { "a million distinct attribute names", stateWithAttributes (1000000) },
        { "one byte too long", stateOfLength (longestText + 1) },
        { "one reference too many", stateWithReferences (pelloran::maxStateReferences + 1) },
        { "one attribute too many", stateWithAttributes (pelloran::maxStateAttributes - 1) },
    };

    auto processor = makeProcessor();

    // Our own state, saved at another distance.
    const float own = setDistance (*processor, 50.0f);
    const auto ownBlob = savedState (*processor);
    setDistance (*processor, 30.0f);
    EXPECT_TRUE (processor->restoreState (ownBlob.getData(), (int) ownBlob.getSize()));
    EXPECT_EQ (processor->distanceValue->load(), own);

    for (const auto& c : taken)
    {
        SCOPED_TRACE (c.what);
        setDistance (*processor, 30.0f);
        const auto blob = rawStateBlob (c.text);
        EXPECT_TRUE (processor->restoreState (blob.getData(), (int) blob.getSize()));
        EXPECT_EQ (processor->distanceValue->load(), 40.0f);
    }

    const float held = setDistance (*processor, 30.0f);
    const auto before = savedState (*processor);
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        const auto blob = rawStateBlob (c.text);
        EXPECT_FALSE (processor->restoreState (blob.getData(), (int) blob.getSize()));
        EXPECT_EQ (processor->distanceValue->load(), held);
        EXPECT_EQ (savedState (*processor), before);
    }
}
