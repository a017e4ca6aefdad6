#pragma once

#include <cstdint>
#include <cstring>

// Bit for bit: also tells -0 from +0 and compares NaNs.
inline bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
