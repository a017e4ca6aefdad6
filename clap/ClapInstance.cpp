/*
 * Presents the JUCE processor to a host as a CLAP plug-in, with the plug-in struct's function
 * pointers forwarding each host call to this instance through plugin_data. init gathers the host's
 * optional extensions, starts JUCE and the message loop, creates the processor and gives each
 * parameter a clap_id. activate prepares the processor for a sample rate and a largest block.
 * process cuts each host block into pieces at event times and at that largest block, applies the
 * events between pieces and runs each piece in place on the output. Audio is written only while
 * active, and destruction undoes init from the editor back to JUCE.
 */
#include "ClapInstance.h"

#include "ClapEditorHost.h"
#include "ClapMessageLoop.h"
#include "SupportedSampleRates.h"

#include <algorithm>
#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Declared thread_local, so each thread has its own copy of the flag, starting at false.
thread_local bool ClapInstance::changingParamsItself = false;

namespace
{
bool CLAP_ABI pluginInit (const clap_plugin_t* p) { return ClapInstance::from (p).init(); }
// The factory's createPlugin made the instance with new, so deleting it here runs the ordered
// teardown in the destructor.
void CLAP_ABI pluginDestroy (const clap_plugin_t* p) { delete &ClapInstance::from (p); }

bool CLAP_ABI pluginActivate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
{
    return ClapInstance::from (p).activate (rate, minFrames, maxFrames);
}

void CLAP_ABI pluginDeactivate (const clap_plugin_t* p) { ClapInstance::from (p).deactivate(); }

bool CLAP_ABI pluginStartProcessing (const clap_plugin_t* p)
{
    ClapInstance::from (p).processing = true;
    return true;
}

void CLAP_ABI pluginStopProcessing (const clap_plugin_t* p) { ClapInstance::from (p).processing = false; }

void CLAP_ABI pluginReset (const clap_plugin_t* p)
{
    if (auto& self = ClapInstance::from (p); self.processor != nullptr)
        self.processor->reset();
}

clap_process_status CLAP_ABI pluginProcess (const clap_plugin_t* p, const clap_process_t* process)
{
    return ClapInstance::from (p).process (process);
}

const void* CLAP_ABI pluginGetExtension (const clap_plugin_t*, const char* id) { return ClapInstance::getExtension (id); }

void CLAP_ABI pluginOnMainThread (const clap_plugin_t* p) { ClapInstance::from (p).onMainThread(); }

// Gives nullptr both when the host has no get_extension and when it lacks the extension, so
// callers check the pointer before using it.
template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
}
} // namespace

// Only fills the function table and plugin_data; JUCE and the processor are not started until the
// host calls init.
ClapInstance::ClapInstance (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor)
    : host (h)
{
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

ClapInstance::~ClapInstance()
{
    // Editor before processor, and both before the message loop and JUCE itself go.
    editorHost.reset();

    // The listener is removed before the processor goes, so the processor cannot call back into an
    // instance that is being destroyed.
    if (processor != nullptr)
    {
        processor->removeListener (this);
        processor.reset();
    }

    messageLoop.reset();
    juceInitialiser.reset();
}

// Returns false when the factory yields no processor; the host then destroys the instance, and the
// destructor copes with a null processor.
bool ClapInstance::init()
{
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
    hostFds = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);

    // The host's main thread becomes JUCE's message thread.
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    messageLoop = std::make_unique<ClapMessageLoop> (*this);

    // The wrapper type is set before the processor is created, so the processor sees it from its
    // construction onwards.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    processor.reset (createPluginFilter());
    if (processor == nullptr)
        return false;

    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);

    for (auto* param : processor->getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        const auto key = withId != nullptr ? withId->paramID : juce::String (param->getParameterIndex());
        // The clap_id is the hash of the parameter's ID, or of its index when it has no ID, so it
        // stays the same across sessions while the ID does; findParam returns the first parameter
        // with that id.
        params.push_back ({ param, (clap_id) (uint32_t) key.hashCode() });
    }

    processor->addListener (this);
    return true;
}

bool ClapInstance::activate (double rate, uint32_t, uint32_t maxFramesCount)
{
    // Refuses a rate that is not supported, a largest block of zero, or a call made before the
    // processor exists.
    if (processor == nullptr || ! pelloran::isSupportedSampleRate (rate) || maxFramesCount == 0)
        return false;

    // Caps the largest block at 1 << 20 (1048576) frames; a host that promises more still has its
    // blocks cut to this size in process.
    maxFrames = (int) std::min<uint32_t> (maxFramesCount, 1u << 20);
    processor->setRateAndBufferSizeDetails (rate, maxFrames);
    processor->prepareToPlay (rate, maxFrames);
    sampleRate = rate;
    active = true;
    return true;
}

void ClapInstance::deactivate()
{
    active = false;
    // A rate of 0 goes with active being false; process then writes no audio until the next
    // activate.
    sampleRate = 0.0;
    if (processor != nullptr)
        processor->releaseResources();
}

// Searches the parameters one by one, in the processor's order.
const ClapInstance::Param* ClapInstance::findParam (clap_id id) const
{
    for (auto& p : params)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool ClapInstance::isMainThread() const
{
    // Both JUCE's message thread and, when the host offers thread-check, the host's own main
    // thread must agree.
    return juce::MessageManager::existsAndIsCurrentThread()
           && (hostThreadCheck == nullptr || hostThreadCheck->is_main_thread (host));
}

bool ClapInstance::isAudioThread() const
{
    // Without the host's thread-check every thread counts as the audio thread; this is used only
    // in the assertion in process.
    return hostThreadCheck == nullptr || hostThreadCheck->is_audio_thread (host);
}

//==============================================================================
clap_process_status ClapInstance::process (const clap_process_t* p)
{
    jassert (isAudioThread());

    // Parameter changes queued for the host go out at the start of every call, even when no audio
    // is written.
    if (p->out_events != nullptr)
        emitQueuedParamEvents (p->out_events);

    const auto frames = p->frames_count;
    const auto numEvents = p->in_events != nullptr ? p->in_events->size (p->in_events) : 0u;
    uint32_t nextEvent = 0;

    const auto* outs = p->audio_outputs_count > 0 ? p->audio_outputs[0].data32 : nullptr;
    // A block with no two writable output channels is refused, but a zero-frame block passes even
    // with null channel pointers; in both cases the events are still applied.
    if (! active || outs == nullptr || p->audio_outputs[0].channel_count < 2 || ((outs[0] == nullptr || outs[1] == nullptr) && frames > 0))
    {
        // Nowhere to write: still take the parameter changes.
        for (; nextEvent < numEvents; ++nextEvent)
            applyEvent (p->in_events->get (p->in_events, nextEvent));
        return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    }

    static const clap_audio_buffer_t noInput {};
    // A missing input becomes noInput, whose zero channels make processChunk write silence.
    const auto& in = p->audio_inputs_count > 0 && p->audio_inputs[0].data32 != nullptr ? p->audio_inputs[0] : noInput;
    const auto& out = p->audio_outputs[0];

    // The block runs in pieces that end at each event time and are never longer than
    // the activation promised the processor.
    uint32_t pos = 0;
    while (pos < frames)
    {
        // For example, with 512 frames, a largest block of 256 and one event at 300, the pieces
        // run 0 to 256, 256 to 300 and then 300 to 512, and the event is applied just before the
        // last piece.
        uint32_t end = std::min<uint32_t> (frames, pos + (uint32_t) maxFrames);

        for (; nextEvent < numEvents; ++nextEvent)
        {
            const auto* event = p->in_events->get (p->in_events, nextEvent);
            // An event stamped at or before pos is applied before the piece starts; a null event
            // is passed on to applyEvent as well.
            if (event != nullptr && event->time > pos)
            {
                end = std::min (end, event->time);
                break;
            }
            applyEvent (event);
        }

        processChunk (in, out, pos, end - pos);
        pos = end;
    }

    // Events stamped at or past the end of the block still count.
    for (; nextEvent < numEvents; ++nextEvent)
        applyEvent (p->in_events->get (p->in_events, nextEvent));

    return CLAP_PROCESS_CONTINUE;
}

void ClapInstance::processChunk (const clap_audio_buffer_t& in, const clap_audio_buffer_t& out, uint32_t start, uint32_t count)
{
    float* channels[2] = { out.data32[0] + start, out.data32[1] + start };

    // The processor works in place on the output; an in-place host buffer needs no copy.
    for (uint32_t ch = 0; ch < 2; ++ch)
    {
        // A mono input feeds both channels, because the index is clamped to its last channel; an
        // input with no channels gives silence.
        const float* channel = in.channel_count > 0 ? in.data32[std::min (ch, in.channel_count - 1)] : nullptr;
        const float* source = channel != nullptr ? channel + start : nullptr;

        // Uses memmove rather than memcpy because the input and output may overlap, and skips the
        // copy when the input already is the output.
        if (source == nullptr)
            std::fill (channels[ch], channels[ch] + count, 0.0f);
        else if (source != channels[ch])
            std::memmove (channels[ch], source, count * sizeof (float));
    }

    // The buffer only refers to the host's memory at the piece's offset; noMidi stays empty since
    // the plug-in has no note ports.
    juce::AudioBuffer<float> buffer (channels, 2, (int) count);
    processor->processBlock (buffer, noMidi);
}

//==============================================================================
const void* ClapInstance::getExtension (const char* id)
{
    if (id == nullptr)
        return nullptr;

    // Each id maps to a table defined in the extension's own file; any id not listed, like a null
    // id, gets nullptr.
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_AUDIO_PORTS, &clapAudioPorts },
        { CLAP_EXT_NOTE_PORTS, &clapNotePorts },
        { CLAP_EXT_PARAMS, &clapParams },
        { CLAP_EXT_STATE, &clapState },
        { CLAP_EXT_LATENCY, &clapLatency },
        { CLAP_EXT_TAIL, &clapTail },
        { CLAP_EXT_GUI, &clapGui },
        { CLAP_EXT_TIMER_SUPPORT, &clapTimerSupport },
        { CLAP_EXT_POSIX_FD_SUPPORT, &clapPosixFdSupport },
    };

    for (auto& [name, table] : extensions)
        if (std::strcmp (id, name) == 0)
            return table;

    return nullptr;
}
