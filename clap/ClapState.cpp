// State: the stream carries the processor's own state blob, byte for byte. Changes the host
// did not make itself are reported to it as a dirty session.

#include "ClapInstance.h"

#include "state/StateBlob.h"

namespace
{
bool CLAP_ABI stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
{
    auto& self = ClapInstance::from (p);
    if (self.processor == nullptr || stream == nullptr)
        return false;

    juce::MemoryBlock blob;
    self.processor->getStateInformation (blob);

    // A stream may take less than it is offered: keep writing the rest. One that claims more
    // than it was offered did something else.
    const auto* bytes = static_cast<const char*> (blob.getData());
    uint64_t written = 0;
    while (written < blob.getSize())
    {
        const uint64_t offered = blob.getSize() - written;
        const auto n = stream->write (stream, bytes + written, offered);
        if (n <= 0 || (uint64_t) n > offered)
            return false;
        written += (uint64_t) n;
    }
    return true;
}

bool CLAP_ABI stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
{
    auto& self = ClapInstance::from (p);
    if (self.processor == nullptr || stream == nullptr)
        return false;

    // Read to the end of the stream, however it is cut into pieces; a stream longer than any
    // blob the processor takes is refused without reading the rest, and so is one that claims
    // to have read more than it was asked for.
    juce::MemoryBlock blob;
    char chunk[4096];
    for (;;)
    {
        const auto n = stream->read (stream, chunk, sizeof (chunk));
        if (n < 0 || (uint64_t) n > sizeof (chunk))
            return false;
        if (n == 0)
            break;
        blob.append (chunk, (size_t) n);
        if (blob.getSize() > (size_t) pelloran::maxStateBlobBytes)
            return false;
    }

    bool taken = true;
    {
        // The host hears of the new values once, through the rescan below.
        const juce::ScopedValueSetter<bool> quiet (ClapInstance::changingParamsItself, true);
        if (auto* checked = dynamic_cast<pelloran::CheckedStateRestore*> (self.processor.get()))
            taken = checked->restoreState (blob.getData(), (int) blob.getSize());
        else
            self.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // Data the processor refused changed nothing: the host is told so and has nothing to rescan.
    if (! taken)
        return false;

    if (self.hostParams != nullptr)
        self.hostParams->rescan (self.host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}
} // namespace

const clap_plugin_state_t clapState { stateSave, stateLoad };

void ClapInstance::markDirty()
{
    if (hostState == nullptr)
        return;

    // Editor changes come on the message thread, which is the host's main thread. One made on
    // any other thread is passed on from the main-thread callback it asks for.
    if (isMainThread())
    {
        dirtyPending = false;
        hostState->mark_dirty (host);
    }
    else if (! dirtyPending.exchange (true) && host->request_callback != nullptr)
    {
        host->request_callback (host);
    }
}

void ClapInstance::onMainThread()
{
    if (dirtyPending)
        markDirty();
}
