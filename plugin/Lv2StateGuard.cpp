// The LV2 entry point: JUCE's descriptor with its state restore guarded, and instantiation
// refused at a sample rate the product does not run at.
//
// JUCE's LV2 client sizes its buffer from the byte count written in front of the saved text
// before reading the text, so a damaged session value ("98555555555555555555.x", "-1.") asks
// for an impossible allocation that throws through the C interface. Values whose count can't
// match their text are refused before JUCE reads them; the current state survives.
// A value the processor would not take is refused here too, so that restore answers the host
// with an error instead of JUCE's unconditional success.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "StateBlob.h"
#include "SupportedSampleRates.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* juceDescriptor = nullptr;
const LV2_State_Interface* juceState = nullptr;

// The state key as each instance's host mapped it: one process may hold several hosts (or a
// host inside a plug-in), each with a URID map of its own.
std::mutex stateKeysLock;
std::map<LV2_Handle, LV2_URID> stateKeys;

LV2_URID stateKeyOf (LV2_Handle instance)
{
    const std::lock_guard<std::mutex> lock (stateKeysLock);
    const auto found = stateKeys.find (instance);
    return found != stateKeys.end() ? found->second : 0;
}

// "count.text" in JUCE's memory-block text form: six bits a character after the dot. A count
// above the largest blob the processor takes, or more characters than such a blob is written
// with, is refused before anything is decoded.
bool plausibleStateText (const char* text, size_t size)
{
    size_t i = 0;
    unsigned long long count = 0;

    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        count = count * 10 + (unsigned long long) (text[i] - '0');
        if (count > (unsigned long long) pelloran::maxStateBlobBytes)
            return false;
    }

    if (i == 0 || i >= size || text[i] != '.')
        return false;

    constexpr size_t maxChars = ((size_t) pelloran::maxStateBlobBytes * 8 + 5) / 6;
    size_t chars = 0;
    for (size_t j = i + 1; j < size && text[j] != '\0'; ++j)
        if (++chars > maxChars)
            return false;

    return count <= (chars * 6) / 8 + 1;
}

// Decoded as JUCE's restore decodes it: one character per byte (juce::String's constructor from
// 8-bit text), up to the first zero byte. Read as UTF-8, bytes of 0x80 and above, which JUCE's
// decoding skips, could end the text (a lone 0x80 reads as a zero) or make one of its
// characters, and the blob checked would not be the one restored.
bool processorTakes (const char* text, size_t size)
{
    juce::MemoryBlock blob;
    return blob.fromBase64Encoding (juce::String (text, size))
           && pelloran::readStateTree (blob.getData(), (int) blob.getSize()) != nullptr;
}

struct GuardedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    LV2_URID stateKey;
};

const void* retrieveChecked (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto* guard = static_cast<const GuardedRetrieve*> (h);
    const void* data = guard->retrieve (guard->handle, key, size, type, flags);

    if (data != nullptr && key != 0 && key == guard->stateKey
        && ! (plausibleStateText (static_cast<const char*> (data), *size)
              && processorTakes (static_cast<const char*> (data), *size)))
        return nullptr;

    return data;
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t flags, const LV2_Feature* const* features)
{
    GuardedRetrieve guard { retrieve, handle, stateKeyOf (instance) };
    return juceState->restore (instance, retrieveChecked, &guard, flags, features);
}

LV2_State_Interface guardedState {};

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    if (! pelloran::isSupportedSampleRate (rate))
        return nullptr;

    LV2_URID key = 0;
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0 && (*f)->data != nullptr)
        {
            const auto* map = static_cast<const LV2_URID_Map*> ((*f)->data);
            key = map->map (map->handle, (std::string (juceDescriptor->URI) + ":StateString").c_str());
        }
    }

    auto* instance = juceDescriptor->instantiate (juceDescriptor, rate, bundle, features);
    if (instance != nullptr)
    {
        const std::lock_guard<std::mutex> lock (stateKeysLock);
        stateKeys[instance] = key;
    }
    return instance;
}

void cleanup (LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> lock (stateKeysLock);
        stateKeys.erase (instance);
    }
    juceDescriptor->cleanup (instance);
}

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_STATE__interface) == 0 && juceState != nullptr)
        return &guardedState;

    return juceDescriptor->extension_data (uri);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor = []
    {
        juceDescriptor = juce_lv2_descriptor (0);
        juceState = static_cast<const LV2_State_Interface*> (juceDescriptor->extension_data (LV2_STATE__interface));
        if (juceState != nullptr)
            guardedState = { juceState->save, restore };

        auto d = *juceDescriptor;
        d.instantiate = instantiate;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();

    return index == 0 ? &descriptor : nullptr;
}
