// One frame of a game as the rules see it: the frame's time, the player's
// actions and the events from outside that change the game. Live play fills
// it from the bindings and the frame clock, a replay from its file.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/frame_time.h"

// What the player asks of the hero in one step, read once by the game and
// handed to him: the hero never looks at keys himself.
struct HeroInput {
    bool left = false;     // held
    bool right = false;    // held
    bool down = false;     // held: cuts a jump short
    bool jump = false;     // pressed this step
    bool cord = false;     // pressed this step
    bool missile = false;  // pressed this step
};

// Events from outside the rules that change a running game, as a bit set.
namespace game_event {
inline constexpr std::uint32_t Pause = 1u << 0;       // play stops (pause key, boss key, focus loss)
inline constexpr std::uint32_t Resume = 1u << 1;      // play goes on after a pause
inline constexpr std::uint32_t LeaveAsked = 1u << 2;  // the "Exit To Menu?" question opened
inline constexpr std::uint32_t LeaveNo = 1u << 3;     // answered no: play goes on
inline constexpr std::uint32_t LeaveYes = 1u << 4;    // answered yes: the game ends
inline constexpr std::uint32_t BossKey = 1u << 5;     // the pause came from the boss key
inline constexpr std::uint32_t FocusLost = 1u << 6;   // the pause came from losing the screen
inline constexpr std::uint32_t Reopen = 1u << 7;      // the engine was opened again mid-game
inline constexpr std::uint32_t Known = (1u << 8) - 1;
// The bits that move the game from one phase to another; a frame holds one at most.
inline constexpr std::uint32_t Transitions = Pause | Resume | LeaveAsked | LeaveNo | LeaveYes;
}  // namespace game_event

struct FrameInput {
    std::uint32_t frameTime = kFrameTimeStep;  // 1/9600 s units
    HeroInput hero;
    std::uint32_t events = 0;  // game_event bits
};

// The six actions as bits: 0 left, 1 right, 2 down, 3 jump, 4 cord, 5 missile.
std::uint8_t HeroButtons(const HeroInput& input);
HeroInput HeroFromButtons(std::uint8_t buttons);

// Where a running game is, as its events move it.
enum class PlayPhase : std::uint8_t { Playing, Paused, Asking, Left };

// The phase after a frame's events, or nothing for events that cannot
// happen there (unknown bits, two moves in one frame, a cause without its
// pause, an answer with no question open).
std::optional<PlayPhase> NextPhase(PlayPhase now, std::uint32_t events);
