/*
 * Hosts one LV2 plug-in through lilv for the tests. Lv2Host loads the bundle, looks the plug-in up
 * by URI, and owns a URID map that every instance shares, along with the options and feature lists
 * offered at instantiation. Lv2Plugin instantiates the plug-in with those features or with the
 * caller's, connects every port to buffers of its own, and activates it. Each block goes through
 * prepareRun, lilv_instance_run and finishRun. Events queued by sendDistance or sendGet are
 * consumed by the next run, and notifications reads what that run left on the notify port.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>

Lv2Host::Lv2Host (double sampleRateOption, int blockLength)
    : maxBlockLength (blockLength), rate ((float) sampleRateOption)
{
    // Both handles hold this host, so the static trampolines below can reach the member map and
    // unmap.
    uridMap = { this, mapUri };
    uridUnmap = { this, unmapUri };

    // Each option points at a member value rather than holding a copy, so the plug-in reads
    // whatever the member holds when it scans the options.
    const auto option = [this] (const char* key, const int32_t* value)
    {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (int32_t),
                                    map (LV2_ATOM__Int), value };
    };
    // The longest block length must stay first so that the copy below can drop it by starting at
    // index 1. The all-zero entry terminates the list.
    options = { option (LV2_BUF_SIZE__maxBlockLength, &maxBlockLength),
                option (LV2_BUF_SIZE__nominalBlockLength, &nominalBlockLength),
                option (LV2_BUF_SIZE__sequenceSize, &sequenceSize),
                { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float),
                  map (LV2_ATOM__Float), &rate },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // Copies the remaining four entries, terminator included.
    optionsWithoutMaxBlock.assign (options.begin() + 1, options.end());

    mapFeature = { LV2_URID__map, &uridMap };
    unmapFeature = { LV2_URID__unmap, &uridUnmap };
    // The feature holds options.data(), so neither options vector may be resized after this point.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    optionsWithoutMaxBlockFeature = { LV2_OPTIONS__options, optionsWithoutMaxBlock.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The bounded block length feature carries no data. The list itself ends in nullptr.
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    world = lilv_world_new();
    auto* bundle = lilv_new_file_uri (world, nullptr, PELLORAN_LV2_BUNDLE);
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    // Left null if the bundle does not hold this URI, which the tests check before going further.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (JucePlugin_LV2URI));
}

Lv2Host::~Lv2Host()
{
    for (auto* node : nodes)
        lilv_node_free (node);
    lilv_world_free (world);
}

// Every call adds a new node, even for text seen before. All of them are freed in the destructor.
LilvNode* Lv2Host::uri (const char* text)
{
    nodes.push_back (lilv_new_uri (world, text));
    return nodes.back();
}

// For maxBlockLength, the options feature is swapped for the copy that lacks that option. For any
// other URI, the matching feature is dropped. The nullptr terminator is always kept, so
// featuresWithout (LV2_BUF_SIZE__boundedBlockLength) gives map, unmap, options, nullptr.
std::vector<const LV2_Feature*> Lv2Host::featuresWithout (const std::string& uri)
{
    std::vector<const LV2_Feature*> result;

    for (auto* feature : featureList)
    {
        if (feature == &optionsFeature && uri == LV2_BUF_SIZE__maxBlockLength)
            result.push_back (&optionsWithoutMaxBlockFeature);
        else if (feature == nullptr || uri != feature->URI)
            result.push_back (feature);
    }

    return result;
}

// URIDs start at 1 because 0 is never handed out, so the first new URI maps to 1 and the second to
// 2. The lock guards against the plug-in mapping from several threads at once.
LV2_URID Lv2Host::map (const std::string& uri)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    auto found = uridsByName.find (uri);

    if (found != uridsByName.end())
        return found->second;

    // Each name is stored through a unique_ptr, so the c_str returned by unmap stays put when the
    // vector grows.
    namesByUrid.push_back (std::make_unique<std::string> (uri));
    const auto urid = (LV2_URID) namesByUrid.size();
    uridsByName.emplace (uri, urid);
    return urid;
}

const char* Lv2Host::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    // Gives null for 0 and for any URID this host never issued.
    return urid >= 1 && urid <= namesByUrid.size() ? namesByUrid[urid - 1]->c_str() : nullptr;
}

LV2_URID Lv2Host::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2Host*> (handle)->map (uri);
}

const char* Lv2Host::unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2Host*> (handle)->unmap (urid);
}

//==============================================================================
Lv2Plugin::Lv2Plugin (Lv2Host& h, const LV2_Feature* const* features, int maxFrames)
    : host (h),
      inSequence (atomBytes / sizeof (uint64_t)),
      outSequence (atomBytes / sizeof (uint64_t))
{
    // The instance is given the fixed Lv2Host::sampleRate, not the rate passed to the host's
    // constructor, which only reaches the plug-in through the options.
    instance = lilv_plugin_instantiate (host.plugin, Lv2Host::sampleRate, features != nullptr ? features : host.features());

    // On failure no buffers are sized and no ports are connected, and isValid reports false.
    if (instance == nullptr)
        return;

    for (auto& buffer : audioIn)
        buffer.resize ((size_t) maxFrames);
    for (auto& buffer : audioOut)
        buffer.resize ((size_t) maxFrames);

    // The input port must hold a well-formed empty sequence before the first run.
    clearInput();

    connectPortsAndActivate (instance, audioIn, audioOut, inSequence, outSequence, latency, freeWheeling, enabled);
}

void connectPortsAndActivate (LilvInstance* instance, std::vector<float> (&audioIn)[2], std::vector<float> (&audioOut)[2],
                              std::vector<uint64_t>& inSequence, std::vector<uint64_t>& outSequence,
                              float& latency, float& freeWheeling, float& enabled)
{
    // Port indices as the bundle declares them.
    lilv_instance_connect_port (instance, 0, audioIn[0].data());
    lilv_instance_connect_port (instance, 1, audioIn[1].data());
    lilv_instance_connect_port (instance, 2, audioOut[0].data());
    lilv_instance_connect_port (instance, 3, audioOut[1].data());
    lilv_instance_connect_port (instance, 4, inSequence.data());
    lilv_instance_connect_port (instance, 5, outSequence.data());
    lilv_instance_connect_port (instance, 6, &latency);
    lilv_instance_connect_port (instance, 7, &freeWheeling);
    lilv_instance_connect_port (instance, 8, &enabled);
    // Activation comes only after every port has a buffer.
    lilv_instance_activate (instance);
}

Lv2Plugin::~Lv2Plugin()
{
    if (instance != nullptr)
    {
        // The instance is deactivated before it is freed.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Lv2Plugin::clearInput()
{
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (inSequence.data());
    // The size covers only the 8-byte body header, so any events forged earlier are discarded.
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->atom.type = host.map (LV2_ATOM__Sequence);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

void Lv2Plugin::sendDistance (float metres)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.uridMap);
    // The forge writes from the start of the buffer, so this replaces whatever is queued, whereas
    // sendGet appends.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inSequence.data()), atomBytes);

    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
    // The property URID is the plug-in URI with ":distance" appended, the same one notifications
    // unmaps.
    lv2_atom_forge_urid (&forge, host.map (std::string (JucePlugin_LV2URI) + ":distance"));
    lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, metres);
    lv2_atom_forge_pop (&forge, &object);
    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Plugin::sendGet (const char* property, const char* subject)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.uridMap);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inSequence.data()), atomBytes);

    // After whatever is queued already.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (inSequence.data());
    // Resumes at the end of the existing sequence. For an empty one, that is 8 header bytes plus
    // an atom.size of 8, an offset of 16. Pushing a frame on the existing sequence atom makes the
    // pops below grow its size.
    forge.offset = sizeof (LV2_Atom) + sequence->atom.size;
    LV2_Atom_Forge_Frame events, object;
    lv2_atom_forge_push (&forge, &events, (LV2_Atom_Forge_Ref) sequence);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_PATCH__Get));
    // A missing subject or property key is how a Get names no subject or every property.
    if (subject != nullptr)
    {
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__subject));
        lv2_atom_forge_urid (&forge, host.map (subject));
    }
    if (property != nullptr)
    {
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.map (property));
    }
    lv2_atom_forge_pop (&forge, &object);
    lv2_atom_forge_pop (&forge, &events);
}

std::vector<Lv2Plugin::Notification> Lv2Plugin::notifications()
{
    std::vector<Notification> result;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outSequence.data());
    // If the plug-in wrote no sequence, the type is still the Chunk set in prepareRun, and no
    // notifications come back.
    if (sequence->atom.type != host.map (LV2_ATOM__Sequence))
        return result;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != host.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != host.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, host.map (LV2_PATCH__property), &property, host.map (LV2_PATCH__value), &value, 0);
        // These defaults are kept when the property or value is missing or has another type.
        Notification n { "(none)", -1.0f };
        if (property != nullptr && property->type == host.map (LV2_ATOM__URID))
            n.property = host.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (value != nullptr && value->type == host.map (LV2_ATOM__Float))
            n.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        result.push_back (n);
    }
    return result;
}

void Lv2Plugin::setDistance (float metres)
{
    sendDistance (metres);
    // The block is 64 frames of silence, shared for both input channels.
    std::vector<float> in (64), out (64);
    run (in.data(), in.data(), 64, out.data(), out.data());
}

void Lv2Plugin::run (const float* left, const float* right, int numFrames, float* outLeft, float* outRight)
{
    prepareRun (left, right, numFrames);
    lilv_instance_run (instance, (uint32_t) numFrames);
    finishRun (numFrames, outLeft, outRight);
}

void Lv2Plugin::prepareRun (const float* left, const float* right, int numFrames)
{
    std::copy (left, left + numFrames, audioIn[0].begin());
    std::copy (right, right + numFrames, audioIn[1].begin());

    // The output sequence's size tells the plug-in how much room it has.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outSequence.data());
    // The room is clamped to the buffer's capacity minus the atom header: by default 16384 − 8 =
    // 16376 bytes. The Chunk type marks the buffer as space for the plug-in to write into.
    out->atom.size = std::min<uint32_t> (notifyRoom, atomBytes - sizeof (LV2_Atom));
    out->atom.type = host.map (LV2_ATOM__Chunk);
}

void Lv2Plugin::finishRun (int numFrames, float* outLeft, float* outRight)
{
    // The input is cleared after the run, so each queued message is delivered exactly once.
    clearInput();
    std::copy (audioOut[0].begin(), audioOut[0].begin() + numFrames, outLeft);
    std::copy (audioOut[1].begin(), audioOut[1].begin() + numFrames, outRight);
}

const void* Lv2Plugin::extensionData (const char* uri) const
{
    return lilv_instance_get_extension_data (instance, uri);
}

void Lv2Plugin::connectInput (void* buffer)
{
    // Port 4 is the input sequence, as connectPortsAndActivate connects it.
    lilv_instance_connect_port (instance, 4, buffer != nullptr ? buffer : inSequence.data());
}
