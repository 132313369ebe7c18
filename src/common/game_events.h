// Events from outside the game logic that change a running game, as a bit
// set. The window procedure, the boss key and the loading phase note them;
// the frame dispatcher takes them into the frame's record once a frame.
#pragma once

#include <cstdint>

#include "sim/frame_input.h"  // the bits

// Adds to the events of the next game frame.
void NoteGameEvent(std::uint32_t events);
// The events noted since the last call.
std::uint32_t TakeGameEvents();
