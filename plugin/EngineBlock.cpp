// Block processing: the same arithmetic as Engine::tick, reorganised per control period.
//
// A period chunk (at most 32 samples) runs in three passes. First, what has no feedback,
// four samples at a time: ramps, mid/side, the Lagrange weights and the Gaussian
// convolutions. Then one loop, four samples per step, over everything recursive: the
// ground and echo line reads (four samples' reads as one window), the path one-poles with
// direct L, R and ground L, R side by side, the eight flutter lines side by side, and the
// output shelves with left and right side by side; each step runs the previous step's
// shelves so that the independent recursions overlap. The flutter network's shortest line
// is longer than a period, so all of a chunk's flutter reads precede its writes.
//
// Every float operation is the one tick performs, on the same operands in the same order,
// lane by lane, so the output equals tick's bit for bit (x86-64 has no fused multiply-add
// at baseline, and nothing here is reassociated).
//
// All state lives in the engine's own members in their own layout: histories and the
// ground lines' recent past are copied into scratch rows per chunk and the new samples
// written back, so tick and process can take turns on one engine. Sample rates with
// flutter lines shorter than a period, or kernels and ground lines longer than the
// scratch rows, take the plain path (tick) instead.

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace pelloran
{

namespace
{
constexpr int maxChunk = Engine::controlPeriod;
constexpr int maxKernel = 160;          // 2 * radius2 + 1 up to ~390 kHz; longer kernels take the plain path
constexpr int maxGroundReach = 1024;    // ground delays up to ~380 kHz; longer ones take the plain path

struct Ramp
{
    __m128 from, step;   // lerp = step * fraction + from, with step = to - from as tick forms it

    Ramp (float a, float b) : from (_mm_set1_ps (a)), step (_mm_set1_ps (b - a)) {}
    __m128 at (__m128 fraction) const { return _mm_add_ps (_mm_mul_ps (step, fraction), from); }
};

inline __m128 onePole (__m128 x, __m128& state, __m128 k)
{
    state = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (x, state), k), state);
    return state;
}

// n samples of a power-of-two line from index start on, wrapping, into a row; and back.
inline void copyFromLine (const std::vector<float>& line, unsigned start, int n, float* row)
{
    const auto length = (unsigned) line.size();
    const unsigned i = start & (length - 1u);
    const int upToEnd = (int) std::min ((unsigned) n, length - i);
    std::copy (line.begin() + i, line.begin() + i + (unsigned) upToEnd, row);
    std::copy (line.begin(), line.begin() + (n - upToEnd), row + upToEnd);
}

inline void copyToLine (const float* row, int n, std::vector<float>& line, unsigned start)
{
    const auto length = (unsigned) line.size();
    const unsigned i = start & (length - 1u);
    const int upToEnd = (int) std::min ((unsigned) n, length - i);
    std::copy (row, row + upToEnd, line.begin() + i);
    std::copy (row + upToEnd, row + n, line.begin());
}

// Writes the first `count` lanes of v to a power-of-two line from index start on, wrapping.
inline void store4 (float* line, unsigned start, unsigned mask, __m128 v, int count)
{
    const unsigned i = start & mask;
    if (count == 4 && i <= mask - 3u)
    {
        _mm_storeu_ps (line + i, v);
        return;
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    for (int k = 0; k < count; ++k)
        line[(i + (unsigned) k) & mask] = lanes[k];
}

// Cubic Lagrange weights for four delays (lanes are samples), formed as
// dsp::lagrangeRead forms them.
struct Weights
{
    alignas (16) float c0[maxChunk], cp[maxChunk], cm[maxChunk], cmm[maxChunk];
    alignas (16) int delay[maxChunk];   // whole samples

    void set (int t, __m128 D)
    {
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 half = _mm_set1_ps (0.5f), six = _mm_set1_ps (6.0f);
        const __m128i i = _mm_cvttps_epi32 (D);
        const __m128 f = _mm_sub_ps (D, _mm_cvtepi32_ps (i));
        const __m128 fm1 = _mm_sub_ps (f, one), fp1 = _mm_add_ps (f, one), fm2 = _mm_sub_ps (f, two);
        const __m128 negF = _mm_xor_ps (f, _mm_set1_ps (-0.0f));
        _mm_store_si128 ((__m128i*) (delay + t), i);
        _mm_store_ps (c0 + t, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (fm1, fp1), fm2), half));
        _mm_store_ps (cp + t, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (negF, fm1), fm2), six));
        _mm_store_ps (cm + t, _mm_mul_ps (_mm_mul_ps (fm2, _mm_mul_ps (negF, fp1)), half));
        _mm_store_ps (cmm + t, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (f, fp1), fm1), six));
    }

    // Reads for the four samples written at w .. w+3, with the weights and delays stored at
    // t .. t+3, each delay less `nearer` samples: ((c0 x[b] + cp x[b+1]) + cm x[b-1]) +
    // cmm x[b-2] per lane, the plain read's sum. While the whole delay stays put, the four
    // neighbourhoods are one window.
    __m128 read (const float* x, unsigned mask, unsigned w, int t, unsigned nearer) const
    {
        __m128 xmm, xm, x0, xp;
        const unsigned b = w - (unsigned) delay[t] + nearer;
        const unsigned first = (b - 2u) & mask;
        if (delay[t] == delay[t + 3] && first <= mask - 6u)
        {
            xmm = _mm_loadu_ps (x + first);
            xm = _mm_loadu_ps (x + first + 1);
            x0 = _mm_loadu_ps (x + first + 2);
            xp = _mm_loadu_ps (x + first + 3);
        }
        else
        {
            alignas (16) float v[4][4];
            for (int k = 0; k < 4; ++k)
            {
                const unsigned bk = w + (unsigned) k - (unsigned) delay[t + k] + nearer;
                v[0][k] = x[(bk - 2u) & mask];
                v[1][k] = x[(bk - 1u) & mask];
                v[2][k] = x[bk & mask];
                v[3][k] = x[(bk + 1u) & mask];
            }
            xmm = _mm_load_ps (v[0]);
            xm = _mm_load_ps (v[1]);
            x0 = _mm_load_ps (v[2]);
            xp = _mm_load_ps (v[3]);
        }
        return _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (c0 + t), x0), _mm_mul_ps (_mm_load_ps (cp + t), xp)),
                                       _mm_mul_ps (_mm_load_ps (cm + t), xm)),
                           _mm_mul_ps (_mm_load_ps (cmm + t), xmm));
    }
};

// Convolution over a history extended by the chunk, G groups of four outputs; each lane
// accumulates in ascending tap order like the plain loop, the groups side by side.
template <int G>
void convolveGroups (const float* kernel, int N, const float* x, float* out)
{
    __m128 s[G];
    for (int g = 0; g < G; ++g)
        s[g] = _mm_setzero_ps();
    for (int j = 0; j < N; ++j)
    {
        const __m128 k = _mm_set1_ps (kernel[j]);
        for (int g = 0; g < G; ++g)
            s[g] = _mm_add_ps (s[g], _mm_mul_ps (k, _mm_loadu_ps (x + 4 * g - j)));
    }
    for (int g = 0; g < G; ++g)
        _mm_store_ps (out + 4 * g, s[g]);
}

// The same for a symmetric kernel of odd length N = 2R + 1: the centre tap, then each pair
// of taps that share a weight added before the one multiply.
template <int G>
void convolveGroupsFolded (const float* kernel, int N, const float* x, float* out)
{
    const int R = N / 2;
    const __m128 centre = _mm_set1_ps (kernel[R]);
    __m128 s[G];
    for (int g = 0; g < G; ++g)
        s[g] = _mm_mul_ps (centre, _mm_loadu_ps (x + 4 * g - R));
    for (int j = 0; j < R; ++j)
    {
        const __m128 k = _mm_set1_ps (kernel[j]);
        for (int g = 0; g < G; ++g)
            s[g] = _mm_add_ps (s[g], _mm_mul_ps (k, _mm_add_ps (_mm_loadu_ps (x + 4 * g - j),
                                                                  _mm_loadu_ps (x + 4 * g - (N - 1 - j)))));
    }
    for (int g = 0; g < G; ++g)
        _mm_store_ps (out + 4 * g, s[g]);
}

template <int G>
void convolveGroupsOf (const float* kernel, int N, bool symmetric, const float* x, float* out)
{
    if (symmetric)
        convolveGroupsFolded<G> (kernel, N, x, out);
    else
        convolveGroups<G> (kernel, N, x, out);
}

bool isSymmetric (const std::vector<float>& kernel)
{
    const size_t N = kernel.size();
    if (N % 2 == 0)
        return false;
    for (size_t j = 0; j < N / 2; ++j)
        if (kernel[j] != kernel[N - 1 - j])
            return false;
    return true;
}

// Runs the kernel over a circular history extended by n new samples (padded to whole
// groups with zeros). Afterwards the history holds the newest samples in the slots the
// plain loop would have written, and the slot index has advanced by n.
void convolveChunk (const std::vector<float>& kernel, bool symmetric, std::vector<float>& history, int& slot,
                    const float* in, float* out, int n, int padded)
{
    const int N = (int) kernel.size();
    alignas (16) float line[maxKernel + maxChunk];

    // line[0 .. N-2] = the N-1 samples before this chunk, oldest first: the history from
    // the slot after the next one to be written, round to the one before it.
    const float* h = history.data();
    std::copy (h + slot + 1, h + N, line);
    std::copy (h, h + slot, line + (N - 1 - slot));
    std::copy (in, in + padded, line + N - 1);

    const float* x = line + N - 1;
    const float* k = kernel.data();
    switch (padded / 4)
    {
        case 1: convolveGroupsOf<1> (k, N, symmetric, x, out); break;
        case 2: convolveGroupsOf<2> (k, N, symmetric, x, out); break;
        case 3: convolveGroupsOf<3> (k, N, symmetric, x, out); break;
        case 4: convolveGroupsOf<4> (k, N, symmetric, x, out); break;
        case 5: convolveGroupsOf<5> (k, N, symmetric, x, out); break;
        case 6: convolveGroupsOf<6> (k, N, symmetric, x, out); break;
        case 7: convolveGroupsOf<7> (k, N, symmetric, x, out); break;
        default: convolveGroupsOf<8> (k, N, symmetric, x, out); break;
    }

    // Only the last N new samples survive, in the slots from (slot + first) on.
    const int first = std::max (0, n - N);
    const int start = (slot + first) % N;
    const int upToEnd = std::min (n - first, N - start);
    std::copy (in + first, in + first + upToEnd, history.begin() + start);
    std::copy (in + first + upToEnd, in + n, history.begin());
    slot = (slot + n) % N;
}

// The control update, as Engine::controlUpdate computes it, with the values that depend
// only on the sample rate or on the target worked out once, and the street model and
// coefficient refresh skipped when the smoothed distance has not moved since they last
// ran. The shelf gains are exponentials where the refresh takes powers of ten (the same
// value to within rounding). These constants are the control update's and refresh's own.
constexpr double smoothingSeconds = 0.15;
constexpr double piTimes73 = 229.3362637120549;
constexpr double piTimes399 = 1253.4954687823274;
constexpr double ln10Over20 = 0.11512925464970229;

Engine::ShelfCoefficients designShelf (double gainDb, double T)
{
    const double g = std::exp (gainDb * ln10Over20);
    return { (float) ((g * T + 1.0) / (T + 1.0)),
             (float) ((g * T - 1.0) / (T + 1.0)),
             (float) ((T - 1.0) / (T + 1.0)) };
}

void cachedControlUpdate (Engine& e)
{
    auto& k = e.controlCache;
    if (! (k.sampleRate == e.sampleRate))
    {
        k.sampleRate = e.sampleRate;
        k.step = std::expm1 (-Engine::controlPeriod / (smoothingSeconds * e.sampleRate));
        k.tangent[0] = std::tan (piTimes73 / e.sampleRate);
        k.tangent[1] = std::tan (piTimes399 / e.sampleRate);
        k.logDistance = std::numeric_limits<double>::quiet_NaN();
    }
    if (! (k.target == e.distance))
    {
        k.target = e.distance;
        k.logTarget = std::log (e.distance);
    }

    e.from = e.to;
    e.logDistance = e.logDistance - (k.logTarget - e.logDistance) * k.step;

    if (! (k.logDistance == e.logDistance))
    {
        k.to = e.targetsFor (std::exp (e.logDistance));
        const double poles[4] = { k.to.airDirect, k.to.airGround, k.to.airEcho[0], k.to.airEcho[1] };
        for (int i = 0; i < 4; ++i)
            k.oneMinusA[i] = (float) (1.0 - poles[i]);
        k.shelfLow = designShelf (k.to.shelfLowDb, k.tangent[0]);
        k.shelfMid = designShelf (k.to.shelfMidDb, k.tangent[1]);
        k.logDistance = e.logDistance;
    }

    e.to = k.to;
    std::copy (k.oneMinusA, k.oneMinusA + 4, e.oneMinusA);
    e.shelfLow = k.shelfLow;
    e.shelfMid = k.shelfMid;
}

// The flutter network's input and output signs: one magnitude, negative on these lines.
constexpr unsigned inputSignMask = 0x96, leftSignMask = 0xF0, rightSignMask = 0xAA;

bool hasTheFlutterSigns (const Engine& e)
{
    const float m = e.fdnOutL[0] < 0.0f ? -e.fdnOutL[0] : e.fdnOutL[0];
    auto is = [m] (float sign, unsigned mask, int l) { return sign == (((mask >> l) & 1u) != 0 ? -m : m); };
    for (int l = 0; l < Engine::numFdnLines; ++l)
        if (! is (e.fdnIn[l], inputSignMask, l) || ! is (e.fdnOutL[l], leftSignMask, l) || ! is (e.fdnOutR[l], rightSignMask, l))
            return false;
    return true;
}

// Scratch for one chunk. Groups of four past the chunk's end are computed on zeros and
// never used.
struct ChunkScratch
{
    alignas (16) float inL[maxChunk], inR[maxChunk];
    alignas (16) float mid[maxChunk], left[maxChunk], right[maxChunk];
    // The ground lines' recent past and this chunk, in a row: reads need no wrapping and
    // never touch a store still in flight.
    alignas (16) float groundRow[2][maxGroundReach + maxChunk + 8];
    alignas (16) float smoothMid[4 + maxChunk];   // [3] is the sample before the chunk
    alignas (16) float blend[maxChunk], send[maxChunk];
    alignas (16) float directGain[maxChunk], groundGain[maxChunk], echoGain[2][maxChunk];
    alignas (16) float echoPanL[2][maxChunk], echoPanR[2][maxChunk], makeUp[maxChunk];
    Weights ground, echo[2];
    alignas (16) float smoothSelect[2][maxChunk];   // all ones: echo e's smoothed read is interpolated
    alignas (16) float fdnRead[Engine::numFdnLines][maxChunk];    // flutter line stretches that wrap
    alignas (16) float fdnWrite[Engine::numFdnLines][maxChunk];
};

} // namespace

void Engine::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    int shortestFdnDelay = fdnDelay[0];
    for (int l = 1; l < numFdnLines; ++l)
        shortestFdnDelay = std::min (shortestFdnDelay, fdnDelay[l]);
    const bool fits = (int) kernel1.size() <= maxKernel && (int) kernel2.size() <= maxKernel
                      && groundMask < maxGroundReach && hasTheFlutterSigns (*this);

    // The Gaussians are symmetric as designed; folding them halves the multiplies.
    const bool symmetric1 = isSymmetric (kernel1), symmetric2 = isSymmetric (kernel2);

    ChunkScratch s;
    int p = subBlockPhase;

    for (int pos = 0; pos < n;)
    {
        if (p == 0)
            cachedControlUpdate (*this);

        const int c = std::min (n - pos, controlPeriod - p);

        if (! fits || c > shortestFdnDelay)
        {
            // Only at sample rates far outside audio use (below ~400 Hz, above ~380 kHz).
            float* out[2] = { outL, outR };
            for (int k = 1; k <= c; ++k)
                tick (inL[pos + k - 1], inR[pos + k - 1], (float) (p + k) * 0.03125f, out, nullptr, pos + k - 1);
            p = (p + c) % controlPeriod;
            subBlockPhase = p;
            pos += c;
            continue;
        }

        const int padded = (c + 3) & ~3;

        // Inputs are copied first: the outputs may be the same memory, and inR may be inL.
        std::copy (inL + pos, inL + pos + c, s.inL);
        std::copy (inR + pos, inR + pos + c, s.inR);
        std::fill (s.inL + c, s.inL + padded, 0.0f);
        std::fill (s.inR + c, s.inR + padded, 0.0f);

        // While nothing ramps (a settled distance), every ramped value and weight is the same
        // for all samples of the chunk: they are formed for the first four only, and the
        // later steps read those (ro is the step's offset into them).
        const bool still = from.width == to.width && from.directGain == to.directGain
                           && from.groundGain == to.groundGain && from.groundDelay == to.groundDelay
                           && from.echoGain[0] == to.echoGain[0] && from.echoGain[1] == to.echoGain[1]
                           && from.echoDelay[0] == to.echoDelay[0] && from.echoDelay[1] == to.echoDelay[1]
                           && from.echoL[0] == to.echoL[0] && from.echoL[1] == to.echoL[1]
                           && from.echoR[0] == to.echoR[0] && from.echoR[1] == to.echoR[1]
                           && from.farBlend == to.farBlend && from.flutterSend == to.flutterSend
                           && from.makeUp == to.makeUp;

        // Ramps, mid/side and the Lagrange weights.
        {
            const Ramp width (from.width, to.width), directGain (from.directGain, to.directGain);
            const Ramp groundGain (from.groundGain, to.groundGain), groundDelay (from.groundDelay, to.groundDelay);
            const Ramp farBlend (from.farBlend, to.farBlend), flutterSend (from.flutterSend, to.flutterSend);
            const Ramp makeUp (from.makeUp, to.makeUp);
            const Ramp echoDelay[2] { { from.echoDelay[0], to.echoDelay[0] }, { from.echoDelay[1], to.echoDelay[1] } };
            const Ramp echoGain[2] { { from.echoGain[0], to.echoGain[0] }, { from.echoGain[1], to.echoGain[1] } };
            const Ramp echoPanL[2] { { from.echoL[0], to.echoL[0] }, { from.echoL[1], to.echoL[1] } };
            const Ramp echoPanR[2] { { from.echoR[0], to.echoR[0] }, { from.echoR[1], to.echoR[1] } };
            const __m128 half = _mm_set1_ps (0.5f), one = _mm_set1_ps (1.0f);
            const __m128 radius = _mm_set1_ps ((float) radius2);

            for (int t = 0; t < padded; t += 4)
            {
                const __m128 fr = _mm_mul_ps (_mm_cvtepi32_ps (_mm_setr_epi32 (p + t + 1, p + t + 2, p + t + 3, p + t + 4)),
                                              _mm_set1_ps (0.03125f));
                const __m128 l = _mm_load_ps (s.inL + t), r = _mm_load_ps (s.inR + t);
                const __m128 M = _mm_mul_ps (_mm_add_ps (l, r), half);
                const __m128 S = _mm_mul_ps (_mm_sub_ps (l, r), half);
                const __m128 w = width.at (fr);
                _mm_store_ps (s.mid + t, M);
                _mm_store_ps (s.left + t, _mm_add_ps (M, _mm_mul_ps (w, S)));
                _mm_store_ps (s.right + t, _mm_sub_ps (M, _mm_mul_ps (w, S)));
                _mm_store_ps (s.send + t, _mm_mul_ps (M, flutterSend.at (fr)));
                if (still && t > 0)
                    continue;

                _mm_store_ps (s.blend + t, farBlend.at (fr));
                _mm_store_ps (s.directGain + t, directGain.at (fr));
                _mm_store_ps (s.groundGain + t, groundGain.at (fr));
                _mm_store_ps (s.makeUp + t, makeUp.at (fr));
                s.ground.set (t, groundDelay.at (fr));

                for (int e = 0; e < 2; ++e)
                {
                    const __m128 De = echoDelay[e].at (fr);
                    s.echo[e].set (t, De);
                    _mm_store_ps (s.echoGain[e] + t, echoGain[e].at (fr));
                    _mm_store_ps (s.echoPanL[e] + t, echoPanL[e].at (fr));
                    _mm_store_ps (s.echoPanR[e] + t, echoPanR[e].at (fr));

                    // Above one sample, De - radius2 is exact in float, so the smoothed read
                    // has the raw read's fraction and weights, radius2 samples further back.
                    _mm_store_ps (s.smoothSelect[e] + t, _mm_cmpgt_ps (_mm_sub_ps (De, radius), one));
                }
            }
        }

        // The delays only ramp, so the longest of the chunk is at one of its ends; reads
        // reach two samples beyond a delay. Whole groups keep the rows aligned.
        const int groundReach = (std::max (s.ground.delay[0], s.ground.delay[still ? 3 : padded - 1]) + 2 + 3) & ~3;
        {
            for (int ch = 0; ch < 2; ++ch)
                copyFromLine (groundLines[ch], (unsigned) writeIdx - (unsigned) groundReach, groundReach, s.groundRow[ch]);
            s.smoothMid[3] = echoSmooth[((unsigned) writeIdx - 1u) & (unsigned) echoMask];

            int slotR = histIdx;   // histL and histR share one index
            convolveChunk (kernel1, symmetric1, histR, slotR, s.right, s.groundRow[1] + groundReach, c, padded);
            convolveChunk (kernel1, symmetric1, histL, histIdx, s.left, s.groundRow[0] + groundReach, c, padded);
            convolveChunk (kernel2, symmetric2, hist2, hist2Idx, s.mid, s.smoothMid + 4, c, padded);

            for (int ch = 0; ch < 2; ++ch)
                copyToLine (s.groundRow[ch] + groundReach, c, groundLines[ch], (unsigned) writeIdx);
        }

        // The recursive part, four samples per step: delay lines, path one-poles, gains and
        // pans, the flutter network and the output shelves. Their recursions are independent
        // chains, so one loop lets them overlap.
        //
        // A step writes its four samples into the ground and echo lines before reading:
        // reads reach back at most the longest delay + 2 samples, and the lines' headroom
        // keeps the three samples written ahead out of that reach. The chunk is no longer
        // than the shortest flutter line, so every flutter read was written before the chunk.
        {
            float* const raw = echoRaw.data();
            float* const smooth = echoSmooth.data();
            const auto em = (unsigned) echoMask;
            const auto radius = (unsigned) radius2;
            const auto w0 = (unsigned) writeIdx;

            const __m128 kPaths = _mm_setr_ps (oneMinusA[0], oneMinusA[0], oneMinusA[1], oneMinusA[1]);
            const __m128 kEchoes = _mm_setr_ps (oneMinusA[2], oneMinusA[3], oneMinusA[2], oneMinusA[3]);
            __m128 p1 = _mm_setr_ps (directState[0], directState[2], groundState[0], groundState[2]);
            __m128 p2 = _mm_setr_ps (directState[1], directState[3], groundState[1], groundState[3]);
            // Both stages of both echoes in one vector: stage 1 of echoes 0, 1, then stage 2.
            __m128 echoStages = _mm_setr_ps (echoState[0][0], echoState[1][0], echoState[0][1], echoState[1][1]);

            // Flutter lines: where a line's stretch for this chunk wraps, it is read from and
            // written to a copy instead.
            const auto fm = (unsigned) fdnMask;
            const auto f0 = (unsigned) fdnWriteIdx;
            const float* readFrom[numFdnLines];
            float* writeTo[numFdnLines];
            bool copied = false;
            for (int l = 0; l < numFdnLines; ++l)
            {
                float* line = fdnLine[l].data();
                const unsigned r = (f0 - (unsigned) fdnDelay[l]) & fm;
                const unsigned wr = f0 & fm;
                // The next chunk's stretches have long left the nearest cache.
                _mm_prefetch ((const char*) (line + ((r + 32u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((r + 48u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((wr + 32u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((wr + 48u) & fm)), _MM_HINT_T0);
                if (r + (unsigned) maxChunk <= fm + 1u)
                {
                    readFrom[l] = line + r;
                }
                else
                {
                    for (int t = 0; t < maxChunk; ++t)
                        s.fdnRead[l][t] = line[(r + (unsigned) t) & fm];
                    readFrom[l] = s.fdnRead[l];
                }
                if (wr + (unsigned) maxChunk <= fm + 1u)
                {
                    writeTo[l] = line + wr;
                }
                else
                {
                    writeTo[l] = s.fdnWrite[l];
                    copied = true;
                }
            }

            const __m128 kA = _mm_loadu_ps (fdnAirB0), kB = _mm_loadu_ps (fdnAirB0 + 4);
            const __m128 b0A = _mm_loadu_ps (fdnShelfB0), b0B = _mm_loadu_ps (fdnShelfB0 + 4);
            const __m128 b1A = _mm_loadu_ps (fdnShelfB1), b1B = _mm_loadu_ps (fdnShelfB1 + 4);
            const __m128 a1A = _mm_loadu_ps (fdnShelfA1), a1B = _mm_loadu_ps (fdnShelfA1 + 4);
            __m128 st[4][2];
            for (int j = 0; j < 4; ++j)
            {
                st[j][0] = _mm_setr_ps (fdnState[0][j], fdnState[1][j], fdnState[2][j], fdnState[3][j]);
                st[j][1] = _mm_setr_ps (fdnState[4][j], fdnState[5][j], fdnState[6][j], fdnState[7][j]);
            }
            const __m128 signMagnitude = _mm_set1_ps (fdnOutL[0] < 0.0f ? -fdnOutL[0] : fdnOutL[0]);

            // Output shelves with left and right side by side in lanes 0 and 1.
            // Output shelves: low left, low right, mid left, mid right in the four lanes.
            const __m128 shB0 = _mm_setr_ps (shelfLow.b0, shelfLow.b0, shelfMid.b0, shelfMid.b0);
            const __m128 shB1 = _mm_setr_ps (shelfLow.b1, shelfLow.b1, shelfMid.b1, shelfMid.b1);
            const __m128 shA1 = _mm_setr_ps (shelfLow.a1, shelfLow.a1, shelfMid.a1, shelfMid.a1);
            __m128 shIn = _mm_setr_ps (shelfPrevIn[0][0], shelfPrevIn[0][1], shelfPrevIn[1][0], shelfPrevIn[1][1]);
            __m128 shOut = _mm_setr_ps (shelfPrevOut[0][0], shelfPrevOut[0][1], shelfPrevOut[1][0], shelfPrevOut[1][1]);
            float* const dstL = outL + pos;
            float* const dstR = outR + pos;

            // Output shelves and make-up for one step, left and right side by side. One
            // vector step runs the low shelf of a sample and the mid shelf of the one before;
            // the first runs the low shelf alone and the last the mid shelf alone, keeping
            // the other lanes' state.
            auto shelveStep = [&] (__m128 sumL, __m128 sumR, int t, int count)
            {
                const __m128 lr01 = _mm_unpacklo_ps (sumL, sumR), lr23 = _mm_unpackhi_ps (sumL, sumR);
                const __m128 x[4] = { lr01, _mm_movehl_ps (lr01, lr01), lr23, _mm_movehl_ps (lr23, lr23) };
                auto shelves = [&] (__m128 in)
                {
                    return _mm_sub_ps (_mm_add_ps (_mm_mul_ps (shB1, shIn), _mm_mul_ps (shB0, in)), _mm_mul_ps (shA1, shOut));
                };
                __m128 z[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
                __m128 v = shelves (x[0]);
                shIn = _mm_shuffle_ps (x[0], shIn, _MM_SHUFFLE (3, 2, 1, 0));
                shOut = _mm_shuffle_ps (v, shOut, _MM_SHUFFLE (3, 2, 1, 0));
                for (int k = 1; k < 4; ++k)
                {
                    if (k >= count)
                        break;
                    const __m128 in = _mm_movelh_ps (x[k], v);
                    v = shelves (in);
                    shIn = in;
                    shOut = v;
                    z[k - 1] = _mm_movehl_ps (v, v);
                }
                const __m128 last = _mm_movelh_ps (v, v);
                const __m128 zLast = shelves (last);
                shIn = _mm_shuffle_ps (shIn, last, _MM_SHUFFLE (3, 2, 1, 0));
                shOut = _mm_shuffle_ps (shOut, zLast, _MM_SHUFFLE (3, 2, 1, 0));
                z[count - 1] = _mm_movehl_ps (zLast, zLast);
                const __m128 z01 = _mm_movelh_ps (z[0], z[1]), z23 = _mm_movelh_ps (z[2], z[3]);
                const __m128 makeUp = _mm_load_ps (s.makeUp + (still ? 0 : t));
                const __m128 outLeft = _mm_mul_ps (_mm_shuffle_ps (z01, z23, _MM_SHUFFLE (2, 0, 2, 0)), makeUp);
                const __m128 outRight = _mm_mul_ps (_mm_shuffle_ps (z01, z23, _MM_SHUFFLE (3, 1, 3, 1)), makeUp);
                if (count == 4)
                {
                    _mm_storeu_ps (dstL + t, outLeft);
                    _mm_storeu_ps (dstR + t, outRight);
                }
                else
                {
                    alignas (16) float l4[4], r4[4];
                    _mm_store_ps (l4, outLeft);
                    _mm_store_ps (r4, outRight);
                    std::copy (l4, l4 + count, dstL + t);
                    std::copy (r4, r4 + count, dstR + t);
                }
            };
            // Each step runs the previous step's shelves, so that their recursion overlaps
            // this step's one-poles instead of waiting behind them.
            __m128 pendingL = _mm_setzero_ps(), pendingR = _mm_setzero_ps();
            int pendingT = -1, pendingCount = 0;

            for (int t = 0; t < c; t += 4)
            {
                const int count = std::min (4, c - t);
                const int ro = still ? 0 : t;

                // Ground and echo lines.
                const unsigned w = w0 + (unsigned) t;
                store4 (raw, w, em, _mm_load_ps (s.mid + t), count);
                store4 (smooth, w, em, _mm_load_ps (s.smoothMid + 4 + t), count);

                const auto now = (unsigned) groundReach;   // row index of the chunk's first sample
                __m128 groundL = s.ground.read (s.groundRow[0], ~0u, now + (unsigned) t, ro, 0);
                __m128 groundR = s.ground.read (s.groundRow[1], ~0u, now + (unsigned) t, ro, 0);
                const __m128 atDelayOne = _mm_loadu_ps (s.smoothMid + 3 + t);
                const __m128 blend = _mm_load_ps (s.blend + ro);
                __m128 y[2];
                for (int e = 0; e < 2; ++e)
                {
                    const __m128 r = s.echo[e].read (raw, em, w, ro, 0);
                    const __m128 select = _mm_load_ps (s.smoothSelect[e] + ro);
                    const __m128 sm = _mm_or_ps (_mm_and_ps (select, s.echo[e].read (smooth, em, w, ro, radius)),
                                                 _mm_andnot_ps (select, atDelayOne));
                    y[e] = _mm_add_ps (r, _mm_mul_ps (_mm_sub_ps (sm, r), blend));
                }

                // Flutter line outputs, lanes = samples, turned into lanes = lines.
                __m128 xA[4], xB[4];
                for (int l = 0; l < 4; ++l)
                {
                    xA[l] = _mm_loadu_ps (readFrom[l] + t);
                    xB[l] = _mm_loadu_ps (readFrom[l + 4] + t);
                }
                _MM_TRANSPOSE4_PS (xA[0], xA[1], xA[2], xA[3]);
                _MM_TRANSPOSE4_PS (xB[0], xB[1], xB[2], xB[3]);

                if (pendingT >= 0)
                    shelveStep (pendingL, pendingR, pendingT, pendingCount);

                // The recursions, sample by sample: path one-poles (direct L, R, ground L, R;
                // echo 0, 1) and the eight flutter lines' air one-poles and loop shelves.
                __m128 a0 = _mm_load_ps (s.left + t), a1 = _mm_load_ps (s.right + t);
                _MM_TRANSPOSE4_PS (a0, a1, groundL, groundR);
                __m128 paths[4] = { a0, a1, groundL, groundR };
                const __m128 y01 = _mm_unpacklo_ps (y[0], y[1]), y23 = _mm_unpackhi_ps (y[0], y[1]);
                __m128 echoes[4] = { y01, _mm_movehl_ps (y01, y01), y23, _mm_movehl_ps (y23, y23) };   // lanes 0, 1
                __m128 yA[4], yB[4];
                for (int k = 0; k < 4; ++k)
                {
                    if (k >= count)
                    {
                        yA[k] = yB[k] = _mm_setzero_ps();
                        continue;
                    }
                    paths[k] = onePole (onePole (paths[k], p1, kPaths), p2, kPaths);

                    // Stage 1 of sample k beside stage 2 of sample k - 1. Where a stage has
                    // nothing to do, its input is its own state, which (x - s) k + s leaves
                    // exactly as it is.
                    if (k == 0)
                    {
                        onePole (_mm_shuffle_ps (echoes[0], echoStages, _MM_SHUFFLE (3, 2, 1, 0)), echoStages, kEchoes);
                    }
                    else
                    {
                        onePole (_mm_movelh_ps (echoes[k], echoStages), echoStages, kEchoes);
                        echoes[k - 1] = _mm_movehl_ps (echoStages, echoStages);
                    }

                    onePole (onePole (xA[k], st[0][0], kA), st[1][0], kA);
                    onePole (onePole (xB[k], st[0][1], kB), st[1][1], kB);
                    yA[k] = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1A, st[2][0]), _mm_mul_ps (b0A, st[1][0])),
                                        _mm_mul_ps (a1A, st[3][0]));
                    yB[k] = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1B, st[2][1]), _mm_mul_ps (b0B, st[1][1])),
                                        _mm_mul_ps (a1B, st[3][1]));
                    st[2][0] = st[1][0];
                    st[2][1] = st[1][1];
                    st[3][0] = yA[k];
                    st[3][1] = yB[k];
                }

                // Gains, pans and the sum of direct, ground and echoes (lanes = samples).
                _MM_TRANSPOSE4_PS (paths[0], paths[1], paths[2], paths[3]);
                const __m128 e01 = _mm_movelh_ps (echoes[0], echoes[1]), e23 = _mm_movelh_ps (echoes[2], echoes[3]);
                const __m128 dg = _mm_load_ps (s.directGain + ro), gg = _mm_load_ps (s.groundGain + ro);
                const __m128 echo0 = _mm_mul_ps (_mm_shuffle_ps (e01, e23, _MM_SHUFFLE (2, 0, 2, 0)), _mm_load_ps (s.echoGain[0] + ro));
                const __m128 echo1 = _mm_mul_ps (_mm_shuffle_ps (e01, e23, _MM_SHUFFLE (3, 1, 3, 1)), _mm_load_ps (s.echoGain[1] + ro));
                const __m128 echoL = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (echo0, _mm_load_ps (s.echoPanL[0] + ro))),
                                                 _mm_mul_ps (echo1, _mm_load_ps (s.echoPanL[1] + ro)));
                const __m128 echoR = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (echo0, _mm_load_ps (s.echoPanR[0] + ro))),
                                                 _mm_mul_ps (echo1, _mm_load_ps (s.echoPanR[1] + ro)));
                const __m128 partialL = _mm_add_ps (_mm_add_ps (_mm_mul_ps (paths[0], dg), _mm_mul_ps (paths[2], gg)), echoL);
                const __m128 partialR = _mm_add_ps (_mm_add_ps (_mm_mul_ps (paths[1], dg), _mm_mul_ps (paths[3], gg)), echoR);

                // Flutter mixes, Householder feedback and the line writes (lanes = samples).
                _MM_TRANSPOSE4_PS (yA[0], yA[1], yA[2], yA[3]);
                _MM_TRANSPOSE4_PS (yB[0], yB[1], yB[2], yB[3]);
                const __m128 fy[numFdnLines] = { yA[0], yA[1], yA[2], yA[3], yB[0], yB[1], yB[2], yB[3] };
                // A sign times y is the magnitude times y, negated exactly, and adding a
                // negated term is subtracting it.
                __m128 sum = _mm_setzero_ps(), flutterL = _mm_setzero_ps(), flutterR = _mm_setzero_ps();
                for (int l = 0; l < numFdnLines; ++l)
                {
                    const __m128 scaled = _mm_mul_ps (signMagnitude, fy[l]);
                    sum = _mm_add_ps (sum, fy[l]);
                    flutterL = ((leftSignMask >> l) & 1u) != 0 ? _mm_sub_ps (flutterL, scaled) : _mm_add_ps (flutterL, scaled);
                    flutterR = ((rightSignMask >> l) & 1u) != 0 ? _mm_sub_ps (flutterR, scaled) : _mm_add_ps (flutterR, scaled);
                }
                const __m128 q = _mm_mul_ps (_mm_set1_ps (0.25f), sum);
                const __m128 send = _mm_mul_ps (signMagnitude, _mm_load_ps (s.send + t));
                for (int l = 0; l < numFdnLines; ++l)
                {
                    const __m128 d = _mm_sub_ps (fy[l], q);
                    const __m128 v = ((inputSignMask >> l) & 1u) != 0 ? _mm_sub_ps (d, send) : _mm_add_ps (send, d);
                    if (count == 4)
                    {
                        _mm_storeu_ps (writeTo[l] + t, v);
                    }
                    else
                    {
                        alignas (16) float lanes[4];
                        _mm_store_ps (lanes, v);
                        std::copy (lanes, lanes + count, writeTo[l] + t);
                    }
                }

                pendingL = _mm_add_ps (partialL, flutterL);
                pendingR = _mm_add_ps (partialR, flutterR);
                pendingT = t;
                pendingCount = count;
            }
            if (pendingT >= 0)
                shelveStep (pendingL, pendingR, pendingT, pendingCount);

            if (copied)
                for (int l = 0; l < numFdnLines; ++l)
                    if (writeTo[l] == s.fdnWrite[l])
                        for (int t = 0; t < c; ++t)
                            fdnLine[l][(f0 + (unsigned) t) & fm] = s.fdnWrite[l][t];

            writeIdx = (int) (w0 + (unsigned) c);
            fdnWriteIdx = (int) (f0 + (unsigned) c);

            alignas (16) float a[4], b[4];
            _mm_store_ps (a, p1);
            _mm_store_ps (b, p2);
            directState[0] = a[0]; directState[1] = b[0]; directState[2] = a[1]; directState[3] = b[1];
            groundState[0] = a[2]; groundState[1] = b[2]; groundState[2] = a[3]; groundState[3] = b[3];
            _mm_store_ps (a, e1);
            _mm_store_ps (b, e2);
            echoState[0][0] = a[0]; echoState[0][1] = b[0]; echoState[1][0] = a[1]; echoState[1][1] = b[1];

            for (int j = 0; j < 4; ++j)
            {
                alignas (16) float v[8];
                _mm_store_ps (v, st[j][0]);
                _mm_store_ps (v + 4, st[j][1]);
                for (int l = 0; l < numFdnLines; ++l)
                    fdnState[l][j] = v[l];
            }

            _mm_store_ps (a, loIn);
            _mm_store_ps (b, loOut);
            shelfPrevIn[0][0] = a[0]; shelfPrevIn[0][1] = a[1]; shelfPrevOut[0][0] = b[0]; shelfPrevOut[0][1] = b[1];
            _mm_store_ps (a, miIn);
            _mm_store_ps (b, miOut);
            shelfPrevIn[1][0] = a[0]; shelfPrevIn[1][1] = a[1]; shelfPrevOut[1][0] = b[0]; shelfPrevOut[1][1] = b[1];
        }

        p = (p + c) % controlPeriod;
        subBlockPhase = p;
        pos += c;
    }
}

} // namespace pelloran
