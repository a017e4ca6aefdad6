#pragma once

#include <cstddef>
#include <cstdint>

// One entry per fuzz target. Each feeds one input through our code and returns false when an
// invariant broke: libFuzzer turns that into a crash, the corpus replay test into a failure.
namespace pelloran::fuzz
{

// Restores the input as a processor's saved state, then checks that saving gives a valid
// state with the distance in 8..80 m, and that an input the processor ignores changes nothing
// and is answered as ignored.
bool processorState (const uint8_t* data, size_t size);

// Adds the input as a manifest layer over the shared defaults and queries it. Bytes after the
// first zero byte, if any, are used as one more key path to look up.
bool artManifest (const uint8_t* data, size_t size);

// Loads the input as a CLAP state stream through our CLAP wrapper, handed out in pieces of a
// size the first byte chooses; saving must then give a valid state, the parameter stay in 0..1,
// and a stream the plug-in ignores be answered false.
bool clapState (const uint8_t* data, size_t size);

// Restores the input as the ":StateString" value through the LV2 plug-in's state interface
// (the built bundle, loaded as a host does); saving must then give a value that restores.
bool lv2State (const uint8_t* data, size_t size);

} // namespace pelloran::fuzz
