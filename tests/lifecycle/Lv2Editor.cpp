/*
 * Opens the bundle's X11 UI as a host would: lv2UiBinaryPath finds the UI binary in the bundle
 * description, the constructor loads it with dlopen, picks the descriptor whose URI equals uiUri
 * and instantiates it with features built in the object's own members. The resize handle, the
 * write controller and the option values all point at `this` and its fields, so an Lv2Editor must
 * stay where it is while its UI lives. The destructor runs the UI's cleanup before unloading the
 * binary. Lv2AudioThread drives an Lv2Plugin from a PacedAudioLoop and puts a pending distance
 * into the next block.
 */
#include "Lv2Editor.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

namespace
{
// The plug-in URI plus ":UI"; used both to find the UI in the bundle description and to pick the
// matching descriptor inside the binary.
const std::string uiUri = std::string (JucePlugin_LV2URI) + ":UI";
} // namespace

// Gives an empty string when the description lists no UI with uiUri or its binary URI does not
// parse as a file URI.
std::string lv2UiBinaryPath (Lv2Host& host)
{
    auto* uis = lilv_plugin_get_uis (host.plugin);
    auto* uri = lilv_new_uri (host.world, uiUri.c_str());
    std::string result;
    if (const auto* ui = lilv_uis_get_by_uri (uis, uri))
    {
        // lilv_file_uri_parse returns a newly allocated path; it is copied into result before
        // being freed.
        auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        result = path != nullptr ? path : "";
        lilv_free (path);
    }
    lilv_node_free (uri);
    // The ui found above belongs to uis, so everything taken from it is copied out before this
    // free.
    lilv_uis_free (uis);
    return result;
}

// Compares each lv2:requiredFeature of the UI with the six URIs the constructor hands to
// instantiate.
std::vector<std::string> Lv2Editor::missingRequiredFeatures (Lv2Host& host)
{
    const std::vector<std::string> offered { LV2_UI__parent, LV2_URID__map, LV2_INSTANCE_ACCESS_URI,
                                             LV2_UI__idleInterface, LV2_UI__resize, LV2_OPTIONS__options };
    std::vector<std::string> missing;
    auto* required = lilv_world_find_nodes (host.world, host.uri (uiUri.c_str()),
                                            host.uri (LV2_CORE__requiredFeature), nullptr);
    LILV_FOREACH (nodes, i, required)
    {
        const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (std::find (offered.begin(), offered.end(), feature) == offered.end())
            missing.push_back (feature);
    }
    lilv_nodes_free (required);
    return missing;
}

// Instance access hands over the plug-in's LV2_Handle, taken here from the lilv instance.
Lv2Editor::Lv2Editor (Lv2Host& host, LilvInstance* instance, Window parent)
    : Lv2Editor (host, lilv_instance_get_handle (instance), parent)
{
}

// Every early return leaves handle null, so isValid() is false; the destructor still closes a
// library that did open.
Lv2Editor::Lv2Editor (Lv2Host& host, void* instanceAccess, Window parent)
{
    // RTLD_NOW resolves all symbols at load, so a binary with unresolved symbols fails here and
    // not later in a call.
    library = dlopen (lv2UiBinaryPath (host).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return;

    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    // Stops at the first descriptor whose URI matches; if the entry point is missing or none
    // matches, descriptor ends null.
    for (uint32_t i = 0; entry != nullptr && (descriptor = entry (i)) != nullptr; ++i)
        if (uiUri == descriptor->URI)
            break;
    if (descriptor == nullptr)
        return;

    // The UI's resize requests are only counted and always answered with 0; the requested size is
    // ignored.
    resize = { this, [] (LV2UI_Feature_Handle self, int, int)
               {
                   ++static_cast<Lv2Editor*> (self)->resizeRequests;
                   return 0;
               } };
    // The all-zero entry ends the options array; the values point at this object's scaleFactor and
    // sampleRate fields.
    options = { { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_UI__scaleFactor), sizeof (float), host.map (LV2_ATOM__Float), &scaleFactor },
                { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_PARAMETERS__sampleRate), sizeof (float), host.map (LV2_ATOM__Float), &sampleRate },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // ui:parent carries the X11 window id cast to a pointer; the idle-interface feature carries no
    // data.
    featureStore = { { LV2_UI__parent, reinterpret_cast<void*> ((uintptr_t) parent) },
                     { LV2_URID__map, &host.uridMap },
                     { LV2_INSTANCE_ACCESS_URI, instanceAccess },
                     { LV2_UI__idleInterface, nullptr },
                     { LV2_UI__resize, &resize },
                     { LV2_OPTIONS__options, options.data() } };
    // Pointers into featureStore are taken only after it is complete; the trailing null ends the
    // array, as LV2 requires.
    for (auto& f : featureStore)
        features.push_back (&f);
    features.push_back (nullptr);

    // The UI only talks to the plug-in through instance access; what it writes is dropped.
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    handle = descriptor->instantiate (descriptor, JucePlugin_LV2URI, PELLORAN_LV2_BUNDLE, write, this, &widget, features.data());

    // Looked up only after a successful instantiate, so idle() does nothing for a UI that failed.
    if (handle != nullptr && descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
}

Lv2Editor::~Lv2Editor()
{
    // cleanup runs before dlclose because the cleanup code lives in the library being unloaded.
    if (handle != nullptr)
        descriptor->cleanup (handle);
    if (library != nullptr)
        dlclose (library);
}

void Lv2Editor::idle()
{
    if (idleInterface != nullptr)
        idleInterface->idle (handle);
}

//==============================================================================
Lv2AudioThread::Lv2AudioThread (Lv2Plugin& p)
    : plugin (p),
      loop (256, Lv2Host::sampleRate, false,
            [this] (const PacedAudioLoop::Block& block)
            {
                // pendingMetres is written before requestChange raises the flag, so the block
                // carrying the change reads the new value and sends it before running.
                if (block.carriesChange)
                    plugin.sendDistance (pendingMetres);
                plugin.run (block.in[0], block.in[1], (int) block.size, block.out[0], block.out[1]);
            })
{
}

// Blocks until the loop has run the block carrying this distance, or the loop has stopped.
void Lv2AudioThread::changeDistance (float metres)
{
    pendingMetres = metres;
    loop.requestChange();
}
