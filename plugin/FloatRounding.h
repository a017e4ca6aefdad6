#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pelloran
{

// True when v is so far from the edges between two floats that an error of a few units in
// its last place leaves (float) v as it is. The street model's quicker forms use it to know
// when their result is the formula's float; otherwise they run the formula.
inline bool roundsSurely (double v)
{
    const float f = (float) v;
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    const std::uint32_t upBits = bits + 1u, downBits = bits - 1u;
    float up, down;
    std::memcpy (&up, &upBits, sizeof up);
    std::memcpy (&down, &downBits, sizeof down);
    const double margin = 1e-14 + 1e-13 * std::abs (v);
    return std::abs (v) > 1e-6 && std::abs (v - 0.5 * ((double) f + (double) up)) > margin
           && std::abs (v - 0.5 * ((double) f + (double) down)) > margin;
}

} // namespace pelloran
