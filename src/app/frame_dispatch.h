// One frame of the program: timing, the light fades, input, menus and game,
// in a fixed order. Called once per engine run phase by the main loop.
#pragma once

#include <cstdint>

// Frame timing, set at the start of every loading phase and by each frame.
extern double secondsPerCount;   // 1 / performance-counter frequency
extern std::int64_t lastCounter;
extern std::uint32_t lastTick;   // 0 before the first frame
extern double clockBlinkPhase;

void FrameDispatch();

// Seconds of a frame from the performance counter, or from the tick count
// when the counter's answer is implausible (over a second or under a
// microsecond, in either direction).
double FrameSeconds(std::int64_t counterDelta, double secondsPerCount, std::uint32_t tickDelta);
