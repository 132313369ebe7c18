// Keys as the engine reports them: DirectInput scan codes (extended keys
// 128 + base), their names for the options screen and for scripts.
#pragma once

#include <string>

namespace keys {
constexpr int Esc = 1;
constexpr int Backspace = 14;
constexpr int P = 25;
constexpr int Enter = 28;
constexpr int LeftCtrl = 29;
constexpr int LeftShift = 42;
constexpr int RightShift = 54;
constexpr int LeftAlt = 56;
constexpr int Space = 57;
constexpr int CapsLock = 58;
constexpr int RightCtrl = 157;
constexpr int RightAlt = 184;
constexpr int Pause = 197;
constexpr int Up = 200;
constexpr int Left = 203;
constexpr int Right = 205;
constexpr int Down = 208;
}  // namespace keys

// Shift, Ctrl, Alt, the Windows keys and Caps Lock: keys that change what
// another key does and type nothing themselves.
bool IsModifierKey(int scanCode);

// The name the options screen shows for a boss key ("F12", "Q", "ESCAPE"),
// or "" for a key it cannot name.
const char* KeyName(int scanCode);

// Scan code of a script's key name (ESCAPE ENTER UP DOWN LEFT RIGHT SPACE
// LCTRL RCTRL LSHIFT RSHIFT LALT RALT CAPSLOCK PAUSE BACKSPACE TAB F1..F12 A..Z
// 0..9),
// or of a number 1..255; 0 if unknown.
int KeyCode(const std::string& name);
