// Ports: one stereo main input and one stereo main output; no note ports.

#include "ClapInstance.h"

namespace
{
// The same count answers for inputs and for outputs, so the host finds one main port in each
// direction, at index 0.
uint32_t CLAP_ABI audioPortsCount (const clap_plugin_t*, bool)
{
    return 1;
}

// Refuses any index but 0, a null info, or a call made before init has created the processor; only
// the name is taken from the bus, while the channel count is fixed at 2.
bool CLAP_ABI audioPortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    auto& self = ClapInstance::from (p);
    if (index != 0 || info == nullptr || self.processor == nullptr)
        return false;

    const auto* bus = self.processor->getBus (isInput, 0);
    if (bus == nullptr)
        return false;

    *info = {};
    info->id = 0;
    bus->getName().copyToUTF8 (info->name, CLAP_NAME_SIZE);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Both ports have id 0, so pairing with 0 lets the host give input and output the same buffer,
    // which processChunk accepts without copying.
    info->in_place_pair = 0;
    return true;
}

uint32_t CLAP_ABI notePortsCount (const clap_plugin_t*, bool)
{
    return 0;
}

bool CLAP_ABI notePortsGet (const clap_plugin_t*, uint32_t, bool, clap_note_port_info_t*)
{
    return false;
}
} // namespace

const clap_plugin_audio_ports_t clapAudioPorts { audioPortsCount, audioPortsGet };
const clap_plugin_note_ports_t clapNotePorts { notePortsCount, notePortsGet };
