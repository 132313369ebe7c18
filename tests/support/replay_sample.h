// A replay shaped like a live game's: step times of 128 (1/9600 s units, a
// 75 Hz step) from a clock with a jitter of up to a unit (about 0.1 ms),
// quantised with error diffusion so they wander 127..129 irregularly, now and
// then a late step and its catch-up (240 then 16) and rarely a long stall; a
// direction held for seconds, down held for a moment, jump, cord and missile
// pressed for one step a few times a second; rare events. Deterministic for a
// seed. Used by the tests, the replay benchmark and the fuzz seeds.
#pragma once

#include <cstdint>
#include <random>

#include "common/frame_clock.h"
#include "storage/replay_file.h"

namespace test_support {

inline Replay SampleReplay(std::uint32_t steps, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    // Only the generator's raw output: distributions differ between libraries.
    auto chance = [&rng](std::uint32_t oneIn) { return rng() % oneIn == 0; };
    auto between = [&rng](std::uint32_t low, std::uint32_t high) { return low + rng() % (high - low + 1); };

    Replay replay;
    replay.logicVersion = 7;
    replay.difficulty = static_cast<std::uint8_t>(1 + seed % 3);
    replay.seed = rng();
    replay.name = "Hollow\xe9r";  // Latin-1, as a record row holds it
    replay.country = "Gr\xfcnland";

    enum : std::uint8_t { kLeft = 1, kRight = 2, kDown = 4, kJump = 8, kCord = 16, kMissile = 32 };
    double carried = 0;               // the quantisation error handed to the next step
    std::uint32_t pendingCatchUp = 0; // the short step after a late one
    std::uint8_t direction = kRight;
    std::uint32_t directionLeft = 0, downLeft = 0;
    for (std::uint32_t i = 0; i < steps; ++i) {
        ReplayFrame f;
        if (pendingCatchUp) {
            f.frameTime = pendingCatchUp;
            pendingCatchUp = 0;
        } else if (chance(20000)) {
            f.frameTime = between(kFrameTimeUnitsPerSecond / 10, kFrameTimeUnitsPerSecond);
        } else if (chance(400)) {
            f.frameTime = between(220, 250);
            pendingCatchUp = 2 * kFrameTimeStep - f.frameTime;
        } else {
            const double measured = kFrameTimeStep + (static_cast<double>(rng() % 1001) - 500) / 500;
            const double wanted = measured + carried;
            f.frameTime = static_cast<std::uint32_t>(wanted + 0.5);
            carried = wanted - f.frameTime;
        }

        if (directionLeft == 0) {
            const std::uint32_t pick = rng() % 10;
            direction = pick < 6 ? kRight : pick < 8 ? kLeft : 0;
            directionLeft = between(40, 400);
        }
        --directionLeft;
        if (downLeft == 0 && chance(600)) downLeft = between(20, 75);
        f.heroButtons = direction;
        if (downLeft) {
            f.heroButtons |= kDown;
            --downLeft;
        }
        if (chance(40)) f.heroButtons |= kJump;
        if (chance(60)) f.heroButtons |= kCord;
        if (chance(90)) f.heroButtons |= kMissile;
        if (chance(9000)) f.events = 1u << (rng() % 6);
        replay.frames.push_back(f);
        if ((i + 1) % kReplayCheckpointInterval == 0)
            replay.checkpoints.push_back((static_cast<std::uint64_t>(rng()) << 32) | rng());
    }
    replay.summary = {12340 + steps, 1 + steps / 9000, steps, ReplayEnding::GameOver};
    return replay;
}

}  // namespace test_support
