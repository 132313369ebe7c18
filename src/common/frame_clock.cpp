/*
 * Turns the time between two frames into a floating factor for movement and a whole number of
 * units for a game's record. StartTiming has to run before the first MeasureFrame, which hands the
 * measured time to QuantiseFrame together with the remainder kept from the frame before.
 */
#include "common/frame_clock.h"

#include <cmath>

#include "platform/platform.h"

double secondsPerCount = 0;
std::int64_t lastCounter = 0;
std::uint32_t lastTick = 0;
double frameScale = 1;
std::uint32_t frameTime = kFrameTimeStep;
namespace {
double frameCarry = 0;
}
double clockBlinkPhase = 0;

void StartTiming() {
    secondsPerCount = 1.0 / static_cast<double>(plat::PerformanceFrequency());
    lastCounter = plat::PerformanceCounter();
}

double FrameSeconds(std::int64_t counterDelta, double perCount, std::uint32_t tickDelta) {
    const double dt = static_cast<double>(counterDelta) * perCount;
    if (std::fabs(dt) > 1.0 || std::fabs(dt) < 0.000001) return tickDelta * 0.001;
    return dt;
}

void MeasureFrame() {
    const std::uint32_t tick = plat::TickCount();
    const std::int64_t counter = plat::PerformanceCounter();
    // Unsigned difference: stays right when the tick count wraps.
    const double dt = FrameSeconds(counter - lastCounter, secondsPerCount, tick - lastTick);
    lastCounter = counter;
    frameTime = QuantiseFrame(dt, frameCarry);
    // The measured time moves everything outside a game; a game's step runs
    // on the recorded frameTime instead (RunGameFrame).
    frameScale = dt / 0.013333;
    lastTick = tick;
}

std::uint32_t QuantiseFrame(double seconds, double& carry) {
    const double wanted = seconds * kFrameTimeUnitsPerSecond + carry;
    if (!(wanted > 0)) {
        carry = 0;
        return 0;
    }
    // The excess is dropped, not carried, so a long stall is not paid back over later frames.
    if (wanted >= kLongestFrameTime) {
        carry = 0;
        return kLongestFrameTime;
    }
    // At 144 frames a second a frame is 66.67 units: 67 is returned with -0.33 carried, then 66
    // with 0.33.
    const auto units = static_cast<std::uint32_t>(std::floor(wanted + 0.5));
    carry = wanted - units;
    return units;
}
