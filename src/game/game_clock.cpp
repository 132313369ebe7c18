#include "game/game_clock.h"

namespace {
std::uint64_t tenths = kGameClockStartTenths;
}

void ResetGameClock() { tenths = kGameClockStartTenths; }
void AdvanceGameClock(std::uint32_t tenthMs) { tenths += tenthMs; }
std::uint32_t GameTicks() { return static_cast<std::uint32_t>(tenths / 10); }
std::uint64_t GameClockTenths() { return tenths; }
