// The editor opened and closed many times while audio runs on another thread, and closed by
// the host at awkward moments: right after it was made, between two frames, and right after
// a parameter change whose notifications are still on their way to the editor.

// gtest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ClapAudioThread.h"
#include "HeapInUse.h"
#include "HostDisplay.h"
#include "Lv2Editor.h"

#include <chrono>
#include <random>
#include <thread>

namespace
{
constexpr clap_id distanceId = 288459765;
constexpr int rounds = 50, warmUpRounds = 10;

enum class CloseAt
{
    rightAfterCreate,
    rightAfterShow,
    midFrame,
    rightAfterParameterChange
};

CloseAt closeAtFor (int round) { return (CloseAt) (round % 4); }

// Heap gained per round once the caches are warm. An editor holds about 15 kB even before it
// is shown, so one leaked in any one of the four ways of closing shows well above this; what
// does stay is about 200 bytes a round, Xlib's record of the colormap JUCE makes for every
// window and never frees.
constexpr double allowedGrowthPerRound = 2 * 1024;

TEST (EditorChurn, ClapEditorComesAndGoesWhileAudioRuns)
{
    HostDisplay x;
    ASSERT_TRUE (x.isOpen()) << "no X display (run under xvfb-run)";
    clap_test::Library library { PELLORAN_CLAP_FILE };
    ASSERT_TRUE (library.isOpen()) << library.error;
    clap_test::Host host;
    clap_test::Plugin plugin (library, host, PELLORAN_CLAP_ID);
    ASSERT_TRUE (plugin.isValid());
    const auto* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    const auto parent = x.makeWindow (1024, 768);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;

    std::mt19937 random (20261214);
    auto pump = [&] (double maxSeconds)
    {
        host.pumpEventLoop (plugin.plugin, std::uniform_real_distribution<double> (0.0, maxSeconds) (random));
    };

    ASSERT_TRUE (plugin.activate (48000.0, 256));
    size_t heapWarm = 0, heapEnd = 0;
    long blocks = 0, badBlocks = 0;
    {
        ClapAudioThread audio (plugin, 256);

        for (int round = 0; round < rounds; ++round)
        {
            const auto closeAt = closeAtFor (round);
            ASSERT_TRUE (gui->create (plugin.plugin, CLAP_WINDOW_API_X11, false)) << round;

            if (closeAt != CloseAt::rightAfterCreate)
            {
                gui->set_scale (plugin.plugin, 1.0);
                ASSERT_TRUE (gui->set_parent (plugin.plugin, &window));
                ASSERT_TRUE (gui->set_size (plugin.plugin, 800, 600));
                ASSERT_TRUE (gui->show (plugin.plugin));
            }
            if (closeAt == CloseAt::midFrame)
                pump (0.1);
            if (closeAt == CloseAt::rightAfterParameterChange)
            {
                pump (0.06);
                audio.changeParameter (distanceId, std::uniform_real_distribution<double> (0.0, 1.0) (random));
            }

            gui->destroy (plugin.plugin);
            EXPECT_EQ (x.childCount (parent), 0u) << "editor window left behind in round " << round;
            HostDisplay::reinstallErrorHandler();

            // Sometimes the next editor comes before the loop has run at all.
            if (round % 3 != 0)
                pump (0.03);

            if (round + 1 == warmUpRounds)
                heapWarm = heapInUse();
        }

        host.pumpEventLoop (plugin.plugin, 0.1);
        heapEnd = heapInUse();
        blocks = audio.blocks();
        badBlocks = audio.nonFiniteBlocks();
    }

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (badBlocks, 0);
    EXPECT_EQ (host.threadViolations, 0);
    EXPECT_EQ (host.timers.size(), 1u);
    EXPECT_EQ (HostDisplay::errors(), 0);

    const auto growth = ((double) heapEnd - (double) heapWarm) / (rounds - warmUpRounds);
    RecordProperty ("heapGrowthPerRound", (int) growth);
    EXPECT_LT (growth, allowedGrowthPerRound) << "heap " << heapWarm << " -> " << heapEnd << " bytes";
}

TEST (EditorChurn, Lv2UiComesAndGoesWhileAudioRuns)
{
    HostDisplay x;
    ASSERT_TRUE (x.isOpen()) << "no X display (run under xvfb-run)";
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);
    const auto missing = Lv2Editor::missingRequiredFeatures (host);
    ASSERT_TRUE (missing.empty()) << "the UI requires " << missing.front();

    Lv2Plugin plugin (host);
    ASSERT_TRUE (plugin.isValid());
    const auto parent = x.makeWindow (1024, 768);

    std::mt19937 random (20261215);
    // The host's UI loop: idle calls at about 60 Hz, `frames` of them.
    auto idleFor = [] (Lv2Editor& editor, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            editor.idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
    };

    size_t heapWarm = 0, heapEnd = 0;
    long blocks = 0, badBlocks = 0;
    {
        Lv2AudioThread audio (plugin);

        for (int round = 0; round < rounds; ++round)
        {
            const auto closeAt = closeAtFor (round);
            {
                Lv2Editor editor (host, plugin.instance, parent);
                ASSERT_TRUE (editor.isValid()) << round;

                if (closeAt == CloseAt::rightAfterShow)
                    editor.idle();
                if (closeAt == CloseAt::midFrame)
                {
                    idleFor (editor, std::uniform_int_distribution<int> (1, 5) (random));
                    std::this_thread::sleep_for (std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 15) (random)));
                }
                if (closeAt == CloseAt::rightAfterParameterChange)
                {
                    idleFor (editor, 2);
                    audio.changeDistance (std::uniform_real_distribution<float> (8.0f, 80.0f) (random));
                }
            }

            EXPECT_EQ (x.childCount (parent), 0u) << "UI window left behind in round " << round;
            HostDisplay::reinstallErrorHandler();

            if (round % 3 != 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            if (round + 1 == warmUpRounds)
                heapWarm = heapInUse();
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        heapEnd = heapInUse();
        blocks = audio.blocks();
        badBlocks = audio.nonFiniteBlocks();
    }

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (badBlocks, 0);
    EXPECT_EQ (HostDisplay::errors(), 0);

    const auto growth = ((double) heapEnd - (double) heapWarm) / (rounds - warmUpRounds);
    RecordProperty ("heapGrowthPerRound", (int) growth);
    EXPECT_LT (growth, allowedGrowthPerRound) << "heap " << heapWarm << " -> " << heapEnd << " bytes";
}
} // namespace
