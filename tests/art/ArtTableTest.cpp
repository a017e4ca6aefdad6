// The compiled art table QVArt: its names, order, bytes and lookups, and the JSON it carries.

#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One row of the expected table: the name the lookup takes, the original file name the table
// reports for it, and the folder under the source root that sourceFile reads it from.
struct Entry
{
    const char* name;
    const char* file;
    const char* folder;     // where the file lives in the source tree
};

// The table in its required order: the product's art, then the art the maker's products share.
const std::vector<Entry> expectedTable {
    { "art_json",       "art.json",        "plugin/art" },
    { "pelloran1x_png", "pelloran@1x.png", "plugin/art" },
    { "pelloran2x_png", "pelloran@2x.png", "plugin/art" },
    { "pelloran3x_png", "pelloran@3x.png", "plugin/art" },
    { "panel1x_png",    "panel@1x.png",    "plugin/art" },
    { "panel2x_png",    "panel@2x.png",    "plugin/art" },
    { "panel3x_png",    "panel@3x.png",    "plugin/art" },
    { "tab1x_png",      "tab@1x.png",      "plugin/art" },
    { "tab2x_png",      "tab@2x.png",      "plugin/art" },
    { "tab3x_png",      "tab@3x.png",      "plugin/art" },
    { "charset_json",   "charset.json",    "common/art" },
    { "common_json",    "common.json",     "common/art" },
    { "logo1x_png",     "logo@1x.png",     "common/art" },
    { "logo2x_png",     "logo@2x.png",     "common/art" },
    { "logo3x_png",     "logo@3x.png",     "common/art" },
};

// Reads the checked-in file of an entry under PELLORAN_SOURCE_DIR. A failed read records a failure
// with the full path but still returns an empty block, so the caller's size comparison fails as
// well.
juce::MemoryBlock sourceFile (const Entry& e)
{
    juce::MemoryBlock block;
    const auto file = juce::File (PELLORAN_SOURCE_DIR).getChildFile (e.folder).getChildFile (e.file);
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

// Every test reads the table through this wrapper, so hits, misses and hash aliases all start from
// the same impossible size.
const char* lookup (const char* name, int& size)
{
    size = -7;     // proves that every path writes the size
    return QVArt::getNamedResource (name, size);
}

// Parses a JSON resource using the returned size, not the trailing zero, as its length. A missing
// resource records a failure and yields a void var, so later key lookups read as void instead of
// dereferencing null.
juce::var parsedResource (const char* name)
{
    int size = 0;
    const auto* data = lookup (name, size);
    EXPECT_NE (data, nullptr) << name;
    return data == nullptr ? juce::var() : juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

// The kit's naming rule: split at the last "_" into stem and type; a stem ending in 1x..3x
// (optionally after a "_") gives the resolution.
bool splitName (const juce::String& name, juce::String& stem, int& factor, juce::String& type)
{
    // Only the last underscore splits, so "knob_2x_png" gives the type "png" and the stem
    // "knob_2x" before the factor is looked for.
    const auto us = name.lastIndexOfChar ('_');
    // -1 (no underscore) and 0 (leading underscore) are both rejected, because either would leave
    // no stem.
    if (us <= 0)
        return false;
    // The type is lowercased, so "PNG" and "png" name the same kind.
    type = name.substring (us + 1).toLowerCase();
    stem = name.substring (0, us);
    factor = 1;
    // With at = n - 2, the character after it is the stem's last one, so the check never reads
    // past the stem.
    const auto isFactor = [&stem] (int at) { return stem[at] >= '1' && stem[at] <= '3' && stem[at + 1] == 'x'; };
    const auto n = stem.length();
    // The "_2x" form is tried first, so "knob_2x" loses three characters and becomes "knob", not
    // "knob_".
    if (n >= 3 && stem[n - 3] == '_' && isFactor (n - 2))
    {
        factor = stem[n - 2] - '0';
        stem = stem.dropLastCharacters (3);
    }
    else if (n > 2 && isFactor (n - 2))
    {
        factor = stem[n - 2] - '0';
        stem = stem.dropLastCharacters (2);
    }
    // Only a bare "_2x" stem can empty here, as in "_2x_png", which then fails the split.
    return stem.isNotEmpty();
}
} // namespace

// The name list, the original file names and the name-to-file lookup must all agree row by row, in
// the fixed order.
TEST (ArtTable, ListsFifteenNamesAndFilesInTableOrder)
{
    ASSERT_EQ (QVArt::namedResourceListSize, 15);
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (QVArt::namedResourceList[i], expectedTable[(size_t) i].name);
        EXPECT_STREQ (QVArt::originalFilenames[i], expectedTable[(size_t) i].file);
        EXPECT_STREQ (QVArt::getNamedResourceOriginalFilename (expectedTable[(size_t) i].name),
                      expectedTable[(size_t) i].file);
    }
}

TEST (ArtTable, EveryResourceIsItsFileByteForByteFollowedByZeros)
{
    for (const auto& e : expectedTable)
    {
        SCOPED_TRACE (e.name);
        const auto file = sourceFile (e);
        int size = 0;
        const auto* data = lookup (e.name, size);
        ASSERT_NE (data, nullptr);
        // A length mismatch stops the test before memcmp or the zero checks read past either
        // buffer.
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0);

        // A JSON text is also a zero-terminated string; a PNG is followed by two zeros.
        EXPECT_EQ (data[size], 0);
        // For JSON, strlen equal to size also proves the text holds no zero byte before its end.
        if (juce::String (e.file).endsWith (".png"))
            EXPECT_EQ (data[size + 1], 0);
        else
            EXPECT_EQ (std::strlen (data), (size_t) size);
    }
}

// The lookup must hand back the named array itself and its size constant. The last eight bytes are
// the closing IEND chunk's type and check bytes, so size ends exactly at the PNG's end.
TEST (ArtTable, TheSecondCardResolutionIsThePngFileWithItsExactLength)
{
    int size = 0;
    const auto* data = lookup ("pelloran2x_png", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, QVArt::pelloran2x_png);
    EXPECT_EQ (size, QVArt::pelloran2x_pngSize);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (std::memcmp (data + size - 8, "IEND\xae\x42\x60\x82", 8), 0);
    EXPECT_EQ (data[size], 0);
    EXPECT_EQ (data[size + 1], 0);
}

// The misses cover null, empty, an original file name, a stem without its type, a case change, a
// trailing space and a resolution the table lacks. Each must reset the size from -7 to 0.
TEST (ArtTable, NamesItDoesNotHoldGiveNullAndSizeZero)
{
    const char* misses[] = { nullptr, "", "pelloran@2x.png", "art.json", "panel", "Panel1x_png",
                             "panel1x_png ", "logo4x_png" };
    for (const auto* name : misses)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = 0;
        EXPECT_EQ (lookup (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The original-file-name lookup misses on these names too, including a real file name passed
    // as if it were a resource name.
    EXPECT_EQ (QVArt::getNamedResourceOriginalFilename ("panel"), nullptr);
    EXPECT_EQ (QVArt::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (QVArt::getNamedResourceOriginalFilename ("pelloran@2x.png"), nullptr);
}

TEST (ArtTable, LookupGoesByTheHashOfTheNameWithSignedBytes)
{
    // Raising one byte by m and lowering the next by 31 m keeps h = h * 31 + c unchanged.
    // "u\xc6nel1x_png" only collides with "panel1x_png" when 0xc6 counts as -58, not as 198.
    const std::tuple<const char*, const char*> collisions[] = {
        { "bSt_json", "art_json" },
        { "u\xc6nel1x_png", "panel1x_png" },
    };
    // Worked numbers: "pa" gives 112 * 31 + 97 = 3569, and "u" with 0xc6 read as -58 gives 117 *
    // 31 - 58 = 3569, so the rest of the hash matches.
    for (const auto& [alias, name] : collisions)
    {
        SCOPED_TRACE (name);
        int aliasSize = 0, size = 0;
        const auto* viaAlias = lookup (alias, aliasSize);
        // Both names must reach the same entry with the same size, which shows the lookup compares
        // hashes, not the names themselves.
        EXPECT_EQ (viaAlias, lookup (name, size));
        EXPECT_NE (viaAlias, nullptr);
        EXPECT_EQ (aliasSize, size);
        // The original file name goes by the exact name, not the hash.
        EXPECT_EQ (QVArt::getNamedResourceOriginalFilename (alias), nullptr);
    }
}

// Every listed name must split. PNGs are gathered as (stem, factor) pairs, JSON is accepted only
// without a factor, and any other name is recorded with ADD_FAILURE while the loop goes on.
TEST (ArtTable, NamesSplitIntoTheFourImagesAndThreeJsonStems)
{
    std::set<std::tuple<std::string, int>> images;
    std::set<std::string> jsonStems;
    for (int i = 0; i < QVArt::namedResourceListSize; ++i)
    {
        juce::String stem, type;
        int factor = 0;
        ASSERT_TRUE (splitName (QVArt::namedResourceList[i], stem, factor, type)) << QVArt::namedResourceList[i];
        if (type == "png")
            images.insert ({ stem.toStdString(), factor });
        else if (type == "json" && factor == 1)
            jsonStems.insert (stem.toStdString());
        else
            ADD_FAILURE() << QVArt::namedResourceList[i];
    }

    std::set<std::tuple<std::string, int>> expectedImages;
    for (const auto* art : { "pelloran", "panel", "tab", "logo" })
        for (int factor = 1; factor <= 3; ++factor)
            expectedImages.insert ({ art, factor });

    // Sets make this check blind to order and duplicates; the first test holds the order.
    EXPECT_EQ (images, expectedImages);
    EXPECT_EQ (jsonStems, (std::set<std::string> { "art", "charset", "common" }));
}

TEST (ArtJson, LayoutHoldsEveryEntryWithAllFourPlaces)
{
    const auto art = parsedResource ("art_json");
    ASSERT_TRUE (art.isObject());
    EXPECT_EQ ((int) art["design"]["width"], 720);
    EXPECT_EQ ((int) art["design"]["height"], 540);

    // Points keep their coordinates in the first two places with zero size; "bob" and "tabScale8"
    // carry their single value in the second place.
    const std::vector<std::pair<const char*, std::vector<double>>> layout {
        { "content",   { 0, 0, 720, 540 } },
        { "pelloran",  { 403, 190, 104, 167 } },
        { "tab",       { 461, 366, 131, 151 } },
        { "feet",      { 433.04, 347.07, 0, 0 } },
        { "railEnd",   { 422.13, 287.9, 0, 0 } },
        { "horizon",   { 0, 240.61, 0, 0 } },
        { "bob",       { 0, 1.5, 0, 0 } },
        { "vp",        { 405.35, 240.61, 0, 0 } },
        { "tabScale8", { 0, 0.6085, 0, 0 } },
        { "slitA",     { 455.25, 374.08, 0, 0 } },
        { "slitB",     { 518.25, 366.8, 0, 0 } },
        { "tabHit",    { 451.99, 360.5, 141.71, 158.12 } },
        { "logo",      { 670, 490, 44, 44 } },
    };

    auto* entries = art["layout"].getDynamicObject();
    ASSERT_NE (entries, nullptr);
    // Counting the properties as well rules out any layout key beyond these thirteen.
    EXPECT_EQ (entries->getProperties().size(), (int) layout.size());
    for (const auto& [key, values] : layout)
    {
        SCOPED_TRACE (key);
        const auto entry = art["layout"][key];
        ASSERT_TRUE (entry.isArray());
        ASSERT_EQ (entry.size(), 4);
        for (int i = 0; i < 4; ++i)
        {
            // Whole numbers such as 720 may parse as ints, so either numeric kind passes, and only
            // the value is compared.
            EXPECT_TRUE (entry[i].isDouble() || entry[i].isInt());
            EXPECT_DOUBLE_EQ ((double) entry[i], values[(size_t) i]);
        }
    }

    // Slot mode's keys stay absent: this art runs the tab in page mode.
    EXPECT_TRUE (art["layout"]["tabTravel"].isVoid());
    EXPECT_TRUE (art["layout"]["slot"].isVoid());
    // Frames, glyphs and knob live in common_json instead, as the next test checks.
    EXPECT_TRUE (art["frames"].isVoid());
    EXPECT_TRUE (art["glyphs"].isVoid());
    EXPECT_TRUE (art["knob"].isVoid());
}

TEST (ArtJson, CommonHoldsExactlyTheSharedDefaults)
{
    const auto common = parsedResource ("common_json");
    ASSERT_TRUE (common.isObject());

    // A non-object gives an empty set, so a missing section fails the set comparison instead of
    // crashing.
    const auto keys = [] (const juce::var& v)
    {
        std::set<std::string> names;
        if (auto* object = v.getDynamicObject())
            for (const auto& p : object->getProperties())
                names.insert (p.name.toString().toStdString());
        return names;
    };
    EXPECT_EQ (keys (common), (std::set<std::string> { "frames", "glyphs", "knob" }));
    EXPECT_EQ (keys (common["frames"]), (std::set<std::string> { "toggle", "button", "lamp", "selector" }));
    EXPECT_EQ (keys (common["glyphs"]), (std::set<std::string> { "order" }));
    EXPECT_EQ (keys (common["knob"]), (std::set<std::string> { "startDegrees", "endDegrees" }));

    const std::initializer_list<std::pair<const char*, int>> frameCounts {
        { "toggle", 2 }, { "button", 2 }, { "lamp", 3 }, { "selector", 3 }
    };
    for (const auto& [name, frames] : frameCounts)
    {
        // isInt requires each frame count to be written as an integer, not as a decimal number.
        EXPECT_TRUE (common["frames"][name].isInt()) << name;
        EXPECT_EQ ((int) common["frames"][name], frames) << name;
    }
    EXPECT_EQ (common["glyphs"]["order"].toString(), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The order has 41 characters including the space, the same number as the glyph strip's frame
    // count below.
    EXPECT_EQ (common["glyphs"]["order"].toString().length(), 41);
    EXPECT_TRUE (common["knob"]["startDegrees"].isInt());
    EXPECT_EQ ((int) common["knob"]["startDegrees"], -150);
    EXPECT_EQ ((int) common["knob"]["endDegrees"], 150);
}

TEST (ArtJson, CharsetDescribesTheGlyphStripOfTheSharedOrder)
{
    const auto charset = parsedResource ("charset_json");
    const auto sheet = charset["sheet"];
    ASSERT_TRUE (sheet.isObject());
    EXPECT_EQ (sheet["title"].toString(), "the character set");
    ASSERT_TRUE (sheet["pieces"].isArray());
    ASSERT_EQ (sheet["pieces"].size(), 1);

    const auto piece = sheet["pieces"][0];
    EXPECT_EQ (piece["name"].toString(), "glyphs");
    EXPECT_DOUBLE_EQ ((double) piece["aspect"], 0.62);
    EXPECT_EQ ((int) piece["mm"], 18);
    EXPECT_EQ ((int) piece["frames"], 41);
    // The strip must show the shared order exactly, and its length must equal its frame count, so
    // there is one frame for each character.
    EXPECT_EQ (piece["chars"].toString(), parsedResource ("common_json")["glyphs"]["order"].toString());
    EXPECT_EQ (piece["chars"].toString().length(), (int) piece["frames"]);
    EXPECT_TRUE (piece["note"].toString().isNotEmpty());
}
