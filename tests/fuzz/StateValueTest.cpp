#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "StateTexts.h"

#include <cmath>
#include <string>

using namespace pelloran::test;

namespace
{
juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (const auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

juce::MemoryBlock stateWithValue (const char* value)
{
    return blobOf (juce::String ("<STATE><PARAM id=\"distance\" value=\"") + value + "\"/></STATE>");
}

void restore (PelloranProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

float savedValue (PelloranProcessor& processor)
{
    const auto blob = savedState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* param = xml != nullptr ? xml->getChildByAttribute ("id", "distance") : nullptr;
    return param != nullptr ? (float) param->getDoubleAttribute ("value", -1.0) : -1.0f;
}

// Plays a constant signal for a while (long enough for the smoothing to move) and checks the output.
bool playsFinite (PelloranProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
    }
    return true;
}
} // namespace

// A saved state comes from outside: whatever number it holds, the distance stays a distance,
// saving gives back what the parameter holds and the audio stays finite.
TEST (RestoredDistance, StaysInsideTheStreetWhateverTheStateHolds)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const struct { const char* value; float metres; } cases[] = {
        { "-5", 8.0f },  { "0", 8.0f },     { "nan", 8.0f }, { "-inf", 8.0f },
        { "1e30", 80.0f }, { "inf", 80.0f }, { "40", 40.0f },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->prepareToPlay (48000.0, 256);

        // Twice: the second time the parameter already holds the clamped value.
        const auto blob = stateWithValue (c.value);
        for (int pass = 0; pass < 2; ++pass)
        {
            restore (*processor, blob);

            EXPECT_EQ (processor->distanceValue->load(), c.metres) << c.value;
            EXPECT_EQ (savedValue (*processor), c.metres) << c.value << ", pass " << pass;
        }

        EXPECT_TRUE (playsFinite (*processor)) << c.value;
    }
}

// Without a distance entry the parameter keeps its value; an entry without a value gives the
// default; of two entries the last counts. Either way the next save holds that value, once,
// and restores to it.
TEST (RestoredDistance, AnOddEntrySavesWhatTheParameterHolds)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr float kept = 40.0f, byDefault = -1.0f;

    const struct { const char* xml; float metres; } cases[] = {
        { "<STATE/>", kept },
        { "<STATE><PARAM id=\"other\" value=\"3\"/></STATE>", kept },
        { "<STATE><PARAM id=\"distance\"/></STATE>", byDefault },
        { "<STATE><PARAM id=\"distance\" value=\"1e81\"/><X id=\"distance\" value=\"30\"/></STATE>", 30.0f },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        auto& param = distanceParameter (*processor);
        setDistance (*processor, kept);
        const float expected = c.metres == byDefault ? param.convertFrom0to1 (param.getDefaultValue()) : c.metres;

        // Twice: the second time the parameter already holds the value, and the tree alone decides.
        for (int pass = 0; pass < 2; ++pass)
        {
            restore (*processor, blobOf (c.xml));
            EXPECT_NEAR (processor->distanceValue->load(), expected, 1.0e-4f) << c.xml;
            EXPECT_NEAR (savedValue (*processor), expected, 1.0e-4f) << c.xml << ", pass " << pass;
        }

        const auto saved = savedState (*processor);
        EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData()) + 8).indexOf ("\"distance\""),
                   juce::String (static_cast<const char*> (saved.getData()) + 8).lastIndexOf ("\"distance\""));

        setDistance (*processor, 70.0f);
        restore (*processor, saved);
        EXPECT_NEAR (processor->distanceValue->load(), expected, 1.0e-4f) << c.xml;
    }
}

// Whatever else the data holds is not carried on: the tree would save it again as it came, and
// JUCE writes back names that its own reader then refuses (a fuzzer found one), which made the
// next restore fail.
TEST (RestoredDistance, OnlyTheDistanceIsSavedAgain)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();

    restore (*processor, rawStateBlob ("<STATE a=\"1\"><PARAM id=\"distance\" value=\"30\"/>"
                                  "<Z id=\"x\" b=\"2\"/><X><Y/></X>text</STATE>"));

    const auto saved = savedState (*processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 1);
    EXPECT_NEAR (savedValue (*processor), 30.0f, 1.0e-4f);
}

// Text that JUCE's XML reader mishandles is no state of ours and changes nothing: a lead byte
// promising more bytes than there are, or a reference left unfinished at the end, even one
// spelled with an overlong UTF-8 '&' (it reads past the end); a processing instruction
// followed by text inside an element (it never returns).
TEST (RestoredDistance, TextJuceCannotReadIsIgnored)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (const auto* text : { "<STATE><PARAM id=\"distance\" value=\"40\xf5\xf5\xf5\"/></STATE>",
                              "<STATE><?x?>a<PARAM id=\"distance\" value=\"40\"/></STATE>",
                              "<?xml version=\"1.0\"?> <STATE><PARAM id=\"distance\" value=\"40\"><?x?>a</PARAM></STATE>",
                              "<STATE><PARAM id=\"distance\" value=\"40\"/>x&#x",
                              "<STATE><PARAM id=\"distance\" value=\"40\"/>x\xc0\xa6#x",   // an overlong '&'
                              "<STATE><PARAM id=\"distance\" value=\"40\"/>&nbsp;</STATE>" })
    {
        auto processor = makeProcessor();
        const auto before = savedState (*processor);

        restore (*processor, rawStateBlob (text));
        EXPECT_EQ (savedState (*processor), before) << text;
    }
}

// A host's normalised value goes through the range's own functions; NaN must not reach the audio.
TEST (RestoredDistance, NaNFromAHostGoesToTheNearEnd)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);

    distanceParameter (*processor).setValueNotifyingHost (std::nanf (""));
    EXPECT_EQ (processor->distanceValue->load(), 8.0f);

    EXPECT_TRUE (playsFinite (*processor));
}
