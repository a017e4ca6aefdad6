#pragma once

#include "DoubleLanes.h"

#include <emmintrin.h>

namespace pelloran
{

// Bit j set when lane j of v is so far from the edges between two floats that an error of a
// few units in its last place leaves (float) v[j] as it is. The street model's quicker forms
// use it to know when their result is the formula's float; otherwise they run the formula.
inline int roundingSurely (DoublePair v)
{
    const __m128 f = _mm_cvtpd_ps ((__m128d) v);
    const __m128i bits = _mm_castps_si128 (f);
    const DoublePair near = (DoublePair) _mm_cvtps_pd (f);
    const DoublePair up = (DoublePair) _mm_cvtps_pd (_mm_castsi128_ps (_mm_add_epi32 (bits, _mm_set1_epi32 (1))));
    const DoublePair down = (DoublePair) _mm_cvtps_pd (_mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_set1_epi32 (1))));
    auto abs = [] (DoublePair x) { return (DoublePair) ((PairMask) x & ~(PairMask) splat (-0.0)); };
    const DoublePair size = abs (v);
    const DoublePair margin = 1e-14 + 1e-13 * size;
    const PairMask sure = (size > 1e-6) & (abs (v - 0.5 * (near + up)) > margin) & (abs (v - 0.5 * (near + down)) > margin);
    return _mm_movemask_pd ((__m128d) sure);
}

} // namespace pelloran
