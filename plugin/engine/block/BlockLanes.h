#pragma once

// FloatLanes<W>: W floats side by side for the block path, four (SSE) or eight (AVX2), and
// the few operations whose instructions depend on the width. Arithmetic is written with the
// operators GCC gives vector types (a * b + c), so a kernel reads like its scalar form and
// does each lane's operations in that form's order; the build allows no contraction into
// fused multiply-adds.
//
// FloatLanes<8> exists only where the translation unit is compiled for AVX2, so nothing
// eight lanes wide can be built as baseline code. Everything here has internal linkage: the AVX2
// unit's copies can never stand in for the baseline unit's at link time.

#include <immintrin.h>

namespace pelloran::block
{
namespace
{

template <int W>
struct FloatLanes;

template <>
struct FloatLanes<4>
{
    static constexpr int width = 4;
    using V = __m128;
    using Ints = __v4si;

    static V splat (float x) { return _mm_set1_ps (x); }
    static V zero() { return _mm_setzero_ps(); }
    static V load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, V v) { _mm_storeu_ps (p, v); }
    // The first four values of a row in every group of four lanes.
    static V firstFourRepeated (const float* p) { return _mm_loadu_ps (p); }
    // u + 1, u + 2, ... as floats: the sample's place in its control period, plus one.
    static V countFrom (int u) { return _mm_cvtepi32_ps (_mm_setr_epi32 (u + 1, u + 2, u + 3, u + 4)); }
    static void storeInts (int* p, Ints v) { _mm_storeu_si128 ((__m128i*) p, (__m128i) v); }
    // a where the mask's lanes are all ones, b where they are zero.
    static V pick (V mask, V a, V b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
    // Four samples from each of W / 4 rows, a row to each group of four lanes.
    static V fourFromEachRow (const float* const* rows, int t) { return _mm_loadu_ps (rows[0] + t); }
    // Lanes 4h .. 4h + 3 of v; and W / 4 such groups side by side.
    static __m128 groupOfFour (V v, int) { return v; }
    static V fromGroupsOfFour (const __m128* f) { return f[0]; }

    // A 4 x 4 transpose within each group of four lanes.
    static void transposeGroupsOfFour (V& r0, V& r1, V& r2, V& r3) { _MM_TRANSPOSE4_PS (r0, r1, r2, r3); }
};

#ifdef __AVX2__
template <>
struct FloatLanes<8>
{
    static constexpr int width = 8;
    using V = __m256;
    using Ints = __v8si;

    static V splat (float x) { return _mm256_set1_ps (x); }
    static V zero() { return _mm256_setzero_ps(); }
    static V load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) { _mm256_storeu_ps (p, v); }
    static V firstFourRepeated (const float* p) { return _mm256_broadcast_ps ((const __m128*) p); }
    static V countFrom (int u)
    {
        return _mm256_cvtepi32_ps (_mm256_setr_epi32 (u + 1, u + 2, u + 3, u + 4, u + 5, u + 6, u + 7, u + 8));
    }
    static void storeInts (int* p, Ints v) { _mm256_storeu_si256 ((__m256i*) p, (__m256i) v); }
    static V pick (V mask, V a, V b) { return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b)); }
    static V fourFromEachRow (const float* const* rows, int t)
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (rows[0] + t)), _mm_loadu_ps (rows[1] + t), 1);
    }
    static __m128 groupOfFour (V v, int half) { return half == 0 ? _mm256_castps256_ps128 (v) : _mm256_extractf128_ps (v, 1); }
    static V fromGroupsOfFour (const __m128* f) { return _mm256_set_m128 (f[1], f[0]); }

    static void transposeGroupsOfFour (V& r0, V& r1, V& r2, V& r3)
    {
        const V t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const V t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        r0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        r1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        r2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        r3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    }
};
#endif

} // namespace
} // namespace pelloran::block
