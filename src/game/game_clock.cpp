/*
 * Keeps game time as one 64-bit unit count, converted to milliseconds only when read, so rounding
 * never accumulates.
 */
#include "game/game_clock.h"

namespace {
std::uint64_t units = kGameClockStart;
}

void ResetGameClock() { units = kGameClockStart; }
void AdvanceGameClock(std::uint32_t frameTimeUnits) { units += frameTimeUnits; }
std::uint32_t GameTicks() { return static_cast<std::uint32_t>(units * 1000 / kFrameTimeUnitsPerSecond); }
std::uint64_t GameClockTime() { return units; }
