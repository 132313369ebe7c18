// Frame times count in 1/9600 s: a 75 Hz step is a whole 128 units, so a
// steady 75 Hz game records the same time every frame, and a unit (about
// 0.1 ms) is as fine as the jitter live play measures.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kFrameTimeUnitsPerSecond = 9600;
inline constexpr std::uint32_t kFrameTimeStep = kFrameTimeUnitsPerSecond / 75;  // 128
static_assert(kFrameTimeStep * 75 == kFrameTimeUnitsPerSecond);

// The longest frame time kept (ten minutes): a frame after a long suspension
// moves nothing further, and the value fits its record.
inline constexpr std::uint32_t kLongestFrameTime = 600 * kFrameTimeUnitsPerSecond;

// frameScale of a frame time in units of 1/9600 s (1 at 75 frames a second).
inline double FrameScaleOf(std::uint32_t frameTimeUnits) {
    return static_cast<double>(frameTimeUnits) / kFrameTimeUnitsPerSecond / 0.013333;
}
