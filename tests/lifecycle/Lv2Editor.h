#pragma once

#include "Lv2Host.h"
#include "PacedAudioLoop.h"

#include <lv2/ui/ui.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

// The bundle's X11 UI opened the way a host opens it: through the binary's lv2ui_descriptor,
// embedded in the host's window, with direct access to the plug-in instance.
class Lv2Editor
{
public:
    Lv2Editor (Lv2Host& host, LilvInstance* instance, Window parent);
    // The same with whatever handle the host gives for instance access.
    Lv2Editor (Lv2Host& host, void* instanceAccess, Window parent);
    ~Lv2Editor();

    bool isValid() const { return handle != nullptr; }

    // One turn of the host's UI loop.
    void idle();

    // The features the UI's description requires that this host does not offer.
    static std::vector<std::string> missingRequiredFeatures (Lv2Host& host);

    int resizeRequests = 0;

private:
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;

    LV2UI_Resize resize {};
    float scaleFactor = 1.0f, sampleRate = (float) Lv2Host::sampleRate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
};

// Calls run() on a thread of its own at about real time and sends distance changes from other
// threads as patch:Set in its next block.
class Lv2AudioThread
{
public:
    explicit Lv2AudioThread (Lv2Plugin& plugin);

    // Returns once the block carrying the change has run.
    void changeDistance (float metres);

    long blocks() const { return loop.blocks(); }
    long nonFiniteBlocks() const { return loop.nonFiniteBlocks(); }

private:
    Lv2Plugin& plugin;
    float pendingMetres = 16.0f;
    PacedAudioLoop loop;   // last: its thread starts once the rest is in place
};

// The UI binary's file and the UI's URI, from the bundle's description.
std::string lv2UiBinaryPath (Lv2Host& host);
