#pragma once

// The soak's input and host behaviour, all drawn from one seeded generator so a run can be
// repeated: a stereo signal of segments (noise and tones at any level, silence, and noise
// small enough to be subnormal), block sizes from 1 to the announced maximum, and distance
// automation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace soak
{

class SignalSource
{
public:
    explicit SignalSource (uint32_t seed) : random (seed) {}

    void fill (float* left, float* right, uint32_t frames, double sampleRate)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            if (remaining == 0)
                startSegment (sampleRate);
            --remaining;
            phase += phaseStep;
            if (phase > 6.283185307179586)
                phase -= 6.283185307179586;

            switch (kind)
            {
                case Kind::noise:
                    left[i] = level * uniform (random);
                    right[i] = level * uniform (random);
                    break;
                case Kind::tone:
                    left[i] = level * (float) std::sin (phase);
                    right[i] = level * (float) std::cos (phase);
                    break;
                case Kind::subnormal:
                    left[i] = 1.0e-39f * uniform (random);
                    right[i] = -1.0e-39f * uniform (random);
                    break;
                case Kind::silence:
                    left[i] = right[i] = 0.0f;
                    break;
            }
        }
    }

private:
    enum class Kind { noise, tone, subnormal, silence };

    void startSegment (double sampleRate)
    {
        const double seconds = std::uniform_real_distribution<double> (0.2, 12.0) (random);
        remaining = (uint64_t) (seconds * sampleRate) + 1;
        kind = (Kind) (random() % 4);
        level = (float) std::pow (10.0, std::uniform_real_distribution<double> (-80.0, 0.0) (random) / 20.0);
        phaseStep = 6.283185307179586 * std::uniform_real_distribution<double> (20.0, 16000.0) (random) / sampleRate;
    }

    std::mt19937 random;
    std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };
    Kind kind = Kind::silence;
    uint64_t remaining = 0;
    float level = 0.0f;
    double phase = 0.0, phaseStep = 0.0;
};

// What the host does around each block: its length and the automation it carries.
class HostBehaviour
{
public:
    HostBehaviour (uint32_t seed, uint32_t maxBlock) : random (seed), maxBlock (maxBlock) {}

    // Block lengths spread evenly over their logarithm, so single samples and the full
    // announced length both come up often.
    uint32_t nextBlockSize()
    {
        const auto size = (uint32_t) std::exp (std::uniform_real_distribution<double> (0.0, std::log ((double) maxBlock + 1.0)) (random));
        return std::max<uint32_t> (1, std::min (size, maxBlock));
    }

    struct Automation
    {
        bool present = false;
        uint32_t offset = 0;
        double normalised = 0.0;
    };

    // About one block in four moves the distance, sometimes by a jump across the whole range.
    Automation nextAutomation (uint32_t blockSize)
    {
        Automation a;
        if (random() % 4 != 0)
            return a;
        a.present = true;
        a.offset = (uint32_t) (random() % blockSize);
        if (random() % 8 == 0)
            value = (random() % 2 == 0) ? 0.0 : 1.0;
        else
            value = std::clamp (value + std::uniform_real_distribution<double> (-0.1, 0.1) (random), 0.0, 1.0);
        a.normalised = value;
        return a;
    }

private:
    std::mt19937 random;
    uint32_t maxBlock;
    double value = 0.30103;
};

// "distance" in metres for a normalised value: 8 to 80 m, logarithmic.
inline float metresFor (double normalised)
{
    return (float) (8.0 * std::pow (10.0, normalised));
}

} // namespace soak
