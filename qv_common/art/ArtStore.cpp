/*
 * Builds art from a compiled resource table. JSON resources whose stem is "common", then those
 * whose stem is "art", become manifest layers. PNG resources become ArtImage slots grouped by
 * stem, and those slots point into the table's own bytes. makeSkin hands out pointers to those
 * images and to this store, so the store must outlive every skin made from it.
 */
namespace qv
{

namespace
{
    // A table name that isn't valid UTF-8 names no art: juce::String doesn't copy such bytes safely.
    bool splitTableName (const char* name, juce::String& stem, int& factor, juce::String& type)
    {
        if (name == nullptr)
            return false;

        const auto length = std::strlen (name);

        // The size check keeps the cast to int from overflowing.
        if (length > (size_t) std::numeric_limits<int>::max()
             || ! juce::CharPointer_UTF8::isValidString (name, (int) length))
            return false;

        return splitResourceName (juce::String::fromUTF8 (name, (int) length), stem, factor, type);
    }
}

ArtStore::ArtStore (const ArtSource& source)
{
    // With an unusable source the store stays empty, and find gives null for every name.
    if (source.names == nullptr || source.count <= 0 || source.getNamedResource == nullptr)
        return;

    // Shared defaults first, so the product's own file wins key path by key path.
    addManifestLayers (source, "common");
    addManifestLayers (source, "art");
    addImages (source);
}

void ArtStore::addManifestLayers (const ArtSource& source, const juce::String& layerStem)
{
    for (int i = 0; i < source.count; ++i)
    {
        const char* name = source.names[i];
        juce::String stem, type;
        int factor = 1;

        if (! splitTableName (name, stem, factor, type) || type != "json" || stem != layerStem)
            continue;

        int size = 0;

        // A name the lookup can't resolve is skipped; addLayer itself ignores text that isn't a
        // JSON object.
        if (auto* bytes = source.getNamedResource (name, size))
            manifest.addLayer (bytes, size);
    }
}

void ArtStore::addImages (const ArtSource& source)
{
    for (int i = 0; i < source.count; ++i)
    {
        const char* name = source.names[i];
        juce::String stem, type;
        int factor = 1;

        if (! splitTableName (name, stem, factor, type) || type != "png")
            continue;

        int size = 0;
        auto* bytes = source.getNamedResource (name, size);

        if (bytes == nullptr || size <= 0)
            continue;

        // Nothing is decoded or copied here: the slot points into the resource table.
        auto& image = images[stem.toStdString()];

        // All resolutions of one stem share one ArtImage, which is created when its first PNG
        // arrives.
        if (image == nullptr)
            image = std::make_unique<ArtImage>();

        image->addResource (factor, bytes, size);
    }
}

const ArtImage* ArtStore::find (const juce::String& name) const
{
    const auto found = images.find (name.toStdString());

    // An entry can exist with no usable slot when addResource rejected its factor, so the store
    // checks maxScale rather than presence.
    if (found == images.end() || found->second->maxScale < 1)
        return nullptr;

    return found->second.get();
}

Skin ArtStore::makeSkin() const
{
    Skin skin;
    skin.knob = find ("knob");
    skin.toggle = find ("toggle");
    skin.button = find ("button");
    skin.lamp = find ("lamp");
    skin.bezel = find ("bezel");
    skin.glyphs = find ("glyphs");
    skin.panel = find ("panel");
    skin.lettering = find ("lettering");
    skin.selector = find ("selector");
    skin.manifest = manifest;
    // The skin keeps a pointer back to this store.
    skin.store = this;
    skin.scale = 1.0f;
    return skin;
}

} // namespace qv
