// The boss key and putting the game away: a running game pauses and the
// window is minimised; in full screen the main loop then closes the engine
// and waits for the window to be brought back.
#pragma once

#include <cstdint>

void BossKeyCheck();
void MinimizeGame();

// Modifier bits of the boss key: 1 Shift, 2 Alt, 4 Ctrl.
std::uint8_t WantedModifiers(std::uint8_t shift, std::uint8_t alt, std::uint8_t ctrl);
std::uint8_t HeldModifiers();
