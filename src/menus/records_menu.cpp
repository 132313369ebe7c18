/*
 * Shows one of three record tables and lets the player watch a row's replay, clear the records or
 * open the world page. Three values say where the player is: pickedRow, when not 0, means in the
 * table's rows; otherwise onTables means the table buttons, and failing that focus picks one of
 * the bottom buttons. Keys and Hover change these values and Update redraws from them, but only in
 * gsRecords; the fade is stepped in other states too.
 */
#include "menus/records_menu.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/boss_key.h"
#include "common/switches.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"
#include "game/replay_watch.h"
#include "net/service_settings.h"
#include "platform/platform.h"
#include "storage/replay_library.h"

TRecordsMenu recordsMenu;

namespace {
constexpr const char* kFormsPack = "data\\Forms.dat";

// Where a table row is printed, world units.
float RowLeft() { return -9.5f; }
float RowY(int row) { return 4.5f - 1.03f * static_cast<float>(row); }

// The row under a pixel of the picture, or 0: a row is one line high and
// as wide as its printed line.
std::uint8_t RowAt(int px, int py) {
    // Turns pixels into world units, 25 pixels to a unit with (400, 300) as the origin. Pixel
    // (200, 220) gives x = -8 and y = 3.2; row 1 lies at 3.47 and reaches from 2.94 to 3.97, so
    // the result is 1. The 0.5 above and 0.53 below add up to the 1.03 between rows, which leaves
    // neither gap nor overlap.
    const float x = px / 25.0f - 16, y = 12 - py / 25.0f;
    if (x < RowLeft() || x > RowLeft() + 11) return 0;
    for (int r = 1; r <= kRowsPerTable; ++r)
        if (y <= RowY(r) + 0.5f && y > RowY(r) - 0.53f) return static_cast<std::uint8_t>(r);
    return 0;
}
}  // namespace

std::string RecordLine(const RecordRow& row) {
    // The name goes in as an argument, clamped to its stored length, never
    // as part of the format.
    const std::size_t length = row.nameLength > 10 ? 10 : row.nameLength;
    const std::string name(row.name, length);
    char line[64];
    // Name and score are padded on the left to 10 and 6 places, so the columns line up. A longer
    // score is printed whole: even 11 characters make a line of 24, which fits the buffer.
    std::snprintf(line, sizeof line, "%10s   %6d", name.c_str(), static_cast<int>(row.score));
    return line;
}

void TRecordsMenu::Create() {
    Build();
    focus = 1;
    shownTable = 1;
    onTables = false;
}

// Leaves focus and shownTable alone, unlike Create. The sprites are shown at alpha 0, in place but
// unseen until SetPanelAlpha raises them; one added here must be added there too, or it stays
// invisible.
void TRecordsMenu::Build() {
    ResetFade();
    CreatePanelFrame(panel, 2, 1000002, 2);
    panel.SetAlpha(0);
    panel.Show();
    title.CreateFromPack(kFormsPack, 40, 1001423, 420, 100, 400, 100, 2, 0);
    title.SetAlpha(0);
    title.Show();
    clearButton.Create(kFormsPack, 20, 21, 1001437, 1001436, -10, 425, 250, 150, 2, 0);
    worldButton.Create(kFormsPack, 22, 23, 1001439, 1001438, 225, 425, 250, 150, 2, 0);
    tableButtons[0].Create(kFormsPack, 24, 25, 1001425, 1001424, -60, 35, 300, 200, 2, 0);
    tableButtons[1].Create(kFormsPack, 26, 27, 1001427, 1001426, 90, 35, 300, 200, 2, 0);
    tableButtons[2].Create(kFormsPack, 28, 29, 1001429, 1001428, 240, 35, 300, 200, 2, 0);
    for (TMeshButton* button :
         {&clearButton, &worldButton, &tableButtons[0], &tableButtons[1], &tableButtons[2]}) {
        button->Show();
        button->SetBaseAlpha(0);
        button->SetInsets(40, 30);
    }
}

void TRecordsMenu::Open() {
    pickedRow = 0;
    OpenFade();
}

void TRecordsMenu::Close() {
    note.clear();
    CloseFade();
}

void TRecordsMenu::SetPanelAlpha(float alpha) {
    panel.SetAlpha(alpha);
    title.SetAlpha(alpha);
    for (TMeshButton* button :
         {&clearButton, &worldButton, &tableButtons[0], &tableButtons[1], &tableButtons[2]}) {
        button->SetAlpha(alpha);
    }
}

void TRecordsMenu::Update() {
    // Comes before the test of the state, so a panel that has been closed can finish its fade in
    // another state.
    FadeStep();
    if (gameState != gsRecords) return;
    for (TMeshButton* button :
         {&clearButton, &worldButton, &tableButtons[0], &tableButtons[1], &tableButtons[2]}) {
        button->Update();
    }
    for (int n = 1; n <= 3; ++n) {
        if (n == shownTable) {
            tableButtons[n - 1].HighlightOn();
        } else {
            tableButtons[n - 1].HighlightOff();
        }
    }
    if (onTables) {
        clearButton.HighlightOff();
        worldButton.HighlightOff();
    } else if (focus == 1) {
        clearButton.HighlightOn();
        worldButton.HighlightOff();
    } else {
        clearButton.HighlightOff();
        worldButton.HighlightOn();
    }

    iPrintsHide();
    const Vec2 scale{0.4f, 0.4f};
    const int table = shownTable >= 1 && shownTable <= 3 ? shownTable : 1;
    for (int r = 1; r <= kRowsPerTable; ++r) {
        // The picked row in yellow; a row with a replay to watch a lighter red.
        if (r == pickedRow) {
            iPrintColorSet(1, 1, 0, 1);
        } else if (HasRecordReplay(table, r)) {
            iPrintColorSet(1, 0.45f, 0.3f, 1);
        } else {
            iPrintColorSet(1, 0, 0, 1);
        }
        const std::string line = RecordLine(records.rows[table - 1][r - 1]);
        const Vec2 at{RowLeft(), RowY(r)};
        iPrint(line.c_str(), &at, &scale, 0.2f, firstFont);
    }
    iPrintColorSet(1, 0, 0, 1);
    if (!note.empty()) {
        const Vec2 small{0.3f, 0.3f};
        const Vec2 at{RowLeft(), RowY(kRowsPerTable + 1)};
        iPrint(note.c_str(), &at, &small, 0.2f, firstFont);
    }
}

void TRecordsMenu::WatchPickedRow() {
    const int table = shownTable >= 1 && shownTable <= 3 ? shownTable : 1;
    if (pickedRow < 1 || pickedRow > kRowsPerTable || !HasRecordReplay(table, pickedRow)) return;
    std::string error;
    // Loaded before anything is closed: on failure the message appears and the panel stays open
    // with its row still picked.
    std::optional<Replay> replay = LoadWatchableReplay(RecordReplayPath(table, pickedRow), error);
    if (!replay) {
        plat::ShowError("This replay cannot be watched: " + error, "Brimhollow");
        return;
    }
    PlayClickSound();
    iPrintsHide();
    Close();
    WatchReplay(std::move(*replay), WatchReturn::Records);
}

// The tables go round, from 3 to 1 and back, while the two bottom buttons stop at the ends; the
// sound plays even when nothing moved.
void TRecordsMenu::Move(bool right) {
    if (onTables) {
        if (right) {
            shownTable = shownTable >= 3 ? 1 : shownTable + 1;
        } else {
            shownTable = shownTable <= 1 ? 3 : shownTable - 1;
        }
    } else if (right && focus == 1) {
        focus = 2;
    } else if (!right && focus == 2) {
        focus = 1;
    }
    PlayMoveSoundGently();
}

void TRecordsMenu::AskClear() {
    iPrintsHide();
    Close();
    Ask(gsConfirmClearRecords, 2);  // clearing starts on "no"
    PlayClickSound();
}

void TRecordsMenu::OpenWorldPage() {
    if (!OpenWebTarget(WorldPageUrl(shownTable))) return;
    MinimizeGame();
    CloseOpenPanels();
    SwitchState(gsMainMenu);
}

void TRecordsMenu::Keys() {
    if (pickedRow != 0) {
        // In the rows: Up and Down walk them, Enter watches, Esc leaves them.
        if (MenuKeyClick(keys::Up)) pickedRow = static_cast<std::uint8_t>(pickedRow - 1);
        if (MenuKeyClick(keys::Down) && pickedRow < kRowsPerTable) pickedRow = static_cast<std::uint8_t>(pickedRow + 1);
        // Up from row 1 may have made pickedRow 0 just above; WatchPickedRow then finds no row and
        // does nothing.
        if (MenuKeyClick(keys::Enter)) {
            WatchPickedRow();
            return;
        }
        if (MenuKeyClick(keys::Esc)) pickedRow = 0;
        // Stops here so that the Esc that leaves the rows does not also close the panel below.
        return;
    }
    if (MenuKeyClick(keys::Right)) Move(true);
    if (MenuKeyClick(keys::Left)) Move(false);
    if (MenuKeyClick(keys::Up)) onTables = true;
    if (MenuKeyClick(keys::Down)) {
        // From the bottom buttons down into the table's rows.
        if (!onTables) pickedRow = 1;
        // Cleared only after the test above, so Down leads from the tables to the bottom buttons
        // first and into the rows on the next press.
        onTables = false;
    }
    if (MenuKeyClick(keys::Enter)) {
        if (onTables) {
            onTables = false;
        } else if (focus == 1) {
            AskClear();
            // Returns so that an Esc in the same frame cannot lead to the main menu over the
            // question.
            return;
        } else {
            OpenWorldPage();
            return;
        }
    }
    if (MenuKeyClick(keys::Esc)) {
        Close();
        BackToMainMenu();
    }
}

void TRecordsMenu::Hover(int px, int py) {
    pickedRow = RowAt(px, py);
    const std::uint8_t before = focus;
    if (clearButton.Contains(px, py)) {
        focus = 1;
        clearButton.HighlightOn();
        onTables = false;
    } else {
        clearButton.HighlightOff();
    }
    if (worldButton.Contains(px, py)) {
        focus = 2;
        worldButton.HighlightOn();
        onTables = false;
    } else {
        worldButton.HighlightOff();
    }
    // Pointing at a table button is enough to show its table, so Click needs no case for it. If
    // two areas hold the pointer, the later table wins.
    for (int n = 1; n <= 3; ++n) {
        if (tableButtons[n - 1].Contains(px, py)) {
            shownTable = static_cast<std::uint8_t>(n);
            tableButtons[n - 1].HighlightOn();
            onTables = true;
        } else {
            tableButtons[n - 1].HighlightOff();
        }
    }
    if (focus != before) PlayMoveSound();
}

void TRecordsMenu::Click(int px, int py) {
    // Rows come first, so a point in both a row and a button counts as the row. A row without a
    // replay is picked, but nothing else happens.
    if (const std::uint8_t row = RowAt(px, py); row != 0) {
        pickedRow = row;
        WatchPickedRow();
    } else if (clearButton.Contains(px, py)) {
        AskClear();
    } else if (worldButton.Contains(px, py)) {
        OpenWorldPage();
    }
}

void TRecordsMenu::Dump(nlohmann::json& menus) const {
    menus["recordsMenu"] = {{"focus", focus},
                            {"open", open},
                            {"fade", fade},
                            {"shownTable", shownTable},
                            {"onTables", onTables},
                            {"note", note}};
}
