/*
 * Smooths, delays and filters the ground reflection and the two facade echoes.
 * prepareGroundAndEchoes designs the Gaussian kernels and sizes their histories and the
 * power-of-two lines. groundTick smooths each channel, writes it to the ground lines and reads it
 * back at a delay ramped between `from` and `to`. echoTick stores the raw and smoothed mid and
 * blends two delayed reads of them by farBlend. Both ticks write at writeIdx, and only echoTick
 * advances it, once per sample.
 */
#include "DspPrimitives.h"
#include "Engine.h"
#include "EngineConstants.h"

#include <cmath>

namespace pelloran
{

namespace
{
constexpr double groundVariance = 1.093596783090746e-09;   // 3 dB down at 4 kHz
constexpr double echoVariance = 4.374387132362984e-09;     // 3 dB down at 2 kHz
constexpr double groundRadiusSeconds = 1e-4;
constexpr double echoRadiusSeconds = 2e-4;
constexpr double largestGroundDifference = 0.5037835359517491;
constexpr double largestEchoDifference = 7.997189229000885;

int lineLength (double sampleRate, double pathDifference)
{
    // At 48 kHz the echo difference gives ceil (1118.5) = 1119 samples, plus 16 headroom, so a
    // 2048-sample line; the ground difference gives 71 + 16, so 128.
    const auto n = (long long) std::ceil (sampleRate * pathDifference / 343.2);
    return dsp::powerOfTwoAtLeast (n + lineHeadroom);
}

} // namespace

void Engine::prepareGroundAndEchoes()
{
    radius1 = dsp::designGaussian (kernel1, sampleRate, groundRadiusSeconds, groundVariance);
    histL.assign (kernel1.size(), 0.0f);
    histR.assign (kernel1.size(), 0.0f);
    histIdx = 0;

    radius2 = dsp::designGaussian (kernel2, sampleRate, echoRadiusSeconds, echoVariance);
    hist2.assign (kernel2.size(), 0.0f);
    hist2Idx = 0;

    const int groundLength = lineLength (sampleRate, largestGroundDifference);
    for (auto& line : groundLines)
        line.assign ((size_t) groundLength, 0.0f);
    // A power-of-two length lets `index & mask` wrap any index into the line.
    groundMask = groundLength - 1;

    const int echoLength = lineLength (sampleRate, largestEchoDifference);
    echoRaw.assign ((size_t) echoLength, 0.0f);
    echoSmooth.assign ((size_t) echoLength, 0.0f);
    echoMask = echoLength - 1;
    writeIdx = 0;
}

void Engine::groundTick (float l, float r, float fraction, float& outL, float& outR)
{
    auto lerp = [fraction] (float a, float b) { return (b - a) * fraction + a; };
    const int w = writeIdx;

    histL[(size_t) histIdx] = l;
    histR[(size_t) histIdx] = r;
    const float sL = dsp::circularConvolve (kernel1, histL, histIdx);
    const float sR = dsp::circularConvolve (kernel1, histR, histIdx);
    // histL and histR share this slot, which wraps to 0 after the last kernel tap.
    histIdx = histIdx + 1 == (int) kernel1.size() ? 0 : histIdx + 1;

    groundLines[0][(size_t) (w & groundMask)] = sL;
    groundLines[1][(size_t) (w & groundMask)] = sR;

    // The delay and gain move linearly across the control period by fraction, so a distance change
    // never jumps.
    const float D = lerp (from.groundDelay, to.groundDelay);
    const float yL = dsp::lagrangeRead (groundLines[0].data(), groundMask, w, D);
    const float yR = dsp::lagrangeRead (groundLines[1].data(), groundMask, w, D);

    const float k = oneMinusA[1];
    const float g = lerp (from.groundGain, to.groundGain);
    outL = dsp::onePole (dsp::onePole (yL, groundState[0], k), groundState[1], k) * g;
    outR = dsp::onePole (dsp::onePole (yR, groundState[2], k), groundState[3], k) * g;
}

void Engine::echoTick (float mid, float fraction, float& outL, float& outR, float& e0, float& e1)
{
    auto lerp = [fraction] (float a, float b) { return (b - a) * fraction + a; };
    const int w = writeIdx;

    echoRaw[(size_t) (w & echoMask)] = mid;
    hist2[(size_t) hist2Idx] = mid;
    const float smoothed = dsp::circularConvolve (kernel2, hist2, hist2Idx);
    hist2Idx = hist2Idx + 1 == (int) kernel2.size() ? 0 : hist2Idx + 1;
    echoSmooth[(size_t) (w & echoMask)] = smoothed;

    const float blend = lerp (from.farBlend, to.farBlend);
    float sumL = 0.0f, sumR = 0.0f;
    float* taps[2] = { &e0, &e1 };

    for (int i = 0; i < 2; ++i)
    {
        const float De = lerp (from.echoDelay[i], to.echoDelay[i]);
        const float g = lerp (from.echoGain[i], to.echoGain[i]);
        const float raw = dsp::lagrangeRead (echoRaw.data(), echoMask, w, De);
        // The smoothed line lags the raw one by the kernel's radius, so it is read radius2 samples
        // nearer; targetsFor subtracts radius1 from the ground delay in the same way.
        const float Ds = De - (float) radius2;
        // At one sample or less, the read falls back to the newest stored smoothed sample; the
        // block path's atDelayOne matches this.
        const float smooth = Ds > 1.0f ? dsp::lagrangeRead (echoSmooth.data(), echoMask, w, Ds)
                                       : echoSmooth[((unsigned) w - 1u) & (unsigned) echoMask];
        const float y = raw + (smooth - raw) * blend;

        const float k = oneMinusA[2 + i];
        const float e = dsp::onePole (dsp::onePole (y, echoState[i][0], k), echoState[i][1], k) * g;
        *taps[i] = e;
        sumL += e * lerp (from.echoL[i], to.echoL[i]);
        sumR += e * lerp (from.echoR[i], to.echoR[i]);
    }

    outL = sumL;
    outR = sumR;
    // Incrementing as unsigned lets the index wrap without signed overflow; the masks keep every
    // access in range.
    writeIdx = (int) ((unsigned) w + 1u);
}

} // namespace pelloran
