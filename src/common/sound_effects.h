// Sound effects, heard only while the player has them switched on, at the
// player's sound volume. Every effect of the program goes through these two,
// so the setting and the volume are asked in one place.
#pragma once

#include <cstdint>

// Starts the sound once unless it is already playing.
void PlayEffect(std::uint32_t sound);
// Starts the sound once from its beginning, playing or not.
void RestartEffect(std::uint32_t sound);
