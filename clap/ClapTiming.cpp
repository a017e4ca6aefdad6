// Latency and tail, both in samples of the current activation.

#include "ClapInstance.h"

#include <cmath>

namespace
{
uint32_t CLAP_ABI latencyGet (const clap_plugin_t* p)
{
    auto& self = ClapInstance::from (p);
    // A negative latency from the processor is reported as 0.
    return self.processor != nullptr ? (uint32_t) std::max (0, self.processor->getLatencySamples()) : 0;
}

uint32_t CLAP_ABI tailGet (const clap_plugin_t* p)
{
    auto& self = ClapInstance::from (p);
    // The atomic is read once, so the check and the multiplication use the same rate.
    const double rate = self.sampleRate;
    // An inactive instance reports no tail.
    if (self.processor == nullptr || ! self.active || rate <= 0.0)
        return 0;

    // Seconds are rounded to whole samples: 0.5 s at 48000 Hz gives 24000.
    return (uint32_t) std::llround (self.processor->getTailLengthSeconds() * rate);
}
} // namespace

const clap_plugin_latency_t clapLatency { latencyGet };
const clap_plugin_tail_t clapTail { tailGet };
