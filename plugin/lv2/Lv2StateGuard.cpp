// JUCE's LV2 state restore, guarded.
//
// JUCE's LV2 client sizes its buffer from the byte count written in front of the saved text
// before reading the text, so a damaged session value ("98555555555555555555.x", "-1.") asks
// for an impossible allocation that throws through the C interface. Values whose count can't
// match their text are refused before JUCE reads them; the current state survives.
// A value the processor would not take is refused here too, so that restore answers the host
// with an error instead of JUCE's unconditional success.
#include "Lv2StateGuard.h"

#include "state/StateBlob.h"

#include <cstring>

namespace
{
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
} // namespace

LV2_State_Status pelloran::restoreGuarded (const LV2_State_Interface& juceState, LV2_Handle juceInstance, LV2_URID stateKey,
                                           LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                                           const LV2_Feature* const* features)
{
    GuardedRetrieve guard { retrieve, handle, stateKey };
    return juceState.restore (juceInstance, retrieveChecked, &guard, flags, features);
}
