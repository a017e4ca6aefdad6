#pragma once

namespace qv
{

class ArtStore;

/** What controls draw with. A plain copyable record; the images point into the store, which
    the editor base keeps alive (through the art cache) for at least as long as its skin.
    A null image means "no art of that name": the control draws its vector form.
*/
struct Skin
{
    const ArtImage* knob = nullptr;
    const ArtImage* toggle = nullptr;
    const ArtImage* button = nullptr;
    const ArtImage* lamp = nullptr;
    const ArtImage* bezel = nullptr;
    const ArtImage* glyphs = nullptr;
    const ArtImage* panel = nullptr;
    const ArtImage* lettering = nullptr;
    const ArtImage* selector = nullptr;
    ArtManifest manifest;
    const ArtStore* store = nullptr;
    float scale = 1.0f;   // design-area width over design width; the editor base updates it on resize

    /** Any art name of the store; null without a store or for a name the store lacks. */
    const ArtImage* art (const juce::String& name) const;

    /** Device pixels per design pixel for a context: its physical pixel scale times `scale`. */
    float pixelScale (juce::Graphics& g) const;
};

/** True when the image exists and holds at least one resolution. */
inline bool hasArt (const ArtImage* image) noexcept   { return image != nullptr && image->maxScale >= 1; }

} // namespace qv
