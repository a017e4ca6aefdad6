// The LV2 entry points: JUCE's descriptors, each plug-in instance wrapped in one of ours, which
// adds what JUCE's client lacks: instantiation refused at a sample rate the product does not
// run at, integer options read in every width hosts send them, a guarded state restore, and
// answers to patch:Get. JUCE's UI still reaches JUCE's own instance through instance-access.
#include "Lv2Features.h"
#include "Lv2Options.h"
#include "Lv2PatchGet.h"
#include "Lv2StateGuard.h"
#include "SupportedSampleRates.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
// JUCE's client keeps its processor to itself. Its source is compiled with createPluginFilter
// renamed to the hook below, which it calls inside its instantiate on the calling thread: so
// the wrapper learns which processor the new instance holds.
thread_local juce::AudioProcessor* processorJustMade = nullptr;
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE pelloranLv2CreatePluginFilter()
{
    processorJustMade = createPluginFilter();
    return processorJustMade;
}

namespace
{
const LV2_Descriptor* juceDescriptor = nullptr;
const LV2_State_Interface* juceState = nullptr;
const LV2UI_Descriptor* juceUi = nullptr;

struct Instance
{
    LV2_Handle juce;
    // The state key as this instance's host mapped it: one process may hold several hosts (or a
    // host inside a plug-in), each with a URID map of its own.
    LV2_URID stateKey;
    // JUCE's atom ports follow the audio ports.
    uint32_t inPort, outPort;
    pelloran::Lv2PatchGet patchGet;
    const LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
};

Instance& from (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const auto* map = pelloran::lv2FeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    if (! pelloran::isSupportedSampleRate (rate) || map == nullptr)
        return nullptr;

    const pelloran::Lv2ReadableOptions readable (features);
    processorJustMade = nullptr;
    auto* juceInstance = juceDescriptor->instantiate (juceDescriptor, rate, bundle, readable.features());
    auto* processor = std::exchange (processorJustMade, nullptr);

    if (juceInstance == nullptr)
        return nullptr;
    if (processor == nullptr)
    {
        juceDescriptor->cleanup (juceInstance);
        return nullptr;
    }

    const auto audioPorts = (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
    const auto stateKey = map->map (map->handle, (std::string (juceDescriptor->URI) + ":StateString").c_str());
    return new Instance { juceInstance, stateKey, audioPorts, audioPorts + 1,
                          pelloran::Lv2PatchGet (*map, juceDescriptor->URI, *processor) };
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = from (handle);
    if (port == self.inPort)
        self.in = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == self.outPort)
        self.out = static_cast<LV2_Atom_Sequence*> (data);

    juceDescriptor->connect_port (self.juce, port, data);
}

void activate (LV2_Handle handle)
{
    juceDescriptor->activate (from (handle).juce);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& self = from (handle);
    if (self.in != nullptr)
        self.patchGet.read (*self.in);

    const auto room = self.out != nullptr ? self.out->atom.size : 0;
    juceDescriptor->run (self.juce, frames);

    if (self.out != nullptr)
        self.patchGet.write (*self.out, room);
}

void deactivate (LV2_Handle handle)
{
    juceDescriptor->deactivate (from (handle).juce);
}

void cleanup (LV2_Handle handle)
{
    juceDescriptor->cleanup (from (handle).juce);
    delete &from (handle);
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                       const LV2_Feature* const* features)
{
    return juceState->save (from (handle).juce, store, state, flags, features);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                          uint32_t flags, const LV2_Feature* const* features)
{
    auto& self = from (handle);
    return pelloran::restoreGuarded (*juceState, self.juce, self.stateKey, retrieve, state, flags, features);
}

const LV2_State_Interface stateInterface { save, restore };

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_STATE__interface) == 0 && juceState != nullptr)
        return &stateInterface;

    return juceDescriptor->extension_data (uri);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // The host's list, with the instance it gave for instance-access swapped for JUCE's.
    std::vector<LV2_Feature> swapped;
    std::vector<const LV2_Feature*> list;
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
            swapped.push_back ({ (*f)->URI, from ((*f)->data).juce });

    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && ! swapped.empty() ? &swapped.front() : *f);
    list.push_back (nullptr);

    return juceUi->instantiate (juceUi, pluginUri, bundle, write, controller, widget, list.data());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor = []
    {
        juceDescriptor = juce_lv2_descriptor (0);
        juceState = static_cast<const LV2_State_Interface*> (juceDescriptor->extension_data (LV2_STATE__interface));
        return LV2_Descriptor { juceDescriptor->URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    }();

    return index == 0 ? &descriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor = []
    {
        juceUi = juce_lv2ui_descriptor (0);
        auto d = *juceUi;
        d.instantiate = instantiateUi;
        return d;
    }();

    return index == 0 ? &descriptor : nullptr;
}
