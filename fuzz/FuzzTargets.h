#pragma once

#include <cstddef>
#include <cstdint>

// One entry per fuzz target. Each feeds one input through our code and returns false when an
// invariant broke: libFuzzer turns that into a crash, the corpus replay test into a failure.
namespace pelloran::fuzz
{

// Restores the input as a processor's saved state, then checks that saving gives a valid
// state with the distance in 8..80 m, and that an input the processor ignores changes nothing.
bool processorState (const uint8_t* data, size_t size);

// Adds the input as a manifest layer over the shared defaults and queries it. Bytes after the
// first zero byte, if any, are used as one more key path to look up.
bool artManifest (const uint8_t* data, size_t size);

} // namespace pelloran::fuzz
