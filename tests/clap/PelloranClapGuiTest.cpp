// The editor embedded in a plain X11 window, run under a virtual display (xvfb-run).

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <set>
#include <vector>

using namespace clap_test;

namespace
{
constexpr clap_id distanceId = 288459765;

// X errors are counted, not fatal, as in a real host.
int xErrors = 0;
int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// A bare virtual display has no window manager, so the atoms one would have created are missing.
void internWindowManagerAtoms (Display* display)
{
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
}

struct GuiFixture : ::testing::Test
{
    void SetUp() override
    {
        // The virtual display may still be starting up.
        for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt)
            if ((display = XOpenDisplay (nullptr)) == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ASSERT_NE (display, nullptr) << "no X display (run under xvfb-run)";
        XSetErrorHandler (countXError);
        internWindowManagerAtoms (display);
        XSync (display, False);
        xErrors = 0;
        ASSERT_TRUE (library.isOpen()) << library.error;
        plugin = std::make_unique<Plugin> (library, host, PELLORAN_CLAP_ID);
        ASSERT_TRUE (plugin->isValid());
        gui = plugin->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_NE (gui, nullptr);
        ASSERT_NE (params, nullptr);
    }

    void TearDown() override
    {
        plugin.reset();
        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fds.empty());
        EXPECT_EQ (host.threadViolations, 0);
        EXPECT_EQ (xErrors, 0);
        if (parent != 0)
            XDestroyWindow (display, parent);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Window makeParent (unsigned width, unsigned height)
    {
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0,
                                      BlackPixel (display, 0), BlackPixel (display, 0));
        XMapWindow (display, parent);
        XSync (display, False);
        return parent;
    }

    // The editor's own window inside a host window, or 0.
    Window editorWindowIn (Window hostWindow)
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned numChildren = 0;
        if (! XQueryTree (display, hostWindow, &root, &parentOfParent, &children, &numChildren))
            return 0;
        const Window first = numChildren > 0 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return first;
    }

    // The pixels of the host window's top-left width x height, row by row.
    std::vector<unsigned long> grab (Window hostWindow, unsigned width, unsigned height)
    {
        XSync (display, False);
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage (display, hostWindow, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        pixels.reserve ((size_t) width * height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                pixels.push_back (XGetPixel (image, (int) x, (int) y));
        XDestroyImage (image);
        return pixels;
    }

    // A press at one point, a drag by (dx, dy) in ten steps, and the release.
    void drag (int x, int y, int dx, int dy, OutputEvents& out)
    {
        XTestFakeMotionEvent (display, 0, x, y, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XFlush (display);
        pump (0.05, out);
        for (int step = 1; step <= 10; ++step)
        {
            XTestFakeMotionEvent (display, 0, x + dx * step / 10, y + dy * step / 10, 0);
            XFlush (display);
            pump (0.03, out);
        }
        XTestFakeButtonEvent (display, 1, False, 0);
        XFlush (display);
        pump (0.2, out);
    }

    // Drags from where the editor's controls sit at 720 x 540 until one of them moves the
    // parameter: the street face's pull tab, the plain face's knob, a generic editor's slider.
    void dragAControl (OutputEvents& out)
    {
        const int starts[][2] = { { 523, 440 }, { 360, 270 }, { 540, 20 } };
        for (auto& s : starts)
        {
            drag (s[0], s[1], 80, -80, out);
            if (! out.events.empty())
                break;
        }
    }

    double distance()
    {
        double value = -1.0;
        EXPECT_TRUE (params->get_value (plugin->plugin, distanceId, &value));
        return value;
    }

    // A host window of the first size with the editor shown in it at the second.
    void showEditor (unsigned parentWidth, unsigned parentHeight, uint32_t width, uint32_t height)
    {
        makeParent (parentWidth, parentHeight);
        ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (plugin->plugin, &window));
        ASSERT_TRUE (gui->set_size (plugin->plugin, width, height));
        ASSERT_TRUE (gui->show (plugin->plugin));
    }

    // Runs the plug-in's message loop as a host's main thread would, flushing when asked.
    void pump (double seconds, OutputEvents& out)
    {
        const auto step = 0.05;
        for (double t = 0.0; t < seconds; t += step)
        {
            host.pumpEventLoop (plugin->plugin, step);
            if (processWhilePumping)
            {
                std::vector<float> silence[2] { std::vector<float> (256), std::vector<float> (256) };
                plugin->process ({ silence[0].data(), silence[1].data() }, { silence[0].data(), silence[1].data() }, 256, nullptr, &out);
            }
            else if (host.flushRequests > flushesDone)
            {
                flushesDone = host.flushRequests;
                InputEvents none;
                params->flush (plugin->plugin, none.list(), out.list());
            }
        }
    }

    Library library { PELLORAN_CLAP_FILE };
    Host host;
    std::unique_ptr<Plugin> plugin;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_params_t* params = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    int flushesDone = 0;
    bool processWhilePumping = false;
};

TEST_F (GuiFixture, OffersOnlyEmbeddedX11)
{
    EXPECT_TRUE (gui->is_api_supported (plugin->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin->plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin->plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->is_api_supported (plugin->plugin, CLAP_WINDOW_API_COCOA, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin->plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    EXPECT_FALSE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (plugin->plugin, CLAP_WINDOW_API_WAYLAND, false));

    // Created and destroyed without ever being shown.
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
    gui->destroy (plugin->plugin);
}

TEST_F (GuiFixture, KeepsSizesFourByThreeWithinLimits)
{
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui->can_resize (plugin->plugin));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin->plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width * 3, hints.aspect_ratio_height * 4);

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_GE (w, 720u);
    EXPECT_GE (h, 540u);
    EXPECT_EQ (w * 3, h * 4);

    struct Case
    {
        uint32_t w, h, expectW, expectH;
    };
    for (auto c : { Case { 100, 100, 720, 540 }, Case { 1000, 1000, 1000, 750 }, Case { 2000, 900, 1200, 900 },
                    Case { 10000, 10000, 6000, 4500 }, Case { 720, 540, 720, 540 }, Case { 0, 0, 720, 540 } })
    {
        uint32_t aw = c.w, ah = c.h;
        ASSERT_TRUE (gui->adjust_size (plugin->plugin, &aw, &ah));
        EXPECT_EQ (aw, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ (ah, c.expectH) << c.w << "x" << c.h;
    }

    ASSERT_TRUE (gui->set_size (plugin->plugin, 1200, 900));
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_EQ (w, 1200u);
    EXPECT_EQ (h, 900u);
    EXPECT_TRUE (host.resizeRequests.empty()); // the host's own resize is not sent back

    // At scale 2 the host's sizes are physical pixels: the smallest editor is 1440 x 1080.
    ASSERT_TRUE (gui->set_scale (plugin->plugin, 2.0));
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_EQ (w, 2400u);
    EXPECT_EQ (h, 1800u);
    uint32_t aw = 1000, ah = 750;
    ASSERT_TRUE (gui->adjust_size (plugin->plugin, &aw, &ah));
    EXPECT_EQ (aw, 1440u);
    EXPECT_EQ (ah, 1080u);
    ASSERT_TRUE (gui->set_size (plugin->plugin, 1600, 1200));
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_EQ (w, 1600u);
    EXPECT_EQ (h, 1200u);
    EXPECT_FALSE (gui->set_scale (plugin->plugin, 0.0));

    gui->destroy (plugin->plugin);
}

TEST_F (GuiFixture, ShowsTheEditorInsideTheHostWindow)
{
    makeParent (1024, 768);
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
    gui->set_scale (plugin->plugin, 1.0);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin->plugin, &window));
    ASSERT_TRUE (gui->set_size (plugin->plugin, 960, 720));
    ASSERT_TRUE (gui->show (plugin->plugin));

    OutputEvents out;
    pump (1.0, out);
    XSync (display, False);

    // The editor is a mapped child window of ours, of the size set.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned numChildren = 0;
    ASSERT_TRUE (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren));
    ASSERT_GE (numChildren, 1u);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, children[0], &attributes);
    XFree (children);
    EXPECT_EQ (attributes.map_state, IsViewable);
    EXPECT_EQ (attributes.width, 960);
    EXPECT_EQ (attributes.height, 720);

    // It has painted something: more than a couple of colours in the window.
    XImage* image = XGetImage (display, parent, 0, 0, 960, 720, AllPlanes, ZPixmap);
    ASSERT_NE (image, nullptr);
    std::set<unsigned long> colours;
    for (int y = 0; y < 720; y += 4)
        for (int x = 0; x < 960; x += 4)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    EXPECT_GT (colours.size(), 2u);

    EXPECT_EQ (std::system ("import -window root " CLAP_GUI_SCREENSHOT), 0);

    // Hidden, shown again, then gone, while the loop keeps running.
    EXPECT_TRUE (gui->hide (plugin->plugin));
    pump (0.1, out);
    EXPECT_TRUE (gui->show (plugin->plugin));
    pump (0.1, out);
    gui->destroy (plugin->plugin);
    pump (0.1, out);
}

TEST_F (GuiFixture, AsksTheHostToResizeWhenTheEditorResizesItself)
{
    ASSERT_NO_FATAL_FAILURE (showEditor (1200, 1000, 800, 600));

    OutputEvents out;
    pump (0.3, out);

    // Drag the editor's bottom-right corner outwards.
    XTestFakeMotionEvent (display, 0, 796, 596, 0);
    XTestFakeButtonEvent (display, 1, True, 0);
    XFlush (display);
    pump (0.05, out);
    for (int step = 1; step <= 10; ++step)
    {
        XTestFakeMotionEvent (display, 0, 796 + step * 10, 596 + step * 8, 0);
        XFlush (display);
        pump (0.03, out);
    }
    XTestFakeButtonEvent (display, 1, False, 0);
    XFlush (display);
    pump (0.2, out);

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    if (w == 800 && h == 600)
        GTEST_SKIP() << "the editor has no resize corner of its own";

    ASSERT_FALSE (host.resizeRequests.empty());
    EXPECT_EQ (host.resizeRequests.back(), std::make_pair (w, h));
    EXPECT_TRUE (gui->set_size (plugin->plugin, w, h)); // the host's echo of the size it was asked for
    gui->destroy (plugin->plugin);
}

TEST_F (GuiFixture, SeveralOpenEditorsCloseInAnyOrder)
{
    makeParent (1500, 600);
    Host secondHost;
    auto second = std::make_unique<Plugin> (library, secondHost, PELLORAN_CLAP_ID);
    ASSERT_TRUE (second->isValid());
    const auto* secondGui = second->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

    // Side by side in one window; the first plug-in goes while both editors are open.
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    for (auto [p, g] : { std::pair { plugin->plugin, gui }, std::pair { second->plugin, secondGui } })
    {
        ASSERT_TRUE (g->create (p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (g->set_parent (p, &window));
        ASSERT_TRUE (g->show (p));
    }

    OutputEvents out;
    pump (0.3, out);
    secondHost.pumpEventLoop (second->plugin, 0.1);

    plugin.reset(); // destroyed with its editor still open
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());

    secondHost.pumpEventLoop (second->plugin, 0.3);
    secondGui->destroy (second->plugin);
    second.reset();
    EXPECT_TRUE (secondHost.timers.empty());
    EXPECT_TRUE (secondHost.fds.empty());
    EXPECT_EQ (secondHost.threadViolations, 0);
}

struct GestureFixture : GuiFixture, ::testing::WithParamInterface<bool>
{
};

// Not processing, the plug-in asks for a flush; processing, the events come out of process.
TEST_P (GestureFixture, SendsEditorGesturesToTheHost)
{
    if (GetParam())
    {
        ASSERT_TRUE (plugin->activate (48000.0, 256));
        processWhilePumping = true;
    }

    ASSERT_NO_FATAL_FAILURE (showEditor (720, 540, 720, 540));

    OutputEvents out;
    pump (0.5, out);
    dragAControl (out);

    ASSERT_FALSE (out.events.empty()) << "no drag moved the parameter";
    EXPECT_EQ (host.flushRequests > 0, ! GetParam());

    // begin, values, end, all for the distance parameter.
    std::vector<uint16_t> types;
    for (size_t i = 0; i < out.events.size(); ++i)
    {
        const auto* e = out.at (i);
        EXPECT_EQ (e->space_id, CLAP_CORE_EVENT_SPACE_ID);
        types.push_back (e->type);
        if (e->type == CLAP_EVENT_PARAM_VALUE)
            EXPECT_EQ (reinterpret_cast<const clap_event_param_value_t*> (e)->param_id, distanceId);
        else
            EXPECT_EQ (reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id, distanceId);
    }
    ASSERT_GE (types.size(), 3u);
    EXPECT_EQ (types.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (types.back(), CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_NE (std::find (types.begin(), types.end(), CLAP_EVENT_PARAM_VALUE), types.end());

    // The last value sent is the value the plug-in now reports.
    const auto last = std::find (types.rbegin(), types.rend(), CLAP_EVENT_PARAM_VALUE);
    const auto* lastValue = reinterpret_cast<const clap_event_param_value_t*> (out.at ((size_t) (types.rend() - last - 1)));
    double now = -1.0;
    ASSERT_TRUE (params->get_value (plugin->plugin, distanceId, &now));
    EXPECT_NEAR (lastValue->value, now, 1.0e-6);

    gui->destroy (plugin->plugin);
}

INSTANTIATE_TEST_SUITE_P (WhileIdleAndWhileProcessing, GestureFixture, ::testing::Values (false, true));

struct DirtyFixture : GuiFixture, ::testing::WithParamInterface<bool>
{
    void SetUp() override
    {
        host.offersState = GetParam();
        GuiFixture::SetUp();
    }
};

// A host that hears of editor changes only while it processes (qtractor) still learns that its
// session changed: the editor's change marks it dirty, where the host offers that. Values the
// host sets itself, by events or by loading a state, never do, with the editor open to follow them.
TEST_P (DirtyFixture, OnlyTheEditorsChangesMarkTheSessionDirty)
{
    ASSERT_NO_FATAL_FAILURE (showEditor (720, 540, 720, 540));
    OutputEvents hostSide;
    pump (0.5, hostSide);

    InputEvents events;
    events.addParamValue (0, distanceId, 0.8);
    params->flush (plugin->plugin, events.list(), hostSide.list());
    pump (0.3, hostSide);

    ASSERT_TRUE (plugin->activate (48000.0, 256));
    std::vector<float> silence[2] { std::vector<float> (256), std::vector<float> (256) };
    events.clear();
    events.addParamValue (10, distanceId, 0.2);
    plugin->process ({ silence[0].data(), silence[1].data() }, { silence[0].data(), silence[1].data() }, 256, &events, &hostSide);
    plugin->deactivate();
    pump (0.3, hostSide);

    const auto saved = plugin->saveState();
    events.clear();
    events.addParamValue (0, distanceId, 0.6);
    params->flush (plugin->plugin, events.list(), hostSide.list());
    MemoryIStream stream (saved);
    ASSERT_TRUE (plugin->loadState (stream));
    pump (0.3, hostSide);
    EXPECT_NEAR (distance(), 0.2, 1.0e-6);

    EXPECT_EQ (host.markDirtyCalls, 0);

    OutputEvents out;
    dragAControl (out);
    ASSERT_FALSE (out.events.empty()) << "no drag moved the parameter";
    EXPECT_EQ (host.markDirtyCalls > 0, GetParam());

    gui->destroy (plugin->plugin);
}

INSTANTIATE_TEST_SUITE_P (WithAndWithoutHostState, DirtyFixture, ::testing::Values (true, false));

struct NoThreadCheckFixture : GuiFixture
{
    void SetUp() override
    {
        host.offersThreadCheck = false;
        GuiFixture::SetUp();
    }
};

// Without the host's thread check the plug-in still knows its own message thread: an editor
// change made on another thread (here a host running the plug-in's event loop there) marks the
// session dirty only later, on the main thread, through the callback it asks for.
TEST_F (NoThreadCheckFixture, MarksTheSessionDirtyOnlyOnTheMainThread)
{
    ASSERT_NO_FATAL_FAILURE (showEditor (720, 540, 720, 540));
    OutputEvents out;
    pump (0.5, out);

    std::thread elsewhere ([&] { dragAControl (out); });
    elsewhere.join();
    ASSERT_FALSE (out.events.empty()) << "no drag moved the parameter";
    EXPECT_EQ (host.markDirtyCallsOffMainThread, 0);
    EXPECT_EQ (host.markDirtyCalls, 0);

    ASSERT_EQ (host.callbackRequests, 1);
    plugin->plugin->on_main_thread (plugin->plugin);
    EXPECT_EQ (host.markDirtyCalls, 1);
    EXPECT_EQ (host.markDirtyCallsOffMainThread, 0);

    // Nothing more is pending.
    plugin->plugin->on_main_thread (plugin->plugin);
    EXPECT_EQ (host.markDirtyCalls, 1);

    gui->destroy (plugin->plugin);
}

// A PNG file as 0xRRGGBB pixels, row by row (empty when it cannot be read).
std::vector<unsigned long> readPng (const std::string& path, uint32_t& width, uint32_t& height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb (PNG_IMAGE_SIZE (image));
    if (! png_image_finish_read (&image, nullptr, rgb.data(), 0, nullptr))
        return {};

    width = image.width;
    height = image.height;
    std::vector<unsigned long> pixels (rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ((unsigned long) rgb[3 * i] << 16) | ((unsigned long) rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    return pixels;
}

// Pixels whose colours differ by more than `tolerance` in some channel (24-bit TrueColor).
size_t countDifferent (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int tolerance = 0)
{
    auto differ = [tolerance] (unsigned long p, unsigned long q)
    {
        for (int shift : { 0, 8, 16 })
            if (std::abs ((int) ((p >> shift) & 0xff) - (int) ((q >> shift) & 0xff)) > tolerance)
                return true;
        return false;
    };
    size_t n = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        n += differ (a[i], b[i]) ? 1 : 0;
    return n + std::max (a.size(), b.size()) - std::min (a.size(), b.size());
}

// At fractional scales resampled art differs by a few levels between a partial and a full
// repaint; a stale or unpainted pixel differs by far more.
constexpr int noise = 8;

struct ScaleCase
{
    double scale;
    bool setAfterShow;
};

void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << "scale " << c.scale << (c.setAfterShow ? " set after show" : "");
}

struct ScaleFixture : GuiFixture, ::testing::WithParamInterface<ScaleCase>
{
};

// At the host's scale the editor fills the physical size it reports, repaints what moves and
// takes the mouse where things are drawn; a scale set after show applies to the open window.
TEST_P (ScaleFixture, FillsRepaintsAndTakesInputAtTheHostScale)
{
    const auto [scale, setAfterShow] = GetParam();
    const auto physical = [scale = scale] (double designPixels) { return (int) std::lround (designPixels * scale); };

    makeParent (1500, 1150);
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
    if (! setAfterShow)
        ASSERT_TRUE (gui->set_scale (plugin->plugin, scale));

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin->plugin, &window));
    ASSERT_TRUE (gui->show (plugin->plugin));

    OutputEvents out;
    pump (0.3, out);
    if (setAfterShow)
    {
        ASSERT_TRUE (gui->set_scale (plugin->plugin, scale));
        pump (0.3, out);
    }

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_EQ ((int) w, physical (720));
    EXPECT_EQ ((int) h, physical (540));

    // The editor's window is the reported size, painted to its far corner.
    const auto editorWindow = editorWindowIn (parent);
    ASSERT_NE (editorWindow, 0u);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, editorWindow, &attributes);
    EXPECT_EQ (attributes.width, (int) w);
    EXPECT_EQ (attributes.height, (int) h);

    const auto before = grab (parent, w, h);
    ASSERT_EQ (before.size(), (size_t) w * h);
    std::set<unsigned long> cornerColours;
    for (uint32_t y = h * 3 / 4; y < h; y += 2)
        for (uint32_t x = w * 3 / 4; x < w; x += 2)
            cornerColours.insert (before[y * w + x]);
    EXPECT_GT (cornerColours.size(), 8u) << "the bottom-right quarter is not painted";

    // At a whole scale the page above the figure is the art of that resolution, pixel for pixel.
    if (scale == std::floor (scale))
    {
        uint32_t artW = 0, artH = 0;
        auto art = readPng (PELLORAN_ART_DIR "/panel@" + std::to_string ((int) scale) + "x.png", artW, artH);
        ASSERT_EQ (std::make_pair (artW, artH), std::make_pair (w, h));
        const auto rows = (size_t) h * 35 / 100;
        art.resize (rows * w);
        const std::vector<unsigned long> top (before.begin(), before.begin() + (long) (rows * w));
        EXPECT_LE (countDifferent (top, art, noise), rows * w / 1000) << "not drawn from the art for this scale";
    }

    // The host moves the distance: the card moves on screen, and what is on screen is what a
    // full repaint (the host exposing the whole window) shows.
    const double start = distance();
    InputEvents change;
    change.addParamValue (0, distanceId, start < 0.5 ? 0.95 : 0.05);
    params->flush (plugin->plugin, change.list(), out.list());
    pump (2.0, out);
    const auto moved = grab (parent, w, h);
    EXPECT_GT (countDifferent (before, moved, noise), (size_t) (w * h / 500)) << "the distance change repainted nothing";

    XClearArea (display, editorWindow, 0, 0, 0, 0, True);
    XFlush (display);
    pump (0.3, out);
    const auto exposed = grab (parent, w, h);
    EXPECT_LE (countDifferent (moved, exposed, noise), (size_t) (w * h / 10000)) << "parts of the window were left stale";

    const auto shot = std::string ("import -window root " CLAP_GUI_SCREENSHOT_DIR "/clap_gui_scale_") + std::to_string (scale).substr (0, 3)
                      + (setAfterShow ? "_after_show" : "") + ".png";
    EXPECT_EQ (std::system (shot.c_str()), 0);

    // A drag where the pull tab is drawn (the street face's layout puts it at 523, 440 of the
    // 720 x 540 page) moves the distance.
    const double beforeDrag = distance();
    drag (physical (523), physical (440), 0, physical (-80), out);
    EXPECT_GT (std::abs (distance() - beforeDrag), 0.05) << "a drag on the drawn tab did not move the distance";

    gui->destroy (plugin->plugin);
}

INSTANTIATE_TEST_SUITE_P (Scales, ScaleFixture,
                          ::testing::Values (ScaleCase { 1.0, false }, ScaleCase { 1.5, false }, ScaleCase { 2.0, false },
                                             ScaleCase { 1.5, true }, ScaleCase { 2.0, true }));

TEST_F (GuiFixture, SetSizeReportsWhetherItTookTheSize)
{
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));

    uint32_t w = 0, h = 0;
    EXPECT_FALSE (gui->set_size (plugin->plugin, 300, 200));
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_EQ (std::make_pair (w, h), std::make_pair (720u, 540u));

    // At 1.5 what adjust_size offers is taken exactly; a size off it is refused and changes nothing.
    ASSERT_TRUE (gui->set_scale (plugin->plugin, 1.5));
    for (auto [offerW, offerH] : { std::pair { 1000u, 1000u }, std::pair { 1500u, 1125u }, std::pair { 1234u, 925u } })
    {
        uint32_t aw = offerW, ah = offerH;
        ASSERT_TRUE (gui->adjust_size (plugin->plugin, &aw, &ah));
        EXPECT_TRUE (gui->set_size (plugin->plugin, aw, ah)) << aw << "x" << ah;
        ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
        EXPECT_EQ (std::make_pair (w, h), std::make_pair (aw, ah));
    }
    EXPECT_FALSE (gui->set_size (plugin->plugin, w + 1, h));
    uint32_t w2 = 0, h2 = 0;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w2, &h2));
    EXPECT_EQ (std::make_pair (w2, h2), std::make_pair (w, h));

    // Scales it cannot show are refused; at the largest the window stays within 12000 pixels.
    for (double refused : { 0.25, 8.0, 1000.0, std::nan ("") })
        EXPECT_FALSE (gui->set_scale (plugin->plugin, refused)) << refused;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w2, &h2));
    EXPECT_EQ (std::make_pair (w2, h2), std::make_pair (w, h));
    ASSERT_TRUE (gui->set_scale (plugin->plugin, 4.0));
    uint32_t aw = 100000, ah = 100000;
    ASSERT_TRUE (gui->adjust_size (plugin->plugin, &aw, &ah));
    EXPECT_EQ (std::make_pair (aw, ah), std::make_pair (12000u, 9000u));

    gui->destroy (plugin->plugin);
}

// An editor needs the host to run its loop, by a timer or by watching file descriptors.
TEST_F (GuiFixture, OffersTheEditorOnlyWhenTheHostRunsItsLoop)
{
    makeParent (720, 540);
    struct Case
    {
        const char* name;
        bool offerEventLoop, refusesTimers, offersFds, expectEditor;
    };
    for (auto c : { Case { "neither timers nor fds", false, false, false, false },
                    Case { "timers refused, no fds", true, true, false, false },
                    Case { "fds only", true, true, true, true },
                    Case { "timers only", true, false, false, true } })
    {
        SCOPED_TRACE (c.name);
        Host otherHost (c.offerEventLoop);
        otherHost.refusesTimers = c.refusesTimers;
        otherHost.offersFds = c.offersFds;
        auto other = std::make_unique<Plugin> (library, otherHost, PELLORAN_CLAP_ID);
        ASSERT_TRUE (other->isValid());
        const auto* otherGui = other->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

        ASSERT_EQ (otherGui->create (other->plugin, CLAP_WINDOW_API_X11, false), c.expectEditor);
        if (! c.expectEditor)
            continue;

        // Where it is offered it paints.
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (otherGui->set_parent (other->plugin, &window));
        ASSERT_TRUE (otherGui->show (other->plugin));
        otherHost.pumpEventLoop (other->plugin, 0.5);
        const auto pixels = grab (parent, 720, 540);
        EXPECT_GT (std::set<unsigned long> (pixels.begin(), pixels.end()).size(), 8u);
        otherGui->destroy (other->plugin);
        other.reset();
        EXPECT_TRUE (otherHost.timers.empty());
        EXPECT_TRUE (otherHost.fds.empty());
    }
}

TEST_F (GuiFixture, ASecondParentTakesTheEditor)
{
    ASSERT_NO_FATAL_FAILURE (showEditor (720, 540, 720, 540));
    OutputEvents out;
    pump (0.3, out);
    ASSERT_NE (editorWindowIn (parent), 0u);

    const auto second = XCreateSimpleWindow (display, DefaultRootWindow (display), 750, 0, 720, 540, 0,
                                             BlackPixel (display, 0), BlackPixel (display, 0));
    XMapWindow (display, second);
    XSync (display, False);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = second;
    EXPECT_TRUE (gui->set_parent (plugin->plugin, &window));
    pump (0.5, out);

    EXPECT_EQ (editorWindowIn (parent), 0u) << "the editor stayed in the first window";
    const auto moved = editorWindowIn (second);
    ASSERT_NE (moved, 0u);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, moved, &attributes);
    EXPECT_EQ (attributes.map_state, IsViewable);
    const auto pixels = grab (second, 720, 540);
    EXPECT_GT (std::set<unsigned long> (pixels.begin(), pixels.end()).size(), 8u);

    gui->destroy (plugin->plugin);
    pump (0.1, out);
    XDestroyWindow (display, second);
}
} // namespace
