// Keyboard and pointer input of every screen: the three per-frame handlers
// that pass input to the menu owning the current gameState, the game's own
// cursor, and the rules every menu shares (sounds, panel fade, short text).
#pragma once

#include <cstdint>
#include <string>

#include "engine/keys.h"

// Pointer position (world units) at the end of the previous hover handling.
extern double lastPointerX;
extern double lastPointerY;

void KeyboardInput();
void PointerHover();
void PointerClick();

struct PointerReading {
    double x = 0, y = 0;  // world units
    bool valid = false;   // false: outside the window; nothing reacts
};
// Reads the pointer, shows the system cursor exactly while it is outside the
// window, and places the game's cursor for a valid reading.
PointerReading ReadPointer();

struct ScreenPoint {
    int px = 0, py = 0;
};
ScreenPoint ToScreenPixels(double x, double y);

// Menu sounds, silent unless the sound setting is on.
void PlayMoveSound();        // restarts the sound
void PlayMoveSoundGently();  // does not restart a playing move sound
void PlayClickSound();

// Panel fade: an open flag and a level 0..100 that steps by 2 a frame.
void PanelFadeOpen(bool& open, std::int32_t& fade);
void PanelFadeClose(bool& open, std::int32_t& fade);
// One frame's step; true when the level moved and the panel's alpha must be set.
bool PanelFadeStep(bool open, std::int32_t& fade);

// Longest name or country, in bytes (Latin-1: one byte a character).
constexpr int kShortTextMax = 10;
// Shared text entry on a short string. Handles the lowest scan code clicked
// this frame and returns it (0: nothing). A key types what the keyboard
// layout makes of it, when that is a letter; Shift decides the case. A
// letter that came without a key (an input method, a script) keeps its case,
// is taken only in a frame without keys, and returns kTypedWithoutKey.
constexpr int kTypedWithoutKey = 256;
int EditShortText(std::uint8_t& length, char (&chars)[kShortTextMax], bool clickSound);
// The states in which a text field is being edited (text input on).
bool IsTextEntryState(std::uint8_t state);

// Hands a web or mail address to the desktop's opener. When nothing opens
// it, says so on screen for a few seconds and returns false.
bool OpenWebTarget(const std::string& target);
// The line of an open that failed, while it lasts; drawn after every menu.
void DrawNotice();

// Held modifier keys.
bool ShiftHeld();
bool AltHeld();
bool CtrlHeld();
