#include "ClapAudioThread.h"

#include <chrono>
#include <cmath>
#include <vector>

ClapAudioThread::ClapAudioThread (clap_test::Plugin& p, uint32_t size)
    : plugin (p), blockSize (size), thread ([this] { run(); })
{
}

ClapAudioThread::~ClapAudioThread()
{
    keepRunning = false;
    thread.join();
    plugin.deactivate();
}

void ClapAudioThread::changeParameter (clap_id id, double normalised)
{
    pendingId = id;
    pendingValue = normalised;
    changePending = true;
    while (changePending && keepRunning)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void ClapAudioThread::run()
{
    std::vector<float> left (blockSize), right (blockSize);
    const auto period = std::chrono::duration<double> (blockSize / 48000.0);
    auto next = std::chrono::steady_clock::now();
    uint32_t phase = 0;

    while (keepRunning)
    {
        for (uint32_t i = 0; i < blockSize; ++i, ++phase)
        {
            left[i] = 0.25f * std::sin ((float) phase * 0.05f);
            right[i] = 0.25f * std::sin ((float) phase * 0.031f);
        }

        clap_test::InputEvents events;
        const bool change = changePending.load();
        if (change)
            events.addParamValue (0, pendingId, pendingValue);

        clap_test::OutputEvents out;
        plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, blockSize, &events, &out);

        for (uint32_t i = 0; i < blockSize; ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            {
                ++badBlocks;
                break;
            }

        ++blockCount;
        if (change)
            changePending = false;

        next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        std::this_thread::sleep_until (next);
    }

    // Processing stops on the audio thread; deactivation follows on the main thread.
    if (plugin.processing)
    {
        plugin.plugin->stop_processing (plugin.plugin);
        plugin.processing = false;
    }
}
