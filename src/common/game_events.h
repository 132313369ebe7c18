// Events from outside the game logic that change a running game, as a bit
// set. The window procedure, the boss key and the loading phase note them;
// the frame dispatcher takes them into the frame's record once a frame.
#pragma once

#include <cstdint>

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

// Adds to the events of the next game frame.
void NoteGameEvent(std::uint32_t events);
// The events noted since the last call.
std::uint32_t TakeGameEvents();
