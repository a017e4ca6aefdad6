#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace soak
{

// One plug-in format as the soak drives it: processing in blocks of any length up to
// maxBlock, with at most one distance change per block, and a change of sample rate done
// the way hosts of that format do it.
class SoakTarget
{
public:
    static constexpr uint32_t maxBlock = 4096;

    virtual ~SoakTarget() = default;

    // Empty on success, else what went wrong.
    virtual std::string start (double sampleRate) = 0;
    virtual std::string changeRate (double sampleRate) = 0;

    // Stereo, out of place; `normalised` < 0 means no automation in this block.
    virtual void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                          uint32_t frames, uint32_t automationOffset, double normalised) = 0;

    // The host's main thread between blocks (message loops, timers).
    virtual void idle() {}
};

std::unique_ptr<SoakTarget> makeClapTarget();
std::unique_ptr<SoakTarget> makeLv2Target();

} // namespace soak
