// Parameters: CLAP values are JUCE's normalised 0..1 values; texts go through the parameter's
// own functions. Host changes arrive as events; the editor's changes leave through a queue.

#include "ClapInstance.h"

#include <algorithm>

namespace
{
uint32_t CLAP_ABI paramsCount (const clap_plugin_t* p)
{
    return (uint32_t) ClapInstance::from (p).params.size();
}

bool CLAP_ABI paramsGetInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{
    auto& self = ClapInstance::from (p);
    if (index >= self.params.size() || info == nullptr)
        return false;

    const auto& param = self.params[index];
    *info = {};
    info->id = param.id;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (param.juceParam->isDiscrete() || param.juceParam->isBoolean())
        info->flags |= CLAP_PARAM_IS_STEPPED;
    param.juceParam->getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info->name, CLAP_NAME_SIZE);
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = param.juceParam->getDefaultValue();
    return true;
}

bool CLAP_ABI paramsGetValue (const clap_plugin_t* p, clap_id id, double* value)
{
    const auto* param = ClapInstance::from (p).findParam (id);
    if (param == nullptr || value == nullptr)
        return false;

    *value = param->juceParam->getValue();
    return true;
}

bool CLAP_ABI paramsValueToText (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
{
    const auto* param = ClapInstance::from (p).findParam (id);
    if (param == nullptr || text == nullptr || size == 0)
        return false;

    // A text cut short would read as another value ("25 m" as "2"): refuse instead.
    const auto whole = param->juceParam->getText ((float) value, 1024);
    if (whole.getNumBytesAsUTF8() >= size)
        return false;

    whole.copyToUTF8 (text, size);
    return true;
}

bool CLAP_ABI paramsTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
{
    const auto* param = ClapInstance::from (p).findParam (id);
    if (param == nullptr || text == nullptr || value == nullptr)
        return false;

    *value = param->juceParam->getValueForText (juce::String::fromUTF8 (text));
    return true;
}

void CLAP_ABI paramsFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
{
    auto& self = ClapInstance::from (p);

    if (in != nullptr)
        for (uint32_t i = 0, n = in->size (in); i < n; ++i)
            self.applyEvent (in->get (in, i));

    if (out != nullptr)
        self.emitQueuedParamEvents (out);
}
} // namespace

const clap_plugin_params_t clapParams {
    paramsCount,
    paramsGetInfo,
    paramsGetValue,
    paramsValueToText,
    paramsTextToValue,
    paramsFlush,
};

void ClapInstance::applyEvent (const clap_event_header_t* event)
{
    // The header's size says how much of the event there is to read; we read only value events.
    if (event == nullptr || event->size < sizeof (clap_event_param_value_t)
        || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE)
        return;

    const auto& change = *reinterpret_cast<const clap_event_param_value_t*> (event);
    if (const auto* param = findParam (change.param_id))
    {
        const auto value = (float) juce::jlimit (0.0, 1.0, change.value);

        // Like JUCE's own clients: set the value, then tell the parameter's listeners (the
        // processor's value tree reads its raw value from them), but not the host.
        const juce::ScopedValueSetter<bool> quiet (changingParamsItself, true);
        param->juceParam->setValue (value);
        param->juceParam->sendValueChangedMessageToListeners (value);
    }
}

//==============================================================================
void ClapInstance::queueParamEvent (uint16_t type, int parameterIndex, double value)
{
    if (changingParamsItself || parameterIndex < 0 || parameterIndex >= (int) params.size())
        return;

    {
        const auto scope = queueFifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return; // full: the host is not draining it; dropping beats blocking the editor

        queue[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2] = { type, params[(size_t) parameterIndex].id, value };
    }

    if (! processing && hostParams != nullptr)
        hostParams->request_flush (host);
}

void ClapInstance::emitQueuedParamEvents (const clap_output_events_t* out)
{
    const auto scope = queueFifo.read (queueFifo.getNumReady());
    auto emit = [&] (int index)
    {
        const auto& e = queue[index];
        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = e.id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = e.value;
            out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
            event.param_id = e.id;
            out->try_push (out, &event.header);
        }
    };
    scope.forEach (emit);
}

void ClapInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    queueParamEvent (CLAP_EVENT_PARAM_VALUE, parameterIndex, newValue);

    // A host that flushes only while processing would not hear of the change before it saves.
    if (! changingParamsItself)
        markDirty();
}

void ClapInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    queueParamEvent (CLAP_EVENT_PARAM_GESTURE_BEGIN, parameterIndex, 0.0);
}

void ClapInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    queueParamEvent (CLAP_EVENT_PARAM_GESTURE_END, parameterIndex, 0.0);
}
