#pragma once

// Constants the engine's per-sample path (Engine.cpp, FlutterNetwork.cpp, StreetModel.cpp) and
// its block path (EngineBlock.cpp) must share exactly.

namespace pelloran
{

// Control smoothing time constant, and pi times the output shelves' corners (73 Hz, 399 Hz).
inline constexpr double smoothingSeconds = 0.15;
inline constexpr double piTimes73 = 229.3362637120549;
inline constexpr double piTimes399 = 1253.4954687823274;

// 10^(x/20) = exp (x ln10 / 20).
inline constexpr double ln10Over20 = 0.11512925464970229;

// 2 pi times the air absorption's design frequency, 8 kHz.
inline constexpr double twoPi8k = 50265.48245743669;

// Room every ground and echo line keeps beyond its longest delay and the two samples a
// Lagrange read reaches past it: the block path writes up to seven samples ahead of a read.
inline constexpr int lineHeadroom = 16;

// The flutter network's input and output signs, one bit per line: set means negative.
inline constexpr unsigned fdnInputSigns = 0x96, fdnLeftSigns = 0xF0, fdnRightSigns = 0xAA;

} // namespace pelloran
