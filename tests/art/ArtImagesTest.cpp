// The pictures in QVArt: PNG form, sizes at every resolution, transparency, and the landmarks
// of the layout that the page, the card and the tab must agree on.

#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct ArtPicture
{
    const char* name;
    int width, height;      // the 1x size: the design rectangle the picture is drawn into
    int colourType;         // 2 RGB, 6 RGBA
};

const ArtPicture allArt[] = {
    { "pelloran", 104, 167, 6 },
    { "panel",    720, 540, 2 },
    { "tab",      131, 151, 6 },
    { "logo",      44,  44, 6 },
};

struct Png
{
    const unsigned char* data = nullptr;
    int size = 0;

    uint32_t be32 (int at) const
    {
        return (uint32_t) data[at] << 24 | (uint32_t) data[at + 1] << 16 | (uint32_t) data[at + 2] << 8 | data[at + 3];
    }

    bool hasChunk (const char* type) const
    {
        for (int at = 8; at + 8 <= size; at += 12 + (int) be32 (at))
            if (std::memcmp (data + at + 4, type, 4) == 0)
                return true;
        return false;
    }
};

Png resource (const char* art, int factor)
{
    const auto name = juce::String (art) + juce::String (factor) + "x_png";
    Png png;
    png.data = reinterpret_cast<const unsigned char*> (QVArt::getNamedResource (name.toRawUTF8(), png.size));
    return png;
}

juce::Image decode (const char* art, int factor)
{
    const auto png = resource (art, factor);
    juce::MemoryInputStream in (png.data, (size_t) png.size, false);
    juce::PNGImageFormat format;
    return format.decodeImage (in);
}

struct Layout
{
    juce::var layout = juce::JSON::parse (juce::String::fromUTF8 (QVArt::art_json, QVArt::art_jsonSize))["layout"];

    juce::Point<float> point (const char* key) const
    {
        return { (float) layout[key][0], (float) layout[key][1] };
    }
};

int alphaAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getAlpha();
}

float luma (juce::Colour c)
{
    return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
}

// The smallest rectangle holding every pixel that is not fully transparent.
juce::Rectangle<int> visibleBounds (const juce::Image& image)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

void forEachResolution (const char* art, const std::function<void (const juce::Image&, int)>& check)
{
    for (int factor = 1; factor <= 3; ++factor)
    {
        SCOPED_TRACE (std::string (art) + " at " + std::to_string (factor) + "x");
        const auto image = decode (art, factor);
        ASSERT_TRUE (image.isValid());
        check (image, factor);
    }
}

// How far p lies beyond the slit line, on the side away from the tab (negative on the tab's side).
float aboveSlit (const Layout& l, juce::Point<float> p)
{
    const auto a = l.point ("slitA"), b = l.point ("slitB");
    const auto u = (b - a) / a.getDistanceFrom (b);
    return -(u.x * (p.y - a.y) - u.y * (p.x - a.x));
}
} // namespace

TEST (ArtImages, EveryImageIsAn8BitNonInterlacedPngOfItsSizeAtEachResolution)
{
    for (const auto& art : allArt)
        for (int factor = 1; factor <= 3; ++factor)
        {
            SCOPED_TRACE (std::string (art.name) + " at " + std::to_string (factor) + "x");
            const auto png = resource (art.name, factor);
            ASSERT_NE (png.data, nullptr);
            ASSERT_GT (png.size, 33);
            EXPECT_EQ (std::memcmp (png.data, "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), 0);
            EXPECT_EQ (png.be32 (16), (uint32_t) (art.width * factor));
            EXPECT_EQ (png.be32 (20), (uint32_t) (art.height * factor));
            EXPECT_EQ (png.data[24], 8);                  // bit depth
            EXPECT_EQ (png.data[25], art.colourType);
            EXPECT_EQ (png.data[28], 0);                  // no interlace
            EXPECT_FALSE (png.hasChunk ("tRNS"));          // an RGB page with a transparent colour is not opaque

            const auto image = decode (art.name, factor);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), art.width * factor);
            EXPECT_EQ (image.getHeight(), art.height * factor);
        }
}

TEST (ArtImages, TheLargerResolutionsShowTheSamePictureAsThe1x)
{
    for (const auto& art : allArt)
    {
        const auto small = decode (art.name, 1);
        for (int factor = 2; factor <= 3; ++factor)
        {
            SCOPED_TRACE (std::string (art.name) + " at " + std::to_string (factor) + "x");
            const auto large = decode (art.name, factor);
            // Average each factor x factor block (premultiplied) and compare it with the 1x pixel.
            double totalError = 0;
            for (int y = 0; y < small.getHeight(); ++y)
                for (int x = 0; x < small.getWidth(); ++x)
                {
                    float sum[4] {};
                    for (int j = 0; j < factor; ++j)
                        for (int i = 0; i < factor; ++i)
                        {
                            const auto c = large.getPixelAt (x * factor + i, y * factor + j);
                            const auto a = c.getFloatAlpha();
                            sum[0] += c.getRed() * a;
                            sum[1] += c.getGreen() * a;
                            sum[2] += c.getBlue() * a;
                            sum[3] += 255.0f * a;
                        }
                    const auto c = small.getPixelAt (x, y);
                    const auto a = c.getFloatAlpha();
                    const float one[4] { c.getRed() * a, c.getGreen() * a, c.getBlue() * a, 255.0f * a };
                    for (int k = 0; k < 4; ++k)
                        totalError += std::abs (sum[k] / (float) (factor * factor) - one[k]);
                }
            const auto meanError = totalError / (4.0 * small.getWidth() * small.getHeight());
            EXPECT_LT (meanError, 4.0);
        }
    }
}

TEST (ArtImages, ThePageIsOpaqueWithTheSlitCutAndTheLogoCornerPlain)
{
    const Layout layout;
    const auto a = layout.point ("slitA"), b = layout.point ("slitB");
    const auto mid = (a + b) * 0.5f;
    const auto logo = juce::Rectangle<int> (670, 490, 44, 44);

    forEachResolution ("panel", [&] (const juce::Image& page, int n)
    {
        const auto f = (float) n;
        for (int y = 0; y < page.getHeight(); y += 7)
            for (int x = 0; x < page.getWidth(); x += 5)
                ASSERT_EQ (page.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

        // The slit is a dark cut in the light near pavement, the tab's side of it light paving.
        EXPECT_LT (luma (page.getPixelAt ((int) (mid.x * f), (int) (mid.y * f))), 70.0f);
        EXPECT_GT (luma (page.getPixelAt ((int) (mid.x * f), (int) ((mid.y + 8) * f))), 150.0f);

        // Behind the badge the paving stays calm: no ink lines, little change of tone.
        double sum = 0, squares = 0;
        float darkest = 255;
        const auto corner = logo * n;
        for (int y = corner.getY(); y < corner.getBottom(); ++y)
            for (int x = corner.getX(); x < corner.getRight(); ++x)
            {
                const auto l = luma (page.getPixelAt (x, y));
                sum += l;
                squares += l * l;
                darkest = std::min (darkest, l);
            }
        const auto count = (double) corner.getWidth() * corner.getHeight();
        const auto spread = std::sqrt (squares / count - (sum / count) * (sum / count));
        EXPECT_LT (spread, 10.0);
        EXPECT_GT (darkest, 110.0f);
    });
}

TEST (ArtImages, TheCardIsADieCutFigureStandingOnItsFeet)
{
    const Layout layout;
    const auto card = juce::Rectangle<float> (403, 190, 104, 167);
    const auto feet = layout.point ("feet") - card.getPosition();     // (30.04, 157.07) in the card

    forEachResolution ("pelloran", [&] (const juce::Image& image, int n)
    {
        const auto f = (float) n;
        const auto w = image.getWidth() - 1, h = image.getHeight() - 1;
        for (const auto& corner : { juce::Point<int> (0, 0), { w, 0 }, { 0, h }, { w, h } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);

        for (const auto& d : { juce::Point<float> (0, 0), { -2, 0 }, { 2, 0 }, { 0, -2 }, { 0, 1.5f } })
            EXPECT_EQ (alphaAt (image, (feet.x + d.x) * f, (feet.y + d.y) * f), 255) << d.x << ", " << d.y;

        // The figure fills its rectangle up to a transparent margin of a few pixels.
        const auto bounds = visibleBounds (image);
        const auto margins = { bounds.getX(), bounds.getY(), image.getWidth() - bounds.getRight(),
                               image.getHeight() - bounds.getBottom() };
        for (auto m : margins)
        {
            EXPECT_GE (m, 1);
            EXPECT_LE (m, 6 * n);
        }

        // Anti-aliased cut: partly covered pixels along the edge, but far fewer than solid ones.
        int partial = 0, solid = 0;
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
            {
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                partial += alpha > 0 && alpha < 255;
                solid += alpha == 255;
            }
        EXPECT_GT (partial, 100 * n);
        EXPECT_GT (solid, 10 * partial);
    });
}

TEST (ArtImages, TheTabLiesBelowTheSlitAndItsEndReadsAsATabAtTheNearestDistance)
{
    const Layout layout;
    const auto origin = juce::Point<float> (461, 366);
    const auto vp = layout.point ("vp");
    const auto nearScale = (float) layout.layout["tabScale8"][1];
    const auto thumbHole = juce::Point<float> (88, 113);     // the cut-out for a finger, in the 1x picture

    forEachResolution ("tab", [&] (const juce::Image& image, int n)
    {
        const auto f = (float) n;
        int shownNear = 0, opaque = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                const auto onPage = origin + juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) / f;
                // Beyond the slit nothing needs to be seen: only a paper lip reaches past the line.
                if (aboveSlit (layout, onPage) > 4.0f)
                    ASSERT_EQ (alpha, 0) << x << ", " << y;

                // What still shows at 8 m: the picture scaled toward the vanishing point, below the slit.
                if (alpha == 255)
                {
                    ++opaque;
                    shownNear += aboveSlit (layout, vp + (onPage - vp) * nearScale) < 0.0f;
                }
            }
        // About two fifths of the paper, holding the pull end with its thumb hole.
        EXPECT_GT (shownNear, opaque / 4);
        EXPECT_LT (shownNear, opaque * 3 / 4);
        EXPECT_LT (aboveSlit (layout, vp + (origin + thumbHole - vp) * nearScale), -12.0f);

        EXPECT_EQ (alphaAt (image, thumbHole.x * f, thumbHole.y * f), 0);
        EXPECT_EQ (alphaAt (image, (thumbHole.x - 22) * f, thumbHole.y * f), 255);
        EXPECT_EQ (alphaAt (image, (thumbHole.x + 22) * f, thumbHole.y * f), 255);

        const auto bounds = visibleBounds (image);
        EXPECT_LE (bounds.getX(), 6 * n);
        EXPECT_LE (image.getHeight() - bounds.getBottom(), 6 * n);
        EXPECT_LE (image.getWidth() - bounds.getRight(), 6 * n);
        EXPECT_EQ (image.getPixelAt (0, image.getHeight() - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0);
    });
}

TEST (ArtImages, TheTabsPaperEndsInsideItsPictureWhereverThePageShowsIt)
{
    const Layout layout;
    const auto origin = juce::Point<float> (461, 366);

    forEachResolution ("tab", [&] (const juce::Image& image, int n)
    {
        const auto f = (float) n;
        const auto w = image.getWidth(), h = image.getHeight();
        // The outermost design pixel all round: paper there would be cut off by the picture's edge,
        // a straight line with no ink. Only beyond the slit, where the page hides it, may it reach.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto rightOrBottom = x >= w - n || y >= h - n;
                if (! (rightOrBottom || x < n || y < n))
                    continue;
                const auto onPage = origin + juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) / f;
                const auto shown = aboveSlit (layout, onPage) < 0.0f;
                if (rightOrBottom)
                    ASSERT_TRUE (shown) << x << ", " << y;      // the slit crosses only the left and top edges
                else if (! shown)
                    continue;
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
    });
}

TEST (ArtImages, TheLogoIsARoundBadgeWithTransparentCorners)
{
    forEachResolution ("logo", [&] (const juce::Image& image, int n)
    {
        const auto centre = image.getWidth() * 0.5f;
        for (int k = 0; k < 16; ++k)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) k / 16.0f;
            const auto at = [&] (float radius)
            {
                return alphaAt (image, centre + std::cos (angle) * radius * (float) n,
                                centre + std::sin (angle) * radius * (float) n);
            };
            EXPECT_EQ (at (0.0f), 255);
            EXPECT_EQ (at (20.0f), 255);
        }
        const auto w = image.getWidth() - 1;
        for (const auto& corner : { juce::Point<int> (0, 0), { w, 0 }, { 0, w }, { w, w }, { 4 * n, 4 * n } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    });
}
