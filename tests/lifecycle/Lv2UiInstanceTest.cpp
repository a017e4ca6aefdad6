// The LV2 UI's hold on its plug-in instance: one UI at a time takes an instance's editor, and a
// UI is made only for an instance that is alive in the plug-in's library.

// gtest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "HostDisplay.h"
#include "Lv2Editor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
struct UiHost
{
    HostDisplay x;
    Lv2Host host;
    Window parent = x.isOpen() ? x.makeWindow (1024, 768) : 0;
};
} // namespace

TEST (Lv2UiInstance, OneUiAtATimeForAnInstance)
{
    UiHost ui;
    ASSERT_TRUE (ui.x.isOpen()) << "no X display (run under xvfb-run)";
    ASSERT_NE (ui.host.plugin, nullptr);
    Lv2Plugin plugin (ui.host), other (ui.host);
    ASSERT_TRUE (plugin.isValid() && other.isValid());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto first = std::make_unique<Lv2Editor> (ui.host, plugin.instance, ui.parent);
        ASSERT_TRUE (first->isValid());
        first->idle();

        // A second UI for the same instance is refused while the first is there; another
        // instance's is not.
        Lv2Editor second (ui.host, plugin.instance, ui.parent);
        EXPECT_FALSE (second.isValid());
        Lv2Editor otherUi (ui.host, other.instance, ui.parent);
        EXPECT_TRUE (otherUi.isValid());

        first.reset();
        Lv2Editor again (ui.host, plugin.instance, ui.parent);
        EXPECT_TRUE (again.isValid());
        again.idle();
    }
}

TEST (Lv2UiInstance, OnlyALiveInstanceOfOursGetsAUi)
{
    UiHost ui;
    ASSERT_TRUE (ui.x.isOpen()) << "no X display (run under xvfb-run)";
    ASSERT_NE (ui.host.plugin, nullptr);

    // Memory that is no instance of ours, shaped like one: its first word points nowhere.
    std::vector<uintptr_t> foreign (64, 0x10);
    EXPECT_FALSE (Lv2Editor (ui.host, static_cast<void*> (foreign.data()), ui.parent).isValid());
    EXPECT_FALSE (Lv2Editor (ui.host, static_cast<void*> (nullptr), ui.parent).isValid());

    // An instance freed before its UI was asked for.
    void* gone = nullptr;
    {
        Lv2Plugin plugin (ui.host);
        ASSERT_TRUE (plugin.isValid());
        gone = lilv_instance_get_handle (plugin.instance);
    }
    EXPECT_FALSE (Lv2Editor (ui.host, gone, ui.parent).isValid());

    Lv2Plugin live (ui.host);
    EXPECT_TRUE (Lv2Editor (ui.host, live.instance, ui.parent).isValid());
}
