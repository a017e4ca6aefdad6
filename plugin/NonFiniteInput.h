#pragma once

#include <cstdint>
#include <cstring>

namespace pelloran
{

// A NaN or an infinity handed over by a host or an upstream plug-in would stay in every delay
// line and feedback path for good, and so would the overflow that a finite sample near the top
// of the float range causes in the sums and the feedback. Any sample of magnitude 2^56 or more
// (about 337 dB above full scale) is garbage of the same kind, and all of them are replaced by
// silence before the engine sees them. Below the bound nothing overflows: the largest gain from
// the inputs to any output, line or state is below 64 (2^6), and even the meter's squares of
// the output stay below 2^124.
//
// Bit tests, so fast-math can't drop them: NaN and infinity have an all-ones exponent, and the
// bound is a biased exponent of 127 + 56 or more. The scan is a branch-free OR over the block,
// and the channel is rewritten only when it finds one.
inline void silenceGarbage (float* x, int n)
{
    constexpr std::uint32_t exponent = 0x7f800000u;
    constexpr std::uint32_t bound = (127u + 56u) << 23;
    constexpr std::uint32_t carry = 0x80000000u - bound;   // into bit 31 exactly from the bound up
    auto bitsOf = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };

    std::uint32_t found = 0;
    for (int i = 0; i < n; ++i)
        found |= (bitsOf (x[i]) & exponent) + carry;

    if ((found & 0x80000000u) == 0)
        return;

    for (int i = 0; i < n; ++i)
        if ((bitsOf (x[i]) & exponent) >= bound)
            x[i] = 0.0f;
}

} // namespace pelloran
