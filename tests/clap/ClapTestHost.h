#pragma once

// A small CLAP host for tests: loads a .clap with dlopen, offers the host extensions a plug-in
// may ask for and records what the plug-in asks of it, and drives one plug-in instance.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clap_test
{

// The two extensions the installed CLAP headers lack, as the CLAP ABI defines them.
inline constexpr char extTail[] = "clap.tail";
struct PluginTail
{
    uint32_t (*get) (const clap_plugin_t*);
};

inline constexpr char extPosixFdSupport[] = "clap.posix-fd-support";
inline constexpr uint32_t posixFdRead = 1u << 0;
struct PluginPosixFdSupport
{
    void (*on_fd) (const clap_plugin_t*, int fd, uint32_t flags);
};
struct HostPosixFdSupport
{
    bool (*register_fd) (const clap_host_t*, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host_t*, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host_t*, int fd);
};

// A loaded .clap file: its entry, initialised, and its plug-in factory.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();

    bool isOpen() const { return entry != nullptr && factory != nullptr; }
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;

private:
    void* handle = nullptr;
};

// Host events in, plug-in events out.
class InputEvents
{
public:
    void addParamValue (uint32_t time, clap_id id, double value);
    void addGesture (uint32_t time, clap_id id, bool begin);
    // Any event, byte for byte: a host's own forms of it, or a malformed one.
    void addBytes (const void* event, size_t size);
    void clear() { events.clear(); }
    const clap_input_events_t* list() const { return &inputs; }

private:
    static uint32_t CLAP_ABI size (const clap_input_events_t*);
    static const clap_event_header_t* CLAP_ABI get (const clap_input_events_t*, uint32_t index);
    std::vector<std::vector<uint8_t>> events;
    clap_input_events_t inputs { this, size, get };
};

class OutputEvents
{
public:
    std::vector<std::vector<uint8_t>> events;
    const clap_output_events_t* list() const { return &outputs; }
    const clap_event_header_t* at (size_t i) const { return reinterpret_cast<const clap_event_header_t*> (events[i].data()); }

private:
    static bool CLAP_ABI tryPush (const clap_output_events_t*, const clap_event_header_t*);
    clap_output_events_t outputs { this, tryPush };
};

// Streams in memory; chunkLimit caps how much one read or write moves (0 = no cap), failAfter
// makes a call fail once that many bytes have moved, overstates makes a call that moved
// anything report one byte more than it was asked for.
struct MemoryOStream
{
    MemoryOStream();
    std::vector<uint8_t> bytes;
    uint64_t chunkLimit = 0;
    std::optional<uint64_t> failAfter;
    bool overstates = false;
    clap_ostream_t stream;
};

struct MemoryIStream
{
    explicit MemoryIStream (std::vector<uint8_t> data);
    std::vector<uint8_t> bytes;
    size_t position = 0;
    uint64_t chunkLimit = 0;
    std::optional<uint64_t> failAfter;
    bool overstates = false;
    clap_istream_t stream;
};

// The host side of one plug-in instance; main thread = the thread that built it, audio thread
// = the thread inside process().
class Host
{
public:
    explicit Host (bool offerEventLoop = true);
    ~Host();

    const clap_host_t* get() const { return &host; }

    // What the plug-in asked for.
    int rescanCalls = 0;
    uint32_t rescanFlags = 0;
    int flushRequests = 0;
    int callbackRequests = 0;
    int restartRequests = 0;
    int processRequests = 0;
    int markDirtyCalls = 0;
    int markDirtyCallsOffMainThread = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    int threadViolations = 0;

    struct Timer
    {
        uint32_t periodMs;
    };
    std::map<clap_id, Timer> timers;
    std::map<int, uint32_t> fds;

    // A host that offers timer support but refuses every timer, or offers no fd support, no
    // state extension or no thread check (read when the plug-in initialises).
    bool refusesTimers = false;
    bool offersFds = true;
    bool offersState = true;
    bool offersThreadCheck = true;

    // Calls the plug-in's timers and ready fds until `seconds` have passed.
    void pumpEventLoop (const clap_plugin_t* plugin, double seconds);

    bool inProcess() const;
    bool onMainThread() const;
    void checkMainThread();

private:
    static const void* CLAP_ABI getExtension (const clap_host_t*, const char* id);
    static Host& from (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    bool offersEventLoop;
    std::thread::id mainThread;
    clap_id nextTimerId = 1;
    clap_host_t host;
};

// One plug-in instance with the extensions it offers.
class Plugin
{
public:
    Plugin (const Library& library, Host& host, const char* id);
    ~Plugin();

    bool isValid() const { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // One process call over planar stereo (or whatever channel counts are given); the output
    // may be the input itself for in-place processing.
    clap_process_status process (std::vector<float*> inputs, std::vector<float*> outputs, uint32_t frames,
                                 const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);
    // The same over several ports, each a list of channels.
    clap_process_status processPorts (std::vector<std::vector<float*>> inputs, std::vector<std::vector<float*>> outputs,
                                      uint32_t frames, const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);
    // A process call the caller has laid out (nothing allocated here, for timing loops).
    clap_process_status process (const clap_process_t& call);

    std::vector<uint8_t> saveState();
    bool loadState (MemoryIStream& stream);

    const clap_plugin_t* plugin = nullptr;
    Host& host;
    bool active = false;
    bool processing = false;
};

} // namespace clap_test
