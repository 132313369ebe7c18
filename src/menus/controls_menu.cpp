#include "menus/controls_menu.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/controls.h"
#include "common/switches.h"
#include "menus/screen_flow.h"
#include "storage/player_files.h"

TControlsMenu controlsMenu;

namespace {

constexpr const char* kFormsPack = "data\\Forms.dat";

constexpr int kRows = TControlsMenu::kBackRow;
// The panel's one geometry: what a row prints and where the pointer finds it
// both come from its band, so they cannot drift apart. Row 0 holds the
// column headings, the row after the last one the hint.
constexpr int kRowLeft = 20, kRowRight = 470, kFirstRowTop = 175, kRowHeight = 24;
// A print's line starts this far below its band's top: the letters then sit
// in the middle of the band.
constexpr int kTextDrop = 4;
// Where the columns start, in pixels: the name, the keys, the pad button.
// The keys' column holds two of the longest short labels ("Pause, PadEnt"),
// the pad's "RightShoulder" inside the frame.
constexpr int kNameColumn = 40, kKeysColumn = 180, kPadColumn = 350;
constexpr float kTextSize = 0.33f, kHintSize = 0.3f;
// The inner edge of the panel's frame on the right, less a glyph's overhang.
constexpr int kFrameInnerRight = 436;
constexpr int kNoticeFramesShown = 3 * 75;

bool IsActionRow(int row) { return row >= 1 && row <= kActionCount; }
Action ActionOfRow(int row) { return static_cast<Action>(row - 1); }

int RowTop(int row) { return kFirstRowTop + (row - 1) * kRowHeight; }
float WorldX(int px) { return -16 + static_cast<float>(px) / 25; }
float RowTextY(int row) { return 12 - static_cast<float>(RowTop(row) + kTextDrop) / 25; }

void Print(const std::string& text, int px, float y, float size, const Color4& colour) {
    PrintLine(text, WorldX(px), y, size, 0.05f, colour);
}

std::string VolumeText(int volume) { return "<  " + std::to_string(volume) + "  >"; }

}  // namespace

bool IsControlsState(std::uint8_t state) { return state == gsControls || state == gsControlsCapture; }

int ControlsRowAt(int px, int py) {
    if (px <= kRowLeft || px >= kRowRight || py < RowTop(1)) return 0;
    const int row = (py - RowTop(1)) / kRowHeight + 1;
    return row <= kRows ? row : 0;
}

void TControlsMenu::Create() {
    Build();
    focus = 1;
    notice.clear();
    noticeFrames = 0;
}

void TControlsMenu::Build() {
    ResetFade();
    CreatePanelFrame(panel, 1, 1000003, 1);
    title.CreateFromPack(kFormsPack, 58, 1001952, 420, 100, 400, 100, 2, 0);
    for (TMeshSprite* sprite : {&panel, &title}) {
        sprite->SetAlpha(0);
        sprite->Show();
    }
}

void TControlsMenu::Open() {
    OpenFade();
    focus = 1;
    noticeFrames = 0;
}

void TControlsMenu::Close() { CloseFade(); }

void TControlsMenu::SetPanelAlpha(float alpha) {
    panel.SetAlpha(alpha);
    title.SetAlpha(alpha);
}

void TControlsMenu::Say(std::string text) {
    notice = std::move(text);
    noticeFrames = kNoticeFramesShown;
}

void TControlsMenu::Update() {
    FadeStep();
    if (!IsControlsState(gameState)) return;
    const bool capturing = gameState == gsControlsCapture;

    Print("Action", kNameColumn, RowTextY(0), kTextSize, kWhite);
    Print("Keys", kKeysColumn, RowTextY(0), kTextSize, kWhite);
    Print("Pad", kPadColumn, RowTextY(0), kTextSize, kWhite);
    for (int row = 1; row <= kRows; ++row) {
        const Color4& colour = row == focus ? kYellow : kRed;
        const float y = RowTextY(row);
        if (IsActionRow(row)) {
            const Action action = ActionOfRow(row);
            const bool waiting = capturing && row == focus;
            Print(ActionTitle(action), kNameColumn, y, kTextSize, colour);
            Print(waiting ? "?" : KeysShown(action), kKeysColumn, y, kTextSize, colour);
            Print(waiting ? "?" : PadButtonText(action), kPadColumn, y, kTextSize, colour);
        } else if (row == kMusicRow || row == kSoundRow) {
            Print(row == kMusicRow ? "Music volume" : "Sound volume", kNameColumn, y, kTextSize, colour);
            Print(VolumeText(row == kMusicRow ? controls.musicVolume : controls.soundVolume),
                  kKeysColumn, y, kTextSize, colour);
        } else {
            Print(row == kDefaultsRow ? "Defaults" : "Back", kNameColumn, y, kTextSize, colour);
        }
    }
    // One line under the rows: a notice while it lasts, else what the keys do.
    std::string hint;
    if (noticeFrames > 0) {
        --noticeFrames;
        hint = notice;
    } else if (capturing) {
        hint = "Press a key or a pad button (Esc or Back cancels)";
    } else {
        hint = "Enter or South changes a row, Esc or East goes back";
    }
    // Inside the frame whatever it says.
    PrintLineWithin(hint, WorldX(kNameColumn), RowTextY(kRows + 1),
                    static_cast<float>(kFrameInnerRight - kNameColumn) / 25, kHintSize, 0.05f,
                    capturing ? kYellow : kWhite);
    iPrintColorSet(1, 1, 1, 1);
}

void TControlsMenu::Move(bool up) {
    if (up) {
        focus = focus <= 1 ? kRows : focus - 1;
    } else {
        focus = focus >= kRows ? 1 : focus + 1;
    }
    PlayMoveSoundGently();
}

void TControlsMenu::StepVolume(std::uint8_t row, int delta) {
    if (row == kMusicRow) SetMusicVolume(controls.musicVolume + delta);
    if (row == kSoundRow) SetSoundVolume(controls.soundVolume + delta);
}

void TControlsMenu::Choose(std::uint8_t row) {
    focus = row;
    noticeFrames = 0;
    if (IsActionRow(row)) {
        SwitchState(gsControlsCapture);
    } else if (row == kMusicRow || row == kSoundRow) {
        // Choosing a volume steps it up and round again from silence.
        const int volume = row == kMusicRow ? controls.musicVolume : controls.soundVolume;
        StepVolume(row, volume >= kMaxVolume ? -kMaxVolume : 1);
    } else if (row == kDefaultsRow) {
        ResetControls();
        Say("Every control is back to its default");
    } else {
        CloseControls();
    }
}

void TControlsMenu::Keys() {
    if (gameState == gsControlsCapture) {
        CaptureKeys();
        return;
    }
    // Once a key has left the panel's state the rest of the frame's keys are
    // not the panel's any more.
    if (MenuKeyClick(keys::Esc)) {
        PlayClickSound();
        CloseControls();
        return;
    }
    if (MenuKeyClick(keys::Up)) Move(true);
    if (MenuKeyClick(keys::Down)) Move(false);
    for (const int delta : {-1, 1}) {
        if (MenuKeyClick(delta < 0 ? keys::Left : keys::Right) && (focus == kMusicRow || focus == kSoundRow)) {
            StepVolume(focus, delta);
            PlayClickSound();  // after the change, at the new volume
        }
    }
    if (MenuKeyClick(keys::Enter)) {
        PlayClickSound();
        Choose(focus);
    }
}

// The next key or pad button is the focused action's. Esc and the pad's
// Back/Select cancel; every other pad button is taken as it comes.
void TControlsMenu::CaptureKeys() {
    if (CaptureCancelClick()) {
        SwitchState(gsControls);
        return;
    }
    // One key never both hides the game and plays it: the boss key, with or
    // without its modifiers (which would otherwise be the lowest key down),
    // is refused and the wait goes on.
    if (iKeyClick(settings.bossKey)) {
        Say(KeyShownLabel(settings.bossKey) + " is the boss key: refused (see the options)");
        return;
    }
    const Action action = ActionOfRow(focus);
    BindOutcome outcome = BindOutcome::Refused;
    if (const int key = ClickedBindableKey(); key != 0) {
        outcome = RebindKey(action, 0, key);
    } else if (const int button = ClickedPadButton(); button >= 0) {
        outcome = RebindPadButton(action, button);
    } else {
        return;
    }
    SwitchState(gsControls);
    if (outcome == BindOutcome::Swapped) Say("Swapped with the action that had it");
    if (outcome == BindOutcome::Refused) Say("That cannot be bound here");
    PlayClickSound();
}

void TControlsMenu::Hover(int px, int py) {
    if (gameState == gsControlsCapture) return;
    const int row = ControlsRowAt(px, py);
    if (row == 0 || row == focus) return;
    focus = static_cast<std::uint8_t>(row);
    PlayMoveSound();
}

void TControlsMenu::Click(int px, int py) {
    const int row = ControlsRowAt(px, py);
    // A click anywhere ends a wait for a key.
    if (gameState == gsControlsCapture) {
        SwitchState(gsControls);
        if (row == focus) return;
    }
    if (row == 0) return;
    PlayClickSound();
    if (row == kMusicRow || row == kSoundRow) {
        // The left half of the value lowers it, the right half raises it.
        focus = static_cast<std::uint8_t>(row);
        StepVolume(focus, px < kKeysColumn + 45 ? -1 : 1);
        return;
    }
    Choose(static_cast<std::uint8_t>(row));
}

// The bindings themselves are in the dump's "controls" section.
void TControlsMenu::Dump(nlohmann::json& menus) const {
    menus["controlsMenu"] = {{"focus", focus},
                             {"open", open},
                             {"fade", fade},
                             {"capturing", gameState == gsControlsCapture},
                             {"notice", noticeFrames > 0 ? notice : ""}};
}
