#pragma once

namespace qv
{

/** The art of one resource table: its manifest (the "common" JSON layers, then the "art"
    ones) and its images by art name. Built only by ArtStoreCache; afterwards the only change
    is an image decoding a resolution on first use.
*/
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    /** The image of that art name (exact UTF-8 match) when it has a resolution; null otherwise. */
    const ArtImage* find (const juce::String& name) const;

    /** A skin holding the nine standard images, a copy of the manifest, this store and scale 1. */
    Skin makeSkin() const;

    std::map<std::string, std::unique_ptr<ArtImage>> images;
    ArtManifest manifest;

private:
    void addManifestLayers (const ArtSource& source, const juce::String& layerStem);
    void addImages (const ArtSource& source);

    JUCE_DECLARE_NON_COPYABLE (ArtStore)
};

} // namespace qv
