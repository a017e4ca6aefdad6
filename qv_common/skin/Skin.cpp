/*
 * Looks up named art through the optional store and combines device and design scale.
 */
namespace qv
{

const ArtImage* Skin::art (const juce::String& name) const
{
    return store != nullptr ? store->find (name) : nullptr;
}

float Skin::pixelScale (juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() * scale;
}

} // namespace qv
