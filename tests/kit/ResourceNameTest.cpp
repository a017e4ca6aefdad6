/*
 * Checks that qv::splitResourceName splits a resource name into stem, scale factor and type and
 * returns whether the name is art, using a table of names and then two names with extra
 * underscores.
 */
#include "KitTestSupport.h"

#include <qv_common/art/ResourceName.h>

namespace
{

struct NameCase
{
    const char* name;
    bool isArt;
    bool touched;   // false: the outputs keep what they held
    const char* stem;
    int factor;
    const char* type;
};

// A 2x or 3x suffix becomes the factor; otherwise the factor is 1 and the suffix stays in the
// stem, as for 4x, 0x, 2X and a bare 2x. The type is lowercased. _2x_png still writes its empty
// stem but is not art.
const NameCase nameCases[] = {
    { "pelloran2x_png", true,  true,  "pelloran", 2, "png" },
    { "logo3x_png",     true,  true,  "logo",     3, "png" },
    { "art_json",       true,  true,  "art",      1, "json" },
    { "common_json",    true,  true,  "common",   1, "json" },
    { "knob_2x_png",    true,  true,  "knob",     2, "png" },
    { "panel_PNG",      true,  true,  "panel",    1, "png" },
    { "dial4x_png",     true,  true,  "dial4x",   1, "png" },
    { "dial0x_png",     true,  true,  "dial0x",   1, "png" },
    { "dial2X_png",     true,  true,  "dial2X",   1, "png" },
    { "2x_png",         true,  true,  "2x",       1, "png" },
    { "_2x_png",        false, true,  "",         2, "png" },
    { "_png",           false, false, nullptr,    0, nullptr },
    { "readme",         false, false, nullptr,    0, nullptr },
};

TEST (ResourceName, SplitsEveryNameOfTheNamingTable)
{
    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.name);

        // Sentinels no case expects, so any write on an untouched case shows up.
        juce::String stem ("untouched"), type ("untouched");
        int factor = -7;

        EXPECT_EQ (qv::splitResourceName (c.name, stem, factor, type), c.isArt);

        if (c.touched)
        {
            EXPECT_EQ (stem, juce::String (c.stem));
            EXPECT_EQ (factor, c.factor);
            EXPECT_EQ (type, juce::String (c.type));
        }
        else
        {
            EXPECT_EQ (stem, "untouched");
            EXPECT_EQ (factor, -7);
            EXPECT_EQ (type, "untouched");
        }
    }
}

TEST (ResourceName, SplitsAtTheLastUnderscoreOnly)
{
    juce::String stem, type;
    int factor = 0;

    // The 1x suffix comes off too, and the stem keeps its inner underscore.
    ASSERT_TRUE (qv::splitResourceName ("knob_big_1x_png", stem, factor, type));
    EXPECT_EQ (stem, "knob_big");
    EXPECT_EQ (factor, 1);
    EXPECT_EQ (type, "png");

    // A trailing underscore still counts as art, with an empty type.
    ASSERT_TRUE (qv::splitResourceName ("knob_", stem, factor, type));
    EXPECT_EQ (stem, "knob");
    EXPECT_EQ (type, "");
}

} // namespace
