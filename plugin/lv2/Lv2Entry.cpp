// The LV2 entry points: JUCE's descriptors, each plug-in instance wrapped in one of ours, which
// adds what JUCE's client lacks: instantiation refused at a sample rate the product does not
// run at or a block length its buffers cannot take, integer options read in every width hosts
// send them, an input sequence checked before JUCE reads it, a guarded state restore, answers
// to patch:Get, and one UI at a time for a live instance. JUCE's UI still reaches JUCE's own
// instance through instance-access.
#include "Lv2Features.h"
#include "Lv2InputSequence.h"
#include "Lv2LiveInstances.h"
#include "Lv2Options.h"
#include "Lv2PatchGet.h"
#include "Lv2StateGuard.h"
#include "PluginProcessor.h"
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
pelloran::Lv2LiveInstances liveInstances;

struct Instance
{
    LV2_Handle juce;
    // The state key as this instance's host mapped it: one process may hold several hosts (or a
    // host inside a plug-in), each with a URID map of its own.
    LV2_URID stateKey;
    // JUCE's atom ports follow the audio ports.
    uint32_t inPort, outPort;
    pelloran::Lv2PatchGet patchGet;
    pelloran::Lv2InputSequence input;   // what JUCE's input port is connected to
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
    if (! readable.blockLengthUsable())
        return nullptr;

    processorJustMade = nullptr;
    auto* juceInstance = juceDescriptor->instantiate (juceDescriptor, rate, bundle, readable.features());
    auto* processor = dynamic_cast<PelloranProcessor*> (std::exchange (processorJustMade, nullptr));

    if (juceInstance == nullptr)
        return nullptr;
    if (processor == nullptr)
    {
        juceDescriptor->cleanup (juceInstance);
        return nullptr;
    }

    const auto audioPorts = (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
    const auto stateKey = map->map (map->handle, (std::string (juceDescriptor->URI) + ":StateString").c_str());
    auto* instance = new Instance { juceInstance, stateKey, audioPorts, audioPorts + 1,
                                    pelloran::Lv2PatchGet (*map, juceDescriptor->URI, processor->parameters),
                                    pelloran::Lv2InputSequence (*map) };
    juceDescriptor->connect_port (juceInstance, instance->inPort, &instance->input.sequence());
    liveInstances.add (instance);
    return instance;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = from (handle);
    if (port == self.inPort)
    {
        self.in = static_cast<const LV2_Atom_Sequence*> (data);
        return;   // JUCE reads the checked copy
    }
    if (port == self.outPort)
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
    self.input.take (self.in);
    self.patchGet.read (self.input.sequence());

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
    liveInstances.remove (handle);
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
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_STATE__interface) == 0 && juceState != nullptr)
        return &stateInterface;

    return juceDescriptor->extension_data (uri);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Only a live instance of ours is looked into, and only one UI at a time takes its editor.
    auto* access = pelloran::lv2FeatureData<void*> (features, LV2_INSTANCE_ACCESS_URI);
    if (access == nullptr || ! liveInstances.claimUi (access))
        return nullptr;

    // The host's list, with the instance it gave for instance-access swapped for JUCE's.
    const LV2_Feature swapped { LV2_INSTANCE_ACCESS_URI, from (access).juce };
    std::vector<const LV2_Feature*> list;
    for (auto* const* f = features; *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 ? &swapped : *f);
    list.push_back (nullptr);

    auto* ui = juceUi->instantiate (juceUi, pluginUri, bundle, write, controller, widget, list.data());
    liveInstances.uiMade (access, ui);
    return ui;
}

void cleanupUi (LV2UI_Handle ui)
{
    juceUi->cleanup (ui);
    liveInstances.uiGone (ui);
}

const void* uiExtensionData (const char* uri)
{
    return uri != nullptr ? juceUi->extension_data (uri) : nullptr;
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
        d.cleanup = cleanupUi;
        d.extension_data = uiExtensionData;
        return d;
    }();

    return index == 0 ? &descriptor : nullptr;
}
