// Sound effects, heard only while the player has them switched on, at the
// player's sound volume. Every effect of the program goes through these two,
// so the setting and the volume are asked in one place.
#pragma once

#include <cstdint>

// Starts the sound once unless it is already playing.
void PlayEffect(std::uint32_t sound);
// Starts the sound once from its beginning, playing or not.
void RestartEffect(std::uint32_t sound);

// The same for a sound whose source stands in the level, heard from where it
// is across the screen: world x from -16 (left edge) to 16 (right edge).
void PlayEffectAt(std::uint32_t sound, double worldX);
void RestartEffectAt(std::uint32_t sound, double worldX);
// Where a source at `worldX` is heard: -1 left .. 1 right, never quite all on
// one side (a sound at the screen's edge keeps a quarter on the other).
float StereoPan(double worldX);
