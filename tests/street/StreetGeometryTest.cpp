/*
 * Tests StreetGeometry over the shipped layout table: card scale and position by distance (0
 * nearest, 1 farthest), sway rotation about the feet, and tab scaling or sliding. Further tests
 * cover the shown side below the slit, clamping, how missing entries degrade the face, and the
 * design-to-screen rounding. Each test builds a LayoutTable and takes geometry() from it. Because
 * the geometry reads the table on every call, tests can edit entries after building it and see the
 * effect.
 */
#include <gtest/gtest.h>

#include "ShippedLayout.h"

#include <cmath>

using pelloran::StreetGeometry;

namespace
{
// Positions are checked to within 0.01 design pixels.
constexpr float tol = 0.01f;

void expectRect (juce::Rectangle<float> r, float x, float y, float w, float h, float within = tol)
{
    EXPECT_NEAR (r.getX(), x, within);
    EXPECT_NEAR (r.getY(), y, within);
    EXPECT_NEAR (r.getWidth(), w, within);
    EXPECT_NEAR (r.getHeight(), h, within);
}

// All six matrix entries must match to float precision, which proves that a clamped input gives
// the same transform as the boundary value.
void expectSameTransform (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    EXPECT_FLOAT_EQ (a.mat00, b.mat00);
    EXPECT_FLOAT_EQ (a.mat01, b.mat01);
    EXPECT_FLOAT_EQ (a.mat02, b.mat02);
    EXPECT_FLOAT_EQ (a.mat10, b.mat10);
    EXPECT_FLOAT_EQ (a.mat11, b.mat11);
    EXPECT_FLOAT_EQ (a.mat12, b.mat12);
}

juce::Point<float> mapped (juce::Point<float> p, const juce::AffineTransform& t)
{
    return p.transformedBy (t);
}

// Rotation keeps the determinant at 1, so this gives the uniform scale whatever the sway. For
// example, a scale of 0.5 gives a determinant of 0.25, whose square root is 0.5.
float scaleOf (const juce::AffineTransform& t)
{
    return std::sqrt (std::abs (t.getDeterminant()));
}

const juce::Point<float> feet { 433.04f, 347.07f };
} // namespace

TEST (StreetGeometry, NearestUnswayedCardStandsInItsRectangle)
{
    const auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    EXPECT_TRUE (g.cardTransform (0.0f, 0.0f).isIdentity());
    // The pelloran rect (403, 190, 104, 167) grown by 1.5 on each side gives (401.5, 188.5, 107,
    // 170).
    expectRect (g.cardDesign (0.0f, 0.0f), 401.5f, 188.5f, 107.0f, 170.0f, 1.0e-4f);
}

TEST (StreetGeometry, CardRecedesAlongTheFarPavement)
{
    const auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    struct Case { float pos, scale, feetX, feetY; };
    // At pos 1 the feet land on railEnd, and the scale is (287.9 - 240.61) / (347.07 - 240.61) =
    // 0.4442 toward the horizon. At 0.5 the inverse scale is the midpoint of 1 and 2.2512, which
    // gives 0.6152. The feet y is then 240.61 + 106.46 * 0.6152 = 306.10, and x follows the
    // feet-to-rail line.
    for (const auto& c : { Case { 1.0f, 0.4442043f, 422.13f, 287.9f },
                           Case { 0.5f, 0.6151544f, 425.49f, 306.10f } })
    {
        const auto t = g.cardTransform (c.pos, 0.0f);
        EXPECT_NEAR (scaleOf (t), c.scale, 1.0e-5f) << "pos " << c.pos;
        const auto f = mapped (feet, t);
        EXPECT_NEAR (f.x, c.feetX, tol) << "pos " << c.pos;
        EXPECT_NEAR (f.y, c.feetY, tol) << "pos " << c.pos;
    }
}

TEST (StreetGeometry, DistanceOutsideTheRangeIsClamped)
{
    const auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    for (auto angle : { 0.0f, 1.5f, -1.5f })
    {
        // Positions outside the range are clamped to [0, 1] for every sway angle.
        expectSameTransform (g.cardTransform (-0.3f, angle), g.cardTransform (0.0f, angle));
        expectSameTransform (g.cardTransform (1.7f, angle), g.cardTransform (1.0f, angle));
    }

    expectSameTransform (g.tabTransform (-0.3f), g.tabTransform (0.0f));
    expectSameTransform (g.tabTransform (1.7f), g.tabTransform (1.0f));
}

TEST (StreetGeometry, SwayTurnsClockwiseAboutTheFeet)
{
    const auto table = LayoutTable::shipped();
    const auto g = table.geometry();
    // The sway angle is in degrees: sin(1.5 * 0.017453292) is sin 1.5°.
    const auto t = g.cardTransform (0.0f, 1.5f);

    const auto f = mapped (feet, t);
    EXPECT_NEAR (f.x, feet.x, 1.0e-3f);
    EXPECT_NEAR (f.y, feet.y, 1.0e-3f);

    // The head, straight above the feet, tips to the right on the screen.
    const auto head = mapped (feet - juce::Point<float> (0.0f, 100.0f), t);
    // A point 100 above the feet moves right by about 2.62.
    EXPECT_NEAR (head.x - feet.x, 100.0f * std::sin (1.5f * 0.017453292f), 1.0e-3f);
    EXPECT_NEAR (scaleOf (t), 1.0f, 1.0e-6f);

    // Swayed boxes stay inside the moving area; the unswayed one too.
    const auto moving = g.movingDesign (0.0f);
    // movingDesign must cover the card at every sway angle up to ±1.5 and the tab, so one repaint
    // area holds all of them.
    for (auto angle : { -1.5f, -0.7f, 0.0f, 0.7f, 1.5f })
        EXPECT_TRUE (moving.contains (g.cardDesign (0.0f, angle))) << angle;
    EXPECT_TRUE (moving.contains (g.tabDesign (0.0f)));
}

TEST (StreetGeometry, TabScalesTowardTheVanishingPoint)
{
    const auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    // A tabScale8 entry selects page mode, where the tab scales instead of sliding.
    EXPECT_TRUE (g.tabInPage());
    EXPECT_TRUE (g.tabTransform (1.0f).isIdentity());

    // The tab is at full size far away and shrinks by tabScale8 at pos 0, about the vanishing
    // point, which stays fixed.
    const auto t = g.tabTransform (0.0f);
    EXPECT_NEAR (scaleOf (t), 0.6085f, 1.0e-6f);
    const auto vp = mapped ({ 405.35f, 240.61f }, t);
    EXPECT_NEAR (vp.x, 405.35f, 1.0e-3f);
    EXPECT_NEAR (vp.y, 240.61f, 1.0e-3f);

    // Scaling about vp gives x = 405.35 + (461 - 405.35) * 0.6085 = 439.21 and width 131 * 0.6085
    // = 79.71. tabDesign adds a margin of 1 on each side.
    expectRect (g.rect ("tab").transformedBy (t), 439.21f, 316.91f, 79.71f, 91.88f);
    expectRect (g.tabDesign (0.0f), 438.21f, 315.91f, 81.71f, 93.88f);
    expectRect (g.tabDesign (1.0f), 460.0f, 365.0f, 133.0f, 153.0f, 1.0e-4f);
}

TEST (StreetGeometry, TabShowsOnlyBelowTheSlitWhicheverWayTheSlitRuns)
{
    auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    // The slit runs from (455.25, 374.08) to (518.25, 366.8); vp is among the points above it.
    const juce::Point<float> below[] = { { 526.5f, 441.5f }, { 470.0f, 400.0f }, { 700.0f, 530.0f } };
    const juce::Point<float> above[] = { { 480.0f, 300.0f }, { 405.35f, 240.61f }, { 600.0f, 340.0f } };

    auto check = [&] (const juce::Path& side)
    {
        for (auto p : below)  EXPECT_TRUE (side.contains (p)) << p.toString();
        for (auto p : above)  EXPECT_FALSE (side.contains (p)) << p.toString();
    };

    check (g.tabShownSide());

    // Swapping the ends reverses the slit's direction, and the shown side must not change.
    std::swap (table.entries["slitA"], table.entries["slitB"]);
    check (g.tabShownSide());
}

TEST (StreetGeometry, RailEndAboveTheHorizonCapsTheFarDepth)
{
    auto table = LayoutTable::shipped();
    const auto g = table.geometry();

    // A rail end at the horizon (240.61) or above it (200) is capped at a far scale of 1/20.
    for (auto railY : { 240.61f, 200.0f })
    {
        const juce::Point<float> rail { 422.13f, railY };
        table.entries["railEnd"] = { rail.x, rail.y, 0.0f, 0.0f };

        const auto t = g.cardTransform (1.0f, 0.0f);
        EXPECT_NEAR (scaleOf (t), 1.0f / 20.0f, 1.0e-6f);

        const auto d = feet.y - 240.61f;
        const auto f = mapped (feet, t);
        const auto expectedY = 240.61f + d / 20.0f;
        EXPECT_NEAR (f.y, expectedY, tol);
        // x is interpolated along the feet-to-rail line by how far the feet have risen.
        EXPECT_NEAR (f.x, feet.x + (rail.x - feet.x) * (feet.y - expectedY) / (feet.y - rail.y), tol);
    }
}

TEST (StreetGeometry, SlotMode)
{
    auto table = LayoutTable::shipped();
    // Without tabScale8, a slot and a tabTravel select slot mode, where the tab slides.
    table.entries.erase ("tabScale8");
    table.entries["slot"] = { 400.0f, 350.0f, 200.0f, 20.0f };
    table.entries["tabTravel"] = { 0.0f, 100.0f, 0.0f, 0.0f };
    const auto g = table.geometry();

    EXPECT_FALSE (g.tabInPage());
    // The raise is travel * (1 - pos): 100 at pos 0 (20 becomes -80), 50 at pos 0.5, and none at
    // pos 1.
    EXPECT_NEAR (mapped ({ 10.0f, 20.0f }, g.tabTransform (0.0f)).y, -80.0f, 1.0e-4f);
    EXPECT_TRUE (g.tabTransform (1.0f).isIdentity());
    EXPECT_NEAR (mapped ({ 10.0f, 20.0f }, g.tabTransform (0.5f)).y, -30.0f, 1.0e-4f);

    const auto side = g.tabShownSide().getBounds();
    // The shown side runs from the slot bottom (350 + 20 = 370) to the page bottom at 540.
    expectRect (side, 0.0f, 370.0f, 720.0f, 170.0f, 1.0e-4f);

    // Raised by 100 the tab would start at 266; the part above the slot is cut.
    const auto box = g.tabDesign (0.0f);
    // The box is cut at the slot top less the margin (349). Its bottom is 366 + 151 - 100 + 1 =
    // 418.
    EXPECT_NEAR (box.getY(), 349.0f, 1.0e-4f);
    EXPECT_NEAR (box.getBottom(), 366.0f + 151.0f - 100.0f + 1.0f, 1.0e-4f);
    EXPECT_GE (g.tabDesign (1.0f).getY(), 349.0f);
}

TEST (StreetGeometry, MissingEntriesDegradeTheFace)
{
    {
        // No perspective: the card neither moves nor sways.
        auto table = LayoutTable::shipped();
        for (auto key : { "feet", "railEnd", "horizon" })
            table.entries.erase (key);
        const auto g = table.geometry();
        // Without feet, railEnd and horizon, the card neither recedes nor sways.
        EXPECT_TRUE (g.cardTransform (1.0f, 1.5f).isIdentity());
        expectRect (g.cardDesign (0.7f, -1.5f), 401.5f, 188.5f, 107.0f, 170.0f, 1.0e-4f);
    }
    {
        // Flat ground: feet only one pixel below the horizon.
        auto table = LayoutTable::shipped();
        // A horizon at 346.07 sits only one pixel above the feet at 347.07.
        table.entries["horizon"] = { 0.0f, 346.07f, 0.0f, 0.0f };
        EXPECT_TRUE (table.geometry().cardTransform (1.0f, 1.5f).isIdentity());
    }
    {
        // No slit: the tab has nowhere to show.
        auto table = LayoutTable::shipped();
        table.entries.erase ("slitA");
        table.entries.erase ("slitB");
        const auto side = table.geometry().tabShownSide();
        EXPECT_TRUE (side.getBounds().isEmpty());
        EXPECT_FALSE (side.contains (526.5f, 441.5f));
    }
    {
        // Slot mode without a slot or travel: the whole page shows and the tab stays put.
        auto table = LayoutTable::shipped();
        table.entries.erase ("tabScale8");
        const auto g = table.geometry();
        // Slot mode without a slot shows the whole content rect.
        expectRect (g.tabShownSide().getBounds(), 0.0f, 0.0f, 720.0f, 540.0f, 1.0e-4f);
        EXPECT_TRUE (g.tabTransform (0.0f).isIdentity());
    }
    {
        // No bob: the moving area is the unswayed card and the tab.
        auto table = LayoutTable::shipped();
        table.entries.erase ("bob");
        const auto g = table.geometry();
        // Without bob the moving area adds nothing for sway.
        EXPECT_EQ (g.movingDesign (0.3f), g.cardDesign (0.3f, 0.0f).getUnion (g.tabDesign (0.3f)));
    }
    {
        // No layers at all: only the margins around the origin, nothing undefined.
        const LayoutTable empty;
        const auto g = empty.geometry();
        // Zero rects at the origin still get the card margin of 1.5 and the tab margin of 1.
        expectRect (g.cardDesign (0.5f, 1.0f), -1.5f, -1.5f, 3.0f, 3.0f, 1.0e-6f);
        expectRect (g.tabDesign (0.5f), -1.0f, -1.0f, 2.0f, 2.0f, 1.0e-6f);
    }
}

TEST (StreetGeometry, ScreenAreaRoundsOutward)
{
    // Window 1000 x 600: the design area is (100, 0, 800, 600) at a scale of 800 / 720.
    const auto toScreen = pelloran::designToScreen ({ 100, 0, 800, 600 }, 800.0f / 720.0f);

    // 72 * 800 / 720 + 100 = 180, and 54 * 800 / 720 = 60.
    const auto p = juce::Point<float> (72.0f, 54.0f).transformedBy (toScreen);
    EXPECT_NEAR (p.x, 180.0f, 1.0e-3f);
    EXPECT_NEAR (p.y, 60.0f, 1.0e-3f);

    const auto table = LayoutTable::shipped();
    const auto hit = table.geometry().rect ("tabHit");
    const auto exact = hit.transformedBy (toScreen);
    // screenArea floors the left and top and ceils the right and bottom, so the integer area
    // always covers the exact one.
    const auto area = pelloran::screenArea (hit, toScreen);

    EXPECT_TRUE (area.toFloat().contains (exact));
    EXPECT_EQ (area.getX(), (int) std::floor (exact.getX()));
    EXPECT_EQ (area.getY(), (int) std::floor (exact.getY()));
    EXPECT_EQ (area.getRight(), (int) std::ceil (exact.getRight()));
    EXPECT_EQ (area.getBottom(), (int) std::ceil (exact.getBottom()));

    // At the design size the tab's hit box is (451, 360) to (594, 519).
    EXPECT_EQ (pelloran::screenArea (hit, pelloran::designToScreen ({ 0, 0, 720, 540 }, 1.0f)),
               juce::Rectangle<int> (451, 360, 143, 159));
}
