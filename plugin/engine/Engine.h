#pragma once

#include <limits>
#include <memory>
#include <vector>

namespace pelloran
{

// One street position: everything the signal paths need for a performer at one distance.
// Float fields ramp per sample inside a control period; the doubles are designs.
struct Targets
{
    float directGain = 1.0f;
    float width = 1.0f;
    float groundGain = 0.0f;
    float groundDelay = 1.0f;      // samples behind the direct sound
    float echoGain[2] { 0.0f, 0.0f };
    float echoDelay[2] { 1.0f, 1.0f };
    float echoL[2] { 0.0f, 0.0f };
    float echoR[2] { 0.0f, 0.0f };
    float farBlend = 0.0f;
    float flutterSend = 0.0f;
    float makeUp = 1.0f;

    double airDirect = 0.0;
    double airGround = 0.0;
    double airEcho[2] { 0.0, 0.0 };
    double shelfLowDb = 0.0;
    double shelfMidDb = 0.0;
};

// Pole of a one-pole low-pass such that two in series lose the 8 kHz air absorption of
// pathLength metres, designed where 8 kHz lands after sampling. Where that is within 2 kHz of
// 0 Hz (only below 10 kHz; on 0 Hz itself at 8000 Hz and its whole fractions) the design
// frequency moves continuously toward half the rate, reaching it where 8 kHz lands on 0 Hz: the
// pole stays clear of 1, and the level changes little with the rate. From 10 kHz up the design
// is the plain one.
double airPole (double pathLength, double sampleRate);

// cos of the frequency (radians per sample) where airPole designs at the sample rate.
double airDesignCos (double sampleRate);

struct Engine
{
    // Per-sample outputs for analysis; any pointer may be null. Taken before shelves and make-up.
    struct Stems
    {
        float* directL = nullptr;
        float* directR = nullptr;
        float* groundL = nullptr;
        float* groundR = nullptr;
        float* echoL = nullptr;
        float* echoR = nullptr;
        float* flutterL = nullptr;
        float* flutterR = nullptr;
        float* echo0 = nullptr;
        float* echo1 = nullptr;
    };

    struct ShelfCoefficients
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    };

    static constexpr int controlPeriod = 32;
    // tick's fraction for the k-th sample of a control period (k from 1) is k times this.
    static constexpr float fractionPerSample = 1.0f / controlPeriod;
    static constexpr int numFdnLines = 8;
    static const double loudnessTableDb[32];

    double sampleRate = 0.0;
    double airCos = 1.0;   // airDesignCos of the sample rate, where the air poles are designed
    double distance = 16.0;
    double logDistance = 2.772588722239781;
    Targets from;
    Targets to;
    int subBlockPhase = 0;
    float oneMinusA[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    ShelfCoefficients shelfLow;
    ShelfCoefficients shelfMid;
    float directState[4] {};
    float groundState[4] {};
    float echoState[2][2] {};
    float shelfPrevIn[2][2] {};
    float shelfPrevOut[2][2] {};
    std::vector<float> kernel1;
    std::vector<float> histL, histR;
    int histIdx = 0;
    int radius1 = 1;
    std::vector<float> groundLines[2];
    std::vector<float> kernel2;
    std::vector<float> hist2;
    int hist2Idx = 0;
    int radius2 = 1;
    std::vector<float> echoRaw, echoSmooth;
    int groundMask = 0, echoMask = 0;
    int writeIdx = 0;
    std::vector<float> fdnLine[numFdnLines];
    int fdnDelay[numFdnLines] {};
    float fdnAirB0[numFdnLines] {};
    float fdnShelfB0[numFdnLines] {};
    float fdnShelfB1[numFdnLines] {};
    float fdnShelfA1[numFdnLines] {};
    float fdnIn[numFdnLines] {};
    float fdnOutL[numFdnLines] {};
    float fdnOutR[numFdnLines] {};
    float fdnState[numFdnLines][4] {};
    int fdnMask = 0, fdnWriteIdx = 0;

    // Kept by process between control updates: what depends only on the sample rate or on
    // the target, and the last targets and coefficients with the log distance they were
    // made for, so that a settled distance costs no street model at all.
    struct ControlCache
    {
        double sampleRate = std::numeric_limits<double>::quiet_NaN();
        double step = 0.0;           // the smoothing step's factor, expm1 (-32 / (0.15 sampleRate))
        double tangent[2] {};        // prewarped corners of the low and mid shelves
        double target = std::numeric_limits<double>::quiet_NaN();
        double logTarget = 0.0;
        double logDistance = std::numeric_limits<double>::quiet_NaN();   // `to` below is for this
        Targets to;
        float oneMinusA[4] {};
        ShelfCoefficients shelfLow, shelfMid;
    };
    ControlCache controlCache;

    // process's scratch and the choices it makes once per design; made by prepare, so the
    // audio thread neither allocates nor needs a deep stack.
    struct BlockPath;
    struct BlockPathDeleter { void operator() (BlockPath*) const; };
    std::unique_ptr<BlockPath, BlockPathDeleter> blockPath;

    // Sizes, designs and clears everything for a sample rate, then snaps to `distance`.
    // Allocates; never call it from the audio thread.
    void prepare (double newSampleRate, int maximumBlockSize = 0);

    // The street model: every target for a performer d metres away (clamped to 8..80).
    Targets targetsFor (double d) const;

    // The street model for n distances at once (0 to maxStreetBatch) into out: the same
    // targets as one call each, found side by side.
    static constexpr int maxStreetBatch = 8;
    void targetsFor (const double* distances, int n, Targets* out) const;

    // First-order shelf with gain gainDb at 0 Hz and 1 at half the sample rate, for the
    // prewarped corner tangent.
    static ShelfCoefficients designShelf (double gainDb, double tangent);

    // designShelf for the low and mid shelves of n records (prewarped corners tangents[0] and
    // [1]) into low[0 .. n-1] and mid[0 .. n-1], two records at a time.
    static void designShelves (const Targets* to, int n, const double (&tangents)[2], ShelfCoefficients* low, ShelfCoefficients* mid);

    // Jumps to distance d (already within 8..80) with no ramp.
    void snapTo (double d);

    // Start of a control period: one smoothing step of the log distance toward target metres.
    void controlUpdate (double target);

    // Runs n samples from the input arrays into the output arrays, continuing the control
    // periods across calls. The outputs may be the inputs' memory, and inR may be inL (a mono
    // input fed to both sides).
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

    // The two compiled copies of process, for baseline x86-64 and for CPUs with AVX2; prepare
    // picks one from the CPU's features. processAvx2 only where cpuHasAvx2().
    void processBaseline (const float* inL, const float* inR, float* outL, float* outR, int n);
    void processAvx2 (const float* inL, const float* inR, float* outL, float* outR, int n);
    static bool cpuHasAvx2();

    // One stereo sample through every path; writes out[0][index], out[1][index] and the taps.
    void tick (float inL, float inR, float fraction, float* const* out, const Stems* stems, int index);

private:
    void refreshCoefficients();
    void prepareGroundAndEchoes();
    void prepareFlutterNetwork();
    void prepareBlockPath();
    void clearState();

    void groundTick (float l, float r, float fraction, float& outL, float& outR);
    void echoTick (float mid, float fraction, float& outL, float& outR, float& e0, float& e1);
    void flutterTick (float send, float& outL, float& outR);
};

} // namespace pelloran
