/*
 * Supplies the fixtures the kit tests share: a stub processor with a two-parameter tree, generated
 * solid and film-strip images, a resource table, a recording software renderer, rectangle checks,
 * a repaint counter and synthetic mouse events. TestArt keeps PNG or JSON bytes by name, and its
 * source() hands out a table whose lookup goes through one static pointer, so the most recently
 * built or sourced table answers. Recording paints a component as soon as it is built, so its ops
 * are ready once it exists. A global gtest environment starts a private Xvfb and JUCE's GUI before
 * any test runs and stops both after the last.
 */
#include "KitTestSupport.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kittest
{

//==============================================================================
static juce::AudioProcessorValueTreeState::ParameterLayout testLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The 8..80 range and default of 16 are what the knob tests read back as the slider's maximum
    // and starting value.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "distance", 1 }, "Distance",
                                                             juce::NormalisableRange<float> (8.0f, 80.0f), 16.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "Near", "Mid", "Far" }, 0));
    return layout;
}

// The tree has no undo manager and the type "STATE"; it is built after the base processor, so it
// can attach to *this.
TestProcessor::TestProcessor()
    : StubAudioProcessor ("Kit test", BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      state (*this, nullptr, "STATE", testLayout())
{
}

//==============================================================================
juce::Image solidImage (int width, int height, juce::Colour colour)
{
    // The image starts cleared to transparent, then the whole area is filled with the colour.
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Image stripImage (int frameWidth, int height, const std::vector<juce::Colour>& frameColours)
{
    // Total width is one frame per colour, e.g. three colours at frameWidth 10 give a
    // 30-pixel-wide strip.
    juce::Image image (juce::Image::ARGB, frameWidth * (int) frameColours.size(), height, true);

    // Frame i covers x from i * frameWidth to (i + 1) * frameWidth.
    for (size_t i = 0; i < frameColours.size(); ++i)
        image.clear ({ (int) i * frameWidth, 0, frameWidth, height }, frameColours[i]);

    return image;
}

//==============================================================================
static TestArt* answeringTable = nullptr;

// The newest table takes over lookups.
TestArt::TestArt()  { answeringTable = this; }
// Only the answering table clears the pointer, so destroying an older table leaves a newer one
// answering.
TestArt::~TestArt() { if (answeringTable == this) answeringTable = nullptr; }

TestArt& TestArt::image (const std::string& resourceName, const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    // Resources hold encoded PNG bytes, not pixels, in the same form as generated data.
    juce::PNGImageFormat().writeImageToStream (picture, out);
    // A repeated name replaces the bytes but is listed again in names.
    blobs[resourceName] = out.getMemoryBlock();
    names.push_back (resourceName);
    return *this;
}

TestArt& TestArt::json (const std::string& resourceName, const juce::String& text)
{
    // The generator puts a zero after the counted bytes; keep that here too.
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    blobs[resourceName] = block;
    names.push_back (resourceName);
    return *this;
}

qv::ArtSource TestArt::source()
{
    // namePointers point into the strings held by names, so call this after the last image() or
    // json().
    namePointers.clear();

    for (auto& n : names)
        namePointers.push_back (n.c_str());

    // Handing out a source also makes this table the one the static lookup reads from.
    answeringTable = this;
    return { namePointers.data(), (int) namePointers.size(), &TestArt::lookup };
}

const char* TestArt::lookup (const char* name, int& size)
{
    // With no table alive, every lookup misses.
    if (answeringTable == nullptr)
        return nullptr;

    // Counted before the search, so misses count too.
    ++answeringTable->lookups;
    const auto it = answeringTable->blobs.find (name);

    if (it == answeringTable->blobs.end())
        return nullptr;

    const auto isText = juce::String (name).endsWith ("_json");
    // Names ending in "_json" report one byte less, leaving the stored zero outside the count:
    // "{}" is kept as 3 bytes and reported as 2.
    size = (int) it->second.getSize() - (isText ? 1 : 0);
    return static_cast<const char*> (it->second.getData());
}

//==============================================================================
RecordingRenderer::RecordingRenderer (const juce::Image& target, float scale)
    : juce::LowLevelGraphicsSoftwareRenderer (target), physicalScale (scale)
{
}

void RecordingRenderer::setFill (const juce::FillType& f)
{
    // The fill is remembered so each recorded op carries the fill in force when it was drawn.
    currentFill = f;
    LowLevelGraphicsSoftwareRenderer::setFill (f);
}

void RecordingRenderer::setOpacity (float opacity)
{
    // Opacity is folded into the remembered fill, so ops show the alpha actually used.
    currentFill.setOpacity (opacity);
    LowLevelGraphicsSoftwareRenderer::setOpacity (opacity);
}

void RecordingRenderer::fillRect (const juce::Rectangle<int>& r, bool replace)
{
    // The picture and transform stay empty for rectangles.
    ops.push_back ({ Op::rect, r.toFloat(), currentFill, {}, {} });
    LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
}

void RecordingRenderer::fillRect (const juce::Rectangle<float>& r)
{
    ops.push_back ({ Op::rect, r, currentFill, {}, {} });
    LowLevelGraphicsSoftwareRenderer::fillRect (r);
}

void RecordingRenderer::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    // The area is the path's bounds after the transform, in the context's coordinates.
    ops.push_back ({ Op::path, p.getBoundsTransformed (t), currentFill, {}, t });
    LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
}

void RecordingRenderer::drawImage (const juce::Image& im, const juce::AffineTransform& t)
{
    // The area is where the image lands: its own bounds mapped through the transform.
    ops.push_back ({ Op::image, im.getBounds().toFloat().transformedBy (t), currentFill, im, t });
    LowLevelGraphicsSoftwareRenderer::drawImage (im, t);
}

void RecordingRenderer::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // Glyph ops carry no area; only the transform says where the glyph went.
    ops.push_back ({ Op::glyph, {}, currentFill, {}, t });
    LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
}

// Returns copies of the matching ops in drawing order.
std::vector<RecordingRenderer::Op> RecordingRenderer::ofKind (Op::Kind kind) const
{
    std::vector<Op> result;

    for (auto& op : ops)
        if (op.kind == kind)
            result.push_back (op);

    return result;
}

// Each side is at least 1 pixel, so a zero-size component still gets a drawable target.
Recording::Recording (juce::Component& c, float physicalScale)
    : target (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true),
      renderer (std::make_unique<RecordingRenderer> (target, physicalScale))
{
    juce::Graphics g (*renderer);
    // Only paint() runs: children and paintOverChildren are not drawn.
    c.paint (g);
}

juce::Colour centreColour (const juce::Image& image)
{
    // Integer halves pick the pixel, e.g. (50, 20) for a 100 x 40 image.
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

bool near (juce::Rectangle<float> a, juce::Rectangle<float> b, float tolerance)
{
    // Compares position and size, not corners, each within the tolerance inclusive.
    return std::abs (a.getX() - b.getX()) <= tolerance && std::abs (a.getY() - b.getY()) <= tolerance
        && std::abs (a.getWidth() - b.getWidth()) <= tolerance && std::abs (a.getHeight() - b.getHeight()) <= tolerance;
}

::testing::AssertionResult rectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    // The failure message names both rectangles so a failing EXPECT_TRUE shows the numbers.
    return ::testing::AssertionFailure() << "got " << actual.toString() << ", expected " << expected.toString();
}

//==============================================================================
namespace
{
// Component sends repaint requests of a component with a cached image to that image's invalidate
// calls, so counting those calls counts repaints.
struct CountingImage : juce::CachedComponentImage
{
    // The counter is shared, so the component, which owns this image, and the RepaintCounter can
    // be destroyed in either order.
    explicit CountingImage (std::shared_ptr<int> c) : counter (std::move (c)) {}
    void paint (juce::Graphics&) override {}
    // Returning true lets the repaint carry on as usual after being counted.
    bool invalidateAll() override                          { ++*counter; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++*counter; return true; }
    void releaseResources() override {}
    std::shared_ptr<int> counter;
};
} // namespace

RepaintCounter::RepaintCounter (juce::Component& c)
{
    // JUCE drops repaint requests of an invisible component before they reach the cached image.
    c.setVisible (true);
    // The component takes ownership of the image.
    c.setCachedComponentImage (new CountingImage (counter));
    *counter = 0;
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods)
{
    // The event sits at the centre of the local bounds, as both position and mouse-down position,
    // e.g. (120, 120) for a 240 x 240 knob, with one click and no drag.
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now, 1, false);
}

//==============================================================================
/** Every kit test process gets its own X server (the kit's components, mouse sources and
    windows need one) and an initialised JUCE GUI. */
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The server comes first so DISPLAY is set before JUCE opens its X connection.
        startXServer();
        ignoreXErrors();
        juce::initialiseJuce_GUI();
        // Tests run on this thread, so it becomes the message thread.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void TearDown() override
    {
        // Teardown runs in reverse: JUCE lets go of the display before the server is stopped.
        juce::shutdownJuce_GUI();
        stopXServer();
    }

private:
    void startXServer()
    {
        int fds[2];

        // If the pipe fails, no server is started and DISPLAY is left as it was.
        if (pipe (fds) != 0)
            return;

        // A failed fork returns -1: reading then ends at once, because the write end is closed,
        // and stopXServer skips it.
        xServer = fork();

        if (xServer == 0)
        {
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            // -displayfd makes Xvfb pick a free display and write its number to that descriptor;
            // the single screen is 1600 x 1200 at 24 bits, with TCP off.
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                    "-nolisten", "tcp", (char*) nullptr);
            // If exec fails, the child exits; its write end closes and the parent reads an empty
            // number.
            _exit (127);
        }

        // The parent keeps only the read end, so the read sees end of file if the child goes away.
        close (fds[1]);

        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c = 0;

        // Reads up to the newline or end of file, e.g. "99\n" yields DISPLAY ":99".
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;

        close (fds[0]);

        if (! number.empty())
            setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    /** JUCE installs its forgiving X error handler only in standalone applications; without
        it Xlib's default handler ends the process over a property a window manager would
        normally have defined. */
    static void ignoreXErrors()
    {
        // The library is left open, since the handler must stay in place; the handler type uses
        // void pointers, so no Xlib header is included.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);

            // A captureless lambda converts to a plain function pointer; returning 0 ignores each
            // error.
            if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
        }
    }

    void stopXServer()
    {
        // Only a forked server is stopped; -1 means none was started.
        if (xServer > 0)
        {
            kill (xServer, SIGTERM);
            // Waiting reaps the child so it does not linger.
            waitpid (xServer, nullptr, 0);
        }
    }

    pid_t xServer = -1;
};

// Registered during static initialisation, so gtest runs SetUp before the first test; gtest owns
// the environment.
static const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment);

} // namespace kittest
