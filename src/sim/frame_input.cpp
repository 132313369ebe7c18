/*
 * Packs the hero's six actions into one byte and back, and checks a frame's outside events against
 * the phase the game is in. The two button functions mirror each other bit for bit, so a change to
 * one must be made in the other. NextPhase only answers; storing the new phase is left to its
 * caller.
 */
#include "sim/frame_input.h"

std::uint8_t HeroButtons(const HeroInput& in) {
    return static_cast<std::uint8_t>((in.left ? 1 : 0) | (in.right ? 2 : 0) | (in.down ? 4 : 0) |
                                     (in.jump ? 8 : 0) | (in.cord ? 16 : 0) | (in.missile ? 32 : 0));
}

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

namespace ev = game_event;

std::optional<PlayPhase> NextPhase(PlayPhase now, std::uint32_t events) {
    if ((events & ~ev::Known) != 0 || now == PlayPhase::Left) return std::nullopt;
    const std::uint32_t move = events & ev::Transitions;
    // Clearing the lowest set bit leaves something only if a second one was set: Pause with
    // LeaveAsked is 5, and 5 & 4 is 4.
    if ((move & (move - 1)) != 0) return std::nullopt;  // two moves in one frame
    // A boss key or a lost screen is only ever the cause of a pause.
    if ((events & (ev::BossKey | ev::FocusLost)) != 0 && move != ev::Pause) return std::nullopt;
    switch (move) {
        case 0: return now;
        case ev::Pause:
            if (now != PlayPhase::Playing) return std::nullopt;
            return PlayPhase::Paused;
        case ev::Resume:
            if (now != PlayPhase::Paused) return std::nullopt;
            return PlayPhase::Playing;
        case ev::LeaveAsked:
            if (now == PlayPhase::Asking) return std::nullopt;
            return PlayPhase::Asking;
        case ev::LeaveNo:
            if (now != PlayPhase::Asking) return std::nullopt;
            // Even a question opened during a pause leads back to play, since the phase before it
            // is not kept.
            return PlayPhase::Playing;
        default:  // LeaveYes
            if (now != PlayPhase::Asking) return std::nullopt;
            return PlayPhase::Left;
    }
}
