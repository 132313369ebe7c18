/*
 * Converts between the logic's frame input and the compact frame a replay stores, packing the six
 * actions into one byte and unpacking them with the same bit weights.
 */
#include "game/frame_input.h"

std::uint8_t HeroButtons(const HeroInput& in) {
    return static_cast<std::uint8_t>((in.left ? 1 : 0) | (in.right ? 2 : 0) | (in.down ? 4 : 0) |
                                     (in.jump ? 8 : 0) | (in.cord ? 16 : 0) | (in.missile ? 32 : 0));
}

// Bits 6 and 7 are ignored: 73 (64 + 8 + 1) reads as left and jump.
HeroInput HeroFromButtons(std::uint8_t b) {
    HeroInput in;
    in.left = (b & 1) != 0;
    in.right = (b & 2) != 0;
    in.down = (b & 4) != 0;
    in.jump = (b & 8) != 0;
    in.cord = (b & 16) != 0;
    in.missile = (b & 32) != 0;
    return in;
}

ReplayFrame ToReplayFrame(const FrameInput& in) {
    return ReplayFrame{in.frameTime, HeroButtons(in.hero), in.events};
}

FrameInput FromReplayFrame(const ReplayFrame& f) {
    return FrameInput{f.frameTime, HeroFromButtons(f.heroButtons), f.events};
}
