/*
 * Animates the street face from editor frames. frameStep turns wall-clock time into a bounded
 * step, and advanceClock moves the clock that spaces onsets. step feeds the meter peak and the
 * parameter into exponential followers, then says whether a repaint is due. show takes the
 * smoothed values as painted. Each frame the editor must call advanceClock before step, and show
 * after painting, so that step compares against what is on screen.
 */
#include "StreetAnimation.h"

#include <algorithm>
#include <cmath>

namespace pelloran
{

namespace
{
constexpr float firstStep = 1.0f / 30.0f;
constexpr double shortestStep = 0.001;
constexpr double longestStep = 0.1;

constexpr float silenceFloorDb = -60.0f;
constexpr float riseTime = 0.04f;
constexpr float fallTime = 0.18f;
constexpr float slowTime = 0.35f;
constexpr float onsetMargin = 0.12f;
constexpr double flipSpacing = 0.18;
constexpr float swayTime = 0.1f;
constexpr float distanceTime = 0.15f;
constexpr float snapDistance = 0.001f;

constexpr float distanceRepaint = 0.0001f;
constexpr float swayRepaint = 0.01f;
} // namespace

StreetAnimation::StreetAnimation (float startPos, int startBlocks) noexcept
    : smoothPos (startPos), shownPos (startPos), lastBlocks (startBlocks)
{
}

float StreetAnimation::frameStep (double nowMs) noexcept
{
    auto dt = firstStep;

    if (lastFrameMs > 0.0)
    {
        // A 250 ms gap gives 0.25 s, which is held to 0.1; a 0.2 ms gap is raised to 0.001.
        const auto seconds = (nowMs - lastFrameMs) * 0.001;
        // A stalled message thread moves the figure at most one long step's worth.
        dt = seconds < shortestStep ? (float) shortestStep
           : seconds > longestStep  ? (float) longestStep
                                    : (float) seconds;
    }

    lastFrameMs = nowMs;
    return dt;
}

void StreetAnimation::advanceClock (float dt) noexcept
{
    clockTime += (double) dt;
}

float StreetAnimation::levelTarget (float peak, bool audioRunning) noexcept
{
    // A NaN or negative peak also fails peak > 0 and gives 0.
    if (! audioRunning || ! (peak > 0.0f))
        return 0.0f;

    const auto db = 20.0f * std::log10 (peak);

    if (db <= silenceFloorDb)
        return 0.0f;

    // Maps -42..-12 dB onto 0..1. A peak of 0.01 (-40 dB) gives 2/30 ≈ 0.067, and a peak of 0.5
    // (about -6 dB) is clamped to 1.
    return std::clamp ((db + 42.0f) / 30.0f, 0.0f, 1.0f);
}

float StreetAnimation::smooth (float value, float target, float dt, float timeConstant) noexcept
{
    // With dt = 1/30 s and a 0.15 s time constant, the value covers 1 - e^-0.222 ≈ 20% of the gap.
    value += (target - value) * (1.0f - std::exp (-dt / timeConstant));

    // Exponential approach never arrives; snapping lets the face come to rest.
    if (std::abs (target - value) < snapDistance)
        value = target;

    return value;
}

bool StreetAnimation::step (float dt, const Input& in) noexcept
{
    // Audio counts as running in the step the counter moved and the six after it.
    if (in.blocks == lastBlocks)
        staleTicks = std::min (staleTicks + 1, staleCap);
    else
        staleTicks = 0;

    lastBlocks = in.blocks;

    // staleTicks starts at staleCap and is capped there, so audio counts as stopped until the
    // block counter first changes, and the count never overflows.
    const auto c = levelTarget (in.peak, staleTicks <= staleLimit);

    level = smooth (level, c, dt, c > level ? riseTime : fallTime);

    if (c > 0.0f)
    {
        slowLevel = smooth (slowLevel, c, dt, slowTime);

        // An onset: the level jumps clear of its slow average, and not too soon after the last.
        if (c > slowLevel + onsetMargin && clockTime - lastFlipTime > flipSpacing)
        {
            swayDir = -swayDir;
            lastFlipTime = clockTime;
        }
    }
    else
    {
        // Silence resets the slow average, so the next sound is measured for onsets from zero.
        slowLevel = 0.0f;
    }

    // Sway eases toward bob degrees scaled by the level, on the side swayDir picks, and back to 0
    // once the level reaches 0.
    sway = smooth (sway, level > 0.0f ? level * swayDir * in.bob : 0.0f, dt, swayTime);

    smoothPos = smooth (smoothPos, in.target, dt, distanceTime);

    // The last two tests catch the final snap: a change too small for the thresholds that lands
    // exactly at rest (sway 0, position on target) still forces one repaint, so the face is
    // painted at rest.
    return std::abs (smoothPos - shownPos) > distanceRepaint
        || std::abs (sway - shownSway) > swayRepaint
        || (sway == 0.0f && sway != shownSway)
        || (smoothPos == in.target && smoothPos != shownPos);
}

bool StreetAnimation::show() noexcept
{
    const auto moved = smoothPos != shownPos;
    shownPos = smoothPos;
    shownSway = sway;
    return moved;
}

} // namespace pelloran
