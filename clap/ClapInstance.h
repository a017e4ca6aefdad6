#pragma once

#include "ClapHeaders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class ClapMessageLoop;
class ClapEditorHost;

// One plug-in instance as a CLAP host sees it: owns the processor made by createPluginFilter
// and reaches it only through juce::AudioProcessor (and, to answer a state load, through
// pelloran::CheckedStateRestore where the processor offers it). Each extension lives in its own file and
// reaches the instance through from().
class ClapInstance : private juce::AudioProcessorListener
{
public:
    ClapInstance (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~ClapInstance() override;

    static ClapInstance& from (const clap_plugin_t* plugin) { return *static_cast<ClapInstance*> (plugin->plugin_data); }

    clap_plugin_t plugin {};
    const clap_host_t* const host;

    // Host extensions, looked up in init (any of them may be missing).
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_state_t* hostState = nullptr;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<ClapEditorHost> editorHost;

    // Activation, written on the main thread while the audio thread is idle.
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> active { false };
    std::atomic<bool> processing { false };
    int maxFrames = 0;

    // Parameters with their CLAP ids (the hash of the JUCE parameter id).
    struct Param
    {
        juce::AudioProcessorParameter* juceParam;
        clap_id id;
    };
    std::vector<Param> params;
    const Param* findParam (clap_id id) const;

    // Applies one host event (parameter values only); events from the host never echo back.
    void applyEvent (const clap_event_header_t* event);
    // Sends the editor's queued gestures and values to the host.
    void emitQueuedParamEvents (const clap_output_events_t* out);
    // Set while the wrapper itself changes a parameter, so the listener stays quiet.
    static thread_local bool changingParamsItself;
    // Tells the host that the session changed under it (the editor moved a parameter), from the
    // main thread only.
    void markDirty();
    std::atomic<bool> dirtyPending { false };   // a change made off the main thread, not yet told
    // The host's main-thread callback.
    void onMainThread();

    // The host's main thread, which is JUCE's message thread, whether or not the host can tell.
    bool isMainThread() const;
    bool isAudioThread() const;

    static const void* getExtension (const char* id);

    bool init();
    bool activate (double rate, uint32_t minFrames, uint32_t maxFramesCount);
    void deactivate();
    clap_process_status process (const clap_process_t* process);

private:
    void processChunk (const clap_audio_buffer_t& in, const clap_audio_buffer_t& out, uint32_t start, uint32_t count);

    // Editor gestures and values, queued on the message thread for process or flush.
    struct QueuedParamEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    void queueParamEvent (uint16_t type, int parameterIndex, double value);
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    juce::MidiBuffer noMidi;

    static constexpr int queueSize = 512;
    juce::AbstractFifo queueFifo { queueSize };
    QueuedParamEvent queue[queueSize];

    JUCE_DECLARE_NON_COPYABLE (ClapInstance)
};

// The extension tables, one per file.
extern const clap_plugin_audio_ports_t clapAudioPorts;
extern const clap_plugin_note_ports_t clapNotePorts;
extern const clap_plugin_params_t clapParams;
extern const clap_plugin_state_t clapState;
extern const clap_plugin_latency_t clapLatency;
extern const clap_plugin_tail_t clapTail;
extern const clap_plugin_gui_t clapGui;
extern const clap_plugin_timer_support_t clapTimerSupport;
extern const clap_plugin_posix_fd_support_t clapPosixFdSupport;
