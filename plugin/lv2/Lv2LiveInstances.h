#pragma once

#include <map>
#include <mutex>

namespace pelloran
{

/** The plug-in instances alive in the process, and which of them have a UI: a UI is made only
    for a live instance, one at a time, since JUCE's UI takes the processor's single editor.
    Called when instances and UIs come and go, never on the audio thread. */
class Lv2LiveInstances
{
public:
    void add (const void* instance);
    void remove (const void* instance);

    // Claims the instance's UI: false when it is not a live instance or has a UI already.
    bool claimUi (const void* instance);
    // The UI made on a claim, or null to give the claim back.
    void uiMade (const void* instance, const void* ui);
    // The UI has gone: its instance may have another.
    void uiGone (const void* ui);

private:
    std::mutex lock;
    std::map<const void*, bool> hasUi;
    std::map<const void*, const void*> instanceOfUi;
};

} // namespace pelloran
