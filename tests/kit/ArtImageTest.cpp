/*
 * Exercises qv::ArtImage, which keeps encoded picture bytes per resolution factor and decodes a
 * slot only when a draw or query needs it. It picks a slot for a display scale with forScale,
 * reports a design size, and draws the picture whole, as one frame of a horizontal strip, or
 * rotated. ImageFixture owns the bytes the image points into. addResolutions makes factor n 10n
 * pixels wide, so factorPicked can read back from the width which slot forScale chose. The tests
 * cover slot choice, empty and undecodable slots, design size and lazy decoding, then check the
 * pixels each draw method produces.
 */
#include "KitTestSupport.h"

#include <limits>
#include <map>

namespace
{

using kittest::colourNear;

const auto canvasColour = juce::Colours::black;

/** Holds the encoded bytes that an ArtImage points into. */
struct ImageFixture
{
    // std::map never moves an element when other keys are inserted, so the pointer handed to
    // addResource for one factor stays valid while later factors are added.
    std::map<int, juce::MemoryBlock> bytes;
    qv::ArtImage image;

    void add (int factor, const juce::Image& picture)      { add (factor, kittest::encodePng (picture)); }

    void add (int factor, const juce::MemoryBlock& data)
    {
        auto& stored = bytes[factor];
        stored = data;
        image.addResource (factor, stored.getData(), (int) stored.getSize());
    }
};

/** An image whose resolution n is 10n x 6n pixels, so a picture's width tells its factor. */
void addResolutions (ImageFixture& f, std::initializer_list<int> factors)
{
    for (int n : factors)
        f.add (n, kittest::solidImage (10 * n, 6 * n, juce::Colours::white));
}

// Divides the width by 10 to get the factor back, because addResolutions made factor n 10n wide: a
// 20-pixel picture gives 2. An invalid picture gives 0.
int factorPicked (const qv::ArtImage& image, float scale)
{
    const auto& picture = image.forScale (scale);
    return picture.isValid() ? picture.getWidth() / 10 : 0;
}

TEST (ArtImage, ForScalePicksTheResolutionOrTheNearestPresentOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float scales[] = { 1.0f, 1.001f, 1.0011f, 1.5f, 2.0f, 2.0011f, 3.0f, 100.0f, 0.0f, -2.0f, nan };

    struct Subset { std::initializer_list<int> factors; int maxScale; int expected[11]; };

    // Read from the rows: a scale moves up to the next present factor once it passes a factor by
    // more than a small margin (1.001 stays at 1, but 1.0011 gives 2 in the first row and 3 in the
    // second). A scale above the top factor takes the top one (100 gives 3). Zero, negative and
    // NaN scales take the lowest present factor. The last row adds 3 before 2 to show that
    // insertion order changes neither the choice nor maxScale.
    const Subset subsets[] = {
        { { 1, 2, 3 }, 3, { 1, 1, 2, 2, 2, 3, 3, 3, 1, 1, 1 } },
        { { 1, 3 },    3, { 1, 1, 3, 3, 3, 3, 3, 3, 1, 1, 1 } },
        { { 2 },       2, { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 } },
        { { 1 },       1, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
        { { 3, 2 },    3, { 2, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2 } },
    };

    for (const auto& subset : subsets)
    {
        ImageFixture f;
        addResolutions (f, subset.factors);
        EXPECT_EQ (f.image.maxScale, subset.maxScale);

        for (size_t i = 0; i < std::size (scales); ++i)
        {
            SCOPED_TRACE ("subset starting " + std::to_string (*subset.factors.begin())
                          + ", scale " + std::to_string (scales[i]));
            EXPECT_EQ (factorPicked (f.image, scales[i]), subset.expected[i]);
        }
    }
}

TEST (ArtImage, WithoutResolutionsEverythingIsEmpty)
{
    qv::ArtImage image;
    const char bytes[] = "x";

    // None of these four calls fills a slot: factors 0 and 4 are not accepted, and a null pointer
    // or a zero size is refused, so maxScale stays 0.
    image.addResource (0, bytes, 1);
    image.addResource (4, bytes, 1);
    image.addResource (2, nullptr, 10);
    image.addResource (2, bytes, 0);
    EXPECT_EQ (image.maxScale, 0);

    EXPECT_EQ (&image.forScale (1.0f), &qv::ArtImage::emptyImage());
    EXPECT_FALSE (image.forScale (2.0f).isValid());
    EXPECT_EQ (image.designSize(), juce::Point<int>());

    auto canvas = kittest::solidImage (10, 10, canvasColour);
    juce::Graphics g (canvas);
    EXPECT_FALSE (image.draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (image.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 1));
    EXPECT_FALSE (image.drawRotated (g, { 0, 0, 10, 10 }, 1.0f, 0.0f));
}

TEST (ArtImage, AnUndecodableSlotStaysInvalidAndNoOtherResolutionStandsIn)
{
    ImageFixture f;
    addResolutions (f, { 1, 3 });
    f.add (2, juce::MemoryBlock ("not a picture", 13));

    auto canvas = kittest::solidImage (20, 20, canvasColour);
    juce::Graphics g (canvas);
    const juce::Rectangle<float> area (0, 0, 20, 20);

    EXPECT_FALSE (f.image.forScale (2.0f).isValid());
    EXPECT_FALSE (f.image.draw (g, area, 2.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (f.image.drawFrame (g, area, 2.0f, 0, 1));
    EXPECT_FALSE (f.image.drawRotated (g, area, 2.0f, 0.0f));
    EXPECT_TRUE (colourNear (canvas, 10, 10, canvasColour));

    EXPECT_FALSE (f.image.decode (2).isValid());   // tried again, still nothing
    EXPECT_TRUE (f.image.draw (g, area, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_TRUE (f.image.draw (g, area, 3.0f, juce::RectanglePlacement::stretchToFit));
    // The design size comes from the 3x picture, 30 x 18, divided by 3; the broken 2x slot plays
    // no part.
    EXPECT_EQ (f.image.designSize(), juce::Point<int> (10, 6));
}

TEST (ArtImage, DesignSizeComesFromTheHighestResolution)
{
    ImageFixture only2x;
    only2x.add (2, kittest::solidImage (101, 61, juce::Colours::white));
    // 101 / 2 and 61 / 2 truncate to 50 and 30. With only one slot, forScale returns that slot for
    // every scale.
    EXPECT_EQ (only2x.image.designSize(), juce::Point<int> (50, 30));
    EXPECT_EQ (only2x.image.forScale (1.0f).getWidth(), 101);
    EXPECT_EQ (only2x.image.forScale (3.0f).getWidth(), 101);

    ImageFixture brokenTop;
    addResolutions (brokenTop, { 1, 2 });
    brokenTop.add (3, juce::MemoryBlock ("\x89PNG", 4));
    // When the highest factor doesn't decode, the design size is zero rather than one taken from
    // the 2x slot.
    EXPECT_EQ (brokenTop.image.designSize(), juce::Point<int>());
}

TEST (ArtImage, NothingIsDecodedBeforeItIsNeeded)
{
    ImageFixture f;
    addResolutions (f, { 1, 2, 3 });

    auto canvas = kittest::solidImage (20, 20, canvasColour);
    juce::Graphics g (canvas);

    // A zero width, a negative height and an empty area each make the draw return false, and the
    // loop below confirms nothing was decoded.
    EXPECT_FALSE (f.image.draw (g, { 0, 0, 0, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (f.image.drawFrame (g, { 0, 0, 10, -1 }, 1.0f, 0, 1));
    EXPECT_FALSE (f.image.drawRotated (g, { 0, 0, 0, 0 }, 1.0f, 0.0f));

    for (auto& slot : f.image.slots)
        EXPECT_FALSE (slot.image.isValid());

    // Slot i holds factor i + 1, so a draw at scale 2 decodes slots[1] alone.
    EXPECT_TRUE (f.image.draw (g, { 0, 0, 20, 20 }, 2.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (f.image.slots[0].image.isValid());
    EXPECT_TRUE (f.image.slots[1].image.isValid());
    EXPECT_FALSE (f.image.slots[2].image.isValid());
}

TEST (ArtImage, DrawPlacesThePictureInTheArea)
{
    ImageFixture f;
    f.add (1, kittest::solidImage (10, 20, juce::Colours::red));

    auto canvas = kittest::solidImage (60, 40, canvasColour);
    juce::Graphics g (canvas);

    ASSERT_TRUE (f.image.draw (g, { 10, 0, 40, 40 }, 1.0f, juce::RectanglePlacement::centred));

    // 10 x 20 fitted into 40 x 40: 20 x 40, centred at x 20..40.
    EXPECT_TRUE (colourNear (canvas, 18, 20, canvasColour));
    // The probes sit one or two pixels off each edge (20 and 40), so blended edge pixels never
    // decide the result.
    EXPECT_TRUE (colourNear (canvas, 21, 20, juce::Colours::red));
    EXPECT_TRUE (colourNear (canvas, 38, 20, juce::Colours::red));
    EXPECT_TRUE (colourNear (canvas, 41, 20, canvasColour));
}

TEST (ArtImage, DrawFrameShowsOneFrameOfTheStrip)
{
    // Every column's red value is its x, so the drawn pixels tell which columns were taken.
    juce::Image strip (juce::Image::ARGB, 250, 4, true, juce::SoftwareImageType());

    for (int x = 0; x < 250; ++x)
        strip.clear ({ x, 0, 1, 4 }, juce::Colour ((juce::uint8) x, 100, 200));

    ImageFixture f;
    f.add (1, strip);

    struct Case { int index; int firstColumn; };
    // With 3 frames, each frame is 250 / 3 = 83 columns wide, so frame k starts at column 83k and
    // column 249 is left over. Index -2 clamps to frame 0 and index 7 clamps to frame 2, which
    // starts at column 166.
    const Case cases[] = { { 0, 0 }, { 1, 83 }, { 2, 166 }, { -2, 0 }, { 7, 166 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto canvas = kittest::solidImage (83, 4, canvasColour);
        juce::Graphics g (canvas);

        ASSERT_TRUE (f.image.drawFrame (g, { 0, 0, 83, 4 }, 1.0f, c.index, 3));

        for (int x : { 0, 1, 41, 82 })
            EXPECT_TRUE (colourNear (canvas, x, 2, juce::Colour ((juce::uint8) (c.firstColumn + x), 100, 200), 0));
    }

    auto canvas = kittest::solidImage (83, 4, canvasColour);
    juce::Graphics g (canvas);
    // Zero frames returns false. With 251 frames each frame would be 250 / 251 = 0 columns wide,
    // which also returns false. Neither call paints the canvas.
    EXPECT_FALSE (f.image.drawFrame (g, { 0, 0, 83, 4 }, 1.0f, 0, 0));
    EXPECT_FALSE (f.image.drawFrame (g, { 0, 0, 83, 4 }, 1.0f, 0, 251));   // narrower than its frame count
    EXPECT_TRUE (colourNear (canvas, 40, 2, canvasColour));

    // Stretched: one 83-pixel frame fills a 166-pixel area.
    auto wide = kittest::solidImage (166, 4, canvasColour);
    juce::Graphics wg (wide);
    ASSERT_TRUE (f.image.drawFrame (wg, { 0, 0, 166, 4 }, 1.0f, 1, 3));
    // Stretching by 2 maps canvas column 100 to frame column 50, so the expected red is 83 + 50;
    // the tolerance of 2 allows for interpolation.
    EXPECT_TRUE (colourNear (wide, 100, 2, juce::Colour ((juce::uint8) (83 + 50), 100, 200), 2));
}

TEST (ArtImage, DrawRotatedScalesToTheAreaWidthAndTurnsAboutItsCentre)
{
    ImageFixture f;
    f.add (1, kittest::twoToneImage (100, 200, juce::Colours::red, juce::Colours::blue));

    struct Probe { int x, y; juce::Colour expected; };
    struct Case { float angle; std::vector<Probe> probes; };

    // Area (100, 100, 50, 50): the picture is drawn 50 x 100 about (125, 125).
    const Case cases[] = {
        { 0.0f, { { 125, 78, juce::Colours::red }, { 125, 171, juce::Colours::blue },
                  { 125, 72, canvasColour }, { 125, 177, canvasColour },
                  { 97, 125, canvasColour }, { 152, 125, canvasColour }, { 102, 90, juce::Colours::red } } },
        // A quarter turn clockwise: the picture's top now points right.
        { juce::MathConstants<float>::halfPi,
                { { 171, 125, juce::Colours::red }, { 78, 125, juce::Colours::blue },
                  { 125, 97, canvasColour }, { 125, 152, canvasColour },
                  { 72, 125, canvasColour }, { 177, 125, canvasColour } } },
        { juce::MathConstants<float>::pi,
                { { 125, 171, juce::Colours::red }, { 125, 78, juce::Colours::blue } } },
    };

    // Fitting the 100 x 200 picture to the 50-wide area halves it. At angle 0 it spans x 100..150
    // and y 75..175, so it reaches past the area's top and bottom; the probe at (102, 90) shows
    // this overhang is not clipped. At a quarter turn the spans swap to x 75..175 and y 100..150.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.angle);
        auto canvas = kittest::solidImage (250, 250, canvasColour);
        juce::Graphics g (canvas);

        ASSERT_TRUE (f.image.drawRotated (g, { 100, 100, 50, 50 }, 1.0f, c.angle));

        for (const auto& p : c.probes)
            EXPECT_TRUE (colourNear (canvas, p.x, p.y, p.expected));
    }
}

} // namespace
