/*
 * Loads a CLAP plug-in library with dlopen and drives one instance of it through the plain C
 * callbacks the CLAP ABI expects, recording what the plug-in asks of the host. The Library checks
 * and initialises the entry and fetches the factory, and Plugin uses that factory together with a
 * Host's clap_host_t. Event lists and memory streams keep their data in byte vectors, and each
 * callback finds its C++ object again through the ctx or host_data pointer. Host answers extension
 * queries from tables shared by every Host, counts what it is asked, keeps timers and fds in maps,
 * and judges "main thread" by a thread_local flag that Plugin::process raises. A Library must
 * outlive every Plugin made from it, because its destructor deinitialises the entry and closes the
 * handle.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace clap_test
{

//==============================================================================
Library::Library (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a library with a missing symbol fails here.
    // RTLD_LOCAL keeps its symbols from resolving libraries loaded later.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // entry and factory stay null on this path, so isOpen() is false and error holds the
        // loader's message.
        error = dlerror();
        return;
    }

    auto* e = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    // The checks short-circuit, so init only runs for an entry whose version is compatible. An
    // entry that fails init is never stored, so the destructor never calls deinit for it.
    if (e == nullptr || ! clap_version_is_compatible (e->clap_version) || ! e->init (path.c_str()))
    {
        error = "no usable clap_entry";
        return;
    }

    entry = e;
    // A missing factory leaves entry set. isOpen() is still false, but the destructor still
    // deinitialises the entry.
    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        error = "no plug-in factory";
}

// deinit must run before dlclose, because its code lives in the library that dlclose unloads.
Library::~Library()
{
    if (entry != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
void InputEvents::addParamValue (uint32_t time, clap_id id, double value)
{
    // The header is size, time, space, type and flags. The -1 values are CLAP's wildcards for
    // note, port, channel and key.
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    addBytes (&e, sizeof (e));
}

void InputEvents::addGesture (uint32_t time, clap_id id, bool begin)
{
    clap_event_param_gesture_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID,
                 (uint16_t) (begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0 };
    e.param_id = id;
    addBytes (&e, sizeof (e));
}

// Each event gets its own byte copy. No field is checked, so malformed events reach the plug-in
// exactly as they were given.
void InputEvents::addBytes (const void* event, size_t size)
{
    const auto* raw = static_cast<const uint8_t*> (event);
    events.emplace_back (raw, raw + size);
}

uint32_t CLAP_ABI InputEvents::size (const clap_input_events_t* list)
{
    // ctx is the owning InputEvents, set by the member initialiser of inputs.
    return (uint32_t) static_cast<const InputEvents*> (list->ctx)->events.size();
}

const clap_event_header_t* CLAP_ABI InputEvents::get (const clap_input_events_t* list, uint32_t index)
{
    auto& events = static_cast<const InputEvents*> (list->ctx)->events;
    // An index past the end gives null instead of reading out of range.
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*> (events[index].data()) : nullptr;
}

bool CLAP_ABI OutputEvents::tryPush (const clap_output_events_t* list, const clap_event_header_t* event)
{
    const auto* raw = reinterpret_cast<const uint8_t*> (event);
    // The push always succeeds and copies exactly header->size bytes, so the plug-in never sees a
    // full queue.
    static_cast<OutputEvents*> (list->ctx)->events.emplace_back (raw, raw + event->size);
    return true;
}

//==============================================================================
namespace
{
// Works out how many bytes one stream call may move and sets fail once failAfter bytes have
// already moved. For example, with failAfter 10, moved 6, requested 8 and no chunk limit, it
// returns 4. The next call, with moved at 10, fails. The inner min keeps the subtraction from
// wrapping when moved is past failAfter.
uint64_t allowedNow (uint64_t requested, uint64_t chunkLimit, const std::optional<uint64_t>& failAfter, uint64_t moved, bool& fail)
{
    fail = failAfter.has_value() && moved >= *failAfter;
    auto n = chunkLimit > 0 ? std::min (requested, chunkLimit) : requested;
    if (failAfter.has_value())
        n = std::min (n, *failAfter - std::min (*failAfter, moved));
    return n;
}
} // namespace

MemoryOStream::MemoryOStream()
{
    // The callbacks reach this object's fields only through ctx.
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<MemoryOStream*> (s->ctx);
        bool fail = false;
        // For writing, "moved" is the number of bytes already collected.
        const auto n = allowedNow (size, self.chunkLimit, self.failAfter, self.bytes.size(), fail);
        if (fail)
            return -1;
        const auto* raw = static_cast<const uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), raw, raw + n);
        // A call that moved nothing still returns 0, even when overstating. For example, a request
        // of 4 bytes with a chunk limit of 2 stores 2 bytes but returns 5.
        return (int64_t) (self.overstates && n > 0 ? size + 1 : n);
    };
}

MemoryIStream::MemoryIStream (std::vector<uint8_t> data)
    : bytes (std::move (data))
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<MemoryIStream*> (s->ctx);
        bool fail = false;
        // For reading, the position counts toward failAfter.
        auto n = allowedNow (size, self.chunkLimit, self.failAfter, self.position, fail);
        if (fail)
            return -1;
        // After clamping to what is left, a read at the end returns 0, which means end of stream.
        // Because of this clamp, position never passes bytes.size().
        n = std::min<uint64_t> (n, self.bytes.size() - self.position);
        if (n > 0)   // an empty vector's data() may be null, and memcpy must not see it
            std::memcpy (buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return (int64_t) (self.overstates && n > 0 ? size + 1 : n);
    };
}

//==============================================================================
namespace
{
// The flag is per thread, so another thread still counts as off the audio thread while process
// runs.
thread_local bool insideProcess = false;

// Raises the flag for the whole of Plugin::process, including start_processing, and lowers it when
// that call returns.
struct ProcessScope
{
    ProcessScope() { insideProcess = true; }
    ~ProcessScope() { insideProcess = false; }
};
} // namespace

Host::Host (bool offerEventLoop)
    : offersEventLoop (offerEventLoop), mainThread (std::this_thread::get_id())
{
    host = {};
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "clap test host";
    host.vendor = "Quorvel";
    host.url = "";
    host.version = "1";
    host.get_extension = getExtension;
    // These requests are only counted. The host never restarts the plug-in or calls it back by
    // itself.
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t* h) { ++from (h).processRequests; };
    host.request_callback = [] (const clap_host_t* h) { ++from (h).callbackRequests; };
}

Host::~Host() = default;

bool Host::inProcess() const
{
    return insideProcess;
}

bool Host::onMainThread() const
{
    // A call made during process on the constructing thread is still not "main thread".
    return std::this_thread::get_id() == mainThread && ! insideProcess;
}

void Host::checkMainThread()
{
    // Violations are counted rather than failing at once, so a test can check the total
    // afterwards.
    if (! onMainThread())
        ++threadViolations;
}

const void* CLAP_ABI Host::getExtension (const clap_host_t* h, const char* id)
{
    // Static tables are shared by every Host. Each lambda reaches its own Host through host_data.
    static const clap_host_params_t params {
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            auto& self = from (h);
            self.checkMainThread();
            ++self.rescanCalls;
            // Flags accumulate across calls, so a test sees every kind of rescan that was
            // requested.
            self.rescanFlags |= flags;
        },
        [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { from (h).checkMainThread(); },
        [] (const clap_host_t* h) { ++from (h).flushRequests; },
    };
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h) { return from (h).onMainThread(); },
        [] (const clap_host_t* h) { return from (h).inProcess(); },
    };
    static const clap_host_state_t state {
        [] (const clap_host_t* h)
        {
            auto& self = from (h);
            self.checkMainThread();
            // The total counts every call, and calls off the main thread are also counted
            // separately.
            ++self.markDirtyCalls;
            if (! self.onMainThread())
                ++self.markDirtyCallsOffMainThread;
        },
    };
    static const clap_host_latency_t latency {
        [] (const clap_host_t* h) { from (h).checkMainThread(); },
    };
    // The GUI callbacks are, in order: resize_hints_changed, request_resize (recorded and
    // accepted), request_show, request_hide and closed.
    static const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            from (h).resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*, bool) {},
    };
    static const clap_host_timer_support_t timers {
        [] (const clap_host_t* h, uint32_t periodMs, clap_id* timerId)
        {
            auto& self = from (h);
            self.checkMainThread();
            // A refusal leaves *timerId untouched.
            if (self.refusesTimers)
                return false;
            *timerId = self.nextTimerId++;
            // The period is stored, but pumpEventLoop fires every timer on its own 20 ms tick.
            self.timers[*timerId] = { periodMs };
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId)
        {
            auto& self = from (h);
            self.checkMainThread();
            return self.timers.erase (timerId) == 1;
        },
    };
    static const HostPosixFdSupport fdSupport {
        [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& self = from (h);
            self.checkMainThread();
            // Registering an fd that is already registered returns false and keeps the old flags.
            return self.fds.emplace (fd, flags).second;
        },
        [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& self = from (h);
            self.checkMainThread();
            auto it = self.fds.find (fd);
            if (it == self.fds.end())
                return false;
            it->second = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& self = from (h);
            self.checkMainThread();
            return self.fds.erase (fd) == 1;
        },
    };

    // A null id becomes an empty string, which matches no extension.
    const std::string name (id != nullptr ? id : "");
    const bool eventLoop = from (h).offersEventLoop;
    if (name == CLAP_EXT_PARAMS) return &params;
    // These flags are read at every query, so they must be set before the plug-in asks, which is
    // usually during its init.
    if (name == CLAP_EXT_THREAD_CHECK && from (h).offersThreadCheck) return &threadCheck;
    if (name == CLAP_EXT_STATE && from (h).offersState) return &state;
    if (name == CLAP_EXT_LATENCY) return &latency;
    if (name == CLAP_EXT_GUI) return &gui;
    // Timer and fd support are only offered when the Host was built with an event loop.
    if (name == CLAP_EXT_TIMER_SUPPORT && eventLoop) return &timers;
    if (name == extPosixFdSupport && eventLoop && from (h).offersFds) return &fdSupport;
    return nullptr;
}

void Host::pumpEventLoop (const clap_plugin_t* plugin, double seconds)
{
    const auto* timerExt = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fdExt = static_cast<const PluginPosixFdSupport*> (plugin->get_extension (plugin, extPosixFdSupport));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    auto nextTick = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() < end)
    {
        // nextTick advances by a fixed 20 ms. After a slow pass, several overdue ticks fire on
        // consecutive loop iterations.
        if (std::chrono::steady_clock::now() >= nextTick && timerExt != nullptr)
        {
            // Copies: a callback may register or remove timers and fds.
            const auto current = timers;
            for (auto& [id, timer] : current)
                timerExt->on_timer (plugin, id);
            nextTick += std::chrono::milliseconds (20);
        }

        std::vector<pollfd> pfds;
        for (auto& [fd, flags] : fds)
            pfds.push_back ({ fd, (short) ((flags & posixFdRead) != 0 ? POLLIN : 0), 0 });

        // The 5 ms timeout keeps the loop turning, and with no fds poll simply waits that long.
        poll (pfds.data(), pfds.size(), 5);

        for (auto& p : pfds)
            if (p.revents != 0 && fdExt != nullptr && fds.count (p.fd) != 0)
                fdExt->on_fd (plugin, p.fd, posixFdRead);
    }
}

//==============================================================================
Plugin::Plugin (const Library& library, Host& h, const char* id)
    : host (h)
{
    // With no open library, plugin stays null and isValid() is false.
    if (! library.isOpen())
        return;

    plugin = library.factory->create_plugin (library.factory, host.get(), id);
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        // A plug-in whose init failed is destroyed at once, so a Plugin never holds an
        // uninitialised instance.
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Plugin::~Plugin()
{
    if (plugin == nullptr)
        return;
    // Processing is stopped and the plug-in deactivated before destroy, as CLAP requires.
    deactivate();
    plugin->destroy (plugin);
}

bool Plugin::activate (double sampleRate, uint32_t maxFrames)
{
    // The 1 is the minimum frame count. active mirrors the result so deactivate() only undoes a
    // successful activate.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active;
}

void Plugin::deactivate()
{
    // stop_processing must come before deactivate.
    if (processing)
    {
        plugin->stop_processing (plugin);
        processing = false;
    }
    if (active)
    {
        plugin->deactivate (plugin);
        active = false;
    }
}

clap_process_status Plugin::process (std::vector<float*> inputs, std::vector<float*> outputs, uint32_t frames,
                                     const InputEvents* events, OutputEvents* outEvents)
{
    // An empty channel list gives no port at all, not a port with zero channels.
    std::vector<std::vector<float*>> ins, outs;
    if (! inputs.empty())
        ins.push_back (std::move (inputs));
    if (! outputs.empty())
        outs.push_back (std::move (outputs));
    return processPorts (std::move (ins), std::move (outs), frames, events, outEvents);
}

clap_process_status Plugin::processPorts (std::vector<std::vector<float*>> inputs, std::vector<std::vector<float*>> outputs,
                                          uint32_t frames, const InputEvents* events, OutputEvents* outEvents)
{
    // With no caller lists, a shared empty input list is used, and output events go into a local
    // list that is dropped on return.
    static const InputEvents noEvents;
    OutputEvents discarded;

    auto buffersFor = [] (std::vector<std::vector<float*>>& ports)
    {
        std::vector<clap_audio_buffer_t> buffers;
        for (auto& channels : ports)
        {
            clap_audio_buffer_t b {};
            // data32 points into the channel vectors, which live in this frame until process
            // returns.
            b.data32 = channels.data();
            b.channel_count = (uint32_t) channels.size();
            buffers.push_back (b);
        }
        return buffers;
    };
    auto in = buffersFor (inputs);
    auto out = buffersFor (outputs);

    clap_process_t p {};
    // -1 tells the plug-in that no steady sample time is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = in.data();
    p.audio_inputs_count = (uint32_t) in.size();
    p.audio_outputs = out.data();
    p.audio_outputs_count = (uint32_t) out.size();
    p.in_events = (events != nullptr ? events : &noEvents)->list();
    p.out_events = (outEvents != nullptr ? outEvents : &discarded)->list();
    return process (p);
}

clap_process_status Plugin::process (const clap_process_t& call)
{
    const ProcessScope scope;

    // Processing starts lazily on the first process call and stays started until deactivate().
    if (! processing)
        processing = plugin->start_processing (plugin);

    return plugin->process (plugin, &call);
}

std::vector<uint8_t> Plugin::saveState()
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    MemoryOStream out;
    // A missing extension or a failed save gives an empty vector, and any bytes already written
    // are dropped.
    if (state == nullptr || ! state->save (plugin, &out.stream))
        return {};
    return out.bytes;
}

bool Plugin::loadState (MemoryIStream& stream)
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    // False both when there is no state extension and when the load fails.
    return state != nullptr && state->load (plugin, &stream.stream);
}

} // namespace clap_test
