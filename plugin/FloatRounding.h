#pragma once

#include "DoubleLanes.h"

#include <emmintrin.h>

namespace pelloran
{

// Bit j set when lane j of v is so far from the edges between two floats that an error of a
// few units in its last place leaves (float) v[j] as it is. The street model's quicker forms
// use it to know when their result is the formula's float; otherwise they run the formula.
inline int roundingSurely (Lanes v)
{
    const __m128 f = _mm_cvtpd_ps ((__m128d) v);
    const __m128i bits = _mm_castps_si128 (f);
    const Lanes near = (Lanes) _mm_cvtps_pd (f);
    const Lanes up = (Lanes) _mm_cvtps_pd (_mm_castsi128_ps (_mm_add_epi32 (bits, _mm_set1_epi32 (1))));
    const Lanes down = (Lanes) _mm_cvtps_pd (_mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_set1_epi32 (1))));
    auto abs = [] (Lanes x) { return (Lanes) ((LaneMask) x & ~(LaneMask) splat (-0.0)); };
    const Lanes size = abs (v);
    const Lanes margin = 1e-14 + 1e-13 * size;
    const LaneMask sure = (size > 1e-6) & (abs (v - 0.5 * (near + up)) > margin) & (abs (v - 0.5 * (near + down)) > margin);
    return _mm_movemask_pd ((__m128d) sure);
}

} // namespace pelloran
