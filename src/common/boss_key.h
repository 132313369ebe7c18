// The boss key and putting the game away: a running game pauses and falls
// silent and the window is minimised; in full screen the main loop then
// closes the engine and waits for the window to be brought back.
#pragma once

#include <cstdint>
#include <string>

// The boss-key combination went down this frame (the router decides what it does).
bool BossKeyClick();
// The game falls silent (a game the key paused keeps its track muted) and is put away.
void PutAway(bool pausedGame);
void MinimizeGame();

// Set by the boss key until the next frame runs, which happens only once the
// window is back: meanwhile the game is silent. A game it paused keeps its
// track muted, as the Pause key leaves it, until the player resumes.
extern bool silencedByBossKey;
// The menu track aloud again; the frame dispatcher's first step.
void EndBossKeySilence();

// Modifier bits of the boss key: 1 Shift, 2 Alt, 4 Ctrl.
std::uint8_t WantedModifiers(std::uint8_t shift, std::uint8_t alt, std::uint8_t ctrl);
std::uint8_t HeldModifiers();

// The boss key as the Options and the help show it: a key's text with the
// modifiers in front ("CTRL+ALT+SHIFT+F12").
std::string BossKeyText(const std::string& keyText, bool shift, bool alt, bool ctrl);
// The live settings' boss key so.
std::string BossKeyShown();
