#include "common/controls.h"

#include <algorithm>

#include "common/music.h"
#include "impact/impact.h"

Controls controls = DefaultControls();

namespace {

constexpr int kEsc = 1, kEnter = 28, kUp = 200, kDown = 208, kLeft = 203, kRight = 205;

bool BackLeaves() {
    return std::none_of(controls.actions.begin(), controls.actions.end(),
                        [](const ActionBinding& b) { return b.padButton == kPadBack; });
}

template <typename KeyTest, typename PadTest>
bool Bound(Action action, KeyTest key, PadTest pad) {
    const ActionBinding& b = controls[action];
    if (key(b.keys[0]) || (b.keys[1] && key(b.keys[1])) || pad(b.padButton)) return true;
    return action == Action::Leave && pad(kPadBack) && BackLeaves();
}

bool MenuClick(int key, int button) { return iKeyClick(key) || iPadButtonClick(button); }

void Save() { SaveControls(controls); }

}  // namespace

void LoadControlsAtStart() {
    controls = LoadControls();
    ApplyMusicVolume();
}

bool ActionDown(Action action) { return Bound(action, iKeyDown, iPadButtonDown); }
bool ActionClick(Action action) { return Bound(action, iKeyClick, iPadButtonClick); }

bool MenuUp() { return MenuClick(kUp, kPadUp); }
bool MenuDown() { return MenuClick(kDown, kPadDown); }
bool MenuLeft() { return MenuClick(kLeft, kPadLeft); }
bool MenuRight() { return MenuClick(kRight, kPadRight); }
bool MenuChoose() { return MenuClick(kEnter, kPadSouth); }
bool MenuBack() { return MenuClick(kEsc, kPadEast); }

bool IsActionKey(int scanCode) {
    return std::any_of(controls.actions.begin(), controls.actions.end(), [scanCode](const ActionBinding& b) {
        return b.keys[0] == scanCode || (b.keys[1] != 0 && b.keys[1] == scanCode);
    });
}

int ClickedBindableKey() {
    for (int key = 1; key < 256; ++key)
        if (key != kEsc && iKeyClick(key) && *KeyLabel(key)) return key;
    return 0;
}

int ClickedPadButton() {
    for (int b = 0; b < kPadButtonCount; ++b)
        if (iPadButtonClick(b)) return b;
    return -1;
}

BindOutcome RebindKey(Action action, int slot, int scanCode) {
    const BindOutcome outcome = BindKey(controls, action, slot, scanCode);
    if (outcome != BindOutcome::Refused) Save();
    return outcome;
}

void RemoveSecondKey(Action action) {
    ClearSecondKey(controls, action);
    Save();
}

BindOutcome RebindPadButton(Action action, int button) {
    const BindOutcome outcome = BindPadButton(controls, action, button);
    if (outcome != BindOutcome::Refused) Save();
    return outcome;
}

void ResetControls() {
    controls = DefaultControls();
    ApplyMusicVolume();
    Save();
}

void SetMusicVolume(int volume) {
    controls.musicVolume = std::clamp(volume, 0, kMaxVolume);
    ApplyMusicVolume();
    Save();
}

void SetSoundVolume(int volume) {
    controls.soundVolume = std::clamp(volume, 0, kMaxVolume);
    Save();
}

float MusicVolume() { return float(controls.musicVolume) / kMaxVolume; }
float EffectVolume() { return float(controls.soundVolume) / kMaxVolume; }

std::string KeysText(Action action) {
    const ActionBinding& b = controls[action];
    std::string text = KeyLabel(b.keys[0]);
    if (b.keys[1]) text += std::string(", ") + KeyLabel(b.keys[1]);
    return text;
}

const char* PadButtonText(Action action) { return PadButtonLabel(controls[action].padButton); }
