/*
 * Runs the options panel: it edits a working copy of the settings, draws the rows and writes
 * changes back to the live settings and to disk. Keys, Hover and Click change editedSettings or
 * the focus, and ApplySettings copies the result into settings, saves it and starts or ends the
 * music. Three game states share the panel (the rows, the text field, the wait for a boss key),
 * and Keys hands the two editing states to their own handlers. Update steps the fade first, then
 * sets marks, highlights and texts from the focus and the working copy.
 */
#include "menus/opt_menu.h"

#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/boss_key.h"
#include "common/controls.h"
#include "common/music.h"
#include "common/save_report.h"
#include "common/switches.h"
#include "engine/latin1.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"

Settings editedSettings{};
TOptMenu optMenu;

namespace {

constexpr const char* kFormsPack = "data\\Forms.dat";

bool IsOptionsState(std::uint8_t state) {
    return state == gsOptions || state == gsOptionsTextEntry || state == gsOptionsBossKey;
}

struct Area {
    int left, right, top, bottom;
};
// Screen pixels, row n at index n - 1. The last area equals the controls button's rectangle in
// Build less its insets: 130 + 34 = 164, 330 - 34 = 296, 490 + 9 = 499, 540 - 9 = 531. Move one
// and the other has to follow.
constexpr Area kRows[6] = {
    {50, 410, 165, 205},  // display mode
    {50, 320, 210, 250},  // music
    {50, 320, 255, 295},  // sound
    {50, 410, 300, 375},  // text
    {70, 390, 385, 465},  // boss key
    {164, 296, 499, 531},  // the button to the controls panel, at the panel's foot
};
// Also the number of rows: Move wraps at it and OptionsRowContains takes it as its upper bound, so
// it has to match the size of kRows.
constexpr int kControlsRow = 6;
// 225 calls of Update, which counts down before it draws, so a notice is on screen for up to 224
// of them.
constexpr int kNoticeFramesShown = 3 * 75;

// A stored length above kShortTextMax is cut to it, so the read stays inside addText. The text
// goes out as UTF-8 because nlohmann::json by default refuses to serialise invalid UTF-8, which a
// raw Latin-1 accent would be.
nlohmann::json SettingsJson(const Settings& s) {
    const std::size_t length = std::min<std::size_t>(s.addTextLength, kShortTextMax);
    return {{"windowed", s.windowed},
            {"soundOn", s.soundOn},
            {"musicOn", s.musicOn},
            {"addText", Utf8FromLatin1(std::string(s.addText, length))},
            {"bossKey", s.bossKey},
            {"bossKeyShift", s.bossKeyShift},
            {"bossKeyAlt", s.bossKeyAlt},
            {"bossKeyCtrl", s.bossKeyCtrl}};
}

}  // namespace


// The edges are excluded: in row 2 (50 to 320 across, 210 to 250 down) px 51 is inside and px 50
// is not. A row outside 1 to 6 is answered false before it can index kRows.
bool OptionsRowContains(int row, int px, int py) {
    if (row < 1 || row > kControlsRow) return false;
    const Area& a = kRows[row - 1];
    return a.left < px && px < a.right && a.top < py && py < a.bottom;
}

// Resets the focus, the caret and the restart switch on top of Build, which makes the pictures
// anew and closes the fade but leaves those alone.
void TOptMenu::Create() {
    Build();
    focus = 1;
    restartNeeded = false;
    caretTime = 0;
    caretInterval = 0.5;
    caretVisible = false;
}

// The pictures are shown from the start but at alpha 0, so opening the panel is a matter of alpha
// alone: FadeStep raises it through SetPanelAlpha. A picture added here needs a place in that
// method's lists too, or the fade passes it by.
void TOptMenu::Build() {
    ResetFade();
    struct Picture {
        TMeshSprite* sprite;
        int entry, id;
        float x, y, width, height;
        int priority;
    };
    CreatePanelFrame(panel, 0, 1000001, 1);
    panel.SetAlpha(0);
    panel.Show();
    const Picture pictures[] = {
        {&title, 39, 1001417, 420, 100, 400, 100, 2},
        {&rowMark1, 43, 1001904, 5, 146, 450, 80, 2},
        {&rowMark2, 44, 1001905, -38, 190, 450, 80, 2},
        {&rowMark3, 45, 1001906, -44, 236, 450, 80, 2},
        {&rowMark4a, 46, 1001907, -2, 317, 450, 80, 2},
        {&rowMark5a, 47, 1001909, -4, 409, 450, 80, 2},
        {&rowMark4b, 52, 1001908, 6, 278, 450, 80, 2},
        {&rowMark5b, 53, 1001910, 3, 370, 450, 80, 2},
    };
    for (const Picture& p : pictures) {
        p.sprite->CreateFromPack(kFormsPack, p.entry, p.id, p.x, p.y, p.width, p.height,
                                 p.priority, 0);
        p.sprite->SetAlpha(0);
        p.sprite->Show();
    }
    struct Button {
        TMeshButton* button;
        int baseEntry, glowEntry, baseId, glowId;
        float x, y, width, height;
        float insetX, insetY;
    };
    const Button buttons[] = {
        {&windowedButton, 8, 9, 1001410, 1001409, 109, 161, 200, 50, 25, 15},
        {&fullScreenButton, 10, 11, 1001412, 1001411, 254, 162, 200, 50, 30, 20},
        {&musicOnButton, 12, 13, 1001414, 1001413, 184, 206, 100, 50, 15, 15},
        {&musicOffButton, 14, 15, 1001416, 1001415, 256, 207, 100, 50, 15, 15},
        {&soundOnButton, 12, 13, 1001414, 1001413, 180, 250, 100, 50, 15, 15},
        {&soundOffButton, 14, 15, 1001416, 1001415, 258, 250, 100, 50, 15, 15},
        {&controlsButton, 56, 57, 1001951, 1001950, 130, 490, 200, 50, 34, 9},
    };
    for (const Button& b : buttons) {
        b.button->Create(kFormsPack, b.baseEntry, b.glowEntry, b.baseId, b.glowId, b.x, b.y,
                         b.width, b.height, 2, 0);
        b.button->Show();
        b.button->SetBaseAlpha(0);
        b.button->SetInsets(b.insetX, b.insetY);
    }
}

void TOptMenu::Open() { OpenFade(); }

void TOptMenu::Close() {
    // Closed already, the working copy may be older than the live settings
    // (the record entry takes the country back): save the live ones instead.
    if (!open) editedSettings = settings;
    ApplySettings();
    CloseFade();
}

void TOptMenu::CloseOptions() {
    iPrintsHide();
    Close();
    BackToMainMenu();
}

// Compares the working copy with the live settings before overwriting them, since only the
// difference tells that music must start: on in both leaves the music alone, off in the copy calls
// EndMusic whatever the live value was.
void TOptMenu::ApplySettings() {
    if (!editedSettings.musicOn) {
        EndMusic();
    } else if (!settings.musicOn) {
        settings.musicOn = 1;
        StartMusic(1);
    }
    settings = editedSettings;
    ReportFailedSave({SaveSettings()});
    if (restartNeeded) {
        // The main loop re-creates window and engine in the new mode.
        SwitchState(gsMainMenu);
        plat::SendMessage(gameWindow, plat::kMsgSysCommand, plat::kScMinimize, 0);
        reopenRequested = -1;
    }
}

// Wraps at both ends: up from 1 goes to 6, down from 6 goes to 1.
void TOptMenu::Move(bool up) {
    if (up) {
        focus = focus <= 1 ? kControlsRow : focus - 1;
    } else {
        focus = focus >= kControlsRow ? 1 : focus + 1;
    }
    PlayMoveSoundGently();
}

void TOptMenu::ToggleRow(int row) {
    switch (row) {
        case 1:
            editedSettings.windowed = editedSettings.windowed == 1 ? 0 : 1;
            restartNeeded = !restartNeeded;
            break;
        case 2:
            editedSettings.musicOn = editedSettings.musicOn ? 0 : 1;
            break;
        case 3:
            editedSettings.soundOn = editedSettings.soundOn ? 0 : 1;
            break;
        default:
            return;
    }
    ApplySettings();
}

void TOptMenu::SetPanelAlpha(float alpha) {
    for (TMeshSprite* sprite : {&panel, &title, &rowMark1, &rowMark2, &rowMark3, &rowMark4a, &rowMark4b,
                                &rowMark5a, &rowMark5b}) {
        sprite->SetAlpha(alpha);
    }
    for (TMeshButton* button : {&windowedButton, &fullScreenButton, &musicOnButton, &musicOffButton,
                                &soundOnButton, &soundOffButton, &controlsButton}) {
        button->SetAlpha(alpha);
    }
}

// The fade steps ahead of the state test, so a panel left for the main menu still fades out. The
// marks are set after it because SetPanelAlpha may just have given them the panel's alpha.
void TOptMenu::Update() {
    FadeStep();
    if (!IsOptionsState(gameState)) return;
    // While the panel is the player's, only the focused row is marked, at
    // full strength even as the panel fades in; fading out, all seven marks
    // go with the panel.
    rowMark1.SetAlpha(focus == 1 ? 1 : 0);
    rowMark2.SetAlpha(focus == 2 ? 1 : 0);
    rowMark3.SetAlpha(focus == 3 ? 1 : 0);
    rowMark4a.SetAlpha(focus == 4 ? 1 : 0);
    rowMark4b.SetAlpha(focus == 4 ? 1 : 0);
    rowMark5a.SetAlpha(focus == 5 ? 1 : 0);
    rowMark5b.SetAlpha(focus == 5 ? 1 : 0);

    iPrintsHide();
    if (editedSettings.windowed == 1) {
        windowedButton.HighlightOn();
    } else {
        fullScreenButton.HighlightOn();
    }
    if (editedSettings.soundOn) {
        soundOnButton.HighlightOn();
        soundOffButton.HighlightOff();
    } else {
        soundOnButton.HighlightOff();
        soundOffButton.HighlightOn();
    }
    if (editedSettings.musicOn) {
        musicOnButton.HighlightOn();
        musicOffButton.HighlightOff();
    } else {
        musicOnButton.HighlightOff();
        musicOffButton.HighlightOn();
    }
    if (focus == kControlsRow) {
        controlsButton.HighlightOn();
    } else {
        controlsButton.HighlightOff();
    }
    for (TMeshButton* button : {&windowedButton, &fullScreenButton, &musicOnButton, &musicOffButton,
                                &soundOnButton, &soundOffButton, &controlsButton}) {
        button->Update();
    }

    const std::size_t length = std::min<std::size_t>(editedSettings.addTextLength, kShortTextMax);
    std::string text(editedSettings.addText, length);
    // Shifts the start left by 0.35 a character to keep the text about centred on x = -7: 4
    // characters start at -8.4, 10 at -10.5. The length is taken before the caret is added, so
    // blinking does not move the text.
    const float textX = -0.35f * static_cast<float>(length) - 7;
    if (gameState == gsOptionsTextEntry) {
        CaretStep(caretTime, caretInterval, caretVisible);
        if (caretVisible) text += "I";
        PrintLine(text, textX, -2.38f, 0.5f, 0.25f, kYellow);
    } else {
        PrintLine(text, textX, -2.38f, 0.5f, 0.25f, focus == 4 ? kYellow : kRed);
    }

    std::string bossText;
    if (gameState == gsOptionsBossKey) {
        bossText = BossKeyText("?", ShiftHeld(), AltHeld(), CtrlHeld());
    } else {
        bossText = BossKeyText(KeyName(editedSettings.bossKey), editedSettings.bossKeyShift != 0,
                               editedSettings.bossKeyAlt != 0, editedSettings.bossKeyCtrl != 0);
    }
    if (noticeFrames > 0) --noticeFrames;
    if (gameState == gsOptionsBossKey && noticeFrames > 0) {
        // A refused key: the row's box says why while the row waits on.
        constexpr float kSize = 0.35f, kSpacing = 0.05f, kBoxWidth = 11.5f;
        const float width = std::min(LineWidth(notice, kSize, kSpacing), kBoxWidth);
        PrintLineWithin(notice, -7 - width / 2, -6.05f, kBoxWidth, kSize, kSpacing, kYellow);
    } else {
        PrintLine(bossText, -0.25f * static_cast<float>(bossText.size()) - 7, -6, 0.5f, 0.1f,
                  focus == 5 ? kYellow : kRed);
    }
    iPrintColorSet(1, 1, 1, 1);
}

void TOptMenu::Keys() {
    if (gameState == gsOptionsTextEntry) {
        TextEntryKeys();
        return;
    }
    if (gameState == gsOptionsBossKey) {
        BossKeyKeys();
        return;
    }
    // Once a key has left the panel's state the rest of the frame's keys are
    // not the panel's any more.
    if (MenuKeyClick(keys::Esc)) {
        CloseOptions();
        return;
    }
    if (MenuKeyClick(keys::Up)) Move(true);
    if (MenuKeyClick(keys::Down)) Move(false);
    if ((MenuKeyClick(keys::Left) || MenuKeyClick(keys::Right)) && focus >= 1 && focus <= 3) {
        ToggleRow(focus);
        PlayClickSound();  // after the toggle: turning the sound on clicks
        // Toggling the display row makes ApplySettings switch to gsMainMenu; without this return,
        // an Enter in the same frame would still act on the row.
        if (gameState != gsOptions) return;
    }
    if (MenuKeyClick(keys::Enter)) {
        PlayClickSound();  // before the toggle: turning the sound on is silent
        if (focus <= 3) {
            ToggleRow(focus);
        } else if (focus == 4) {
            SwitchState(gsOptionsTextEntry);
        } else if (focus == 5) {
            SwitchState(gsOptionsBossKey);
            noticeFrames = 0;
        } else {
            OpenControls();
            return;
        }
        caretVisible = false;
    }
}

// Edits editedSettings.addText in place; the live settings get it at the next ApplySettings, which
// Close runs. Esc is tested first and returns, so that frame's characters are not added.
void TOptMenu::TextEntryKeys() {
    if (iKeyClick(keys::Esc)) {
        CloseOptions();
        return;
    }
    int key = EditShortText(editedSettings.addTextLength, editedSettings.addText, true);
    // The pad types nothing but can leave the field: its d-pad as the arrow
    // keys, South as Enter, and East back to the rows (not out of the panel,
    // as Esc goes: the pad has no other way from the field to the rows).
    if (key == 0) {
        if (PadUp()) key = keys::Up;
        else if (PadDown()) key = keys::Down;
        else if (PadChoose() || PadBack()) key = keys::Enter;
    }
    if (key == keys::Up) {
        SwitchState(gsOptions);
        if (focus > 1) --focus;
        PlayClickSound();
    } else if (key == keys::Down) {
        SwitchState(gsOptions);
        if (focus < 5) ++focus;
        PlayClickSound();
    } else if (key == keys::Enter) {
        SwitchState(gsOptions);
    }
    if (key != 0) PlayClickSound();
}

void TOptMenu::BossKeyKeys() {
    if (MenuKeyClick(keys::Up)) {
        SwitchState(gsOptions);
        if (focus > 1) --focus;
    }
    if (MenuKeyClick(keys::Down)) {
        SwitchState(gsOptions);
        focus = 1;
    }
    if (MenuKeyClick(keys::Enter) || MenuKeyClick(keys::Esc)) SwitchState(gsOptions);

    int key = 0;
    // Takes the lowest scan code clicked this frame, so of two keys pressed together the one with
    // the smaller code is used. Codes start at 1, leaving 0 to mean no key.
    for (int s = 1; s <= 255; ++s) {
        if (iKeyClick(s)) {
            key = s;
            break;
        }
    }
    // The keys with a name can be the boss key, except Escape, which cancels.
    if (key == 0 || key == keys::Esc || KeyName(key)[0] == '\0') return;
    // One key never both plays the game and hides it: an action's key is
    // refused, with a word, and the row waits on.
    if (const std::optional<Action> action = ActionWithKey(key)) {
        notice = KeyShownLabel(key) + " is " + ActionTitle(*action) + "'s key: refused";
        noticeFrames = kNoticeFramesShown;
        return;
    }
    // The scan stops at 255, so the code fits the byte. Modifiers are read as held now: pressing a
    // key while Ctrl is down stores that key with bossKeyCtrl at 1.
    editedSettings.bossKey = static_cast<std::uint8_t>(key);
    editedSettings.bossKeyAlt = AltHeld() ? 1 : 0;
    editedSettings.bossKeyShift = ShiftHeld() ? 1 : 0;
    editedSettings.bossKeyCtrl = CtrlHeld() ? 1 : 0;
    SwitchState(gsOptions);
    ApplySettings();
    PlayClickSound();
}

// Buttons are tested as well as rows because their pictures reach past the row areas: the
// full-screen one spans x 254 to 454 while row 1 ends at 410. Off them all the focus stays where
// it was, and the sound plays only on a change.
void TOptMenu::Hover(int px, int py) {
    const std::uint8_t before = focus;
    const struct {
        TMeshButton* button;
        std::uint8_t row;
    } buttons[] = {{&windowedButton, 1}, {&fullScreenButton, 1}, {&musicOnButton, 2},
                   {&musicOffButton, 2}, {&soundOnButton, 3},    {&soundOffButton, 3},
                   {&controlsButton, kControlsRow}};
    for (const auto& b : buttons) {
        if (b.button->Contains(px, py)) {
            focus = b.row;
            b.button->HighlightOn();
        } else {
            b.button->HighlightOff();
        }
    }
    for (int row = 1; row <= kControlsRow; ++row) {
        if (OptionsRowContains(row, px, py)) focus = static_cast<std::uint8_t>(row);
    }
    if (focus != before) PlayMoveSound();
}

// Buttons come before rows because a button sets its value and a row flips it: clicking the
// windowed button in windowed mode keeps the mode, clicking row 1 beside the buttons switches to
// full screen.
void TOptMenu::Click(int px, int py) {
    caretVisible = false;
    if (windowedButton.Contains(px, py)) {
        editedSettings.windowed = 1;
        // Measured against the live settings, so it has to come before ApplySettings overwrites
        // them; after that the two are equal.
        restartNeeded = settings.windowed != 1;
        ApplySettings();
    } else if (fullScreenButton.Contains(px, py)) {
        editedSettings.windowed = 0;
        restartNeeded = settings.windowed != 0;
        ApplySettings();
    } else if (soundOnButton.Contains(px, py)) {
        editedSettings.soundOn = 1;
        SwitchState(gsOptions);
        ApplySettings();
    } else if (soundOffButton.Contains(px, py)) {
        editedSettings.soundOn = 0;
        SwitchState(gsOptions);
        ApplySettings();
    } else if (musicOnButton.Contains(px, py)) {
        editedSettings.musicOn = 1;
        SwitchState(gsOptions);
        ApplySettings();
    } else if (musicOffButton.Contains(px, py)) {
        editedSettings.musicOn = 0;
        SwitchState(gsOptions);
        ApplySettings();
    } else if (OptionsRowContains(1, px, py) || OptionsRowContains(2, px, py) ||
               OptionsRowContains(3, px, py)) {
        ToggleRow(OptionsRowContains(1, px, py) ? 1 : OptionsRowContains(2, px, py) ? 2 : 3);
    } else if (OptionsRowContains(4, px, py)) {
        SwitchState(gsOptionsTextEntry);
    } else if (OptionsRowContains(5, px, py)) {
        SwitchState(gsOptionsBossKey);
        // Drops a refusal left from an earlier wait, which would otherwise cover the row's prompt.
        noticeFrames = 0;
    } else if (OptionsRowContains(kControlsRow, px, py)) {
        PlayClickSound();
        OpenControls();
        return;
    } else {
        return;
    }
    // Played after ApplySettings, so the click is heard when sound was just turned on and stays
    // silent when it was turned off.
    PlayClickSound();
}

void TOptMenu::Dump(nlohmann::json& menus) const {
    menus["optMenu"] = {{"focus", focus},
                        {"open", open},
                        {"fade", fade},
                        {"caretVisible", caretVisible},
                        {"notice", noticeFrames > 0 ? notice : ""},
                        {"editedSettings", SettingsJson(editedSettings)}};
}
