/*
 * Builds a copy of the host's feature list in which each atom:Int or atom:Long option of four or
 * eight bytes whose value fits in 32 bits is rewritten as a four-byte atom:Int backed by storage
 * this object owns. Other options pass through unchanged. Without a URID map or an options
 * feature, nothing is copied and features() hands back the host's own list.
 */
#include "Lv2Options.h"

#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <limits>
#include <optional>

namespace pelloran
{
namespace
{
std::optional<int64_t> integerValue (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType)
{
    // Any other type, or no value, leaves the option as the host sent it.
    if ((option.type != intType && option.type != longType) || option.value == nullptr)
        return std::nullopt;

    if (option.size == sizeof (int32_t))
    {
        int32_t v;
        // memcpy reads the value without assuming it is aligned for int32_t.
        std::memcpy (&v, option.value, sizeof v);
        return v;
    }
    if (option.size == sizeof (int64_t))
    {
        int64_t v;
        std::memcpy (&v, option.value, sizeof v);
        return v;
    }
    return std::nullopt;
}
} // namespace

Lv2ReadableOptions::Lv2ReadableOptions (const LV2_Feature* const* features)
    : hostFeatures (features)
{
    const auto* map = lv2FeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* hostOptions = lv2FeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    if (map == nullptr || hostOptions == nullptr)
        return;

    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);

    // The list ends where JUCE stops reading it, at the first option without a value.
    size_t count = 0;
    while (hostOptions[count].value != nullptr)
        ++count;

    // The extra element copies the terminating option too.
    options.assign (hostOptions, hostOptions + count + 1);
    values.resize (count);   // never resized again: the options point into it

    for (size_t i = 0; i < count; ++i)
    {
        const auto value = integerValue (options[i], intType, longType);
        // Values out of range stay untouched; a Long of 5000000000 is handed on as eight bytes.
        if (! value.has_value() || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
            continue;

        values[i] = (int32_t) *value;
        options[i].size = sizeof (int32_t);
        options[i].type = intType;
        options[i].value = &values[i];
    }

    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // The host's options feature is swapped for the rewritten one; every other feature keeps its
    // place.
    for (auto* const* f = features; *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);
    list.push_back (nullptr);
}

} // namespace pelloran
