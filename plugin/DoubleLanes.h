#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace pelloran
{

// Two doubles side by side, for design arithmetic run for two values at once. Every lane
// gets the scalar code's operations, each rounded as the scalar one is, so a lane's result is
// the scalar result to the bit; what has no instruction (exp, log) runs lane by lane.
using Lanes = double __attribute__ ((vector_size (16)));
using LaneMask = std::int64_t __attribute__ ((vector_size (16)));

inline Lanes splat (double x)
{
    return Lanes { x, x };
}

inline Lanes sqrtOf (Lanes v)
{
    return (Lanes) _mm_sqrt_pd ((__m128d) v);
}

// a where the mask is set, b elsewhere.
inline Lanes pick (LaneMask m, Lanes a, Lanes b)
{
    return (Lanes) (((LaneMask) a & m) | ((LaneMask) b & ~m));
}

// A lane equal to the other (an odd batch's spare lane repeats the last value) takes the
// other's result rather than a second call.
inline Lanes expOf (Lanes v)
{
    const double first = std::exp (v[0]);
    return Lanes { first, v[1] == v[0] ? first : std::exp (v[1]) };
}

inline Lanes logOf (Lanes v)
{
    const double first = std::log (v[0]);
    return Lanes { first, v[1] == v[0] ? first : std::log (v[1]) };
}

} // namespace pelloran
