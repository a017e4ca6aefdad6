/*
 * Holds up to three PNG encodings of one picture and decodes each one the first time it is asked
 * for, keeping the result in its slot. forScale picks the resolution that suits a pixel scale, or
 * falls back to another present one. Every drawing method goes through forScale and returns false
 * when nothing could be drawn. maxScale stays 0 until addResource accepts a resource, and until
 * then every lookup gives the empty image.
 */
namespace qv
{

const juce::Image& ArtImage::emptyImage()
{
    static const juce::Image empty;
    return empty;
}

void ArtImage::addResource (int factor, const void* bytes, int size)
{
    if (factor < 1 || factor > 3 || bytes == nullptr || size <= 0)
        return;

    auto& slot = slots[factor - 1];
    slot.data = bytes;
    slot.size = size;
    maxScale = juce::jmax (maxScale, factor);
}

const juce::Image& ArtImage::decode (int factor) const
{
    if (factor < 1 || factor > 3)
        return emptyImage();

    // A failed decode leaves the image invalid, so the next call with the same factor decodes
    // again.
    auto& slot = slots[factor - 1];

    // Art is PNG; decodePng survives corrupt bytes, which JUCE's loader on the system libpng does not.
    if (! slot.image.isValid() && slot.data != nullptr)
        slot.image = decodePng (slot.data, (size_t) slot.size);

    return slot.image;
}

const juce::Image& ArtImage::forScale (float pixelScale) const
{
    if (maxScale == 0)
        return emptyImage();

    // A scale just above a whole number (rounding in the host's maths) keeps the lower resolution.
    const float k = std::ceil (pixelScale - 0.001f);
    const int wanted = (std::isnan (k) || k <= 0.0f) ? 1 : (k >= 3.0f ? 3 : (int) k);

    // Each row tries the wanted factor first. A higher factor is preferred to a lower one, so a 1x
    // request with only 2x and 3x present gets 2x.
    static constexpr int searchOrder[3][3] = { { 1, 2, 3 }, { 2, 3, 1 }, { 3, 2, 1 } };

    for (auto factor : searchOrder[wanted - 1])
        if (slots[factor - 1].data != nullptr)
            return decode (factor);

    return emptyImage();
}

juce::Point<int> ArtImage::designSize() const
{
    if (maxScale == 0)
        return {};

    const auto& image = decode (maxScale);

    if (! image.isValid())
        return {};

    // For example, a 3x picture of 300 by 150 gives a design size of 100 by 50.
    return { image.getWidth() / maxScale, image.getHeight() / maxScale };
}

bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                     juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    const auto& image = forScale (pixelScale);

    if (! image.isValid())
        return false;

    g.drawImage (image, area, placement, false);
    return true;
}

bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                          int frameIndex, int frameCount) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || frameCount <= 0)
        return false;

    const auto& image = forScale (pixelScale);

    if (! image.isValid())
        return false;

    const int frameWidth = image.getWidth() / frameCount;

    if (frameWidth <= 0)
        return false;

    // For example, a strip 300 wide with 5 frames has frames 60 wide. Index 7 is clamped to 4,
    // giving x = 240, and a negative index gives the first frame.
    const int x = frameIndex < 0 ? 0 : frameWidth * juce::jmin (frameIndex, frameCount - 1);

    g.drawImage (image.getClippedImage ({ x, 0, frameWidth, image.getHeight() }),
                 area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    const auto& image = forScale (pixelScale);

    if (! image.isValid() || image.getWidth() <= 0)
        return false;

    const float s = area.getWidth() / (float) image.getWidth();
    const auto centre = area.getCentre();

    // The steps centre the picture on the origin, scale it so its width matches the area's, rotate
    // it, then move it to the area's centre.
    const auto transform = juce::AffineTransform::translation (-(float) image.getWidth() / 2.0f,
                                                               -(float) image.getHeight() / 2.0f)
                               .scaled (s)
                               .rotated (angle)
                               .translated (centre.x, centre.y);

    // Restores the previous resampling quality when the method returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, transform, false);
    return true;
}

} // namespace qv
