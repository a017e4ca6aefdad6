#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace pelloran
{

// The data of the feature with the given URI in a host's null-terminated list, or null.
template <typename Data>
Data lv2FeatureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data> ((*f)->data);
    return nullptr;
}

} // namespace pelloran
