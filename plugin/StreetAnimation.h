#pragma once

#include <cstdint>

namespace pelloran
{

/** The street face's animation state: the figure's glide toward the parameter, the level
    follower and the sway it drives, and what the face was last painted at.

    Plain data and arithmetic, stepped by the editor's frame clock on the message thread;
    the editor reads the atomics and the layout and hands the values in.
*/
class StreetAnimation
{
public:
    /** What one step found, read by the editor before it calls `step`. */
    struct Input
    {
        float peak = 0.0f;      // meter peak taken since the last step
        int blocks = 0;         // the processor's block counter now
        float bob = 0.0f;       // full-level sway in degrees (layout "bob")
        float target = 0.0f;    // the parameter's normalised value
    };

    StreetAnimation (float startPos, int startBlocks) noexcept;

    /** The time step for a frame at `nowMs`, held to 0.001..0.1 s; 1/30 s for the first. */
    float frameStep (double nowMs) noexcept;

    /** Advances the clock only: a faceless editor does this much each frame. */
    void advanceClock (float dt) noexcept;

    /** One animation step after the clock moved; true when the face must be repainted. */
    bool step (float dt, const Input& in) noexcept;

    /** Takes the smoothed values as the shown ones; true when the distance changed. */
    bool show() noexcept;

    /** Level target 0..1 of a meter peak; 0 unless audio is running. */
    static float levelTarget (float peak, bool audioRunning) noexcept;

    /** One exponential smoothing step toward `target`, snapping when it is close. */
    static float smooth (float value, float target, float dt, float timeConstant) noexcept;

    static constexpr int staleLimit = 6;
    static constexpr int staleCap = 1000;

    // The twelve fields, in the order the editor declares them.
    float smoothPos;
    float level = 0.0f;
    float slowLevel = 0.0f;
    float swayDir = 1.0f;
    float sway = 0.0f;
    float shownPos;
    float shownSway = 0.0f;
    double clockTime = 0.0;
    double lastFlipTime = -100.0;
    std::int32_t lastBlocks;
    std::int32_t staleTicks = staleCap;
    double lastFrameMs = 0.0;
};

} // namespace pelloran
