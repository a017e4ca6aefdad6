// Many plug-in instances made and destroyed in random order in one process, some of them
// processing, some with their editor opened and closed (or left open until the instance
// goes). Each keeps its own parameter value; the process ends with the heap where a tenth of
// the run left it. PELLORAN_LIFECYCLE_INSTANCES sets the count (default 100), for leak
// checkers run by hand at two counts.

// gtest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "HeapInUse.h"
#include "HostDisplay.h"
#include "Lv2Editor.h"

#include "ClapTestHost.h"

#include <lv2/state/state.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr clap_id distanceId = 288459765;
constexpr size_t mostAlive = 8;

int instanceCount()
{
    const char* text = std::getenv ("PELLORAN_LIFECYCLE_INSTANCES");
    return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : 100;
}

// Heap left behind by the run after the first tenth, all instances gone both times.
constexpr double allowedGrowth = 256 * 1024;

bool allFinite (const std::vector<float>& samples)
{
    for (auto s : samples)
        if (! std::isfinite (s))
            return false;
    return true;
}

// Makes `count` instances and destroys them in random order, at most `mostAlive` at once;
// `make` adds one to `live`, `destroy` takes the one at the index given out of it.
template <typename Live, typename Make, typename Destroy>
void churnInstances (int count, std::mt19937& random, const std::vector<Live>& live, Make&& make, Destroy&& destroy)
{
    int made = 0;
    while (made < count || ! live.empty())
    {
        const bool makeOne = made < count && (live.empty() || (live.size() < mostAlive && random() % 5 < 3));
        if (makeOne)
        {
            make (made);
            ++made;
        }
        else
        {
            destroy (random() % live.size());
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The whole run: a tenth of the instances, then the rest with the heap watched; afterwards
// no window left under the parent, no X error, and the heap about where the tenth left it.
template <typename Live, typename Make, typename Destroy>
void churnAndCheckWhatIsLeft (HostDisplay& x, Window parent, std::mt19937& random, const std::vector<Live>& live,
                              Make& make, Destroy& destroy)
{
    const auto total = instanceCount();
    const auto firstPart = std::max (1, total / 10);
    churnInstances (firstPart, random, live, make, destroy);
    const auto heapAfterFirstPart = heapInUse();
    churnInstances (total - firstPart, random, live, make, destroy);
    const auto heapAtEnd = heapInUse();

    EXPECT_EQ (x.childCount (parent), 0u);
    HostDisplay::reinstallErrorHandler();
    EXPECT_EQ (HostDisplay::errors(), 0);
    ::testing::Test::RecordProperty ("heapGrowth", (int) ((double) heapAtEnd - (double) heapAfterFirstPart));
    EXPECT_LT ((double) heapAtEnd - (double) heapAfterFirstPart, allowedGrowth)
        << "heap " << heapAfterFirstPart << " -> " << heapAtEnd << " bytes";
}

//==============================================================================
struct ClapLive
{
    std::unique_ptr<clap_test::Host> host;
    std::unique_ptr<clap_test::Plugin> plugin;
    double value = 0.0;
    bool editorOpen = false;
};

TEST (InstanceLifecycle, ClapInstancesComeAndGoInAnyOrder)
{
    HostDisplay x;
    ASSERT_TRUE (x.isOpen()) << "no X display (run under xvfb-run)";
    const auto parent = x.makeWindow (800, 600);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;

    clap_test::Library library { PELLORAN_CLAP_FILE };
    ASSERT_TRUE (library.isOpen()) << library.error;

    std::mt19937 random (1214);
    std::vector<ClapLive> live;
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    auto pump = [&] (ClapLive& one, double maxSeconds)
    {
        one.host->pumpEventLoop (one.plugin->plugin, std::uniform_real_distribution<double> (0.0, maxSeconds) (random));
    };
    auto openEditor = [&] (ClapLive& one)
    {
        const auto* gui = one.plugin->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui->create (one.plugin->plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (one.plugin->plugin, &window));
        ASSERT_TRUE (gui->show (one.plugin->plugin));
        one.editorOpen = true;
    };
    auto closeEditor = [&] (ClapLive& one)
    {
        one.plugin->extension<clap_plugin_gui_t> (CLAP_EXT_GUI)->destroy (one.plugin->plugin);
        one.editorOpen = false;
    };

    auto make = [&] (int index)
    {
        ClapLive one;
        one.host = std::make_unique<clap_test::Host>();
        one.plugin = std::make_unique<clap_test::Plugin> (library, *one.host, PELLORAN_CLAP_ID);
        ASSERT_TRUE (one.plugin->isValid()) << "instance " << index;
        one.value = std::uniform_real_distribution<double> (0.0, 1.0) (random);

        // Most instances process a few blocks, the first carrying their own parameter value;
        // the others take it through a flush, as an idle host sends it.
        clap_test::InputEvents events;
        events.addParamValue (0, distanceId, one.value);
        if (index % 4 != 3)
        {
            ASSERT_TRUE (one.plugin->activate (rates[random() % 3], 1024));
            std::vector<float> left (1024, 0.1f), right (1024, -0.1f);
            for (int block = 0; block < 4; ++block)
            {
                one.plugin->process ({ left.data(), right.data() }, { left.data(), right.data() }, 1024, &events);
                events.clear();
            }
            EXPECT_TRUE (allFinite (left) && allFinite (right)) << "instance " << index;
            // Processing stops; the instance stays active until it is destroyed.
            one.plugin->plugin->stop_processing (one.plugin->plugin);
            one.plugin->processing = false;
        }
        else
        {
            clap_test::OutputEvents out;
            one.plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (one.plugin->plugin, events.list(), out.list());
        }

        if (index % 3 == 0)
        {
            openEditor (one);
            pump (one, 0.05);
            if (index % 2 == 0)
                closeEditor (one); // the others go with their instance
        }

        live.push_back (std::move (one));
    };

    auto destroy = [&] (size_t at)
    {
        auto& one = live[at];
        double now = -1.0;
        one.plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (one.plugin->plugin, distanceId, &now);
        EXPECT_NEAR (now, one.value, 1.0e-6) << "an instance lost its own value";

        if (! one.editorOpen && random() % 4 == 0)
        {
            openEditor (one);
            pump (one, 0.03);
        }

        one.plugin.reset();
        EXPECT_TRUE (one.host->timers.empty());
        EXPECT_TRUE (one.host->fds.empty());
        EXPECT_EQ (one.host->threadViolations, 0);
        live.erase (live.begin() + (long) at);
    };

    churnAndCheckWhatIsLeft (x, parent, random, live, make, destroy);
}

// A host's X error handler is its own again once the plug-in library is gone: a handler left
// pointing into the unloaded library would take the host down with its next X error.
TEST (InstanceLifecycle, ClapUnloadLeavesTheHostsXErrorHandler)
{
    HostDisplay x;
    ASSERT_TRUE (x.isOpen()) << "no X display (run under xvfb-run)";
    const auto parent = x.makeWindow (800, 600);
    {
        clap_test::Library library { PELLORAN_CLAP_FILE };
        clap_test::Host host;
        clap_test::Plugin plugin (library, host, PELLORAN_CLAP_ID);
        ASSERT_TRUE (plugin.isValid());
        const auto* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->create (plugin.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (plugin.plugin, &window));
        ASSERT_TRUE (gui->show (plugin.plugin));
        host.pumpEventLoop (plugin.plugin, 0.1);
        gui->destroy (plugin.plugin);
    }

    EXPECT_TRUE (HostDisplay::reinstallErrorHandler());

    // An X error of the host's own now reaches its own handler.
    const auto before = HostDisplay::errors();
    XMapWindow (x.display, (Window) 0x3fffffff);
    x.sync();
    EXPECT_EQ (HostDisplay::errors(), before + 1);
}

//==============================================================================
// What the plug-in stored through its state interface, for checking it survives.
struct StoredState
{
    std::string key;
    std::vector<char> value;
};

std::vector<StoredState> saveState (Lv2Host& host, Lv2Plugin& plugin)
{
    std::pair<Lv2Host*, std::vector<StoredState>> context { &host, {} };
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& c = *static_cast<std::pair<Lv2Host*, std::vector<StoredState>>*> (handle);
        const auto* bytes = static_cast<const char*> (value);
        c.second.push_back ({ c.first->unmap (key), std::vector<char> (bytes, bytes + size) });
        return LV2_STATE_SUCCESS;
    };
    const auto* state = static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface));
    if (state != nullptr)
        state->save (lilv_instance_get_handle (plugin.instance), store, &context, LV2_STATE_IS_POD, host.features());
    return context.second;
}

struct Lv2Live
{
    std::unique_ptr<Lv2Plugin> plugin;
    std::unique_ptr<Lv2Editor> editor;
    std::vector<StoredState> state;
};

TEST (InstanceLifecycle, Lv2InstancesComeAndGoInAnyOrder)
{
    HostDisplay x;
    ASSERT_TRUE (x.isOpen()) << "no X display (run under xvfb-run)";
    const auto parent = x.makeWindow (800, 600);
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    std::mt19937 random (1215);
    std::vector<Lv2Live> live;

    auto idle = [&] (Lv2Editor& editor)
    {
        for (int i = 0, n = (int) (random() % 4); i < n; ++i)
        {
            editor.idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    auto make = [&] (int index)
    {
        Lv2Live one;
        one.plugin = std::make_unique<Lv2Plugin> (host);
        ASSERT_TRUE (one.plugin->isValid()) << "instance " << index;

        // Each instance runs a few blocks, the first setting its own distance.
        one.plugin->sendDistance (std::uniform_real_distribution<float> (8.0f, 80.0f) (random));
        std::vector<float> in (512, 0.1f), left (512), right (512);
        for (int block = 0; block < 4; ++block)
            one.plugin->run (in.data(), in.data(), 512, left.data(), right.data());
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << "instance " << index;
        one.state = saveState (host, *one.plugin);

        if (index % 3 == 0)
        {
            one.editor = std::make_unique<Lv2Editor> (host, one.plugin->instance, parent);
            ASSERT_TRUE (one.editor->isValid());
            idle (*one.editor);
            if (index % 2 == 0)
                one.editor.reset(); // the others close just before their instance goes
        }

        live.push_back (std::move (one));
    };

    auto destroy = [&] (size_t at)
    {
        auto& one = live[at];
        const auto now = saveState (host, *one.plugin);
        ASSERT_EQ (now.size(), one.state.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ (now[i].value, one.state[i].value) << "an instance lost its own state: " << now[i].key;

        if (one.editor == nullptr && random() % 4 == 0)
        {
            one.editor = std::make_unique<Lv2Editor> (host, one.plugin->instance, parent);
            idle (*one.editor);
        }

        // A host closes the UI before it frees the instance.
        one.editor.reset();
        one.plugin.reset();
        live.erase (live.begin() + (long) at);
    };

    churnAndCheckWhatIsLeft (x, parent, random, live, make, destroy);
}
} // namespace
