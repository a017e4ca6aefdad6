#pragma once

namespace qv
{

/** Nearest integer with halves going to the even neighbour (30.5 -> 30, 31.5 -> 32): how the
    kit turns a float into a pixel position, a frame or a value index. Values beyond the int
    range give its nearer end (casting them would be undefined); NaN gives 0. */
inline int roundHalfEven (double value) noexcept
{
    const auto rounded = std::nearbyint (value);

    if (std::isnan (rounded))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), rounded);
}

/** a + b, held at the ends of the int range instead of wrapping round. */
inline int addWithinIntRange (int a, int b) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                               (juce::int64) a + (juce::int64) b);
}

} // namespace qv
