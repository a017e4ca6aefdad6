/*
 * Runs a stereo sine tone through a callback on its own thread, paced to real time, counting
 * blocks and those with non-finite output. requestChange raises a flag that the loop samples into
 * the next block and clears after it, which is how a caller waits for its change to be processed.
 */
#include "PacedAudioLoop.h"

#include <chrono>
#include <cmath>
#include <utility>

// thread is the last member, so it starts only after buffers, block and callbacks are set up.
PacedAudioLoop::PacedAudioLoop (uint32_t size, double rate, bool inPlace,
                                std::function<void (const Block&)> processBlock, std::function<void()> whenDone)
    : blockSize (size), sampleRate (rate), runBlock (std::move (processBlock)), atEnd (std::move (whenDone)),
      left (size), right (size), outLeft (inPlace ? 0 : size), outRight (inPlace ? 0 : size),
      block { { left.data(), right.data() },
              { inPlace ? left.data() : outLeft.data(), inPlace ? right.data() : outRight.data() },
              size, false },
      thread ([this] { run(); })
{
}

PacedAudioLoop::~PacedAudioLoop()
{
    stop();
}

void PacedAudioLoop::stop()
{
    keepRunning = false;
    if (thread.joinable())
        thread.join();
}

void PacedAudioLoop::requestChange()
{
    changePending = true;
    // Polls every 200 microseconds; the loop clears the flag only after the block that carried it
    // has run.
    while (changePending && keepRunning)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void PacedAudioLoop::run()
{
    // For example 256 frames at 48000 Hz give a period of about 5.33 ms.
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    auto next = std::chrono::steady_clock::now();
    uint32_t phase = 0;

    while (keepRunning)
    {
        for (uint32_t i = 0; i < blockSize; ++i, ++phase)
        {
            left[i] = 0.25f * std::sin ((float) phase * 0.05f);
            right[i] = 0.25f * std::sin ((float) phase * 0.031f);
        }

        // Sampled before the block runs; a request arriving mid-block waits for the next one.
        block.carriesChange = changePending.load();
        runBlock (block);

        for (uint32_t i = 0; i < blockSize; ++i)
            if (! std::isfinite (block.out[0][i]) || ! std::isfinite (block.out[1][i]))
            {
                ++badBlocks;
                break;
            }

        ++blockCount;
        if (block.carriesChange)
            changePending = false;

        // The deadline advances from the start time, so a late block is made up by a shorter sleep
        // and the average pace holds.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        std::this_thread::sleep_until (next);
    }

    if (atEnd)
        atEnd();
}
