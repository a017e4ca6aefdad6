#pragma once

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace pelloran
{

/** JUCE's restore of one instance, handed the saved value under stateKey (the state key as
    that instance's host mapped it) only when the processor would take it. */
LV2_State_Status restoreGuarded (const LV2_State_Interface& juceState, LV2_Handle juceInstance, LV2_URID stateKey,
                                 LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                                 const LV2_Feature* const* features);

} // namespace pelloran
