// Input by meaning: the actions of play read through the player's bindings
// (keys and pad buttons), the menus' fixed keys together with the pad, the
// binding changes of the options and the two volumes.
#pragma once

#include <optional>

#include "storage/controls_file.h"

extern Controls controls;  // the live bindings and volumes

// At start, after the data folder is settled: controls.ini into `controls`.
void LoadControlsAtStart();

// Any key or the pad button bound to the action held now / went down in this
// frame. A pad's Back/Select asks to leave as well, while no action has it.
bool ActionDown(Action action);
bool ActionClick(Action action);

// The menus' fixed inputs, clicks of this frame: the arrow keys or the d-pad
// (or the left stick); choose is Enter or the south button, back is Esc or
// the east button.
bool MenuUp();
bool MenuDown();
bool MenuLeft();
bool MenuRight();
bool MenuChoose();
bool MenuBack();
// The pad's half of those alone: in a text field the keys type, the pad's
// buttons still move, choose and go back.
bool PadUp();
bool PadDown();
bool PadChoose();
bool PadBack();

// Whether any action has the key (the boss key may not), and which.
bool IsActionKey(int scanCode);
std::optional<Action> ActionWithKey(int scanCode);

// For a row waiting for its new key or button: the lowest named key clicked
// in this frame other than Esc, else 0; the lowest pad button clicked other
// than Back/Select, else -1. Those two cancel the wait (CaptureCancelClick),
// so a player with only a pad has a way out.
int ClickedBindableKey();
int ClickedPadButton();
bool CaptureCancelClick();

// Changes by the player: the swap rule of BindKey / BindPadButton, then
// controls.ini is written. `slot` 0 is an action's first key, 1 its second.
BindOutcome RebindKey(Action action, int slot, int scanCode);
void RemoveSecondKey(Action action);
BindOutcome RebindPadButton(Action action, int button);
void ResetControls();  // bindings and volumes back to the defaults
void SetMusicVolume(int volume);  // 0..10, clamped; playing music follows at once
void SetSoundVolume(int volume);

// The volumes as factors 0..1: music applies its own; sound effects are
// played at EffectVolume() (the Options' on/off switches still decide first).
float MusicVolume();
float EffectVolume();

// An action's keys by their names in controls.ini: "LeftCtrl, RightCtrl".
std::string KeysText(Action action);
// What the controls panel shows: the label the keyboard layout prints on a
// key that types a character ("Z" on a French layout for the key bound as W),
// else a short form of its name ("LCtrl, RCtrl"). Binding stays by position.
std::string KeyShownLabel(int scanCode);
std::string KeysShown(Action action);
const char* PadButtonText(Action action);  // "South"
