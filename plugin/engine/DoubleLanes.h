#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace pelloran
{

// Two doubles side by side, for design arithmetic run for two values at once. Every lane
// gets the scalar code's operations, each rounded as the scalar one is, so a lane's result is
// the scalar result to the bit; what has no instruction (exp, log) runs lane by lane.
using DoublePair = double __attribute__ ((vector_size (16)));
// A comparison of two pairs: all ones in a lane where it holds, zeros where it doesn't.
using PairMask = std::int64_t __attribute__ ((vector_size (16)));

inline DoublePair splat (double x)
{
    return DoublePair { x, x };
}

inline DoublePair sqrtOf (DoublePair v)
{
    return (DoublePair) _mm_sqrt_pd ((__m128d) v);
}

// a where the mask is set, b elsewhere.
inline DoublePair pick (PairMask m, DoublePair a, DoublePair b)
{
    return (DoublePair) (((PairMask) a & m) | ((PairMask) b & ~m));
}

// A lane equal to the other (an odd batch's spare lane repeats the last value) takes the
// other's result rather than a second call.
inline DoublePair expOf (DoublePair v)
{
    const double first = std::exp (v[0]);
    return DoublePair { first, v[1] == v[0] ? first : std::exp (v[1]) };
}

inline DoublePair logOf (DoublePair v)
{
    const double first = std::log (v[0]);
    return DoublePair { first, v[1] == v[0] ? first : std::log (v[1]) };
}

} // namespace pelloran
