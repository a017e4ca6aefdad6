/*
 * Fuzzes the plug-in's CLAP state extension through its exported entry point. A single instance,
 * built on the first input, lives for the whole run. Each input is loaded as a state stream that
 * is handed out in pieces sized by the input's first byte, and the state is saved before and after
 * the load. The checks are that the saved state parses as a state tree, that the first parameter
 * stays within 0..1, that a stream that is not a state tree leaves the saved bytes unchanged, and
 * that load's answer matches whether the input parses.
 */
#include "FuzzTargets.h"
#include "FuzzFailure.h"

#include "state/StateBlob.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace pelloran::fuzz
{
namespace
{
// A host that offers nothing: the state extension needs none of its extensions.
const clap_host_t quietHost {
    CLAP_VERSION_INIT, nullptr, "fuzz", "Quorvel", "", "0",
    [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
    [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {},
};

// One instance for the run, as one session loads state into its plug-in again and again.
struct Instance
{
    Instance()
    {
        clap_entry.init ("");
        const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
        // Uses the factory's first descriptor.
        plugin = factory->create_plugin (factory, &quietHost, descriptor->id);
        plugin->init (plugin);
        // Either extension may come back null; clapState reports that as a failure.
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    }

    ~Instance()
    {
        plugin->destroy (plugin);
        clap_entry.deinit();
    }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_params_t* params = nullptr;
};

// Hands out the input in pieces of the size the input's first byte asks for, as a host's
// stream may, and ends where the input ends.
struct PiecewiseStream
{
    PiecewiseStream (const uint8_t* d, size_t n) : data (d), size (n)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
        {
            auto& self = *static_cast<PiecewiseStream*> (s->ctx);
            // Gives the smallest of the amount asked for, the piece size and the bytes left, so
            // the reader sees 0 once the input is used up. For example, 4096 wanted, a piece of 38
            // and 100 left gives 38.
            const auto n = std::min<uint64_t> ({ wanted, self.piece, self.size - self.position });
            if (n > 0)
                std::memcpy (buffer, self.data + self.position, n);
            self.position += n;
            return (int64_t) n;
        };
    }

    const uint8_t* data;
    size_t size, position = 0;
    uint64_t piece = 1;
    clap_istream_t stream {};
};

struct Collector
{
    Collector()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t n) -> int64_t
        {
            auto* bytes = static_cast<const uint8_t*> (buffer);
            // Always takes every byte offered, so a save finishes with one write.
            static_cast<Collector*> (s->ctx)->bytes.insert (static_cast<Collector*> (s->ctx)->bytes.end(), bytes, bytes + n);
            return (int64_t) n;
        };
    }

    std::vector<uint8_t> bytes;
    clap_ostream_t stream {};
};

std::vector<uint8_t> save (const Instance& i)
{
    Collector out;
    // Save's result is not checked; only the collected bytes are.
    i.state->save (i.plugin, &out.stream);
    return out.bytes;
}
} // namespace

bool clapState (const uint8_t* data, size_t size)
{
    // Static, so it is built on the first input and kept for every later one.
    static Instance instance;
    if (instance.state == nullptr || instance.params == nullptr)
        return failed ("no state or params extension");

    // An empty input has no byte for the piece size.
    if (size == 0 || size > (1u << 20))
        return true;

    // Kept so that a stream that was not taken can be checked for leaving the state unchanged.
    const auto before = save (instance);

    PiecewiseStream in (data + 1, size - 1);
    // A first byte of 0 gives pieces of 1 byte, and 255 gives 9436, which is larger than the
    // 4096-byte chunk stateLoad reads, so both small and capped reads occur.
    in.piece = 1u + data[0] * 37u;
    const bool loaded = instance.state->load (instance.plugin, &in.stream);

    const auto after = save (instance);
    // Holds whether or not the load succeeded.
    if (readStateTree (after.data(), (int) after.size()) == nullptr)
        return failed ("saved stream is no state");

    double normalised = -1.0;
    clap_param_info_t info {};
    instance.params->get_info (instance.plugin, 0, &info);
    // The negated range test also fails on NaN.
    if (! instance.params->get_value (instance.plugin, info.id, &normalised) || ! (normalised >= 0.0 && normalised <= 1.0))
        return failed ("parameter outside 0..1");

    // A stream that is not our state changes nothing, and the host is told so.
    const bool ours = readStateTree (data + 1, (int) (size - 1)) != nullptr;
    // Compares the whole saved streams byte for byte.
    if (! ours && after != before)
        return failed ("ignored stream changed the state");
    // A stream that parses as a state tree must also be taken by the processor for load to return
    // true.
    if (loaded != ours)
        return failed ("load's answer differs from whether it took the stream");

    return true;
}

} // namespace pelloran::fuzz
