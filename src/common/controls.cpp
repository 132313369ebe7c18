/*
 * Holds the live key and pad bindings with the two volumes, answers whether an action is held or
 * clicked, and carries out changes to them. Actions are looked up in the bindings, while menu
 * moves use fixed keys and buttons that rebinding does not touch. A change goes into the shared
 * controls object first and the whole object is then saved, so the saved copy follows the live
 * one. Music volume must also be applied to the tracks whenever it changes.
 */
#include "common/controls.h"

#include <algorithm>
#include <utility>

#include "common/music.h"
#include "impact/impact.h"

Controls controls = DefaultControls();

namespace {

// Scan codes. The numeric pad's Enter has a code of its own, 156, and is not tested here.
constexpr int kEsc = 1, kEnter = 28, kUp = 200, kDown = 208, kLeft = 203, kRight = 205;

// True while no action has the Back button as its own binding.
bool BackLeaves() {
    return std::none_of(controls.actions.begin(), controls.actions.end(),
                        [](const ActionBinding& b) { return b.padButton == kPadBack; });
}

// The tests are parameters so that held and clicked follow the same rule.
template <typename KeyTest, typename PadTest>
bool Bound(Action action, KeyTest key, PadTest pad) {
    const ActionBinding& b = controls[action];
    // Slot 0 is tested as it is; a 0 in slot 1 means no second key and must not reach the test.
    if (key(b.keys[0]) || (b.keys[1] && key(b.keys[1])) || pad(b.padButton)) return true;
    // Back also works for Leave, but not once it is bound to an action: one press would then
    // trigger both.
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
bool PadUp() { return iPadButtonClick(kPadUp) != 0; }
bool PadDown() { return iPadButtonClick(kPadDown) != 0; }
bool PadChoose() { return iPadButtonClick(kPadSouth) != 0; }
// This is the East button, as in MenuBack, not the one named Back.
bool PadBack() { return iPadButtonClick(kPadEast) != 0; }

std::optional<Action> ActionWithKey(int scanCode) {
    for (int a = 0; a < kActionCount; ++a) {
        const ActionBinding& b = controls.actions[static_cast<std::size_t>(a)];
        // The first action in order wins. The zero check keeps code 0 from matching an empty
        // second slot.
        if (b.keys[0] == scanCode || (b.keys[1] != 0 && b.keys[1] == scanCode)) return static_cast<Action>(a);
    }
    return std::nullopt;
}

bool IsActionKey(int scanCode) { return ActionWithKey(scanCode).has_value(); }

int ClickedBindableKey() {
    for (int key = 1; key < 256; ++key)
        if (key != kEsc && iKeyClick(key) && *KeyLabel(key)) return key;
    return 0;
}

int ClickedPadButton() {
    for (int b = 0; b < kPadButtonCount; ++b)
        if (b != kPadBack && iPadButtonClick(b)) return b;
    // Not 0, which is a valid button number.
    return -1;
}

bool CaptureCancelClick() { return iKeyClick(kEsc) || iPadButtonClick(kPadBack); }

BindOutcome RebindKey(Action action, int slot, int scanCode) {
    const BindOutcome outcome = BindKey(controls, action, slot, scanCode);
    // A refused binding leaves nothing to save; any other outcome is written.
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
    // The defaults include the volumes, so the tracks have to follow.
    ApplyMusicVolume();
    Save();
}

void SetMusicVolume(int volume) {
    // Clamping keeps MusicVolume between 0 and 1.
    controls.musicVolume = std::clamp(volume, 0, kMaxVolume);
    ApplyMusicVolume();
    Save();
}

void SetSoundVolume(int volume) {
    controls.soundVolume = std::clamp(volume, 0, kMaxVolume);
    Save();
}

// The cast comes before the division; dividing integers would give 0 for everything below the
// maximum.
float MusicVolume() { return float(controls.musicVolume) / kMaxVolume; }
float EffectVolume() { return float(controls.soundVolume) / kMaxVolume; }

std::string KeysText(Action action) {
    const ActionBinding& b = controls[action];
    std::string text = KeyLabel(b.keys[0]);
    if (b.keys[1]) text += std::string(", ") + KeyLabel(b.keys[1]);
    return text;
}

// Tries the layout's label, then the short form, then the long name. With no layout label, 201
// gives "PgUp"; a code outside the table falls through to KeyLabel.
std::string KeyShownLabel(int scanCode) {
    if (const char* layout = iKeyLabel(scanCode); *layout) return layout;
    // Short forms of the long names, so that two keys fit their column.
    static constexpr std::pair<int, const char*> kShort[] = {
        {1, "Esc"},        {14, "Bksp"},     {29, "LCtrl"},   {42, "LShift"},  {54, "RShift"},
        {55, "Pad*"},      {56, "LAlt"},     {58, "Caps"},    {69, "NumLk"},   {70, "ScrLk"},
        {74, "Pad-"},      {78, "Pad+"},     {83, "Pad."},    {156, "PadEnt"}, {157, "RCtrl"},
        {181, "Pad/"},     {183, "PrtSc"},   {184, "RAlt"},   {201, "PgUp"},   {209, "PgDn"},
        {210, "Ins"},      {211, "Del"},     {219, "LWin"},   {220, "RWin"}};
    for (const auto& [code, label] : kShort)
        if (code == scanCode) return label;
    return KeyLabel(scanCode);
}

std::string KeysShown(Action action) {
    const ActionBinding& b = controls[action];
    std::string text = KeyShownLabel(b.keys[0]);
    if (b.keys[1]) text += ", " + KeyShownLabel(b.keys[1]);
    return text;
}

const char* PadButtonText(Action action) { return PadButtonLabel(controls[action].padButton); }
