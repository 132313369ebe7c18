/*
 * Takes a name and a country for a score that made the table, then stores the record or drops it.
 * OfferRecordEntry finds the row and opens the entry; Keys, Hover and Click move between two text
 * fields and two buttons; SaveRecord or Abandon ends it. The focus says which item is marked,
 * while the game state says whether a field is taking text. recordPosition carries the row from
 * the offer to the save, so the tables must not change in between.
 */
#include "menus/record_input_menu.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/music.h"
#include "common/save_report.h"
#include "common/switches.h"
#include "engine/latin1.h"
#include "game/game.h"
#include "game/replay_session.h"
#include "game/host.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"
#include "storage/player_files.h"

TRecordInputMenu recordInputMenu;
std::int32_t recordPosition = 1;

namespace {

constexpr const char* kFormsPack = "data\\Forms.dat";

void PrintLine(const std::string& text, float x, float y, const Color4& colour) {
    ::PrintLine(text, x, y, 0.4f, 0.1f, colour);
}

std::string Clamped(const std::string& text) { return text.substr(0, kShortTextMax); }

}  // namespace

bool IsRecordInputState(std::uint8_t state) {
    return state == gsRecordInput || state == gsRecordInputName || state == gsRecordInputCountry;
}

// Walks up from the last row, so the highest row with a lower score wins; the table must be sorted
// downwards. An equal score stays ahead: against 900, 700, 500 a score of 700 gets row 3. 0 means
// that no row was beaten or that there is no such table.
int RecordRowFor(int table, std::int32_t score) {
    if (table < 1 || table > kTableCount) return 0;
    int position = 0;
    for (int n = kRowsPerTable; n >= 1; --n)
        if (records.rows[table - 1][n - 1].score < score) position = n;
    return position;
}

void InsertRecord(int table, int position, const std::string& name, std::int32_t score) {
    if (table < 1 || table > kTableCount || position < 1 || position > kRowsPerTable) return;
    RecordRow* rows = records.rows[table - 1];
    // Copies from the bottom up, so no row is overwritten before it has moved on; the last row
    // drops out. For position 2 the old row 2 goes to 3, and row 2 is then filled.
    for (int n = kRowsPerTable - 1; n >= position; --n) rows[n] = rows[n - 1];
    SetRowName(rows[position - 1], Clamped(name));
    rows[position - 1].score = score;
}

// The country comes from the settings, while the name is left as it was, so the last one typed is
// offered again. When no row was beaten it returns false with the state untouched.
bool OfferRecordEntry() {
    const int position = RecordRowFor(difficulty, game.GetScore());
    if (position == 0) return false;
    recordPosition = position;
    SwitchState(gsRecordInput);
    recordInputMenu.country = CountryText(settings);
    recordInputMenu.Show();
    return true;
}

void TRecordInputMenu::Create() {
    Build();
    focus = 1;
    caretInterval = 0.5;
    caretVisible = true;
}

void TRecordInputMenu::Build() {
    panel.CreateFromPack(kFormsPack, 54, 1001911, 150, 120, 500, 400, 19, 0);
    countryMark.CreateFromPack(kFormsPack, 46, 1001907, 167, 347, 450, 80, 20, 0);
    nameMark.CreateFromPack(kFormsPack, 46, 1001907, 167, 262, 450, 80, 20, 0);
    okButton.Create(kFormsPack, 48, 49, 1001913, 1001912, 200, 400, 200, 100, 20, 0);
    cancelButton.Create(kFormsPack, 50, 51, 1001915, 1001914, 400, 400, 200, 100, 20, 0);
    okButton.SetInsets(30, 20);
    cancelButton.SetInsets(30, 20);
    // The engine's timer starts again with the engine: so does the caret.
    caretTime = 0;
}

void TRecordInputMenu::ShowPanel() {
    panel.Show();
    okButton.Show();
    cancelButton.Show();
}

void TRecordInputMenu::Show() {
    ShowPanel();
    gameView.dimmer.Hide();
    SwitchState(gsRecordInputName);
}

void TRecordInputMenu::Hide() {
    panel.Hide();
    okButton.Hide();
    cancelButton.Hide();
    nameMark.Hide();
    countryMark.Hide();
}

void TRecordInputMenu::Update() {
    if (focus == 1) {
        nameMark.Show();
    } else {
        nameMark.Hide();
    }
    if (focus == 2) {
        countryMark.Show();
    } else {
        countryMark.Hide();
    }
    if (focus == 3) {
        okButton.HighlightOn();
    } else {
        okButton.HighlightOff();
    }
    if (focus == 4) {
        cancelButton.HighlightOn();
    } else {
        cancelButton.HighlightOff();
    }
    okButton.Update();
    cancelButton.Update();

    iPrintsHide();
    PrintLine("Your score is " + std::to_string(game.GetScore()), -4, 4, kRed);
    PrintLine("Please enter your name:", -5.5f, 1.5f, kRed);

    // Draws one field about centred on x = 0, a quarter unit left per character: 8 characters
    // start at -2. The caret is not counted, so the text stands still as it blinks, and only the
    // field being typed into steps it.
    auto field = [this](const std::string& text, std::uint8_t typingState, int fieldFocus, float y) {
        const float x = -0.25f * static_cast<float>(text.size());
        if (gameState == typingState) {
            CaretStep(caretTime, caretInterval, caretVisible);
            PrintLine(caretVisible ? text + "I" : text, x, y, kYellow);
        } else {
            PrintLine(text, x, y, focus == fieldFocus ? kYellow : kRed);
        }
    };
    field(name, gsRecordInputName, 1, -0.1f);
    PrintLine("Your country:", -2, -3, kRed);
    field(country, gsRecordInputCountry, 2, -3.5f);
    iPrintColorSet(1, 1, 1, 1);
}

// Wraps over the four items and lets the state follow the focus: landing on a field starts typing
// there, landing on a button ends it.
void TRecordInputMenu::Move(bool up) {
    if (up) {
        focus = focus == 1 ? 4 : focus == 4 ? 3 : focus - 1;
    } else {
        focus = focus == 1 ? 2 : focus == 4 ? 1 : focus + 1;
    }
    SwitchState(focus == 2 ? gsRecordInputCountry : focus == 1 ? gsRecordInputName : gsRecordInput);
}

void TRecordInputMenu::SaveRecord() {
    InsertRecord(difficulty, recordPosition, name, game.GetScore());
    const std::string entered = Clamped(country);
    KeepReplayForRecord(difficulty, recordPosition, Clamped(name), entered);
    settings.addTextLength = static_cast<std::uint8_t>(entered.size());
    // Cleared first, so a shorter country leaves no letters of the old one behind; entered is at
    // most 10 bytes, so the copy fits.
    std::fill(std::begin(settings.addText), std::end(settings.addText), '\0');
    std::copy(entered.begin(), entered.end(), settings.addText);
    Hide();
    Ask(gsConfirmSendResult);
    // The country is the player's setting: kept on disk at once, so a
    // program ended right after the entry does not lose it.
    ReportFailedSave({SaveRecords(), SaveSettings()});
}

void TRecordInputMenu::Abandon() {
    Hide();
    ReturnToMainMenu(GameMusicExit::Keep);
}

// EditShortText works on a fixed buffer and a byte length, so the string is copied out, cut to 10
// bytes, and copied back. Enter only ends the typing; it does not save.
void TRecordInputMenu::TypeInto(std::string& field) {
    std::uint8_t length = static_cast<std::uint8_t>(std::min<std::size_t>(field.size(), kShortTextMax));
    char chars[kShortTextMax] = {};
    std::copy_n(field.begin(), length, chars);
    const int key = EditShortText(length, chars, false);
    field.assign(chars, length);
    if (key == keys::Enter) SwitchState(gsRecordInput);
}

void TRecordInputMenu::Keys() {
    // The keys are tested in a fixed order; once one has changed the state
    // (or ended the entry), the frame's later keys are ignored: Esc and Enter
    // together must not save.
    const std::uint8_t state = gameState;
    const bool typing = state != gsRecordInput;
    if (!typing && MenuKeyClick(keys::Esc)) {
        Abandon();
        return;
    }
    for (const bool up : {true, false}) {
        if (!MenuKeyClick(up ? keys::Up : keys::Down)) continue;
        Move(up);
        PlayMoveSound();
        // Between OK and Cancel the state stays gsRecordInput, so an Enter in the same frame acts
        // on the new focus. A move that changes the state ends the frame's keys here.
        if (gameState != state) return;
    }
    if (!typing) {
        if (MenuKeyClick(keys::Enter)) {
            switch (focus) {
                case 1: SwitchState(gsRecordInputName); break;
                case 2: SwitchState(gsRecordInputCountry); break;
                case 3: SaveRecord(); break;
                default: Abandon(); break;
            }
        }
        return;
    }
    if (MenuKeyClick(keys::Esc)) {
        Abandon();
        return;
    }
    TypeInto(gameState == gsRecordInputName ? name : country);
}

// Fields are tested in world units, buttons in pixels. A field takes the typing state at once, a
// button only the focus, so text still goes to the field that was being edited. The country's area
// also covers its label at y -3.
void TRecordInputMenu::Hover(double x, double y, int px, int py) {
    const std::uint8_t before = focus;
    if (-4 < x && x < 2.5 && -0.3 < y && y < 0.3) {
        focus = 1;
        SwitchState(gsRecordInputName);
    } else if (-4 < x && x < 2.5 && -3.9 < y && y < -2.3) {
        focus = 2;
        SwitchState(gsRecordInputCountry);
    } else if (okButton.Contains(px, py)) {
        focus = 3;
    } else if (cancelButton.Contains(px, py)) {
        focus = 4;
    }
    if (focus != before) PlayMoveSound();
}

// Sets no focus of its own: its field areas lie inside those of Hover, which does that.
void TRecordInputMenu::Click(double x, double y, int px, int py) {
    if (-2 < x && x < 2.5 && -0.3 < y && y < 0.3) {
        SwitchState(gsRecordInputName);
    } else if (-3.5 < x && x < 2.5 && -3.9 < y && y < -2.3) {
        SwitchState(gsRecordInputCountry);
    } else if (okButton.Contains(px, py)) {
        SaveRecord();
    } else if (cancelButton.Contains(px, py)) {
        Abandon();
    }
}

void TRecordInputMenu::Dump(nlohmann::json& menus) const {
    menus["recordInputMenu"] = {{"focus", focus},
                                {"name", Utf8FromLatin1(name)},
                                {"country", Utf8FromLatin1(country)},
                                {"caretVisible", caretVisible},
                                {"recordPosition", recordPosition}};
}
