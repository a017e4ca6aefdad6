/*
 * Exercises qv::ArtStore, which walks an ArtSource's name list, fetches each resource through the
 * source's function, and sorts the results. Texts named common...json and art_json become manifest
 * layers, with the art text newest. Names ending in _png (suffix case ignored), optionally with a
 * factor such as 2x or _2x before it, become ArtImage slots under the name in front. makeSkin
 * hands out a qv::Skin pointing at the standard images, the store and the manifest. ArtStoreCache,
 * shared through juce::SharedResourcePointer, keeps one store per name list while a holder lives,
 * and ResourceTable serves the bytes and counts lookups.
 */
#include "KitTestSupport.h"

namespace
{

using kittest::ResourceTable;

// These are the nine names that makeSkin gives their own Skin fields, listed in the field order
// used below.
const char* const standardNames[] = { "knob", "toggle", "button", "lamp", "bezel",
                                      "glyphs", "panel", "lettering", "selector" };

TEST (ArtStore, ReadsCommonLayersBeforeArtLayersAndOnlyPngImages)
{
    ResourceTable table;
    table.addText ("art_json", R"({"frames": {"button": 5}})");
    table.addPng ("pelloran1x_png", kittest::solidImage (4, 6, juce::Colours::red));
    table.addPng ("pelloran2x_png", kittest::solidImage (8, 12, juce::Colours::red));
    table.addText ("charset_json", R"({"frames": {"button": 9, "lamp": 9}})");
    table.addText ("common_json", R"({"frames": {"button": 2, "lamp": 3, "toggle": 2}})");
    table.addText ("common2x_json", R"({"frames": {"lamp": 4}})");
    table.addPng ("Logo_3x_PNG", kittest::solidImage (9, 9, juce::Colours::blue));
    table.addPng ("readme", kittest::solidImage (2, 2, juce::Colours::blue));
    table.addPng ("_png", kittest::solidImage (2, 2, juce::Colours::blue));
    table.addPng ("notes_txt", kittest::solidImage (2, 2, juce::Colours::blue));
    table.addPng ("art_png", kittest::solidImage (2, 2, juce::Colours::blue));
    table.addMissing ("ghost_png");
    table.add ("empty_png", {});

    const qv::ArtStore store (table.source());

    // The three layers are common_json, common2x_json and art_json; charset_json is JSON text but
    // is not read as a layer.
    ASSERT_EQ (store.manifest.layers.size(), 3);
    EXPECT_EQ (store.manifest.frames ("button", 1), 5);   // "art" over both "common" texts
    EXPECT_EQ (store.manifest.frames ("lamp", 1), 4);     // later "common" over earlier one
    EXPECT_EQ (store.manifest.frames ("toggle", 1), 2);

    std::vector<std::string> names;
    for (auto& entry : store.images)
        names.push_back (entry.first);

    // Logo_3x_PNG is accepted despite its upper-case suffix and keeps its name's case. readme,
    // _png, notes_txt, ghost_png and empty_png give no entry: no suffix, an empty name, another
    // suffix, a missing resource and zero bytes. Entries come in byte order, capitals first.
    EXPECT_EQ (names, (std::vector<std::string> { "Logo", "art", "pelloran" }));

    const auto* pelloran = store.find ("pelloran");
    ASSERT_NE (pelloran, nullptr);
    EXPECT_EQ (pelloran->maxScale, 2);
    // The slot keeps the table's own pointer, so the table's bytes must outlive the store.
    EXPECT_EQ (pelloran->slots[0].data, table.bytesOf ("pelloran1x_png"));   // points into the table
    // Slot i holds factor i + 1; pelloran has no 3x resource, so slots[2] stays empty.
    EXPECT_EQ (pelloran->slots[2].data, nullptr);

    EXPECT_NE (store.find ("Logo"), nullptr);
    EXPECT_EQ (store.find ("logo"), nullptr);   // names match exactly, case included
    EXPECT_EQ (store.find ("ghost"), nullptr);
    EXPECT_EQ (store.find ("empty"), nullptr);

    for (auto& entry : store.images)
        for (auto& slot : entry.second->slots)
            EXPECT_FALSE (slot.image.isValid());   // building decodes nothing
}

TEST (ArtStore, ALaterResourceOfTheSameNameAndFactorReplacesTheEarlier)
{
    ResourceTable table;
    table.addPng ("knob2x_png", kittest::solidImage (20, 20, juce::Colours::red));
    // knob2x_png and knob_2x_png both fill factor 2 of "knob"; the green one comes later in the
    // table and replaces the red.
    table.addPng ("knob_2x_png", kittest::solidImage (30, 30, juce::Colours::green));
    table.addPng ("knob1x_png", kittest::solidImage (10, 10, juce::Colours::blue));

    const qv::ArtStore store (table.source());
    const auto* knob = store.find ("knob");
    ASSERT_NE (knob, nullptr);

    EXPECT_EQ (knob->maxScale, 2);
    EXPECT_EQ (knob->forScale (2.0f).getWidth(), 30);
    EXPECT_EQ (knob->forScale (2.0f).getPixelAt (5, 5), juce::Colours::green);
}

TEST (ArtStore, MakeSkinHoldsTheNineStandardImagesTheManifestAndTheStore)
{
    ResourceTable table;
    for (auto* name : standardNames)
        table.addPng (std::string (name) + "1x_png", kittest::solidImage (4, 4, juce::Colours::white));
    table.addPng ("logo_png", kittest::solidImage (4, 4, juce::Colours::white));
    table.addText ("common_json", R"({"frames": {"lamp": 3}})");

    const qv::ArtStore store (table.source());
    const auto skin = store.makeSkin();

    const qv::ArtImage* held[] = { skin.knob, skin.toggle, skin.button, skin.lamp, skin.bezel,
                                   skin.glyphs, skin.panel, skin.lettering, skin.selector };

    for (size_t i = 0; i < std::size (standardNames); ++i)
    {
        SCOPED_TRACE (standardNames[i]);
        ASSERT_NE (held[i], nullptr);
        EXPECT_EQ (held[i], store.find (standardNames[i]));
    }

    EXPECT_EQ (skin.store, &store);
    EXPECT_EQ (skin.scale, 1.0f);
    EXPECT_EQ (skin.manifest.frames ("lamp", 1), 3);
    // art looks a name up in the store the skin points to, so it also finds names outside the nine
    // fields.
    EXPECT_EQ (skin.art ("logo"), store.find ("logo"));
    EXPECT_EQ (skin.art ("absent"), nullptr);
}

TEST (ArtStore, AnIncompleteSourceGivesAnEmptyStore)
{
    ResourceTable table;
    table.addPng ("knob_png", kittest::solidImage (4, 4, juce::Colours::white));
    table.addText ("common_json", "{\"a\": 1}");
    const auto full = table.source();

    // Each source lacks one part (everything, the names, a positive count, or the function), and
    // each yields an empty store.
    const qv::ArtSource sources[] = {
        {},
        { nullptr, full.count, full.getNamedResource },
        { full.names, 0, full.getNamedResource },
        { full.names, -3, full.getNamedResource },
        { full.names, full.count, nullptr },
    };

    for (const auto& source : sources)
    {
        const qv::ArtStore store (source);
        const auto skin = store.makeSkin();

        EXPECT_TRUE (store.images.empty());
        EXPECT_EQ (store.manifest.layers.size(), 0);

        for (auto* image : { skin.knob, skin.toggle, skin.button, skin.lamp, skin.bezel,
                             skin.glyphs, skin.panel, skin.lettering, skin.selector })
            EXPECT_EQ (image, nullptr);

        EXPECT_EQ (skin.scale, 1.0f);
        EXPECT_EQ (skin.store, &store);
        EXPECT_EQ (skin.art ("knob"), nullptr);
    }

    // Zero lookups shows that a source missing any part is dropped before its function is ever
    // called.
    EXPECT_EQ (table.lookups, 0);

    const qv::Skin noStore;
    // A default Skin has no store, so art answers null.
    EXPECT_EQ (noStore.art ("knob"), nullptr);
}

TEST (ArtStoreCache, OneStorePerNameListSharedWhileAnyHolderLives)
{
    ResourceTable table;
    table.addText ("common_json", R"({"frames": {"lamp": 3}})");
    table.addPng ("panel1x_png", kittest::solidImage (8, 6, juce::Colours::red));
    table.addPng ("panel2x_png", kittest::solidImage (16, 12, juce::Colours::green));
    const auto source = table.source();

    int lookupsForOneBuild = 0;

    {
        // Both pointers in this block share one cache instance. When the block ends the last
        // holder goes, and the cache and its stores are destroyed with it.
        juce::SharedResourcePointer<qv::ArtStoreCache> first;
        const auto& store = first->forSource (source);
        lookupsForOneBuild = table.lookups;
        EXPECT_GT (lookupsForOneBuild, 0);

        juce::SharedResourcePointer<qv::ArtStoreCache> second;
        EXPECT_EQ (&second->forSource (source), &store);

        // A source sharing the name list shares the store, whatever its count or function.
        EXPECT_EQ (&second->forSource ({ source.names, 1, nullptr }), &store);

        // Drawing reads the bytes the store already holds; the table isn't asked again.
        auto canvas = kittest::solidImage (8, 6, juce::Colours::black);
        juce::Graphics g (canvas);
        EXPECT_TRUE (store.find ("panel")->draw (g, { 0, 0, 8, 6 }, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_EQ (table.lookups, lookupsForOneBuild);

        // Decoded once: later draws reuse the same pixels.
        const auto* pixels = store.find ("panel")->slots[0].image.getPixelData();
        EXPECT_TRUE (store.find ("panel")->draw (g, { 0, 0, 8, 6 }, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_EQ (store.find ("panel")->slots[0].image.getPixelData(), pixels);
        EXPECT_FALSE (store.find ("panel")->slots[1].image.isValid());

        // The all-zero source has a key of its own.
        const auto& empty = second->forSource ({});
        EXPECT_NE (&empty, &store);
        EXPECT_TRUE (empty.images.empty());
        // There are now two keys: the table's name list and the all-null source.
        EXPECT_EQ (second->stores.size(), 2u);
    }

    // The last holder took the cache with it: the next one builds the store again.
    juce::SharedResourcePointer<qv::ArtStoreCache> later;
    EXPECT_TRUE (later->stores.empty());
    const auto& rebuilt = later->forSource (source);
    // Rebuilding fetches every resource again, which doubles the count, and the new store starts
    // with nothing decoded.
    EXPECT_EQ (table.lookups, 2 * lookupsForOneBuild);
    EXPECT_FALSE (rebuilt.find ("panel")->slots[0].image.isValid());
}

TEST (ArtStoreCache, EachResolutionIsDecodedAtMostOncePerCacheLife)
{
    ResourceTable table;
    table.addPng ("panel1x_png", kittest::solidImage (8, 6, juce::Colours::red));
    table.addPng ("panel2x_png", kittest::solidImage (16, 12, juce::Colours::green));
    table.addPng ("panel3x_png", kittest::solidImage (24, 18, juce::Colours::blue));
    const auto source = table.source();

    juce::SharedResourcePointer<qv::ArtStoreCache> cache;
    const auto* panel = cache->forSource (source).find ("panel");
    ASSERT_NE (panel, nullptr);

    // Count decodes as distinct pixel buffers seen per slot.
    std::set<const void*> decoded[3];
    // The scales alternate between 1 and 2, so each slot is revisited after the other one has been
    // drawn.
    const float scales[] = { 1.0f, 1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f };

    for (float scale : scales)
    {
        auto canvas = kittest::solidImage (24, 18, juce::Colours::black);
        juce::Graphics g (canvas);
        ASSERT_TRUE (panel->draw (g, canvas.getBounds().toFloat(), scale, juce::RectanglePlacement::stretchToFit));
        // This is called on every pass, so slot 2 would show a second buffer if measuring decoded
        // it again.
        EXPECT_EQ (panel->designSize(), juce::Point<int> (8, 6));   // measuring decodes the 3x picture

        for (int i = 0; i < 3; ++i)
            if (panel->slots[i].image.isValid())
                decoded[i].insert (panel->slots[i].image.getPixelData());
    }

    // One distinct buffer per slot means each slot was decoded once and kept across all seven
    // draws.
    EXPECT_EQ (decoded[0].size(), 1u);
    EXPECT_EQ (decoded[1].size(), 1u);
    EXPECT_EQ (decoded[2].size(), 1u);
}

} // namespace
