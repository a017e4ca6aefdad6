#include "FuzzTargets.h"

// PELLORAN_FUZZ_ENTRY names the target's function; each fuzz executable is built with its own.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! PELLORAN_FUZZ_ENTRY (data, size))
        __builtin_trap();

    return 0;
}
