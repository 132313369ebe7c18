// A game's own millisecond clock. Every timer of the hero and the enemies
// reads it instead of the machine's tick count: it moves only by the frame
// times a game records, so a replay re-runs the same timers.
#pragma once

#include <cstdint>

#include "sim/frame_time.h"
#include "sim/float_env.h"

// Where a game's clock starts (1000 s, in frame time units): far enough from
// zero that timers which start at zero count as long elapsed, as they did on
// the machine's tick count, and on a whole millisecond.
inline constexpr std::uint64_t kGameClockStart = 1000ull * kFrameTimeUnitsPerSecond;

struct GameClock {
    std::uint64_t units = kGameClockStart;  // 1/9600 s

    void Reset() { units = kGameClockStart; }
    void Advance(std::uint32_t frameTimeUnits) { units += frameTimeUnits; }
    // Whole milliseconds (rounded down, as the tick count counts), wrapping
    // as the tick count does.
    std::uint32_t Ticks() const { return static_cast<std::uint32_t>(units * 1000 / kFrameTimeUnitsPerSecond); }
};
