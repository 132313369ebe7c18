// The game's own millisecond clock. Every timer of the hero and the enemies
// reads it instead of the machine's tick count: it moves only by the frame
// times a game records, so a replay re-runs the same timers.
#pragma once

#include <cstdint>

#include "common/frame_clock.h"
#include "game/float_env.h"

// Where a game's clock starts (1000 s, in frame time units): far enough from
// zero that timers which start at zero count as long elapsed, as they did on
// the machine's tick count, and on a whole millisecond.
inline constexpr std::uint64_t kGameClockStart = 1000ull * kFrameTimeUnitsPerSecond;

// Back to the start value (the start of every game).
void ResetGameClock();
// One frame's time, in units of 1/9600 s.
void AdvanceGameClock(std::uint32_t frameTimeUnits);
// Whole milliseconds on the game clock (rounded down, as the tick count
// counts), wrapping as the tick count does.
std::uint32_t GameTicks();
// The whole clock in units of 1/9600 s.
std::uint64_t GameClockTime();
