#include "Lv2Options.h"

#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace pelloran
{
namespace
{
struct NumberTypes
{
    explicit NumberTypes (const LV2_URID_Map& map)
        : boolean (map.map (map.handle, LV2_ATOM__Bool)),
          integer (map.map (map.handle, LV2_ATOM__Int)),
          longInteger (map.map (map.handle, LV2_ATOM__Long)),
          single (map.map (map.handle, LV2_ATOM__Float)),
          doublePrecision (map.map (map.handle, LV2_ATOM__Double))
    {
    }

    const LV2_URID boolean, integer, longInteger, single, doublePrecision;
};

template <typename T>
T read (const LV2_Options_Option& option)
{
    T v;
    std::memcpy (&v, option.value, sizeof v);
    return v;
}

// An atom:Int or atom:Long at the width it was sent in.
std::optional<int64_t> integerValue (const LV2_Options_Option& option, const NumberTypes& types)
{
    if ((option.type != types.integer && option.type != types.longInteger) || option.value == nullptr)
        return std::nullopt;

    if (option.size == sizeof (int32_t))
        return read<int32_t> (option);
    if (option.size == sizeof (int64_t))
        return read<int64_t> (option);
    return std::nullopt;
}

// The value of a block length as JUCE's client reads it before its cast, or as it is handed
// on to it after the integer forms above; none when neither reads it.
std::optional<double> lengthValue (const LV2_Options_Option& option, const NumberTypes& types)
{
    if (const auto v = integerValue (option, types))
        return (double) *v;
    if (option.type == types.boolean && option.size == sizeof (int32_t))
        return read<int32_t> (option);
    if (option.type == types.single && option.size == sizeof (float))
        return read<float> (option);
    if (option.type == types.doublePrecision && option.size == sizeof (double))
        return read<double> (option);
    return std::nullopt;
}

bool isUsableLength (double frames)
{
    return frames >= 1.0 && frames <= (double) Lv2ReadableOptions::longestBlock && std::floor (frames) == frames;
}
} // namespace

Lv2ReadableOptions::Lv2ReadableOptions (const LV2_Feature* const* features)
    : hostFeatures (features)
{
    const auto* map = lv2FeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* hostOptions = lv2FeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    if (map == nullptr || hostOptions == nullptr)
        return;

    const NumberTypes types (*map);
    const auto maxBlockLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);

    // The list ends where JUCE stops reading it, at the first option without a value.
    size_t count = 0;
    while (hostOptions[count].value != nullptr)
        ++count;

    options.assign (hostOptions, hostOptions + count + 1);
    values.resize (count);   // never resized again: the options point into it

    for (size_t i = 0; i < count; ++i)
    {
        if (options[i].key == maxBlockLength)
            if (const auto frames = lengthValue (options[i], types); frames.has_value() && ! isUsableLength (*frames))
                usable = false;

        const auto value = integerValue (options[i], types);
        if (! value.has_value() || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
            continue;

        values[i] = (int32_t) *value;
        options[i].size = sizeof (int32_t);
        options[i].type = types.integer;
        options[i].value = &values[i];
    }

    optionsFeature = { LV2_OPTIONS__options, options.data() };
    for (auto* const* f = features; *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);
    list.push_back (nullptr);
}

} // namespace pelloran
