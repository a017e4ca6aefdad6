/*
 * Places the street face's card and pull tab in design pixels from layout entries, read through
 * the lookup on every call. rect returns an entry, point gives its corner and number its y.
 * cardTransform sets the card at a perspective depth along the line from the feet to the rail end.
 * tabTransform and tabShownSide place the tab and the region it shows in. The padded boxes from
 * the *Design methods are joined by movingDesign and mapped to whole screen pixels through
 * designToScreen and screenArea.
 */
#include "StreetGeometry.h"

#include <cmath>

namespace pelloran
{

namespace
{
constexpr float degreesToRadians = 0.017453292f;
constexpr float flatGroundGuard = 1.0f;   // feet must lie more than this below the horizon
constexpr float depthRatioFloor = 0.05f;
constexpr float largestFarDepth = 19.0f;  // 1 / depthRatioFloor - 1
constexpr float cardMargin = 1.5f;
constexpr float tabMargin = 1.0f;
constexpr float slitExtension = 4000.0f;
constexpr float slitLengthFloor = 1.0f;

float clamp01 (float v)  { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace

StreetGeometry::StreetGeometry (Lookup lookup) : layoutEntry (std::move (lookup)) {}

juce::Rectangle<float> StreetGeometry::rect (const juce::String& key) const
{
    // A null lookup makes every entry empty, so points read (0, 0) and numbers read 0.
    return layoutEntry != nullptr ? layoutEntry (key) : juce::Rectangle<float>();
}

juce::Point<float> StreetGeometry::point (const juce::String& key) const
{
    return rect (key).getPosition();
}

float StreetGeometry::number (const juce::String& key) const
{
    return rect (key).getY();
}

bool StreetGeometry::tabInPage() const
{
    // An absent tabScale8 reads 0, which selects slot mode.
    return number ("tabScale8") > 0.0f;
}

juce::AffineTransform StreetGeometry::cardTransform (float pos, float angleDegrees) const
{
    const auto feet = point ("feet");
    const auto railEnd = point ("railEnd");
    const auto horizon = number ("horizon");
    const auto d = feet.y - horizon;

    // Flat or inverted ground: the card keeps its place rather than flying off.
    if (! (d > flatGroundGuard) || railEnd.y >= feet.y)
        return {};

    // ratio is the rail end's height below the horizon as a share of the feet's, and zMax makes s
    // = 1/(1+zMax) equal ratio. Example: horizon 100, feet y 500 and rail end y 200 give d 400,
    // ratio 0.25 and zMax 3. Then pos 1 gives s 0.25, yN 200 and xN at the rail end's x, while pos
    // 0 gives s 1 with the feet left in place.
    const auto ratio = (railEnd.y - horizon) / d;
    // A rail end near the horizon would make zMax huge; 19 keeps the smallest scale at 0.05.
    const auto zMax = ratio < depthRatioFloor ? largestFarDepth : 1.0f / ratio - 1.0f;
    const auto z = zMax * clamp01 (pos);
    const auto s = 1.0f / (1.0f + z);

    // The feet slide along the far-pavement line to the height that depth puts them at.
    const auto yN = horizon + d * s;
    const auto xN = feet.x + (railEnd.x - feet.x) * (feet.y - yN) / (feet.y - railEnd.y);

    // Rotation and scale both pivot on the feet, then the translation moves the feet to (xN, yN),
    // so the card stands on the pavement line at every depth.
    return juce::AffineTransform::rotation (angleDegrees * degreesToRadians, feet.x, feet.y)
               .scaled (s, s, feet.x, feet.y)
               .translated (xN - feet.x, yN - feet.y);
}

juce::Rectangle<float> StreetGeometry::cardDesign (float pos, float angleDegrees) const
{
    return rect ("pelloran").transformedBy (cardTransform (pos, angleDegrees)).expanded (cardMargin);
}

juce::AffineTransform StreetGeometry::tabTransform (float pos) const
{
    const auto c = clamp01 (pos);

    if (tabInPage())
    {
        const auto s8 = number ("tabScale8");
        // At pos 0 the tab is scaled by tabScale8 and at pos 1 by 1; for example, tabScale8 0.5
        // with pos 0.5 gives 0.75.
        const auto f = s8 + (1.0f - s8) * c;
        const auto vp = point ("vp");
        return juce::AffineTransform::scale (f, f, vp.x, vp.y);
    }

    // Slot mode lifts the tab by tabTravel at pos 0 and leaves it in place at pos 1.
    return juce::AffineTransform::translation (0.0f, -number ("tabTravel") * (1.0f - c));
}

juce::Path StreetGeometry::tabShownSide() const
{
    juce::Path side;

    if (tabInPage())
    {
        const auto a = point ("slitA");
        const auto b = point ("slitB");
        // The floor keeps coincident slit points from dividing by zero.
        const auto length = juce::jmax (slitLengthFloor, a.getDistanceFrom (b));
        const juce::Point<float> u ((b.x - a.x) / length * slitExtension,
                                    (b.y - a.y) / length * slitExtension);

        // The normal points from the slit line toward the tab's centre, whichever end is A.
        const auto m = rect ("tab").getCentre();
        // k is the cross product of the slit direction with the vector to the tab's centre; its
        // sign picks which perpendicular points toward the tab.
        const auto k = u.x * (m.y - a.y) - u.y * (m.x - a.x);
        const auto n = k >= 0.0f ? juce::Point<float> (-u.y, u.x) : juce::Point<float> (u.y, -u.x);

        // The quad runs along the slit extended 4000 px past each end and reaches 4000 px toward
        // the tab, in effect covering the tab's side of the slit line.
        side.startNewSubPath (a - u);
        side.lineTo (b + u);
        side.lineTo (b + u + n);
        side.lineTo (a - u + n);
        side.closeSubPath();
        return side;
    }

    const auto bottom = rect ("slot").getBottom();
    // The rectangle spans the full page width, from the slot's bottom edge down to the page's
    // bottom.
    side.addRectangle (0.0f, bottom, slotPageWidth, slotPageHeight - bottom);
    return side;
}

juce::Rectangle<float> StreetGeometry::tabDesign (float pos) const
{
    auto box = rect ("tab").transformedBy (tabTransform (pos));

    // In slot mode whatever is above the slot is hidden behind the page.
    if (! tabInPage())
        box = box.withTop (juce::jmax (box.getY(), rect ("slot").getY()));

    return box.expanded (tabMargin);
}

juce::Rectangle<float> StreetGeometry::movingDesign (float pos) const
{
    const auto bob = number ("bob");
    // The card's box is taken at both sway angles, +bob and -bob, and joined with the tab's box at
    // the same distance.
    return cardDesign (pos, bob).getUnion (cardDesign (pos, -bob)).getUnion (tabDesign (pos));
}

juce::AffineTransform designToScreen (juce::Rectangle<int> designArea, float uiScale)
{
    // The scale comes first, so the design area's corner offset is applied in screen pixels and is
    // not scaled.
    return juce::AffineTransform::scale (uiScale)
        .translated ((float) designArea.getX(), (float) designArea.getY());
}

juce::Rectangle<int> screenArea (juce::Rectangle<float> design, const juce::AffineTransform& toScreen)
{
    return design.transformedBy (toScreen).getSmallestIntegerContainer();
}

} // namespace pelloran
