#pragma once

#include <cstdint>
#include <cstring>

namespace pelloran
{

// A NaN or an infinity handed over by a host or an upstream plug-in would stay in every delay
// line and feedback path for good. Such samples are replaced by silence before the engine
// sees them. Bit tests, so fast-math can't drop them: an all-ones exponent is NaN or infinity.
// The scan is a branch-free OR over the block, and the channel is rewritten only when it
// finds one.
inline void silenceNonFinite (float* x, int n)
{
    constexpr std::uint32_t exponent = 0x7f800000u;
    auto bitsOf = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };

    std::uint32_t found = 0;
    for (int i = 0; i < n; ++i)
        found |= (bitsOf (x[i]) & exponent) + 0x00800000u;   // carries into bit 31 only when all ones

    if ((found & 0x80000000u) == 0)
        return;

    for (int i = 0; i < n; ++i)
        if ((bitsOf (x[i]) & exponent) == exponent)
            x[i] = 0.0f;
}

} // namespace pelloran
