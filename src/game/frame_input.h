// One frame of a game as the logic sees it: the frame's time, the player's
// actions and the events from outside that change the game. Live play fills
// it from the bindings and the frame clock, a replay from its file.
#pragma once

#include <cstdint>

#include "common/frame_clock.h"
#include "game/hero_input.h"
#include "storage/replay_file.h"

struct FrameInput {
    std::uint32_t frameTime = kFrameTimeStep;  // 1/9600 s units
    HeroInput hero;
    std::uint32_t events = 0;  // game_event bits
};

// The six actions as bits: 0 left, 1 right, 2 down, 3 jump, 4 cord, 5 missile.
std::uint8_t HeroButtons(const HeroInput& input);
HeroInput HeroFromButtons(std::uint8_t buttons);

ReplayFrame ToReplayFrame(const FrameInput& input);
FrameInput FromReplayFrame(const ReplayFrame& frame);
