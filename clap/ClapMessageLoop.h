#pragma once

#include "ClapHeaders.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <vector>

class ClapInstance;

// Runs JUCE's message loop on the host's main thread: a 20 ms host timer, plus every file
// descriptor JUCE's event loop watches (its message queue, the X11 connection) handed to the
// host, so messages and window events are dispatched as soon as they arrive.
class ClapMessageLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit ClapMessageLoop (ClapInstance& owner);
    ~ClapMessageLoop() override;

    // True when the host calls back by a timer or for at least one file descriptor; without
    // either nothing is ever dispatched.
    bool isRunning() const { return timerId != CLAP_INVALID_ID || ! registeredFds.empty(); }

    void onTimer (clap_id timerId);
    void onFd (int fd);

private:
    void fdCallbacksChanged() override;
    void unregisterAllFds();

    ClapInstance& instance;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredFds;
};
