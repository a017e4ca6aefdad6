// The library's entry point and its factory of one plug-in. Loading the library and reading
// the factory touch no JUCE: JUCE starts with the first instance.

#include "ClapInstance.h"

#include <cstring>

namespace
{
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

// Name, maker, version and description come from the build settings the other formats use.
const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    PELLORAN_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

uint32_t CLAP_ABI getPluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* CLAP_ABI getPluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* CLAP_ABI createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0)
        return nullptr;

    if (! clap_version_is_compatible (host->clap_version))
        return nullptr;

    return &(new ClapInstance (host, &descriptor))->plugin;
}

const clap_plugin_factory_t factory { getPluginCount, getPluginDescriptor, createPlugin };

bool CLAP_ABI entryInit (const char*)
{
    return true;
}

void CLAP_ABI entryDeinit()
{
}

const void* CLAP_ABI entryGetFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    entryInit,
    entryDeinit,
    entryGetFactory,
};
