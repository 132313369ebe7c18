// The game's own millisecond clock. Every timer of the hero and the enemies
// reads it instead of the machine's tick count: it moves only by the frame
// times a game records, so a replay re-runs the same timers.
#pragma once

#include <cstdint>

// Where a game's clock starts: far enough from zero that timers which start
// at zero count as long elapsed, as they did on the machine's tick count.
inline constexpr std::uint64_t kGameClockStartTenths = 10'000'000;

// Back to the start value (the start of every game).
void ResetGameClock();
// One frame's time, in units of 0.1 ms.
void AdvanceGameClock(std::uint32_t tenthMs);
// Milliseconds on the game clock, wrapping as the tick count does.
std::uint32_t GameTicks();
// The whole clock in units of 0.1 ms.
std::uint64_t GameClockTenths();
