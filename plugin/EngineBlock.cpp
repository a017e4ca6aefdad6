// Block processing: the arithmetic of Engine::tick, reorganised into chunks of samples.
//
// A chunk is one control period (at most 32 samples), or up to eight periods: while the
// distance ramps, the updates of all its periods run together at its start (an update needs
// nothing from the audio) and each sample uses its own period's ramps and coefficients; once the
// distance has settled, the periods are all alike and simply run on. A chunk runs in three
// passes. First, what has no feedback, four samples at a time: ramps, mid/side, the
// Lagrange weights and the Gaussian convolutions. Then one loop, four samples per step,
// over everything recursive: the ground and echo line reads (four samples' reads as one
// window), the path one-poles with direct L, R and ground L, R side by side, the eight
// flutter lines side by side, and the output shelves with left and right side by side;
// each step runs the previous step's shelves so that the independent recursions overlap.
// A chunk is no longer than the flutter network's shortest line, so all of its flutter
// reads precede its writes.
//
// The float operations are tick's, on the same operands in the same order, lane by lane,
// so the output is tick's to the bit. Nothing may be refactored for speed (no folding of
// the symmetric kernels, no fused multiply-add, no reassociation).
//
// All state lives in the engine's own members in their own layout: histories and the
// ground lines' recent past are copied into scratch rows per chunk and the new samples
// written back, so tick and process can take turns on one engine. The scratch is made by
// prepare and kept by the engine, off the audio thread's stack, sized there for the design's
// kernels and ground lines. Sample rates with flutter lines shorter than a period (below
// about 400 Hz, under every supported rate) take the plain path (tick) instead.
//
// The chunk loop (EngineBlockProcess.h) is compiled twice: for baseline x86-64 and, under
// the AVX2 target, with the convolutions, the ramps, the flutter lines and the path
// one-poles eight lanes wide, and eight samples a step through the reads, gains and mixes.
// prepare picks the copy from the CPU's features.

#include "Engine.h"
#include "EngineConstants.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>
#include <immintrin.h>

namespace pelloran
{

namespace
{
constexpr int maxLongChunk = 8 * Engine::controlPeriod;   // periods run together
constexpr int maxPeriods = maxLongChunk / Engine::controlPeriod;
static_assert (maxPeriods <= Engine::maxStreetBatch, "a chunk's periods update together");

// A step writes its samples (up to eight) into the ground and echo lines before it reads
// them. The oldest sample a read of the step's first sample needs lies its whole delay + 2
// back; the newest written is seven later. The lines' headroom keeps the two apart.
constexpr int widestStep = 8;
static_assert (lineHeadroom >= (widestStep - 1) + 2 + 1, "a step's writes would overtake its reads");

struct Ramp
{
    __m128 from, step;   // lerp = step * fraction + from, with step = to - from as tick forms it

    Ramp() = default;
    Ramp (float a, float b) : from (_mm_set1_ps (a)), step (_mm_set1_ps (b - a)) {}
    __m128 at (__m128 fraction) const { return _mm_add_ps (_mm_mul_ps (step, fraction), from); }
};

// Every ramped field of one control period.
struct Ramps
{
    Ramp width, directGain, groundGain, groundDelay, farBlend, flutterSend, makeUp;
    Ramp echoDelay[2], echoGain[2], echoPanL[2], echoPanR[2];

    Ramps() = default;
    Ramps (const Targets& a, const Targets& b)
        : width (a.width, b.width), directGain (a.directGain, b.directGain),
          groundGain (a.groundGain, b.groundGain), groundDelay (a.groundDelay, b.groundDelay),
          farBlend (a.farBlend, b.farBlend), flutterSend (a.flutterSend, b.flutterSend), makeUp (a.makeUp, b.makeUp),
          echoDelay { { a.echoDelay[0], b.echoDelay[0] }, { a.echoDelay[1], b.echoDelay[1] } },
          echoGain { { a.echoGain[0], b.echoGain[0] }, { a.echoGain[1], b.echoGain[1] } },
          echoPanL { { a.echoL[0], b.echoL[0] }, { a.echoL[1], b.echoL[1] } },
          echoPanR { { a.echoR[0], b.echoR[0] }, { a.echoR[1], b.echoR[1] } }
    {
    }
};

// A control period's targets and coefficients, as its update left them.
struct PeriodControls
{
    Targets from, to;
    float oneMinusA[4];
    Engine::ShelfCoefficients shelfLow, shelfMid;

    void keep (const Engine& e)
    {
        from = e.from;
        to = e.to;
        std::copy (e.oneMinusA, e.oneMinusA + 4, oneMinusA);
        shelfLow = e.shelfLow;
        shelfMid = e.shelfMid;
    }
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
    if ((unsigned) n > length)   // only the newest samples survive
    {
        start += (unsigned) n - length;
        row += (unsigned) n - length;
        n = (int) length;
    }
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

// Four lanes of the operations the step loop shares between its four- and eight-wide steps.
inline __m128 vAdd (__m128 a, __m128 b) { return _mm_add_ps (a, b); }
inline __m128 vSub (__m128 a, __m128 b) { return _mm_sub_ps (a, b); }
inline __m128 vMul (__m128 a, __m128 b) { return _mm_mul_ps (a, b); }
inline __m128 vSplat (__m128, float x) { return _mm_set1_ps (x); }
inline void vLoad (__m128& v, const float* p) { v = _mm_loadu_ps (p); }
inline void vLoadFirstFour (__m128& v, const float* p) { v = _mm_loadu_ps (p); }

// Stores the first `count` lanes.
inline void vStore (float* p, __m128 v, int count)
{
    if (count == 4)
    {
        _mm_storeu_ps (p, v);
        return;
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    std::copy (lanes, lanes + count, p);
}

// Cubic Lagrange weights for four delays (lanes are samples), formed as
// dsp::lagrangeRead forms them.
struct Weights
{
    alignas (16) float c0[maxLongChunk], cp[maxLongChunk], cm[maxLongChunk], cmm[maxLongChunk];
    alignas (16) int delay[maxLongChunk];   // whole samples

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

// Runs a kernel of N taps over x[-(N-1) .. padded-1] into out[0 .. padded-1].
using ConvolveRow = void (*) (const float* kernel, int N, const float* x, float* out, int padded);

void convolveRow (const float* kernel, int N, const float* x, float* out, int padded)
{
    for (int done = 0; done < padded; done += 32)
    {
        const float* const xs = x + done;
        float* const o = out + done;
        switch (std::min (8, (padded - done) / 4))
        {
            case 1: convolveGroups<1> (kernel, N, xs, o); break;
            case 2: convolveGroups<2> (kernel, N, xs, o); break;
            case 3: convolveGroups<3> (kernel, N, xs, o); break;
            case 4: convolveGroups<4> (kernel, N, xs, o); break;
            case 5: convolveGroups<5> (kernel, N, xs, o); break;
            case 6: convolveGroups<6> (kernel, N, xs, o); break;
            case 7: convolveGroups<7> (kernel, N, xs, o); break;
            default: convolveGroups<8> (kernel, N, xs, o); break;
        }
    }
}

// Runs the kernel over a circular history extended by n new samples (padded to whole
// groups with zeros), which lie at `in` with room for the history before them. Afterwards
// the history holds the newest samples in the slots the plain loop would have written, and
// the slot index has advanced by n.
void convolveChunk (const std::vector<float>& kernel, std::vector<float>& history, int& slot,
                    float* in, float* out, int n, int padded, ConvolveRow run)
{
    const int N = (int) kernel.size();

    // in[-(N-1) .. -1] = the N-1 samples before this chunk, oldest first: the history from
    // the slot after the next one to be written, round to the one before it.
    const float* h = history.data();
    float* const line = in - (N - 1);
    std::copy (h + slot + 1, h + N, line);
    std::copy (h, h + slot, line + (N - 1 - slot));

    run (kernel.data(), N, in, out, padded);

    // Only the last N new samples survive, in the slots from (slot + first) on.
    const int first = std::max (0, n - N);
    const int start = (slot + first) % N;
    const int upToEnd = std::min (n - first, N - start);
    std::copy (in + first, in + first + upToEnd, history.begin() + start);
    std::copy (in + first + upToEnd, in + n, history.begin());
    slot = (slot + n) % N;
}

// What the updates work out before they run, kept off the audio thread's stack.
struct UpdateScratch
{
    static constexpr int most = Engine::maxStreetBatch;
    double logs[most], distances[most];
    bool moved[most];
    Targets to[most];
    Engine::ShelfCoefficients low[most], mid[most];
    bool settled = false;   // the last update left the smoothed distance where it was
};

// The control updates of the next `most` periods (1 to Engine::maxStreetBatch), as
// Engine::controlUpdate computes them, each period's controls kept into keepInto[j]; or only
// the first, when it leaves the smoothed distance where it was (the later ones would repeat
// it). The values that depend only on the sample rate or on the target are worked out once;
// the street model and coefficient refresh are skipped where the smoothed distance has not
// moved since they last ran, and the periods' street models, which need nothing from one
// another, are found together. Returns how many updates ran; u.settled tells whether the
// last of them left the smoothed distance where it was.
int cachedControlUpdates (Engine& e, int most, PeriodControls* keepInto, UpdateScratch& u)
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

    // The smoothing steps, and which of them move the distance.
    double* const logs = u.logs;
    bool* const moved = u.moved;
    int models = 0, count = most;
    double last = k.logDistance, log = e.logDistance;
    for (int j = 0; j < count; ++j)
    {
        log = log - (k.logTarget - log) * k.step;
        logs[j] = log;
        if (j == 0 && log == e.logDistance)
            count = 1;
        moved[j] = ! (last == log);
        if (moved[j])
            u.distances[models++] = std::exp (log);
        last = log;
    }

    e.targetsFor (u.distances, models, u.to);
    Engine::designShelves (u.to, models, k.tangent, u.low, u.mid);

    // Each period's controls go straight into keepInto; the engine and the cache take the
    // last period's, and the cache the last model's.
    const Targets* to = &k.to;
    const float* oneMinusA = k.oneMinusA;
    const Engine::ShelfCoefficients* low = &k.shelfLow;
    const Engine::ShelfCoefficients* mid = &k.shelfMid;
    double previous = e.logDistance;
    for (int j = 0, m = 0; j < count; ++j)
    {
        PeriodControls& c = keepInto[j];
        c.from = j == 0 ? e.to : keepInto[j - 1].to;
        u.settled = logs[j] == previous;
        previous = logs[j];
        if (moved[j])
        {
            const Targets& t = u.to[m];
            const double poles[4] = { t.airDirect, t.airGround, t.airEcho[0], t.airEcho[1] };
            for (int i = 0; i < 4; ++i)
                c.oneMinusA[i] = (float) (1.0 - poles[i]);
            to = &t;
            oneMinusA = c.oneMinusA;
            low = &u.low[m];
            mid = &u.mid[m];
            ++m;
        }
        else
        {
            std::copy (oneMinusA, oneMinusA + 4, c.oneMinusA);
        }
        c.to = *to;
        c.shelfLow = *low;
        c.shelfMid = *mid;
    }

    const PeriodControls& lastPeriod = keepInto[count - 1];
    e.logDistance = previous;
    e.from = lastPeriod.from;
    e.to = lastPeriod.to;
    std::copy (lastPeriod.oneMinusA, lastPeriod.oneMinusA + 4, e.oneMinusA);
    e.shelfLow = lastPeriod.shelfLow;
    e.shelfMid = lastPeriod.shelfMid;
    if (models > 0)
    {
        k.to = lastPeriod.to;
        std::copy (lastPeriod.oneMinusA, lastPeriod.oneMinusA + 4, k.oneMinusA);
        k.shelfLow = lastPeriod.shelfLow;
        k.shelfMid = lastPeriod.shelfMid;
        k.logDistance = previous;
    }
    return count;
}

// The flutter network has one sign magnitude, negative on the lines the sign bits mark.
bool hasTheFlutterSigns (const Engine& e)
{
    const float m = e.fdnOutL[0] < 0.0f ? -e.fdnOutL[0] : e.fdnOutL[0];
    auto is = [m] (float sign, unsigned mask, int l) { return sign == (((mask >> l) & 1u) != 0 ? -m : m); };
    for (int l = 0; l < Engine::numFdnLines; ++l)
        if (! is (e.fdnIn[l], fdnInputSigns, l) || ! is (e.fdnOutL[l], fdnLeftSigns, l) || ! is (e.fdnOutR[l], fdnRightSigns, l))
            return false;
    return true;
}

// The eight flutter lines' recursions, the air one-poles and the loop shelf, four lines to
// a register: lanes are lines while they run, samples going in and coming out.
struct FlutterLines
{
    __m128 k[2], b0[2], b1[2], a1[2];
    __m128 st[4][2];   // per line: air stage 1, air stage 2, shelf input, shelf output

    explicit FlutterLines (const Engine& e)
    {
        for (int h = 0; h < 2; ++h)
        {
            k[h] = _mm_loadu_ps (e.fdnAirB0 + 4 * h);
            b0[h] = _mm_loadu_ps (e.fdnShelfB0 + 4 * h);
            b1[h] = _mm_loadu_ps (e.fdnShelfB1 + 4 * h);
            a1[h] = _mm_loadu_ps (e.fdnShelfA1 + 4 * h);
            for (int j = 0; j < 4; ++j)
                st[j][h] = _mm_setr_ps (e.fdnState[4 * h][j], e.fdnState[4 * h + 1][j],
                                        e.fdnState[4 * h + 2][j], e.fdnState[4 * h + 3][j]);
        }
    }

    void save (Engine& e) const
    {
        for (int j = 0; j < 4; ++j)
        {
            alignas (16) float v[8];
            _mm_store_ps (v, st[j][0]);
            _mm_store_ps (v + 4, st[j][1]);
            for (int l = 0; l < Engine::numFdnLines; ++l)
                e.fdnState[l][j] = v[l];
        }
    }

    // The next count (1 to 4) samples of every line, their inputs read from readFrom[l] + t;
    // y[l] receives line l's outputs, zero past count.
    void run (const float* const* readFrom, int t, int count, __m128* y)
    {
        __m128 x[2][4], out[2][4];
        for (int h = 0; h < 2; ++h)
        {
            for (int l = 0; l < 4; ++l)
                x[h][l] = _mm_loadu_ps (readFrom[4 * h + l] + t);
            _MM_TRANSPOSE4_PS (x[h][0], x[h][1], x[h][2], x[h][3]);
        }
        for (int i = 0; i < 4; ++i)
            for (int h = 0; h < 2; ++h)
            {
                if (i >= count)
                {
                    out[h][i] = _mm_setzero_ps();
                    continue;
                }
                onePole (onePole (x[h][i], st[0][h], k[h]), st[1][h], k[h]);
                out[h][i] = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1[h], st[2][h]), _mm_mul_ps (b0[h], st[1][h])),
                                        _mm_mul_ps (a1[h], st[3][h]));
                st[2][h] = st[1][h];
                st[3][h] = out[h][i];
            }
        for (int h = 0; h < 2; ++h)
        {
            _MM_TRANSPOSE4_PS (out[h][0], out[h][1], out[h][2], out[h][3]);
            for (int l = 0; l < 4; ++l)
                y[4 * h + l] = out[h][l];
        }
    }
};

// Scratch for one chunk. Groups of four past the chunk's end are computed on zeros and
// never used.
struct ChunkScratch
{
    alignas (16) float inL[maxLongChunk], inR[maxLongChunk];   // a chunk that ends inside a group of four
    // The mid, left and right signals, each after room for its convolution's history (a
    // whole number of groups, so that the signals stay 16-byte aligned as new[] leaves rows).
    int kernelRoom = 0;
    std::vector<float> rows[3];
    float* mid() { return rows[0].data() + kernelRoom; }
    float* left() { return rows[1].data() + kernelRoom; }
    float* right() { return rows[2].data() + kernelRoom; }
    // The ground lines' recent past (up to a whole line) and this chunk, in a row: reads need
    // no wrapping and never touch a store still in flight.
    std::vector<float> groundRow[2];

    void size (const Engine& e)
    {
        kernelRoom = (int) (std::max (e.kernel1.size(), e.kernel2.size()) + 3) & ~3;
        for (auto& row : rows)
            row.assign ((size_t) (kernelRoom + maxLongChunk), 0.0f);
        for (auto& row : groundRow)
            row.assign ((size_t) (e.groundMask + 1 + maxLongChunk + 8), 0.0f);
    }

    alignas (16) float smoothMid[4 + maxLongChunk];   // [3] is the sample before the chunk
    alignas (16) float blend[maxLongChunk], send[maxLongChunk];
    alignas (16) float directGain[maxLongChunk], groundGain[maxLongChunk], echoGain[2][maxLongChunk];
    alignas (16) float echoPanL[2][maxLongChunk], echoPanR[2][maxLongChunk], makeUp[maxLongChunk];
    Weights ground, echo[2];
    alignas (16) float smoothSelect[2][maxLongChunk];   // all ones: echo e's smoothed read is interpolated
    alignas (16) float fdnRead[Engine::numFdnLines][maxLongChunk];    // flutter line stretches that wrap
    alignas (16) float fdnWrite[Engine::numFdnLines][maxLongChunk];
    PeriodControls periods[maxPeriods];
};

} // namespace

// What process needs besides the engine's own state: the scratch for a chunk, kept off the
// audio thread's stack, and the checks that depend only on what prepare designed.
struct Engine::BlockPath
{
    ChunkScratch scratch;
    UpdateScratch updates;
    bool fits = false;           // the chunked path handles this design; otherwise tick runs
    bool avx2 = false;           // the CPU runs the AVX2 copy
    int shortestFdnDelay = 0;    // a chunk is never longer, so its flutter reads precede its writes
};

void Engine::BlockPathDeleter::operator() (BlockPath* b) const
{
    delete b;
}

void Engine::prepareBlockPath()
{
    if (blockPath == nullptr)
        blockPath.reset (new BlockPath());

    auto& b = *blockPath;
    b.shortestFdnDelay = *std::min_element (std::begin (fdnDelay), std::end (fdnDelay));
    b.avx2 = cpuHasAvx2();
    b.scratch.size (*this);
    // An echo delay less the whole smoothing radius is exact in float while the delays stay
    // below 2^24 samples (the line is longer than any of them), so the smoothed read takes the
    // raw read's fraction and weights.
    b.fits = hasTheFlutterSigns (*this) && echoMask < (1 << 24);
}

void Engine::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (blockPath != nullptr && blockPath->avx2)
        processAvx2 (inL, inR, outL, outR, n);
    else
        processBaseline (inL, inR, outL, outR, n);
}

bool Engine::cpuHasAvx2()
{
    __builtin_cpu_init();   // a no-op once done; needed if asked from another library's constructor
    return __builtin_cpu_supports ("avx2") != 0;
}

#define PELLORAN_PROCESS_COPY processBaseline
#define PELLORAN_CONVOLVE_ROW convolveRow
#define PELLORAN_FLUTTER_LINES FlutterLines
#include "EngineBlockProcess.h"
#undef PELLORAN_PROCESS_COPY
#undef PELLORAN_CONVOLVE_ROW
#undef PELLORAN_FLUTTER_LINES

// The same again with AVX2 instructions. Only AVX2: fused multiply-adds would round
// differently, and the build keeps the compiler from contracting on its own.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif

namespace
{
// The step loop's shared operations eight lanes wide. vLoadFirstFour repeats four values
// (the first step's, while nothing ramps) in both halves.
inline __m256 vAdd (__m256 a, __m256 b) { return _mm256_add_ps (a, b); }
inline __m256 vSub (__m256 a, __m256 b) { return _mm256_sub_ps (a, b); }
inline __m256 vMul (__m256 a, __m256 b) { return _mm256_mul_ps (a, b); }
inline __m256 vSplat (__m256, float x) { return _mm256_set1_ps (x); }
inline void vLoad (__m256& v, const float* p) { v = _mm256_loadu_ps (p); }
inline void vLoadFirstFour (__m256& v, const float* p) { v = _mm256_broadcast_ps ((const __m128*) p); }
inline void vStore (float* p, __m256 v, int) { _mm256_storeu_ps (p, v); }   // always eight

// store4 for eight samples.
inline void store8 (float* line, unsigned start, unsigned mask, __m256 v)
{
    store4 (line, start, mask, _mm256_castps256_ps128 (v), 4);
    store4 (line, start + 4u, mask, _mm256_extractf128_ps (v, 1), 4);
}

// Weights::read for the eight samples written at w .. w+7. While nothing ramps, the weights
// are the first four's (all alike). Where the whole delay moves within the eight, the two
// fours are read apart.
template <bool firstFour>
inline __attribute__ ((always_inline)) __m256 read8 (const Weights& wt, const float* x, unsigned mask, unsigned w, int t, unsigned nearer)
{
    const int last = firstFour ? t : t + 7;
    const unsigned b = w - (unsigned) wt.delay[t] + nearer;
    const unsigned first = (b - 2u) & mask;
    if (wt.delay[t] != wt.delay[last] || first > mask - 10u)
        return _mm256_set_m128 (wt.read (x, mask, w + 4u, firstFour ? t : t + 4, nearer), wt.read (x, mask, w, t, nearer));

    auto weights = [t] (const float* row) { return firstFour ? _mm256_broadcast_ps ((const __m128*) (row + t)) : _mm256_loadu_ps (row + t); };
    const __m256 xmm = _mm256_loadu_ps (x + first), xm = _mm256_loadu_ps (x + first + 1);
    const __m256 x0 = _mm256_loadu_ps (x + first + 2), xp = _mm256_loadu_ps (x + first + 3);
    return _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (weights (wt.c0), x0), _mm256_mul_ps (weights (wt.cp), xp)),
                                         _mm256_mul_ps (weights (wt.cm), xm)),
                          _mm256_mul_ps (weights (wt.cmm), xmm));
}

// convolveGroups eight samples to a lane group: each lane still sums its taps in order.
template <int G>
void convolveGroupsOf8 (const float* kernel, int N, const float* x, float* out)
{
    __m256 s[G];
    for (int g = 0; g < G; ++g)
        s[g] = _mm256_setzero_ps();
    for (int j = 0; j < N; ++j)
    {
        const __m256 k = _mm256_set1_ps (kernel[j]);
        for (int g = 0; g < G; ++g)
            s[g] = _mm256_add_ps (s[g], _mm256_mul_ps (k, _mm256_loadu_ps (x + 8 * g - j)));
    }
    for (int g = 0; g < G; ++g)
        _mm256_storeu_ps (out + 8 * g, s[g]);
}

// FlutterLines with all eight lines in one register.
inline __m256 onePole8 (__m256 x, __m256& state, __m256 k)
{
    state = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (x, state), k), state);
    return state;
}

// _MM_TRANSPOSE4_PS within each half of four registers.
inline void transposeHalves (__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    r0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    r1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    r2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    r3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
}

struct FlutterLinesAvx2
{
    __m256 k, b0, b1, a1;
    __m256 st[4];

    explicit FlutterLinesAvx2 (const Engine& e)
    {
        k = _mm256_loadu_ps (e.fdnAirB0);
        b0 = _mm256_loadu_ps (e.fdnShelfB0);
        b1 = _mm256_loadu_ps (e.fdnShelfB1);
        a1 = _mm256_loadu_ps (e.fdnShelfA1);
        for (int j = 0; j < 4; ++j)
        {
            alignas (32) float v[8];
            for (int l = 0; l < Engine::numFdnLines; ++l)
                v[l] = e.fdnState[l][j];
            st[j] = _mm256_load_ps (v);
        }
    }

    void save (Engine& e) const
    {
        for (int j = 0; j < 4; ++j)
        {
            alignas (32) float v[8];
            _mm256_store_ps (v, st[j]);
            for (int l = 0; l < Engine::numFdnLines; ++l)
                e.fdnState[l][j] = v[l];
        }
    }

    void run (const float* const* readFrom, int t, int count, __m128* y)
    {
        __m256 x[4], out[4];
        for (int l = 0; l < 4; ++l)
            x[l] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (readFrom[l] + t)),
                                         _mm_loadu_ps (readFrom[l + 4] + t), 1);
        transposeHalves (x[0], x[1], x[2], x[3]);
        for (int i = 0; i < 4; ++i)
        {
            if (i >= count)
            {
                out[i] = _mm256_setzero_ps();
                continue;
            }
            onePole8 (onePole8 (x[i], st[0], k), st[1], k);
            out[i] = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (b1, st[2]), _mm256_mul_ps (b0, st[1])),
                                    _mm256_mul_ps (a1, st[3]));
            st[2] = st[1];
            st[3] = out[i];
        }
        transposeHalves (out[0], out[1], out[2], out[3]);
        for (int l = 0; l < 4; ++l)
        {
            y[l] = _mm256_castps256_ps128 (out[l]);
            y[l + 4] = _mm256_extractf128_ps (out[l], 1);
        }
    }
};

// Ramp, Ramps and Weights::set eight samples wide, for the sweeping chunks' first pass.
struct Ramp8
{
    __m256 from, step;

    Ramp8() = default;
    Ramp8 (float a, float b) : from (_mm256_set1_ps (a)), step (_mm256_set1_ps (b - a)) {}
    __m256 at (__m256 fraction) const { return _mm256_add_ps (_mm256_mul_ps (step, fraction), from); }
};

// Ramps eight lanes wide, made inside the AVX2 target.
struct Ramps8
{
    Ramp8 width, directGain, groundGain, groundDelay, farBlend, flutterSend, makeUp;
    Ramp8 echoDelay[2], echoGain[2], echoPanL[2], echoPanR[2];

    Ramps8 (const Targets& a, const Targets& b)
        : width (a.width, b.width), directGain (a.directGain, b.directGain),
          groundGain (a.groundGain, b.groundGain), groundDelay (a.groundDelay, b.groundDelay),
          farBlend (a.farBlend, b.farBlend), flutterSend (a.flutterSend, b.flutterSend), makeUp (a.makeUp, b.makeUp),
          echoDelay { { a.echoDelay[0], b.echoDelay[0] }, { a.echoDelay[1], b.echoDelay[1] } },
          echoGain { { a.echoGain[0], b.echoGain[0] }, { a.echoGain[1], b.echoGain[1] } },
          echoPanL { { a.echoL[0], b.echoL[0] }, { a.echoL[1], b.echoL[1] } },
          echoPanR { { a.echoR[0], b.echoR[0] }, { a.echoR[1], b.echoR[1] } }
    {
    }
};

void setWeights8 (Weights& w, int t, __m256 D)
{
    const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f);
    const __m256 half = _mm256_set1_ps (0.5f), six = _mm256_set1_ps (6.0f);
    const __m256i i = _mm256_cvttps_epi32 (D);
    const __m256 f = _mm256_sub_ps (D, _mm256_cvtepi32_ps (i));
    const __m256 fm1 = _mm256_sub_ps (f, one), fp1 = _mm256_add_ps (f, one), fm2 = _mm256_sub_ps (f, two);
    const __m256 negF = _mm256_xor_ps (f, _mm256_set1_ps (-0.0f));
    _mm256_storeu_si256 ((__m256i*) (w.delay + t), i);
    _mm256_storeu_ps (w.c0 + t, _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (fm1, fp1), fm2), half));
    _mm256_storeu_ps (w.cp + t, _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (negF, fm1), fm2), six));
    _mm256_storeu_ps (w.cm + t, _mm256_mul_ps (_mm256_mul_ps (fm2, _mm256_mul_ps (negF, fp1)), half));
    _mm256_storeu_ps (w.cmm + t, _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (f, fp1), fm1), six));
}

// The first pass for samples t .. t+7 of a ramping chunk (inputs inL, inR), u the phase of
// sample t; a negative radius2 leaves the smoothed reads' selection out (all of them are
// interpolated).
void rampEight (ChunkScratch& s, const float* inL, const float* inR, const Ramps8& r, int u, int t, float radius2)
{
    const __m256 half = _mm256_set1_ps (0.5f), one = _mm256_set1_ps (1.0f);
    const __m256 radius = _mm256_set1_ps (radius2);
    const __m256 fr = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_setr_epi32 (u + 1, u + 2, u + 3, u + 4, u + 5, u + 6, u + 7, u + 8)),
                                     _mm256_set1_ps (0.03125f));
    const __m256 l = _mm256_loadu_ps (inL + t), rr = _mm256_loadu_ps (inR + t);
    const __m256 M = _mm256_mul_ps (_mm256_add_ps (l, rr), half);
    const __m256 S = _mm256_mul_ps (_mm256_sub_ps (l, rr), half);
    const __m256 w = r.width.at (fr);
    _mm256_storeu_ps (s.mid() + t, M);
    _mm256_storeu_ps (s.left() + t, _mm256_add_ps (M, _mm256_mul_ps (w, S)));
    _mm256_storeu_ps (s.right() + t, _mm256_sub_ps (M, _mm256_mul_ps (w, S)));
    _mm256_storeu_ps (s.send + t, _mm256_mul_ps (M, r.flutterSend.at (fr)));
    _mm256_storeu_ps (s.blend + t, r.farBlend.at (fr));
    _mm256_storeu_ps (s.directGain + t, r.directGain.at (fr));
    _mm256_storeu_ps (s.groundGain + t, r.groundGain.at (fr));
    _mm256_storeu_ps (s.makeUp + t, r.makeUp.at (fr));
    setWeights8 (s.ground, t, r.groundDelay.at (fr));
    for (int e = 0; e < 2; ++e)
    {
        const __m256 De = r.echoDelay[e].at (fr);
        setWeights8 (s.echo[e], t, De);
        _mm256_storeu_ps (s.echoGain[e] + t, r.echoGain[e].at (fr));
        _mm256_storeu_ps (s.echoPanL[e] + t, r.echoPanL[e].at (fr));
        _mm256_storeu_ps (s.echoPanR[e] + t, r.echoPanR[e].at (fr));
        if (radius2 >= 0.0f)
            _mm256_storeu_ps (s.smoothSelect[e] + t, _mm256_cmp_ps (_mm256_sub_ps (De, radius), one, _CMP_GT_OQ));
    }
}

void convolveRowAvx2 (const float* kernel, int N, const float* x, float* out, int padded)
{
    int done = 0;
    for (; done + 8 <= padded; done += 64)
    {
        const float* const xs = x + done;
        float* const o = out + done;
        switch (std::min (8, (padded - done) / 8))
        {
            case 1: convolveGroupsOf8<1> (kernel, N, xs, o); break;
            case 2: convolveGroupsOf8<2> (kernel, N, xs, o); break;
            case 3: convolveGroupsOf8<3> (kernel, N, xs, o); break;
            case 4: convolveGroupsOf8<4> (kernel, N, xs, o); break;
            case 5: convolveGroupsOf8<5> (kernel, N, xs, o); break;
            case 6: convolveGroupsOf8<6> (kernel, N, xs, o); break;
            case 7: convolveGroupsOf8<7> (kernel, N, xs, o); break;
            default: convolveGroupsOf8<8> (kernel, N, xs, o); break;
        }
    }
    done = padded & ~7;
    if (done < padded)   // a last group of four
        convolveGroups<1> (kernel, N, x + done, out + done);
}
} // namespace

#define PELLORAN_PROCESS_COPY processAvx2
#define PELLORAN_CONVOLVE_ROW convolveRowAvx2
#define PELLORAN_FLUTTER_LINES FlutterLinesAvx2
#define PELLORAN_RAMP_EIGHT 1
#define PELLORAN_WIDE_PATHS 1
#include "EngineBlockProcess.h"
#undef PELLORAN_PROCESS_COPY
#undef PELLORAN_CONVOLVE_ROW
#undef PELLORAN_FLUTTER_LINES
#undef PELLORAN_RAMP_EIGHT
#undef PELLORAN_WIDE_PATHS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace pelloran
