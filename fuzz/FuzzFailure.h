#pragma once

#include <cstdio>

namespace pelloran::fuzz
{
// Names the invariant that broke, so a finding says what went wrong and not only where.
inline bool failed (const char* why)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", why);
    return false;
}
} // namespace pelloran::fuzz
