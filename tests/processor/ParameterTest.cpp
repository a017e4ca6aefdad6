/*
 * Tests the processor's one host-facing parameter, the distance from 8 m to 80 m. A fixture builds
 * a fresh processor for each test and hands it a reference to that parameter. The tests cover its
 * identity and flags, how normalised values become text and typed text becomes values, the
 * logarithmic mapping and its clamping, the 16 m default, and host changes reaching the raw value
 * at once.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

using namespace pelloran::test;

namespace
{
struct DistanceParameter : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Declared after juce, so JUCE is initialised before the processor is made; param refers into
    // this processor and is valid only while it lives.
    std::unique_ptr<PelloranProcessor> processor = makeProcessor();
    juce::RangedAudioParameter& param = distanceParameter (*processor);
};
} // namespace

TEST_F (DistanceParameter, IsTheOneHostFacingParameter)
{
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->getParameters().size(), 1);

    auto* floatParam = dynamic_cast<juce::AudioParameterFloat*> (&param);
    ASSERT_NE (floatParam, nullptr);
    EXPECT_EQ (param.getParameterID(), "distance");
    EXPECT_EQ (param.getVersionHint(), 1);
    EXPECT_EQ (param.getName (100), "Distance");
    EXPECT_EQ (param.getLabel(), "m");
    EXPECT_EQ (param.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (param.isAutomatable());
    EXPECT_FALSE (param.isMetaParameter());
    EXPECT_FALSE (param.isOrientationInverted());
    EXPECT_EQ (param.getNormalisableRange().start, 8.0f);
    EXPECT_EQ (param.getNormalisableRange().end, 80.0f);
    // An interval of zero makes the range continuous, with no snapping to steps.
    EXPECT_EQ (param.getNormalisableRange().interval, 0.0f);
}

TEST_F (DistanceParameter, ShowsTenthsBelowTenMetresAndEvenRoundedMetresAbove)
{
    const struct
    {
        float metres;
        const char* text;
    } cases[] = {
        { 8.0f, "8.0 m" },  { 9.9f, "9.9 m" },   { 9.949f, "9.9 m" }, { 9.95f, "10 m" },
        { 10.5f, "10 m" },  { 11.5f, "12 m" },   { 12.5f, "12 m" },   { 13.5f, "14 m" },
        { 16.0f, "16 m" },  { 79.5f, "80 m" },   { 80.0f, "80 m" },
    };

    // Tenths up to 9.949, then whole metres rounded half to even: 9.95 already rounds to 10, 10.5
    // and 12.5 go down, 11.5 and 13.5 go up.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.metres);
        const float normalised = normalisedFor (param, c.metres);
        // The metres must survive the round trip exactly, or the text check would test a different
        // value.
        ASSERT_EQ (param.convertFrom0to1 (normalised), c.metres);
        // The maximum length a host asks for does not cut the text.
        for (int maximumLength : { 0, 2, 1024 })
            EXPECT_EQ (param.getText (normalised, maximumLength), c.text);
    }
}

TEST_F (DistanceParameter, ReadsOnlyDigitsAndDotsFromTypedText)
{
    const struct
    {
        const char* text;
        float metres;
    } cases[] = {
        { "25 m", 25.0f },   { "25", 25.0f },    { " 40.5 metres", 40.5f },
        { "-12", 12.0f },    { "+12", 12.0f },   { "1e2", 12.0f },
        { "12.5.3", 12.5f }, { "far", 8.0f },    { "", 8.0f },
        { "3", 8.0f },       { "100", 80.0f },   { "80 m", 80.0f },
    };

    // Every character but digits and dots is dropped, so '-12' and '+12' read 12 and '1e2' reads
    // as '12'. '12.5.3' reads 12.5, and text with no digits, or a number outside the range, lands
    // on 8 or 80.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (param.getValueForText (c.text), param.convertTo0to1 (c.metres));
    }

    // Out-of-range results land exactly on the ends of the range.
    EXPECT_EQ (param.getValueForText ("no digits"), 0.0f);
    EXPECT_EQ (param.getValueForText ("100"), 1.0f);
}

TEST_F (DistanceParameter, MapsLogarithmicallyBetweenTheEnds)
{
    EXPECT_EQ (param.convertFrom0to1 (0.0f), 8.0f);
    EXPECT_EQ (param.convertFrom0to1 (1.0f), 80.0f);
    // Halfway on a logarithmic map is the geometric mean of the ends: sqrt(8 × 80) = sqrt(640) ≈
    // 25.298.
    EXPECT_NEAR (param.convertFrom0to1 (0.5f), 25.298f, 1e-3);
    EXPECT_EQ (param.convertFrom0to1 (-0.5f), 8.0f);
    EXPECT_EQ (param.convertFrom0to1 (1.5f), 80.0f);

    EXPECT_EQ (param.convertTo0to1 (8.0f), 0.0f);
    EXPECT_EQ (param.convertTo0to1 (80.0f), 1.0f);
    EXPECT_EQ (param.convertTo0to1 (2.0f), 0.0f);
    EXPECT_EQ (param.convertTo0to1 (800.0f), 1.0f);

    for (float metres : { 9.0f, 12.0f, 30.0f, 55.5f, 79.0f })
        EXPECT_NEAR (param.convertFrom0to1 (param.convertTo0to1 (metres)), metres, metres * 1e-6f);
}

TEST_F (DistanceParameter, DefaultsToSixteenMetres)
{
    EXPECT_EQ (processor->distanceValue->load(), 16.0f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat&> (param).get(), 16.0f);

    const float normalisedDefault = param.getDefaultValue();
    // On the log map, 16 m sits at log(16/8) / log(80/8) = log10(2) ≈ 0.30103.
    EXPECT_NEAR (normalisedDefault, 0.30103f, 1e-6);
    EXPECT_NEAR (param.getValue(), normalisedDefault, 1e-7);

    // The normalised default does not map back to exactly 16, but its text does.
    EXPECT_EQ (param.convertFrom0to1 (normalisedDefault), 15.999999f);
    EXPECT_EQ (param.getText (normalisedDefault, 0), "16 m");
}

TEST_F (DistanceParameter, HostChangesReachTheRawValueAtOnce)
{
    for (float metres : { 8.0f, 33.0f, 80.0f })
    {
        param.setValueNotifyingHost (param.convertTo0to1 (metres));
        EXPECT_NEAR (processor->distanceValue->load(), metres, metres * 1e-6f);
    }
}
