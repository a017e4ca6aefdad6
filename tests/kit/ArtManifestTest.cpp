/*
 * Exercises qv::ArtManifest, which stacks JSON objects added with addLayer and answers a dotted
 * key path from the newest layer holding a non-null value at that whole path. Typed queries built
 * on lookup (frames, rect, hasRect, glyphOrder, knobAngles, designSize) convert or check that
 * value, and otherwise return the caller's fallback. manifestOf adds its texts in list order, so
 * the last text becomes the newest layer. sharedDefaults acts as the older base layer that product
 * texts override.
 */
#include "KitTestSupport.h"

namespace
{

const std::string sharedDefaults = R"({
    "notes": ["for artists"],
    "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },
    "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
    "knob": { "startDegrees": -150, "endDegrees": 150 }
})";

qv::ArtManifest manifestOf (std::initializer_list<std::string> texts)
{
    qv::ArtManifest m;

    for (auto& t : texts)
        m.addLayer (t.data(), (int) t.size());

    return m;
}

// The values are negative and distinct, so an equality check tells the fallback apart from any
// rectangle read from a manifest.
const juce::Rectangle<float> fallbackRect { -1.0f, -2.0f, -3.0f, -4.0f };

TEST (ArtManifest, WithoutLayersEveryQueryGivesItsFallback)
{
    const qv::ArtManifest m;

    EXPECT_TRUE (m.lookup ("frames.button").isVoid());
    EXPECT_TRUE (m.lookup ("").isVoid());
    EXPECT_EQ (m.rect ("logo", fallbackRect), fallbackRect);
    EXPECT_FALSE (m.hasRect ("logo"));
    EXPECT_EQ (m.frames ("button", -9), -9);
    EXPECT_EQ (m.glyphOrder ("xyz"), "xyz");
    EXPECT_EQ (m.knobAngles ({ 5.0f, 6.0f }), juce::Range<float> (5.0f, 6.0f));
    EXPECT_EQ (m.designSize ({ 3, 4 }), juce::Point<int> (3, 4));
}

// Overriding works per complete path, not per top-level object: a newer "frames" object that lacks
// "button" still lets the shared "button" answer.
TEST (ArtManifest, NewerLayerOverridesPerFullKeyPath)
{
    struct Case { std::string product; const char* name; int fallback; int expected; };

    const Case cases[] = {
        { R"({"frames": {"button": 5}})",  "button", 1, 5 },   // product wins
        { R"({"frames": {"toggle": 4}})",  "button", 1, 2 },   // shared default shows through
        { R"({"frames": {"toggle": 4}})",  "lamp",   1, 3 },   // a sibling key doesn't hide the older "frames"
        { R"({"frames": {"toggle": 4}})",  "knob",   1, 1 },   // neither has it: the fallback
        { R"({"frames": 7})",              "lamp",   1, 3 },   // newer "frames" is no object: older layer answers
        { R"({"frames": {"lamp": null}})", "lamp",   1, 3 },   // null counts as absent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.product + " / " + c.name);
        EXPECT_EQ (manifestOf ({ sharedDefaults, c.product }).frames (c.name, c.fallback), c.expected);
    }
}

// A stored count is truncated and raised to at least 1 (2.9 gives 2; 0 and -4 give 1), and
// non-numbers also give 1. The fallback, by contrast, comes back exactly as passed, even 0 or -3.
TEST (ArtManifest, FrameCountsAreAtLeastOneButTheFallbackIsUntouched)
{
    struct Case { const char* value; int expected; };
    const Case cases[] = { { "0", 1 }, { "-4", 1 }, { "2.9", 2 }, { "64", 64 }, { "\"many\"", 1 }, { "[3]", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto m = manifestOf ({ std::string (R"({"frames": {"button": )") + c.value + "}}" });
        EXPECT_EQ (m.frames ("button", 9), c.expected);
    }

    EXPECT_EQ (manifestOf ({ sharedDefaults }).frames ("absent", 0), 0);
    EXPECT_EQ (manifestOf ({ sharedDefaults }).frames ("absent", -3), -3);
}

// A newer non-null value hides the older [9, 9, 9, 9] even when it can't be used: "[1, 2, 3]"
// gives the fallback and hasRect false, not the older rectangle. Only arrays of at least four
// elements count, and only the first four are read.
TEST (ArtManifest, LayoutRectanglesNeedFourElements)
{
    struct Case { std::string logo; bool has; juce::Rectangle<float> expected; };

    const Case cases[] = {
        { "[670, 490, 44, 44]",      true,  { 670.0f, 490.0f, 44.0f, 44.0f } },
        { "[1, 2, 3]",               false, fallbackRect },
        { "[1, 2, 3, 4, 5]",         true,  { 1.0f, 2.0f, 3.0f, 4.0f } },
        { "[1.5, -2, -30, 4]",       true,  { 1.5f, -2.0f, -30.0f, 4.0f } },   // negative size kept
        { "[\"a\", null, {}, 4]",    true,  { 0.0f, 0.0f, 0.0f, 4.0f } },      // elements convert, non-numbers to 0
        { "{\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}", false, fallbackRect },
        { "\"670 490 44 44\"",       false, fallbackRect },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logo);
        const auto m = manifestOf ({ R"({"layout": {"logo": [9, 9, 9, 9]}})",
                                     R"({"layout": {"logo": )" + c.logo + "}}" });
        EXPECT_EQ (m.hasRect ("logo"), c.has);
        EXPECT_EQ (m.rect ("logo", fallbackRect), c.expected);
    }

    // Null in the newer layer lets the older rectangle through.
    const auto m = manifestOf ({ R"({"layout": {"logo": [9, 8, 7, 6]}})", R"({"layout": {"logo": null}})" });
    EXPECT_EQ (m.rect ("logo", fallbackRect), juce::Rectangle<float> (9.0f, 8.0f, 7.0f, 6.0f));
}

TEST (ArtManifest, KnobAnglesInRadiansWithTheEndNeverBelowTheStart)
{
    const juce::Range<float> fallback (0.25f, 0.5f);

    // Both angles must be present: with endDegrees missing, the whole fallback range comes back.
    EXPECT_EQ (manifestOf ({ R"({"knob": {"startDegrees": -150}})" }).knobAngles (fallback), fallback);

    const auto shared = manifestOf ({ sharedDefaults }).knobAngles (fallback);
    // -150 degrees times pi / 180 is -2.6179938 radians.
    EXPECT_FLOAT_EQ (shared.getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ (shared.getEnd(), 2.6179938f);

    const auto reversed = manifestOf ({ R"({"knob": {"startDegrees": 90, "endDegrees": 45}})" }).knobAngles (fallback);
    EXPECT_FLOAT_EQ (reversed.getStart(), 1.5707963f);
    // juce::Range raises an end below its start up to the start, so 90 then 45 gives an empty
    // range at 1.5707963.
    EXPECT_TRUE (reversed.isEmpty());

    // Each angle is looked up on its own path: the product may set one, the shared file the other.
    const auto mixed = manifestOf ({ sharedDefaults, R"({"knob": {"endDegrees": 90}})" }).knobAngles (fallback);
    EXPECT_FLOAT_EQ (mixed.getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ (mixed.getEnd(), 1.5707963f);
}

TEST (ArtManifest, GlyphOrderAndDesignSize)
{
    EXPECT_EQ (manifestOf ({ sharedDefaults }).glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ (manifestOf ({ sharedDefaults }).glyphOrder ("x").length(), 41);
    EXPECT_EQ (manifestOf ({ sharedDefaults, R"({"glyphs": {"order": "0123456789"}})" }).glyphOrder ("x"), "0123456789");
    // A numeric order is turned into its text, "42".
    EXPECT_EQ (manifestOf ({ R"({"glyphs": {"order": 42}})" }).glyphOrder ("x"), "42");

    EXPECT_EQ (manifestOf ({ R"({"design": {"width": 720, "height": 540}})" }).designSize ({ 1, 1 }),
               juce::Point<int> (720, 540));
    // designSize needs both width and height; width alone gives the fallback.
    EXPECT_EQ (manifestOf ({ R"({"design": {"width": 720}})" }).designSize ({ 1, 2 }), juce::Point<int> (1, 2));
}

TEST (ArtManifest, AddLayerKeepsOnlyObjects)
{
    const std::string object = R"({"frames": {"button": 3}})";
    // Each text here is either valid JSON that isn't an object, unparsable, empty, or cut short.
    const std::string rejected[] = { "[1, 2, 3]", "{\"frames\": ", "42", "\"text\"", "", "null", "\xff\xfe{",
                                     object.substr (0, object.size() - 2) };   // counted bytes stop short

    for (auto& text : rejected)
    {
        SCOPED_TRACE (text);
        qv::ArtManifest m;
        m.addLayer (text.data(), (int) text.size());
        EXPECT_EQ (m.layers.size(), 0);
    }

    qv::ArtManifest m;
    // A null pointer and zero or negative byte counts are all refused.
    m.addLayer (nullptr, 20);
    m.addLayer (object.data(), 0);
    m.addLayer (object.data(), -5);
    EXPECT_EQ (m.layers.size(), 0);

    // A zero byte ends the text early, whatever the count says.
    const char padded[] = "{\"frames\": {\"button\": 3}}\0garbage";
    // sizeof counts the embedded zero and everything after it, so this checks that the count isn't
    // followed past the zero.
    m.addLayer (padded, (int) sizeof (padded));
    ASSERT_EQ (m.layers.size(), 1);
    EXPECT_EQ (m.frames ("button", 1), 3);
}

TEST (ArtManifest, DottedPathsWithEmptyTokensFindNothing)
{
    const auto m = manifestOf ({ sharedDefaults });

    // lookup splits the path on dots and walks the objects from the root; the value at the full
    // path comes back as a var, here the integer 3.
    EXPECT_EQ ((int) m.lookup ("frames.lamp"), 3);
    EXPECT_TRUE (m.lookup ("frames..lamp").isVoid());
    EXPECT_TRUE (m.lookup ("frames.").isVoid());
    EXPECT_TRUE (m.lookup (".frames").isVoid());
    EXPECT_TRUE (m.lookup ("Frames.lamp").isVoid());       // keys are case-sensitive
    EXPECT_TRUE (m.lookup ("frames.lamp.x").isVoid());     // a number has no keys

    // An empty path is the newest layer's whole root object.
    EXPECT_TRUE (m.lookup ("").isObject());
    // With a single layer, the root is the sharedDefaults object itself, which is why "knob" is
    // among its properties.
    EXPECT_TRUE (m.lookup ("").getDynamicObject()->hasProperty ("knob"));
}

TEST (ArtManifest, CopiesShareParsedLayersButNotLaterOnes)
{
    auto original = manifestOf ({ sharedDefaults });
    const auto copy = original;

    // The copy shares the reference-counted DynamicObject of each parsed layer but has its own
    // layer list, so a layer added to the original afterwards stays invisible to the copy.
    EXPECT_EQ (copy.layers[0].getDynamicObject(), original.layers[0].getDynamicObject());

    const std::string later = R"({"frames": {"lamp": 8}})";
    original.addLayer (later.data(), (int) later.size());

    EXPECT_EQ (original.frames ("lamp", 1), 8);
    EXPECT_EQ (copy.frames ("lamp", 1), 3);
}

} // namespace
