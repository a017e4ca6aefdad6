#include "FuzzTargets.h"
#include "FuzzFailure.h"

#include "Lv2Host.h"

#include <lv2/state/state.h>

#include <string>

namespace pelloran::fuzz
{
namespace
{
const std::string stateKey = std::string (JucePlugin_LV2URI) + ":StateString";

// The built bundle, loaded through lilv as a host does, with one instance for the whole run.
struct Instance
{
    Lv2Host host;
    Lv2Plugin plugin { host };
    const LV2_State_Interface* state = plugin.isValid()
        ? static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface)) : nullptr;
};

struct Value
{
    Lv2Host* host;
    std::string text;
    uint32_t type;
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& value = *static_cast<Value*> (handle);
    if (key != value.host->map (stateKey))
        return nullptr;

    *size = value.text.size();
    *type = value.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return value.text.data();
}

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* data, size_t size, uint32_t, uint32_t)
{
    auto& value = *static_cast<Value*> (handle);
    if (key == value.host->map (stateKey))
        value.text.assign (static_cast<const char*> (data), size);
    return LV2_STATE_SUCCESS;
}

std::string save (Instance& i)
{
    Value saved { &i.host, {}, 0 };
    i.state->save (i.plugin.instance->lv2_handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, i.host.features());
    return saved.text;
}

void restore (Instance& i, const std::string& text, uint32_t type)
{
    Value value { &i.host, text, type };
    i.state->restore (i.plugin.instance->lv2_handle, retrieve, &value, 0, i.host.features());
}

// The count as juce::String::getIntValue reads it: blanks, a sign, digits.
bool hasModestByteCount (const std::string& text)
{
    size_t i = text.find_first_not_of (" \t\r\n");
    if (i == std::string::npos)
        return true;
    if (text[i] == '-')
    {
        const auto nonZero = text.find_first_not_of ('0', i + 1);   // "-", "-0" and "-00" read as 0
        return nonZero == std::string::npos || text[nonZero] < '1' || text[nonZero] > '9';
    }
    if (text[i] == '+')
        ++i;

    long long count = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if ((count = count * 10 + (text[i] - '0')) > (1 << 20))
            return false;
    return true;
}

// A value of JUCE's memory-block text form: digits, a dot, then characters of its table.
bool looksLikeMemoryBlockText (const std::string& text)
{
    const auto dot = text.find ('.');
    return dot != std::string::npos && dot > 0 && text.find_first_not_of ("0123456789") == dot;
}
} // namespace

bool lv2State (const uint8_t* data, size_t size)
{
    static Instance instance;
    if (instance.state == nullptr)
        return failed ("no LV2 instance or state interface");

    if (size == 0 || size > (1u << 20))
        return true;

    // JUCE's client allocates the byte count that the text starts with before reading any of the
    // rest, and a negative count, or one beyond the int range, becomes a huge size: that is
    // JUCE's, and left out here.
    const std::string text (reinterpret_cast<const char*> (data) + 1, size - 1);
    if (! hasModestByteCount (text))
        return true;

    // The first byte picks the atom type the host claims for the value: a string, as it should
    // be, or the URID of something else.
    const auto type = data[0] < 200 ? instance.host.map (LV2_ATOM__String) : (uint32_t) data[0];
    restore (instance, text, type);

    const auto saved = save (instance);
    if (! looksLikeMemoryBlockText (saved))
        return failed ("saved value is not memory-block text");

    // What was saved restores to itself.
    restore (instance, saved, instance.host.map (LV2_ATOM__String));
    if (save (instance) != saved)
        return failed ("saved value does not restore to itself");

    return true;
}

} // namespace pelloran::fuzz
