#pragma once

#include <malloc.h>

#include <cstddef>

// Bytes the process holds from malloc right now (small and mapped blocks), after giving back
// what the allocator can trim.
inline size_t heapInUse()
{
    malloc_trim (0);
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
