#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The Linux message queue's own pump; the public loop helpers need modal loops, which the
// build turns off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace pelloran::test
{

/** Runs the message loop on this thread, as a host's event loop does, until `done` holds or
    the time is up; returns whether `done` held. */
template <typename Done>
bool pumpMessagesUntil (Done&& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessages (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

} // namespace pelloran::test
