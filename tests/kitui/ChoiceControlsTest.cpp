/*
 * Tests three choice controls, each on fresh art built from a manifest. The selector either steps
 * through its items on a left press or drops down a list. The art button picks one frame of a
 * horizontal image strip from its state and frame count. The button group builds one radio button
 * per value of a parameter and follows that parameter in both directions. Painting goes through a
 * recording renderer so the tests read back each image op, its picture and its area instead of
 * pixels.
 */
#include "KitTestSupport.h"

using namespace kittest;
using Op = RecordingRenderer::Op;

namespace
{
/** A store with a selector strip, a three-frame button strip and a words strip. */
struct ChoiceArt : ArtSkin
{
    // Both strips hold three 10-pixel frames (red, lime, blue), so each is 30 pixels wide, and the
    // words strip holds two (white, black). The manifest is applied by finish only after every
    // image is registered, so its frame counts apply to the strips above.
    explicit ChoiceArt (const juce::String& manifest = {}, bool words = false)
    {
        art.image ("selector_png", stripImage (10, 10, { juce::Colours::red, juce::Colours::lime, juce::Colours::blue }));
        art.image ("button_png", stripImage (10, 10, { juce::Colours::red, juce::Colours::lime, juce::Colours::blue }));
        if (words)
            art.image ("words_png", stripImage (10, 10, { juce::Colours::white, juce::Colours::black }));
        finish (manifest);
    }
};

// Records one paint of the component and keeps only the image ops, in the order they were drawn.
std::vector<Op> imagesOf (juce::Component& c)
{
    Recording rec (c);
    return rec.renderer->ofKind (Op::image);
}

juce::Colour firstImageColour (juce::Component& c)
{
    const auto images = imagesOf (c);
    return images.empty() ? juce::Colour() : images[0].picture.getPixelAt (0, 0);
}

/** Paints the art button the way JUCE would in a given state. */
std::vector<Op> paintButton (qv::ArtButton& button, bool highlighted, bool down)
{
    // The target matches the button's size and starts cleared, so only what paintButton draws
    // lands in the recording.
    juce::Image target (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    RecordingRenderer renderer (target);
    juce::Graphics g (renderer);
    // Calls paintButton directly with explicit flags, so each highlight and press state can be
    // checked without sending mouse events.
    button.paintButton (g, highlighted, down);
    return renderer.ops;
}
} // namespace

//==============================================================================
TEST (Selector, CycleModeStepsThroughTheItems)
{
    // The label becomes the title and the description, while the component name stays empty.
    qv::Selector selector ("Shape", qv::Selector::cycle);
    EXPECT_EQ (selector.getTitle(), "Shape");
    EXPECT_EQ (selector.getDescription(), "Shape");
    EXPECT_TRUE (selector.getName().isEmpty());

    selector.addItemList ({ "A", "B", "C" }, 1);
    int changes = 0;
    selector.onChange = [&] { ++changes; };

    // With no selection, a left press in cycle mode picks index 0 and fires onChange at once,
    // without a message pump.
    selector.mouseDown (mouseEvent (selector));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0) << "nothing selected: the first";
    EXPECT_EQ (changes, 1) << "told at once";

    // Index 2 is the last of three items, so the next press steps to 3 and wraps back to 0, again
    // without opening a popup.
    selector.setSelectedItemIndex (2, juce::dontSendNotification);
    selector.mouseDown (mouseEvent (selector));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0) << "from the last back to the first";
    EXPECT_FALSE (selector.isPopupActive());

    // A right press goes to the combo box itself, which leaves the choice alone.
    selector.mouseDown (mouseEvent (selector, juce::ModifierKeys::rightButtonModifier));
    // The count stays at 2, one for each left press, because the right press changes nothing.
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (changes, 2);
}

TEST (Selector, DropDownAndEmptySelectorsBehaveLikeComboBoxes)
{
    // An empty cycle selector has nothing to step to, so a press opens the popup and leaves the
    // index at -1.
    qv::Selector empty ("Shape", qv::Selector::cycle);
    empty.mouseDown (mouseEvent (empty));
    EXPECT_EQ (empty.getSelectedItemIndex(), -1);
    EXPECT_TRUE (empty.isPopupActive());
    // Hidden before the selector goes out of scope, so no popup outlives its owner.
    empty.hidePopup();

    qv::Selector dropDown ("Shape", qv::Selector::dropDown);
    dropDown.addItemList ({ "A", "B" }, 1);
    // Drop-down mode opens the popup even when items exist, and the selection waits for a pick.
    dropDown.mouseDown (mouseEvent (dropDown));
    EXPECT_EQ (dropDown.getSelectedItemIndex(), -1);
    EXPECT_TRUE (dropDown.isPopupActive());
    dropDown.hidePopup();
}

TEST (Selector, FaceIsTheFrameOfTheSelection)
{
    // frame is the expected colour at the left of the drawn picture, and frameWidth is the
    // expected width of the cut-out frame.
    struct Case { const char* manifest; int items; int selected; juce::Colour frame; int frameWidth; };
    const Case cases[] = {
        // No frame count for "selector": one frame per item.
        { "", 3, 1, juce::Colours::lime, 10 },
        { "", 3, -1, juce::Colours::red, 10 },
        // Two items: the 30-pixel strip read as two frames of 15.
        { "", 2, 1, juce::Colours::lime, 15 },
        // A strip shorter than the list: later items show its last frame.
        { R"({ "frames": { "selector": 2 } })", 4, 3, juce::Colours::lime, 15 },
    };

    // In the two-item case the 30-pixel strip splits into frames of 15, so frame 1 starts at x =
    // 15, inside the lime band at 10 to 19. With "selector": 2, item 3 is clamped to frame 1 of
    // that same split. Selection -1 draws frame 0, which is red.
    for (auto& c : cases)
    {
        ChoiceArt art (c.manifest);
        qv::Selector selector ("Shape", qv::Selector::dropDown);
        selector.setBounds (0, 0, 60, 20);
        for (int i = 0; i < c.items; ++i)
            selector.addItem ("item " + juce::String (i), i + 1);
        selector.setSelectedItemIndex (c.selected, juce::dontSendNotification);

        // Finding art under the key also makes the combo box text transparent, so only the frame
        // shows.
        selector.setSkin (&art.skin, "selector");
        EXPECT_TRUE (selector.hasArt());
        EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);

        const auto images = imagesOf (selector);
        ASSERT_EQ (images.size(), 1u);
        EXPECT_EQ (images[0].picture.getPixelAt (0, 0), c.frame) << c.manifest << " item " << c.selected;
        EXPECT_EQ (images[0].picture.getWidth(), c.frameWidth);
        // The single frame is stretched over the whole 60 x 20 selector, whatever the frame's own
        // width.
        EXPECT_TRUE (rectNear (images[0].area, { 0.0f, 0.0f, 60.0f, 20.0f }));
    }

    ChoiceArt art;
    qv::Selector plain ("Shape", qv::Selector::dropDown);
    // An unknown key leaves the selector without art and keeps the kit's text colour.
    plain.setSkin (&art.skin, "missing");
    EXPECT_FALSE (plain.hasArt());
    EXPECT_EQ (plain.findColour (juce::ComboBox::textColourId), qv::colours::text);
}

//==============================================================================
TEST (ArtButton, ChoosesItsFrameFromStateAndCount)
{
    // Pressed or on shows frame 1, and hover has its own frame only with a third frame and only
    // while neither pressed nor on. With two frames of 15, frame 1 begins at x = 15 (lime). With
    // three of 10, frame 2 begins at x = 20 (blue). With one frame every state shows red.
    struct Case { const char* manifest; bool highlighted, down, on; juce::Colour frame; };
    const auto off = juce::Colours::red, on = juce::Colours::lime, hover = juce::Colours::blue;
    const Case cases[] = {
        // Default two frames: hover looks like off.
        { "", false, false, false, off },
        { "", true,  false, false, off },
        { "", false, true,  false, on },
        { "", false, false, true,  on },
        { R"({ "frames": { "button": 3 } })", true, false, false, hover },
        { R"({ "frames": { "button": 3 } })", true, false, true,  on },
        { R"({ "frames": { "button": 3 } })", true, true,  false, on },
        { R"({ "frames": { "button": 1 } })", false, true, true,  off },
    };

    for (auto& c : cases)
    {
        ChoiceArt art (c.manifest);
        qv::ArtButton button ("Go");
        button.setBounds (0, 0, 60, 20);
        // The skin is set through the public field rather than a setter.
        button.skin = &art.skin;
        button.setToggleState (c.on, juce::dontSendNotification);

        const auto ops = paintButton (button, c.highlighted, c.down);
        // Exactly one image op must appear, so the state picks a single frame rather than layering
        // several.
        const auto images = std::count_if (ops.begin(), ops.end(), [] (auto& op) { return op.kind == Op::image; });
        ASSERT_EQ (images, 1) << c.manifest;
        const auto& frame = *std::find_if (ops.begin(), ops.end(), [] (auto& op) { return op.kind == Op::image; });
        EXPECT_EQ (frame.picture.getPixelAt (0, 0), c.frame) << c.manifest << " hl " << c.highlighted << " down " << c.down << " on " << c.on;
        EXPECT_TRUE (rectNear (frame.area, { 0.0f, 0.0f, 60.0f, 20.0f }));
    }
}

TEST (ArtButton, LettersFromTheWordsStripOrWithItsText)
{
    ChoiceArt art ({}, true);
    qv::ArtButton button ("Go");
    EXPECT_EQ (button.getButtonText(), "Go");
    EXPECT_EQ (button.getTitle(), "Go");
    EXPECT_EQ (button.getDescription(), "Go");
    button.setBounds (0, 0, 60, 20);
    button.skin = &art.skin;

    // Words strip present but no frame chosen: the text, in the background colour while on.
    button.setToggleState (true, juce::dontSendNotification);
    // Two glyph ops, one per letter of "Go", show that the text was drawn, and the toggle state
    // picks the colour.
    auto ops = paintButton (button, false, false);
    std::vector<Op> glyphs;
    for (auto& op : ops)
        if (op.kind == Op::glyph)
            glyphs.push_back (op);
    ASSERT_EQ (glyphs.size(), 2u);
    EXPECT_EQ (glyphs[0].fill.colour, qv::colours::background);

    button.setToggleState (false, juce::dontSendNotification);
    ops = paintButton (button, false, false);
    EXPECT_EQ (std::find_if (ops.begin(), ops.end(), [] (auto& op) { return op.kind == Op::glyph; })->fill.colour,
               qv::colours::text);

    // A chosen frame letters from the strip, over the whole button, whatever the state.
    button.setLetteringFrame (1, 2);
    button.setToggleState (true, juce::dontSendNotification);
    ops = paintButton (button, false, false);
    // Exactly two ops are drawn, and the second is the lettering picture stretched over the whole
    // button.
    ASSERT_EQ (ops.size(), 2u);
    EXPECT_EQ (ops[1].kind, Op::image);
    EXPECT_EQ (ops[1].picture.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_TRUE (rectNear (ops[1].area, { 0.0f, 0.0f, 60.0f, 20.0f }));

    // Without the words strip a chosen frame falls back to the text.
    ChoiceArt noWords;
    // A skin with no words strip makes the chosen frame fall back to drawing the two glyphs.
    button.skin = &noWords.skin;
    ops = paintButton (button, false, false);
    EXPECT_EQ (std::count_if (ops.begin(), ops.end(), [] (auto& op) { return op.kind == Op::glyph; }), 2);
}

TEST (ArtButton, WithoutArtPaintsLikeATextButton)
{
    // With no skin the button paints through the kit look-and-feel, so its first op is the filled
    // face path and no image is drawn.
    qv::LookAndFeel lookAndFeel;
    qv::ArtButton button ("Go");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 60, 20);

    const auto ops = paintButton (button, false, false);
    ASSERT_FALSE (ops.empty());
    EXPECT_EQ (ops[0].kind, Op::path);
    EXPECT_EQ (ops[0].fill.colour, qv::colours::panel) << "the kit's plain button face";
    EXPECT_TRUE (std::none_of (ops.begin(), ops.end(), [] (auto& op) { return op.kind == Op::image; }));
    // Detached before the end of the scope, so the button no longer points at the look-and-feel
    // while the locals go.
    button.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
// processor is declared before mode, so the state exists when the member initialiser looks up the
// "mode" parameter.
struct GroupRig
{
    TestProcessor processor;
    juce::RangedAudioParameter& mode = *processor.state.getParameter ("mode");

    // Converts a choice index to the parameter's normalised value and notifies listeners, the way
    // a host or automation move would.
    void setMode (int index) { mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index)); }
    // Rounds the index back from the normalised value, since the conversion may not return an
    // exact whole number.
    int modeIndex() const    { return juce::roundToInt (mode.convertFrom0to1 (mode.getValue())); }

    static std::vector<bool> states (const qv::ButtonGroup& group)
    {
        std::vector<bool> result;
        // Collects the toggle states in button order, so a test can compare the whole group in one
        // check.
        for (int i = 0; i < group.getNumButtons(); ++i)
            result.push_back (group.getButton (i)->getToggleState());
        return result;
    }
};
} // namespace

TEST (ButtonGroup, OneRadioButtonPerValueConnectedToItsNeighbours)
{
    GroupRig rig;
    qv::ButtonGroup group (rig.processor.state, "mode", "Mode");

    EXPECT_EQ (group.getTitle(), "Mode");
    EXPECT_EQ (group.getDescription(), "Mode");
    EXPECT_TRUE (group.isFocusContainer());
    ASSERT_EQ (group.getNumButtons(), 3);

    const char* names[] = { "Near", "Mid", "Far" };
    // End buttons join only their inner neighbour, and the middle one joins both sides.
    const int edges[] = { juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft };

    // Group ids start at or above this value, and each new group takes the next one, as the second
    // group below shows.
    const auto groupId = group.getButton (0)->getRadioGroupId();
    EXPECT_GE (groupId, 39680);

    for (int i = 0; i < 3; ++i)
    {
        auto* b = group.getButton (i);
        EXPECT_EQ (b->getButtonText(), names[i]);
        EXPECT_EQ (b->getTitle(), names[i]);
        EXPECT_EQ (b->getDescription(), juce::String ("Mode: ") + names[i]);
        EXPECT_EQ (b->getConnectedEdgeFlags(), edges[i]);
        EXPECT_EQ (b->getRadioGroupId(), groupId);
        EXPECT_TRUE (b->getClickingTogglesState());
        EXPECT_TRUE (b->isVisible());
        EXPECT_EQ (b->getParentComponent(), &group);
    }

    // The initial value shows straight from the constructor, without pumping messages.
    EXPECT_EQ (GroupRig::states (group), (std::vector<bool> { true, false, false })) << "the initial value shows at once";

    qv::ButtonGroup second (rig.processor.state, "mode", "Mode");
    EXPECT_EQ (second.getButton (0)->getRadioGroupId(), groupId + 1) << "every group its own id";
}

TEST (ButtonGroup, FollowsTheParameterBothWays)
{
    GroupRig rig;
    qv::ButtonGroup group (rig.processor.state, "mode", "Mode");

    rig.setMode (2);
    // A parameter move made on the message thread reaches the buttons at once.
    EXPECT_EQ (GroupRig::states (group), (std::vector<bool> { false, false, true }));

    // A click on "Mid", delivered the way JUCE delivers it.
    group.getButton (1)->triggerClick();
    // The click is posted as a message, so the loop must run before the parameter changes.
    pumpMessages (100);
    EXPECT_EQ (rig.modeIndex(), 1);
    EXPECT_EQ (GroupRig::states (group), (std::vector<bool> { false, true, false }));

    // Clicking the button that is on leaves it on and the parameter where it was.
    group.getButton (1)->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (rig.modeIndex(), 1);
    EXPECT_EQ (GroupRig::states (group), (std::vector<bool> { false, true, false }));
}

TEST (ButtonGroup, ShowsTheNearestValueWithTiesToEven)
{
    GroupRig rig;
    qv::ButtonGroup group (rig.processor.state, "mode", "Mode");

    struct Case { float v; std::vector<bool> on; };
    const Case cases[] = {
        { 1.4f, { false, true, false } },
        { 1.5f, { false, false, true } },
        { 0.5f, { true, false, false } },
        { 5.0f, { false, false, false } },
        { -1.0f, { false, false, false } },
    };

    for (auto& c : cases)
    {
        // Values are in index units and round half to even: 1.4 gives 1, 1.5 gives 2 and 0.5 gives
        // 0. Values past either end, such as 5 or -1, turn every button off.
        group.showParameterValue (c.v);
        EXPECT_EQ (GroupRig::states (group), c.on) << c.v;
    }
}

TEST (ButtonGroup, LaysOutInARowOrAColumn)
{
    GroupRig rig;
    qv::ButtonGroup group (rig.processor.state, "mode", "Mode");

    struct Case { juce::Rectangle<int> bounds; bool vertical; juce::Rectangle<int> expected[3]; };
    // Each edge sits at floor(i * extent / 3), so 100 splits as 0, 33, 66, 100 and 20 as 0, 6, 13,
    // 20. A group taller than wide stacks as a column even with vertical off.
    const Case cases[] = {
        { { 0, 0, 100, 20 }, false, { { 0, 0, 33, 20 }, { 33, 0, 33, 20 }, { 66, 0, 34, 20 } } },
        { { 0, 0, 60, 90 },  false, { { 0, 0, 60, 30 }, { 0, 30, 60, 30 }, { 0, 60, 60, 30 } } },
        { { 0, 0, 100, 20 }, true,  { { 0, 0, 100, 6 }, { 0, 6, 100, 7 }, { 0, 13, 100, 7 } } },
    };

    for (auto& c : cases)
    {
        group.setVertical (c.vertical);
        group.setBounds (c.bounds);
        // The third case reuses the first case's size, so setBounds alone would not call resized
        // again.
        group.resized();

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (group.getButton (i)->getBounds(), c.expected[i]) << c.bounds.toString() << " button " << i;
    }
}

TEST (ButtonGroup, SkinAndHelpReachEveryButton)
{
    GroupRig rig;
    ChoiceArt art;
    qv::ButtonGroup group (rig.processor.state, "mode", "Mode");

    // The skin and the help text are copied onto every button, not just kept on the group.
    group.setSkin (&art.skin);
    group.setHelpText ("Pick one");

    EXPECT_EQ (group.getHelpText(), "Pick one");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (group.getButton (i)->skin, &art.skin);
        EXPECT_EQ (group.getButton (i)->getHelpText(), "Pick one");
    }
}

TEST (ButtonGroup, UnknownOrContinuousParametersGiveNoButtons)
{
    GroupRig rig;

    // An unknown parameter id gives no buttons and no children, and every setter and
    // showParameterValue still runs without effect.
    qv::ButtonGroup unknown (rig.processor.state, "nothing", "Nothing");
    EXPECT_EQ (unknown.getTitle(), "Nothing");
    EXPECT_EQ (unknown.getDescription(), "Nothing");
    EXPECT_EQ (unknown.getNumButtons(), 0);
    unknown.setBounds (0, 0, 100, 20);
    unknown.setSkin (nullptr);
    unknown.setHelpText ("help");
    unknown.showParameterValue (1.0f);
    EXPECT_EQ (unknown.getNumChildComponents(), 0);

    // A continuous parameter has no value strings; the group still follows it (harmlessly).
    qv::ButtonGroup continuous (rig.processor.state, "distance", "Distance");
    EXPECT_EQ (continuous.getNumButtons(), 0);
    // Moving the parameter and laying out with no buttons must both run without failing.
    rig.processor.state.getParameter ("distance")->setValueNotifyingHost (0.7f);
    continuous.resized();
}

// The parameter moves on the message thread, where the attachment delivers at once, while each
// button is being deleted: with the attachment released first, no button hears of it.
TEST (ButtonGroup, GoesBeforeItsParameterWithoutCallbacksIntoDeletedButtons)
{
    // As each button is deleted, this listener moves the parameter and then counts how many
    // remaining buttons are on. It unregisters from the dying button and drops it from survivors
    // first, so it never reads a destroyed button.
    struct MoveWhileDeleting : juce::ComponentListener
    {
        explicit MoveWhileDeleting (GroupRig& r) : rig (r) {}

        void componentBeingDeleted (juce::Component& going) override
        {
            going.removeComponentListener (this);
            survivors.erase (std::remove_if (survivors.begin(), survivors.end(),
                                             [&] (juce::Component* b) { return b == &going; }),
                             survivors.end());
            // Flipping between 0 and 1 makes every deletion a real change that a still-attached
            // group would pass to its buttons.
            rig.setMode (rig.modeIndex() == 0 ? 1 : 0);
            ++moves;

            for (auto* b : survivors)
                turnedOn += b->getToggleState() ? 1 : 0;
        }

        GroupRig& rig;
        std::vector<qv::ArtButton*> survivors;
        int moves = 0, turnedOn = 0;
    };

    GroupRig rig;
    auto group = std::make_unique<qv::ButtonGroup> (rig.processor.state, "mode", "Mode");
    rig.setMode (2);   // the last button, the first to go, is the only one on

    MoveWhileDeleting watch (rig);
    for (int i = 0; i < group->getNumButtons(); ++i)
    {
        // Listens on every button, so each of the three deletions triggers a move.
        group->getButton (i)->addComponentListener (&watch);
        watch.survivors.push_back (group->getButton (i));
    }

    // Three moves and no button turned on show that the attachment was released before any button
    // went, so no move reached a button.
    group.reset();
    EXPECT_EQ (watch.moves, 3);
    EXPECT_EQ (watch.turnedOn, 0);

    rig.setMode (2);   // and nothing is left listening once the group is gone
    EXPECT_EQ (rig.modeIndex(), 2);
}
