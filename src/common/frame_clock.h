// Frame timing: how long the last frame took, as `frameScale` (1 at 75
// frames a second), and the millisecond tick count of the previous frame.
#pragma once

#include <cstdint>

#include "sim/frame_time.h"

extern double secondsPerCount;   // 1 / performance-counter frequency
extern std::int64_t lastCounter;
extern std::uint32_t lastTick;   // 0 before the first frame
extern double frameScale;        // seconds of this frame / 0.013333 (in a game, from frameTime)
// This frame's time in units of 1/9600 s (128 a 75 Hz step), as a game
// records it. The rounding error is carried into the next frame, so the sum
// keeps real time.
extern std::uint32_t frameTime;
extern double clockBlinkPhase;   // the level clock's pulse, radians

// Start of every loading phase: the counter's frequency and reading.
void StartTiming();
// Start of every frame: sets frameScale, lastCounter and lastTick.
void MeasureFrame();

// Measured seconds to 1/9600 s units; `carry` holds the rounding error between calls.
std::uint32_t QuantiseFrame(double seconds, double& carry);

// Seconds of a frame from the performance counter, or from the tick count
// when the counter's answer is implausible (over a second or under a
// microsecond, in either direction).
double FrameSeconds(std::int64_t counterDelta, double secondsPerCount, std::uint32_t tickDelta);

// Milliseconds from `since` to `now` on the wrapping 32-bit tick count.
inline std::uint32_t TicksSince(std::uint32_t now, std::uint32_t since) { return now - since; }
