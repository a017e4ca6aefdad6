// The LV2 bundle through lilv: automation as patch:Set messages, and a new rate the way LV2
// hosts do it: the state saved, a new instance at the new rate, the state restored into it.

#include "SoakTarget.h"

#include "Lv2Host.h"
#include "SoakSignal.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <map>
#include <vector>

namespace soak
{
namespace
{
class Lv2SoakTarget : public SoakTarget
{
public:
    // Each URID is mapped once here and used for every instance. The audio buffers get maxBlock
    // samples, so any block up to maxBlock frames fits.
    Lv2SoakTarget()
    {
        maxBlockUrid = host.map (LV2_BUF_SIZE__maxBlockLength);
        atomInt = host.map (LV2_ATOM__Int);
        atomFloat = host.map (LV2_ATOM__Float);
        atomSequence = host.map (LV2_ATOM__Sequence);
        atomChunk = host.map (LV2_ATOM__Chunk);
        patchSet = host.map (LV2_PATCH__Set);
        patchProperty = host.map (LV2_PATCH__property);
        patchValue = host.map (LV2_PATCH__value);
        distance = host.map (std::string (JucePlugin_LV2URI) + ":distance");

        for (auto& buffer : audioIn)
            buffer.resize (maxBlock);
        for (auto& buffer : audioOut)
            buffer.resize (maxBlock);
    }

    ~Lv2SoakTarget() override { freeInstance(); }

    std::string start (double sampleRate) override
    {
        if (host.plugin == nullptr)
            return "no plug-in in " PELLORAN_LV2_BUNDLE;
        return instantiate (sampleRate) ? std::string() : "instantiation failed";
    }

    // The rate changes only through a new instance, so the state is saved first and restored into
    // it. Saving again must give the same keys and bytes.
    std::string changeRate (double sampleRate) override
    {
        const auto saved = saveState();
        freeInstance();
        if (! instantiate (sampleRate))
            return "instantiation at " + std::to_string (sampleRate) + " Hz failed";
        restoreState (saved);
        if (saveState() != saved)
            return "the state did not carry over into the new instance";
        return {};
    }

    // The ports stay connected to the target's own buffers, so input is copied in and output
    // copied out. Before each run the output sequence header gives its free room, atomBytes less
    // the atom header, with type Chunk, as LV2 expects of an output atom port.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                  uint32_t frames, uint32_t offset, double normalised) override
    {
        std::copy (inLeft, inLeft + frames, audioIn[0].begin());
        std::copy (inRight, inRight + frames, audioIn[1].begin());
        writeInput (offset, normalised);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outSequence.data());
        out->atom.size = (uint32_t) (atomBytes - sizeof (LV2_Atom));
        out->atom.type = atomChunk;

        lilv_instance_run (instance, frames);

        std::copy (audioOut[0].begin(), audioOut[0].begin() + frames, outLeft);
        std::copy (audioOut[1].begin(), audioOut[1].begin() + frames, outRight);
    }

private:
    using State = std::map<std::string, std::vector<char>>;

    // rate, options and featureStore are members, because the options point at rate and the
    // instance is handed pointers into both lists. The feature list ends in nullptr;
    // boundedBlockLength carries no data.
    bool instantiate (double sampleRate)
    {
        rate = (float) sampleRate;
        // The all-zero entry ends the option list.
        options = { { LV2_OPTIONS_INSTANCE, 0, maxBlockUrid, sizeof (int32_t), atomInt, &maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
                    { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        featureStore = { { LV2_URID__map, &host.uridMap },
                         { LV2_URID__unmap, &host.uridUnmap },
                         { LV2_OPTIONS__options, options.data() },
                         { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        features.clear();
        for (auto& f : featureStore)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (host.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return false;

        connectPortsAndActivate (instance, audioIn, audioOut, inSequence, outSequence, latency, freeWheeling, enabled);
        return true;
    }

    // Returns at once when no instance is held, so the destructor works after a failed instantiate
    // or a rate change that failed.
    void freeInstance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        instance = nullptr;
    }

    // Writes a new sequence into inSequence each block, with frame times (unit 0): empty when
    // normalised is negative, otherwise one patch:Set at offset that sets the distance property to
    // metresFor (normalised) metres.
    void writeInput (uint32_t offset, double normalised)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.uridMap);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inSequence.data()), atomBytes);

        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (normalised >= 0.0)
        {
            lv2_atom_forge_frame_time (&forge, offset);
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, distance);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, metresFor (normalised));
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // Null when the instance offers no state interface; saveState and restoreState then do
    // nothing.
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    // The store callback keys each value by its unmapped URI and drops type and flags, so two
    // saved states can be compared and handed to a new instance. The pair carries the host so the
    // callback can unmap.
    State saveState()
    {
        std::pair<Lv2Host*, State> context { &host, {} };
        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            auto& c = *static_cast<std::pair<Lv2Host*, State>*> (handle);
            const auto* bytes = static_cast<const char*> (value);
            c.second[c.first->unmap (key)] = std::vector<char> (bytes, bytes + size);
            return LV2_STATE_SUCCESS;
        };
        if (const auto* state = stateInterface())
            state->save (lilv_instance_get_handle (instance), store, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        return context.second;
    }

    // retrieve hands back the saved bytes for a key, or nullptr when the key is absent. It gives
    // every value the atom String type, because saveState kept no type.
    void restoreState (const State& saved)
    {
        struct Context
        {
            Lv2Host* host;
            const State* state;
            uint32_t stringType;
        } context { &host, &saved, host.map (LV2_ATOM__String) };

        const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& c = *static_cast<Context*> (handle);
            const auto found = c.state->find (c.host->unmap (key));
            if (found == c.state->end())
                return nullptr;
            *size = found->second.size();
            *type = c.stringType;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found->second.data();
        };
        if (const auto* state = stateInterface())
            state->restore (lilv_instance_get_handle (instance), retrieve, &context, 0, features.data());
    }

    Lv2Host host;
    LilvInstance* instance = nullptr;
    LV2_URID maxBlockUrid = 0, atomInt = 0, atomFloat = 0, atomSequence = 0, atomChunk = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, distance = 0;

    // sequenceSize matches atomBytes, the size of each atom buffer.
    int32_t maxBlockLength = (int32_t) maxBlock, sequenceSize = 16384;
    float rate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;

    std::vector<float> audioIn[2], audioOut[2];
    static constexpr size_t atomBytes = 16384;
    // uint64_t elements keep the atom buffers 8-byte aligned, as LV2 atoms need; 16384 / 8 = 2048
    // elements.
    std::vector<uint64_t> inSequence = std::vector<uint64_t> (atomBytes / sizeof (uint64_t));
    std::vector<uint64_t> outSequence = std::vector<uint64_t> (atomBytes / sizeof (uint64_t));
    // The buffers for the latency, free-wheeling and enabled ports; enabled is 1.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace

std::unique_ptr<SoakTarget> makeLv2Target()
{
    return std::make_unique<Lv2SoakTarget>();
}

} // namespace soak
