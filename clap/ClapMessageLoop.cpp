/*
 * Drives JUCE's Linux message loop from CLAP host callbacks. The constructor asks the host for a
 * periodic timer and hands it every descriptor JUCE's event loop watches, and the timer and
 * descriptor extension entries route each host call to the instance's loop. A timer tick
 * dispatches ready messages up to a bound, and a descriptor callback runs JUCE's handler for that
 * descriptor. When JUCE's set of descriptors changes, the host registrations are rebuilt in full,
 * and destruction removes the listener before dropping descriptors and the timer.
 */
#include "ClapMessageLoop.h"

#include "ClapInstance.h"

namespace juce
{
// JUCE's Linux message loop: dispatches whatever is ready and returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr uint32_t timerPeriodMs = 20;
// Bounds one timer tick, so a flood of messages cannot hold the host's main thread.
constexpr int maxDispatchesPerTick = 64;

// A host callback that arrives while the instance has no message loop is ignored.
void CLAP_ABI onTimer (const clap_plugin_t* p, clap_id timerId)
{
    if (auto& self = ClapInstance::from (p); self.messageLoop != nullptr)
        self.messageLoop->onTimer (timerId);
}

void CLAP_ABI onFd (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
{
    if (auto& self = ClapInstance::from (p); self.messageLoop != nullptr)
        self.messageLoop->onFd (fd);
}
} // namespace

const clap_plugin_timer_support_t clapTimerSupport { onTimer };
const clap_plugin_posix_fd_support_t clapPosixFdSupport { onFd };

ClapMessageLoop::ClapMessageLoop (ClapInstance& owner)
    : instance (owner)
{
    // A refused registration resets the id to invalid, so the destructor skips unregistering and
    // isRunning reports no timer.
    if (instance.hostTimers != nullptr && ! instance.hostTimers->register_timer (instance.host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    // Registers the descriptors JUCE already watches now, rather than waiting for the listener to
    // report a change.
    fdCallbacksChanged();
}

ClapMessageLoop::~ClapMessageLoop()
{
    // Removing the listener first stops fdCallbacksChanged from registering descriptors again
    // while they are being dropped.
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    unregisterAllFds();

    if (timerId != CLAP_INVALID_ID)
        instance.hostTimers->unregister_timer (instance.host, timerId);
}

void ClapMessageLoop::onTimer (clap_id id)
{
    if (id != timerId)
        return;

    // Stops at the first call that returns false or after 64 dispatches; anything left waits for
    // the next 20 ms tick or a descriptor callback.
    for (int i = 0; i < maxDispatchesPerTick && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void ClapMessageLoop::onFd (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapMessageLoop::fdCallbacksChanged()
{
    // Without the host's descriptor extension, the timer alone drives dispatch.
    if (instance.hostFds == nullptr)
        return;

    // Rebuilding the whole list drops descriptors JUCE no longer watches; only those the host
    // accepted are recorded for unregistering later.
    unregisterAllFds();

    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (instance.hostFds->register_fd (instance.host, fd, CLAP_POSIX_FD_READ))
            registeredFds.push_back (fd);
}

void ClapMessageLoop::unregisterAllFds()
{
    if (instance.hostFds != nullptr)
        for (auto fd : registeredFds)
            instance.hostFds->unregister_fd (instance.host, fd);

    registeredFds.clear();
}
