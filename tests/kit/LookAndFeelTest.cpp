/*
 * Tests qv::LookAndFeel by drawing into software images and checking chosen pixels: the fixed
 * palette and colour ids, fonts, button and toggle faces drawn plainly or from skin art, the
 * vector rotary dial and its art variants, and how popup menus find their parent and size their
 * combo lists. Each test runs under the GuiEnvironment fixture, so the GUI runtime exists once per
 * suite. SkinFixture builds a Skin by hand from PNG bytes it owns. KnobStore builds one through
 * ArtStore from a ResourceTable. The look-and-feel only points at the skin through lf.skin, so the
 * fixture that owns the skin must outlive every draw.
 */
#include "KitTestSupport.h"
#include "StubAudioProcessor.h"

namespace
{

using kittest::colourNear;
using kittest::ResourceTable;

// The colour every canvas starts as; probes that expect it check that a pixel was left untouched.
const auto canvasColour = juce::Colours::black;
// Multiplying by this turns degrees into radians, for example 150 * degrees is about 2.618.
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

//==============================================================================
class StubProcessor : public StubAudioProcessor
{
public:
    StubProcessor() : StubAudioProcessor ("stub") {}
};

// A bare editor used only as the enclosing parent in the menu tests.
struct StubEditor : public juce::AudioProcessorEditor
{
    // The 720 x 540 size matters: the combo test's full-list thresholds are measured against this
    // editor.
    explicit StubEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)   { setSize (720, 540); }
};

/** A skin assembled by hand around images that the fixture keeps alive. */
struct SkinFixture
{
    // Held through unique_ptr so the data address given to addResource stays fixed when the vector
    // reallocates.
    std::vector<std::unique_ptr<juce::MemoryBlock>> bytes;
    std::vector<std::unique_ptr<qv::ArtImage>> images;
    qv::Skin skin;

    // Encodes the picture to PNG, registers the bytes as resource 1 of a fresh ArtImage and
    // returns a pointer the fixture still owns.
    const qv::ArtImage* image (const juce::Image& picture)
    {
        bytes.push_back (std::make_unique<juce::MemoryBlock> (kittest::encodePng (picture)));
        images.push_back (std::make_unique<qv::ArtImage>());
        images.back()->addResource (1, bytes.back()->getData(), (int) bytes.back()->getSize());
        return images.back().get();
    }

    // Adds one JSON layer to the skin's manifest; tests call this after wiring the skin and then
    // draw again.
    void manifest (const std::string& json)   { skin.manifest.addLayer (json.data(), (int) json.size()); }
};

// Gives the tests here the shared GUI runtime that is set up once per suite.
class KitLookAndFeel : public kittest::GuiEnvironment {};

//==============================================================================
TEST_F (KitLookAndFeel, PaletteAndColourIds)
{
    // The palette is pinned to exact ARGB values, so any change to a palette entry shows up here.
    EXPECT_EQ (qv::colours::background.getARGB(), 0xff1f1d1bu);
    EXPECT_EQ (qv::colours::panel.getARGB(),      0xff2a2724u);
    EXPECT_EQ (qv::colours::outline.getARGB(),    0xff4a453fu);
    EXPECT_EQ (qv::colours::text.getARGB(),       0xfff2e9dcu);
    EXPECT_EQ (qv::colours::textDim.getARGB(),    0xff9a918au);
    EXPECT_EQ (qv::colours::accent.getARGB(),     0xffff7a3du);
    EXPECT_EQ (qv::colours::accentSoft.getARGB(), 0xff8a4a2au);
    EXPECT_EQ (qv::colours::good.getARGB(),       0xff7ed07eu);
    EXPECT_EQ (qv::colours::warn.getARGB(),       0xffffc857u);

    struct IdCase { int id; int value; juce::Colour colour; };
    // Each row pins both the framework id's numeric value and the colour the look-and-feel answers
    // for it, so a renumbered id fails separately from a wrong colour.
    const IdCase ids[] = {
        { juce::ResizableWindow::backgroundColourId,         0x1005700, qv::colours::background },
        { juce::Slider::rotarySliderFillColourId,            0x1001311, qv::colours::accent },
        { juce::Slider::rotarySliderOutlineColourId,         0x1001312, qv::colours::accentSoft },
        { juce::Slider::thumbColourId,                       0x1001300, qv::colours::text },
        { juce::Slider::textBoxTextColourId,                 0x1001400, qv::colours::text },
        { juce::Slider::textBoxBackgroundColourId,           0x1001500, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId,              0x1001700, juce::Colours::transparentBlack },
        { juce::Label::textColourId,                         0x1000281, qv::colours::text },
        { juce::TextButton::buttonColourId,                  0x1000100, qv::colours::panel },
        { juce::TextButton::buttonOnColourId,                0x1000101, qv::colours::accent },
        { juce::TextButton::textColourOffId,                 0x1000102, qv::colours::text },
        { juce::TextButton::textColourOnId,                  0x1000103, qv::colours::background },
        { juce::ToggleButton::textColourId,                  0x1006501, qv::colours::text },
        { juce::ToggleButton::tickColourId,                  0x1006502, qv::colours::accent },
        { juce::ComboBox::backgroundColourId,                0x1000b00, qv::colours::panel },
        { juce::ComboBox::textColourId,                      0x1000a00, qv::colours::text },
        { juce::ComboBox::outlineColourId,                   0x1000c00, qv::colours::outline },
        { juce::PopupMenu::backgroundColourId,               0x1000700, qv::colours::panel },
        { juce::PopupMenu::textColourId,                     0x1000600, qv::colours::text },
        { juce::PopupMenu::highlightedBackgroundColourId,    0x1000900, qv::colours::accent },
        { juce::PopupMenu::highlightedTextColourId,          0x1000800, qv::colours::background },
    };

    qv::LookAndFeel lf;
    const juce::LookAndFeel_V4 base;
    // A default-constructed look-and-feel has no skin, so every draw below with a fresh lf takes
    // the plain path.
    EXPECT_EQ (lf.skin, nullptr);

    for (const auto& c : ids)
    {
        // Tracing by numeric value names the failing row, since the ids themselves print only as
        // numbers.
        SCOPED_TRACE (c.value);
        EXPECT_EQ (c.id, c.value);
        EXPECT_EQ (lf.findColour (c.id), c.colour);
    }

    // Everything else keeps the framework's default scheme.
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId), base.findColour (juce::Slider::trackColourId));
    // Ids absent from the table must equal a plain LookAndFeel_V4, so the scheme only overrides
    // the listed ones.
    EXPECT_EQ (lf.findColour (juce::TextEditor::backgroundColourId), base.findColour (juce::TextEditor::backgroundColourId));
}

TEST_F (KitLookAndFeel, FontsLabelsAndSliderTextBoxes)
{
    // The helpers take the height directly; both use the default sans-serif face and differ in
    // weight.
    const auto title = qv::LookAndFeel::titleFont (16.0f);
    EXPECT_FLOAT_EQ (title.getHeight(), 16.0f);
    EXPECT_TRUE (title.isBold());
    EXPECT_FALSE (title.isItalic());
    EXPECT_EQ (title.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    const auto body = qv::LookAndFeel::bodyFont (12.5f);
    EXPECT_FLOAT_EQ (body.getHeight(), 12.5f);
    EXPECT_FALSE (body.isBold());
    EXPECT_EQ (body.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    qv::LookAndFeel lf;
    juce::Label label;
    label.setFont (juce::Font (23.0f, juce::Font::italic));
    // The label's own italic 23 px font comes back unchanged, so the look-and-feel doesn't restyle
    // labels.
    EXPECT_EQ (lf.getLabelFont (label), label.getFont());

    juce::Slider slider;
    // The text box comes back as an owning raw pointer, so it is wrapped to free it at scope end.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    // The box uses a fixed 14 px non-bold centred font for a default slider.
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_FALSE (box->getFont().isBold());
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
}

//==============================================================================
enum class State { off, hover, on, onHover, down };

// Renders only the button background onto a 60 x 30 black canvas. The hotpink colour argument
// never matches a palette face, so it shows whether the passed colour is ignored.
juce::Image drawButton (qv::LookAndFeel& lf, State state)
{
    juce::TextButton button ("b");
    button.setSize (60, 30);
    // on and onHover set the toggle state. hover and onHover set the highlight flag, and down sets
    // only the down flag with the toggle off.
    button.setToggleState (state == State::on || state == State::onHover, juce::dontSendNotification);

    auto canvas = kittest::solidImage (60, 30, canvasColour);
    juce::Graphics g (canvas);
    lf.drawButtonBackground (g, button, juce::Colours::hotpink,
                             state == State::hover || state == State::onHover, state == State::down);
    return canvas;
}

TEST_F (KitLookAndFeel, PlainButtonsUseThePalette)
{
    qv::LookAndFeel lf;

    struct Case { State state; juce::Colour face; };
    const Case cases[] = {
        { State::off,   qv::colours::panel },
        { State::on,    qv::colours::accent },
        { State::down,  qv::colours::panel.darker (0.2f) },
        { State::hover, qv::colours::panel.brighter (0.08f) },
        { State::onHover, qv::colours::accent.brighter (0.08f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        const auto canvas = drawButton (lf, c.state);
        EXPECT_TRUE (colourNear (canvas, 30, 15, c.face));
        // A wide tolerance of 40 allows for antialiasing at the rounded corner's edge while still
        // ruling out a face colour there.
        EXPECT_TRUE (colourNear (canvas, 1, 1, canvasColour, 40));   // rounded corner stays clear
        // Near the top edge, the pixel must differ from the face by more than 1 in some channel,
        // which shows an outline is drawn there.
        EXPECT_FALSE (colourNear (canvas, 30, 1, c.face, 1));         // the outline runs along the inset edge
    }
}

// Each case gives a manifest, the number of frames in the button strip and the frame index
// expected for each state.
TEST_F (KitLookAndFeel, ButtonArtShowsTheFrameOfTheState)
{
    const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

    struct Case { const char* manifest; int strip; int off, hover, on, onHover, down; };
    // With no frame count, the 2-frame strip maps off and hover to frame 0 and the rest to 1. A
    // count of 3 moves hover to frame 2. A count of 1 puts every state on frame 0.
    const Case cases[] = {
        { "{}",                          2, 0, 0, 1, 1, 1 },
        { R"({"frames": {"button": 3}})", 3, 0, 2, 1, 1, 1 },
        { R"({"frames": {"button": 1}})", 1, 0, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.manifest);
        SkinFixture f;
        // Frames are 8 x 8, so the strip is 8 * strip pixels wide. They get stretched to the 60 x
        // 30 button.
        f.skin.button = f.image (kittest::stripImage ({ frameColours, frameColours + c.strip }, 8, 8));
        f.manifest (c.manifest);

        qv::LookAndFeel lf;
        lf.skin = &f.skin;

        const std::pair<State, int> expectations[] = { { State::off, c.off }, { State::hover, c.hover },
                                                        { State::on, c.on }, { State::onHover, c.onHover },
                                                        { State::down, c.down } };
        for (auto [state, frame] : expectations)
        {
            SCOPED_TRACE ((int) state);
            const auto canvas = drawButton (lf, state);
            EXPECT_TRUE (colourNear (canvas, 30, 15, frameColours[frame]));
            EXPECT_TRUE (colourNear (canvas, 3, 3, frameColours[frame]));   // stretched into the inset bounds
            // The leftmost column stays black, so the art is drawn inside an inset rather than to
            // the button's edge.
            EXPECT_TRUE (colourNear (canvas, 0, 15, canvasColour));
        }
    }

    // Art that doesn't draw falls back to the plain face.
    SkinFixture broken;
    // Seven text bytes that are not a PNG, so the art is set but cannot be decoded.
    broken.bytes.push_back (std::make_unique<juce::MemoryBlock> ("garbage", 7));
    broken.images.push_back (std::make_unique<qv::ArtImage>());
    broken.images.back()->addResource (1, broken.bytes.back()->getData(), 7);
    broken.skin.button = broken.images.back().get();

    qv::LookAndFeel lf;
    lf.skin = &broken.skin;
    // The on state expects the plain accent face, the same colour the palette test expects.
    EXPECT_TRUE (colourNear (drawButton (lf, State::on), 30, 15, qv::colours::accent));
}

//==============================================================================
juce::Image drawToggle (qv::LookAndFeel& lf, bool on, bool highlighted, const juce::String& text = "1")
{
    // Only the toggle's look-and-feel draw runs, on a 100 x 50 canvas, and the button is never
    // drawn as pressed.
    juce::ToggleButton toggle (text);
    toggle.setSize (100, 50);
    toggle.setToggleState (on, juce::dontSendNotification);

    auto canvas = kittest::solidImage (100, 50, canvasColour);
    juce::Graphics g (canvas);
    lf.drawToggleButton (g, toggle, highlighted, false);
    return canvas;
}

TEST_F (KitLookAndFeel, ToggleArtFramesVeilAndCaption)
{
    const auto offColour = juce::Colours::red, onColour = juce::Colours::green;
    const auto glyphColour = juce::Colours::yellow;

    {
        SkinFixture f;
        // Two 8 x 8 frames: red for off, green for on.
        f.skin.toggle = f.image (kittest::stripImage ({ offColour, onColour }, 8, 8));
        f.skin.panel = f.image (kittest::solidImage (4, 4, juce::Colours::white));
        qv::LookAndFeel lf;
        lf.skin = &f.skin;

        // Over a panel no caption: the middle shows the frame itself.
        EXPECT_TRUE (colourNear (drawToggle (lf, false, false), 50, 25, offColour));
        EXPECT_TRUE (colourNear (drawToggle (lf, true, false), 50, 25, onColour));
        // Highlight blends the frame 8% toward the text colour, which acts as a light veil.
        EXPECT_TRUE (colourNear (drawToggle (lf, false, true), 50, 25, offColour.interpolatedWith (qv::colours::text, 0.08f)));

        // One frame: the whole strip is that frame, on and off alike.
        f.manifest (R"({"frames": {"toggle": 1}})");
        // With the manifest now declaring one frame, the whole two-frame strip is drawn for both
        // states, so on and off render alike.
        const auto on = drawToggle (lf, true, false);
        EXPECT_TRUE (kittest::sameImages (on, drawToggle (lf, false, false)));
        // Red at the left and green at the right shows the full 16-pixel strip stretched over the
        // width.
        EXPECT_TRUE (colourNear (on, 10, 25, offColour));
        EXPECT_TRUE (colourNear (on, 90, 25, onColour));
    }

    {
        // No panel: the caption comes from the glyph strip ("1" is cell 1 of the fallback order).
        SkinFixture f;
        f.skin.toggle = f.image (kittest::stripImage ({ offColour, onColour }, 8, 8));
        // Fourteen grey 10 x 10 cells with only cell 1 yellow, so a yellow pixel proves cell 1 was
        // picked for the caption "1".
        std::vector<juce::Colour> cells (14, juce::Colours::grey);
        cells[1] = glyphColour;
        f.skin.glyphs = f.image (kittest::stripImage (cells, 10, 10));
        qv::LookAndFeel lf;
        lf.skin = &f.skin;

        // Caption area (2, 15, 96, 20): one 20-wide glyph centred at x 40..60.
        const auto canvas = drawToggle (lf, true, false);
        // (41, 16) sits just inside the glyph's top-left corner. (38, 25) lies left of it, and y
        // 13 and 37 lie above and below the caption band 15..35, so those show the on frame.
        EXPECT_TRUE (colourNear (canvas, 50, 25, glyphColour));
        EXPECT_TRUE (colourNear (canvas, 41, 16, glyphColour));
        EXPECT_TRUE (colourNear (canvas, 38, 25, onColour));
        EXPECT_TRUE (colourNear (canvas, 50, 13, onColour));
        EXPECT_TRUE (colourNear (canvas, 50, 37, onColour));
    }

    {
        // No strip either: the caption is set in the body font at 0.4 of the height.
        SkinFixture f;
        f.skin.toggle = f.image (kittest::stripImage ({ offColour, onColour }, 8, 8));
        qv::LookAndFeel lf;
        lf.skin = &f.skin;

        // The reference is built by drawing the caption directly with the same font, colour and
        // rectangle. It is compared only inside the caption area, since the frame outside was
        // already checked.
        auto expected = kittest::solidImage (100, 50, onColour);
        {
            juce::Graphics g (expected);
            g.setColour (qv::colours::text);
            g.setFont (qv::LookAndFeel::bodyFont (20.0f));
            g.drawText ("Go", juce::Rectangle<float> (2, 15, 96, 20), juce::Justification::centred, false);
        }

        EXPECT_TRUE (kittest::sameImages (drawToggle (lf, true, false, "Go"), expected, { 2, 15, 96, 20 }));
    }
}

TEST_F (KitLookAndFeel, PlainTogglesDrawAsTextButtonsThroughTheVirtualBackground)
{
    // Overrides the virtual background so the test can see that drawToggleButton routes a plain
    // toggle through it, and with which colour.
    struct CountingLookAndFeel : qv::LookAndFeel
    {
        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool h, bool d) override
        {
            ++calls;
            lastColour = c;
            qv::LookAndFeel::drawButtonBackground (g, b, c, h, d);
        }

        int calls = 0;
        juce::Colour lastColour { juce::Colours::hotpink };
    };

    CountingLookAndFeel lf;

    const auto off = drawToggle (lf, false, false, "WWWWWW");
    EXPECT_EQ (lf.calls, 1);
    // With no skin the toggle passes transparent black, yet the face still comes out panel, as the
    // plain button test expects.
    EXPECT_EQ (lf.lastColour, juce::Colours::transparentBlack);
    EXPECT_TRUE (colourNear (off, 50, 8, qv::colours::panel));

    const auto on = drawToggle (lf, true, false, "WWWWWW");
    EXPECT_TRUE (colourNear (on, 50, 8, qv::colours::accent));

    // Text in `text` when off, in `background` when on.
    const auto countNear = [] (const juce::Image& image, juce::Colour c)
    {
        // Counts pixels in the centre band (x 10..89, y 15..34) within 12 of a colour. The wide
        // "WWWWWW" caption gives enough text pixels to pass the > 10 checks.
        int n = 0;
        for (int y = 15; y < 35; ++y)
            for (int x = 10; x < 90; ++x)
                n += colourNear (image, x, y, c, 12) ? 1 : 0;
        return n;
    };

    EXPECT_GT (countNear (off, qv::colours::text), 10);
    EXPECT_GT (countNear (on, qv::colours::background), 10);
    // When on, no pixel may keep the off text colour, so the caption colour switches rather than
    // overlays.
    EXPECT_EQ (countNear (on, qv::colours::text), 0);
}

//==============================================================================
juce::Image drawRotary (qv::LookAndFeel& lf, int size, float position, bool enabled = true,
                        const juce::String& artName = {}, float start = -150.0f * degrees, float end = 150.0f * degrees)
{
    // Setting the qvKnobArt property is how a slider names film-strip art. An empty name leaves
    // the property unset.
    juce::Slider slider;
    slider.setEnabled (enabled);

    if (artName.isNotEmpty())
        slider.getProperties().set ("qvKnobArt", artName);

    auto canvas = kittest::solidImage (size, size, canvasColour);
    juce::Graphics g (canvas);
    // The dial fills the whole square canvas. By default it sweeps from -150 to +150 degrees, with
    // the gap at the bottom.
    lf.drawRotarySlider (g, 0, 0, size, size, position, start, end, slider);
    return canvas;
}

TEST_F (KitLookAndFeel, VectorDialMatchesTheWorkedGeometry)
{
    qv::LookAndFeel lf;

    // 100 x 100: centre (50, 50), R 44, stroke 6.16, arc radius 40.92, body 32.296,
    // pointer from 28.296 to 13.763 from the centre, 3.87552 wide.
    {
        const float start = -150.0f * degrees;
        // At position 0 the pointer sits at the start angle, and no part of the track is yet
        // coloured as value.
        const auto c = drawRotary (lf, 100, 0.0f);

        const struct { float angle, distance; juce::Colour colour; } probes[] = {
            { 0.0f,            40.9f, qv::colours::accentSoft },   // track, no value arc at position 0
            { 0.0f,            43.0f, qv::colours::accentSoft },
            { 0.0f,            38.4f, qv::colours::accentSoft },
            { 0.0f,            45.5f, canvasColour },               // outside R
            { 0.0f,            36.0f, canvasColour },               // between track and body
            { 180.0f * degrees, 40.9f, canvasColour },              // the gap at the bottom
            { 0.0f,            20.0f, qv::colours::panel },         // body
            { start,           21.0f, qv::colours::text },          // pointer
            { start,           25.5f, qv::colours::text },
            { start,           16.5f, qv::colours::text },
            { start,           30.0f, qv::colours::panel },
            { start,           12.0f, qv::colours::panel },
            { start + 12.0f * degrees, 21.0f, qv::colours::panel }, // 4.4 px to the side: off the 3.9-wide pointer
        };

        for (const auto& p : probes)
        {
            SCOPED_TRACE (std::to_string (p.angle / degrees) + " deg at " + std::to_string (p.distance));
            // pixelAlong measures clockwise from straight up. For example, angle 0 at distance
            // 40.9 gives (floor(50 + 0), floor(50 - 40.9)) = (50, 9).
            const auto px = kittest::pixelAlong (50.0f, 50.0f, p.angle, p.distance);
            EXPECT_TRUE (colourNear (c, px.x, px.y, p.colour));
        }
    }

    // Value arc and disabled colours at position 0.5 (angle 0, pointer straight up).
    {
        // Position 0.5 lies midway between -150 and +150 degrees, so the pointer is at angle 0.
        const auto enabled = drawRotary (lf, 100, 0.5f);
        const auto disabled = drawRotary (lf, 100, 0.5f, false);
        // At -90 degrees this gives (floor(50 - 40.9), 50) = (9, 50), on the already-swept half of
        // the arc. At +90 degrees it gives (90, 50), on the unswept half.
        const auto left = kittest::pixelAlong (50.0f, 50.0f, -90.0f * degrees, 40.9f);
        const auto right = kittest::pixelAlong (50.0f, 50.0f, 90.0f * degrees, 40.9f);
        const auto pointer = kittest::pixelAlong (50.0f, 50.0f, 0.0f, 21.0f);
        const auto body = kittest::pixelAlong (50.0f, 50.0f, 90.0f * degrees, 20.0f);

        EXPECT_TRUE (colourNear (enabled, left.x, left.y, qv::colours::accent));
        EXPECT_TRUE (colourNear (enabled, right.x, right.y, qv::colours::accentSoft));
        // Disabled swaps the arc colours to textDim and outline, while the loop below shows
        // pointer and body stay the same.
        EXPECT_TRUE (colourNear (disabled, left.x, left.y, qv::colours::textDim));
        EXPECT_TRUE (colourNear (disabled, right.x, right.y, qv::colours::outline));

        for (auto* image : { &enabled, &disabled })
        {
            EXPECT_TRUE (colourNear (*image, pointer.x, pointer.y, qv::colours::text));
            EXPECT_TRUE (colourNear (*image, body.x, body.y, qv::colours::panel));
        }

        // At position 1 the value arc reaches past the top, so the top of the track reads accent.
        const auto full = drawRotary (lf, 100, 1.0f);
        const auto top = kittest::pixelAlong (50.0f, 50.0f, 0.0f, 40.9f);
        EXPECT_TRUE (colourNear (full, top.x, top.y, qv::colours::accent));
    }

    // 40 x 40: R 14, stroke 3 (the minimum), arc radius 12.5, body 8.3, pointer 3 wide, 0.565..4.3 from the centre.
    {
        // At 40 px, the stroke would fall under its floor, so the 3 px minimum sets the radii
        // given above.
        const auto c = drawRotary (lf, 40, 0.5f);
        const struct { float angle, distance; juce::Colour colour; } probes[] = {
            { -90.0f * degrees, 12.5f, qv::colours::accent },
            {  90.0f * degrees, 12.5f, qv::colours::accentSoft },
            {  90.0f * degrees, 15.5f, canvasColour },
            {  90.0f * degrees, 6.0f,  qv::colours::panel },
            {  0.0f,            2.5f,  qv::colours::text },
            {  0.0f,            5.9f,  qv::colours::panel },
        };

        for (const auto& p : probes)
        {
            SCOPED_TRACE (std::to_string (p.angle / degrees) + " deg at " + std::to_string (p.distance));
            const auto px = kittest::pixelAlong (20.0f, 20.0f, p.angle, p.distance);
            EXPECT_TRUE (colourNear (c, px.x, px.y, p.colour));
        }
    }
}

/** A store holding knob art; the fixture keeps its table alive. */
struct KnobStore
{
    // Loads a two-tone still image, the manifest text, a 64-frame strip, a 62-frame strip and
    // undecodable bytes, then builds the skin through an ArtStore.
    explicit KnobStore (const std::string& manifest)
    {
        table.addPng ("knob_png", kittest::twoToneImage (20, 20, juce::Colours::red, juce::Colours::blue));
        table.addText ("art_json", manifest);

        std::vector<juce::Colour> frames;
        // Frame i has red = i * 4, so frame 63 is (252, 50, 150) and every frame is distinct.
        for (int i = 0; i < 64; ++i)
            frames.push_back (juce::Colour ((juce::uint8) (i * 4), 50, 150));

        table.addPng ("dial_png", kittest::stripImage (frames, 2, 2));
        table.addPng ("dial62_png", kittest::stripImage ({ frames.begin(), frames.begin() + 62 }, 2, 2));
        table.add ("broken_png", juce::MemoryBlock ("junk", 4));

        // source() makes this table the one that answers lookups, so it must run before the store
        // is built. The store itself is kept alive beside the skin.
        store = std::make_unique<qv::ArtStore> (table.source());
        skin = store->makeSkin();
        lf.skin = &skin;
    }

    // Must follow the same formula as the constructor's frames, so expected colours match the
    // strips exactly.
    static juce::Colour frameColour (int i)   { return juce::Colour ((juce::uint8) (i * 4), 50, 150); }

    // Declared first so the table and store outlive the skin and look-and-feel that refer to them.
    ResourceTable table;
    std::unique_ptr<qv::ArtStore> store;
    qv::Skin skin;
    qv::LookAndFeel lf;
};

TEST_F (KitLookAndFeel, RotaryArtRotatesAStillImageOrPicksAFrame)
{
    // The manifest gives the frame counts for both strips.
    KnobStore k (R"({"frames": {"dial": 64, "dial62": 62}})");

    // Still image: turned by the angle inside the 88 x 88 square centred in the area.
    {
        // A sweep from 0 to pi puts position 0 at angle 0, upright with red on top, and position 1
        // at pi, half a turn, so blue is on top.
        const auto upright = drawRotary (k.lf, 100, 0.0f, true, {}, 0.0f, juce::MathConstants<float>::pi);
        EXPECT_TRUE (colourNear (upright, 50, 10, juce::Colours::red));
        EXPECT_TRUE (colourNear (upright, 50, 90, juce::Colours::blue));
        // The 88 x 88 square centred in 100 spans 6..94, so y 3 lies outside it and stays black.
        EXPECT_TRUE (colourNear (upright, 50, 3, canvasColour));

        const auto turned = drawRotary (k.lf, 100, 1.0f, true, {}, 0.0f, juce::MathConstants<float>::pi);
        EXPECT_TRUE (colourNear (turned, 50, 10, juce::Colours::blue));
        EXPECT_TRUE (colourNear (turned, 50, 90, juce::Colours::red));

        // Disabled: a background veil at 0.55 over the square only.
        const auto veiled = drawRotary (k.lf, 100, 0.0f, false, {}, 0.0f, juce::MathConstants<float>::pi);
        EXPECT_TRUE (colourNear (veiled, 50, 10, juce::Colours::red.overlaidWith (qv::colours::background.withAlpha (0.55f))));
        // The veil covers only the square, so x 3 stays pure black.
        EXPECT_TRUE (colourNear (veiled, 3, 50, canvasColour));
    }

    // Film strips: (count - 1) x position rounded half to even.
    struct Case { const char* art; float position; int frame; };
    // dial at 0.5 gives 63 * 0.5 = 31.5, which rounds to even 32. dial62 gives 61 * 0.5 = 30.5,
    // which rounds to even 30. The ends give 0 and 63.
    const Case cases[] = { { "dial", 0.5f, 32 }, { "dial62", 0.5f, 30 }, { "dial", 0.0f, 0 }, { "dial", 1.0f, 63 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.art) + " at " + std::to_string (c.position));
        const auto canvas = drawRotary (k.lf, 100, c.position, true, c.art);
        // A tolerance of 1 separates neighbouring frames, whose red differs by 4.
        EXPECT_TRUE (colourNear (canvas, 50, 50, KnobStore::frameColour (c.frame), 1));
        EXPECT_TRUE (colourNear (canvas, 7, 7, KnobStore::frameColour (c.frame), 1));   // fills r
        // x 4 lies outside the filled area, so the frame is not drawn to the full canvas edge.
        EXPECT_TRUE (colourNear (canvas, 4, 50, canvasColour));
    }

    const auto veiledStrip = drawRotary (k.lf, 100, 0.5f, false, "dial");
    EXPECT_TRUE (colourNear (veiledStrip, 7, 7, KnobStore::frameColour (32).overlaidWith (qv::colours::background.withAlpha (0.55f))));
    EXPECT_TRUE (colourNear (veiledStrip, 4, 50, canvasColour));
}

TEST_F (KitLookAndFeel, RotaryFallsBackToTheDialWhenTheArtCannotServe)
{
    // An empty manifest declares no strips, and the still image is not drawn here either: each
    // case must show the vector track.
    KnobStore k ("{}");
    const auto top = kittest::pixelAlong (50.0f, 50.0f, 0.0f, 40.9f);

    // Named art the store lacks, art that doesn't decode, a skin without a store.
    for (auto* name : { "absent", "broken" })
    {
        SCOPED_TRACE (name);
        const auto canvas = drawRotary (k.lf, 100, 0.0f, true, name);
        // The top track pixel at position 0 is accentSoft only when the vector dial was drawn.
        EXPECT_TRUE (colourNear (canvas, top.x, top.y, qv::colours::accentSoft));
    }

    // A copy of the skin with the store cleared, so the art lookup has no store while the rest of
    // the skin stays the same.
    qv::Skin storeless = k.skin;
    storeless.store = nullptr;
    k.lf.skin = &storeless;
    const auto canvas = drawRotary (k.lf, 100, 0.0f);
    EXPECT_TRUE (colourNear (canvas, top.x, top.y, qv::colours::accentSoft));
}

//==============================================================================
TEST_F (KitLookAndFeel, MenusBecomeChildrenOfTheEnclosingEditor)
{
    StubProcessor processor;
    StubEditor editor (processor);
    juce::Component holder, loose, explicitParent;
    juce::TextButton inner;
    editor.addAndMakeVisible (holder);
    holder.addAndMakeVisible (inner);

    qv::LookAndFeel lf;

    // The target sits two levels under the editor, so the search climbs ancestors to the enclosing
    // editor.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&inner)), &editor);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&editor)), &editor);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&inner)
                                                        .withParentComponent (&explicitParent)), &explicitParent);
    // A component outside any editor yields no parent, as does options with no target at all.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&loose)), nullptr);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST_F (KitLookAndFeel, ComboMenusOpenInFullWhenTheListFitsTheEditor)
{
    StubProcessor processor;
    StubEditor editor (processor);
    qv::LookAndFeel lf;
    juce::Label label;
    label.setSize (80, 20);

    // Builds a combo box with the given item count and id 3 selected, optionally inside a parent,
    // then returns the item the menu options force into view. 0 means none is forced.
    const auto visibleItemFor = [&] (int items, juce::Component* parent)
    {
        juce::ComboBox box;
        for (int i = 1; i <= items; ++i)
            box.addItem ("item " + juce::String (i), i);
        box.setSelectedId (3, juce::dontSendNotification);

        // The box must be inside the parent when the options are built, since the editor is found
        // from the box's ancestors. It is removed before returning so the local box never dies
        // while attached.
        if (parent != nullptr)
            parent->addAndMakeVisible (box);

        const auto options = lf.getOptionsForComboBoxPopupMenu (box, label);

        if (parent != nullptr)
            parent->removeChildComponent (&box);

        return options.getItemThatMustBeVisible();
    };

    EXPECT_EQ (visibleItemFor (5, &editor), 0);      // 5 x 20 + 12 = 112 < 509
    EXPECT_EQ (visibleItemFor (24, &editor), 0);     // 492 < 509
    EXPECT_EQ (visibleItemFor (25, &editor), 3);     // 512: the selected item must show
    EXPECT_EQ (visibleItemFor (30, &editor), 3);
    // With no enclosing editor the framework's own options apply, which keep the selected item
    // visible.
    EXPECT_EQ (visibleItemFor (5, nullptr), 3);      // outside any editor: the framework's options

    juce::Component nested;
    editor.addAndMakeVisible (nested);
    // A box nested one level below the editor still finds it and gets the full list.
    EXPECT_EQ (visibleItemFor (5, &nested), 0);
}

} // namespace
