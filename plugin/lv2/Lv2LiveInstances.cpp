/*
 * Records under one mutex which instances are live, whether each holds a UI, and which instance
 * each made UI belongs to. A UI's life runs from claimUi through uiMade, which is given the
 * result, to uiGone. remove drops an instance and unlinks its UIs.
 */
#include "Lv2LiveInstances.h"

#include <iterator>

namespace pelloran
{

void Lv2LiveInstances::add (const void* instance)
{
    const std::lock_guard<std::mutex> guard (lock);
    hasUi[instance] = false;
}

void Lv2LiveInstances::remove (const void* instance)
{
    const std::lock_guard<std::mutex> guard (lock);
    hasUi.erase (instance);

    // A UI the host left behind is no longer its instance's, nor that of one made at its address.
    for (auto ui = instanceOfUi.begin(); ui != instanceOfUi.end();)
        ui = ui->second == instance ? instanceOfUi.erase (ui) : std::next (ui);
}

bool Lv2LiveInstances::claimUi (const void* instance)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = hasUi.find (instance);
    // An unknown instance, or one already holding a UI, is refused, so a second UI never takes the
    // editor.
    if (found == hasUi.end() || found->second)
        return false;

    found->second = true;
    return true;
}

void Lv2LiveInstances::uiMade (const void* instance, const void* ui)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A null UI gives the claim back, so a later attempt can succeed.
    if (ui != nullptr)
        instanceOfUi[ui] = instance;
    else if (const auto found = hasUi.find (instance); found != hasUi.end())
        found->second = false;
}

void Lv2LiveInstances::uiGone (const void* ui)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = instanceOfUi.find (ui);
    if (found == instanceOfUi.end())
        return;

    // The instance may have been removed first; then only the link is dropped.
    if (const auto instance = hasUi.find (found->second); instance != hasUi.end())
        instance->second = false;
    instanceOfUi.erase (found);
}

} // namespace pelloran
