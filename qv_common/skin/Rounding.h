#pragma once

namespace qv
{

/** Nearest integer with halves going to the even neighbour (30.5 -> 30, 31.5 -> 32): how the
    kit turns a float into a pixel position, a frame or a value index. */
inline int roundHalfEven (double value) noexcept
{
    return (int) std::nearbyint (value);
}

} // namespace qv
