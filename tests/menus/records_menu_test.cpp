/*
 * Drives the high-score panel with keys, the pointer and directly set fields, then checks the game
 * state, printed text, saved bytes and opened pages. The fixture opens the panel from the main
 * menu before a test body runs, and the table prints as name, score, name, score down ten rows, an
 * order by which several checks index the prints. Tables and rows count from 1 in the menu and for
 * kept replays but from 0 in records.rows, so the menu's table 2 is rows[1]. The question before a
 * clear is asked through exitMenu, which also asks about leaving the game.
 */
#include <cstring>

#include "support/menu_fixture.h"
#include "game/replay_watch.h"
#include "net/service_settings.h"
#include "storage/replay_library.h"
#include "support/scratch.h"

namespace menus_test {
namespace {

TEST(RecordRowCells, NameClampedToItsStoredLengthAndNeverAFormat) {
    const struct {
        std::uint8_t length;
        const char* name;
        std::int32_t score;
        const char* shownName;
        const char* shownScore;
    } cases[] = {
        {10, "Anonymous1", 3000, "Anonymous1", "3000"},
        {3, "Bob", 1234567, "Bob", "1234567"},
        {200, "%s%n%x%d%p", 5, "%s%n%x%d%p", "5"},  // clamped to 10
        {0, "", -40, "", "-40"},
    };
    for (const auto& c : cases) {
        RecordRow row{};
        row.nameLength = c.length;
        // At most ten bytes are copied and no terminator, so a full name has no zero after it and
        // the stored length alone says where it ends. With 200 stored, a reader that trusted the
        // length would run on into the bytes after the name.
        std::memcpy(row.name, c.name, std::min<std::size_t>(10, std::strlen(c.name)));
        row.score = c.score;
        EXPECT_EQ(RecordRowCells(row).name, c.shownName);
        EXPECT_EQ(RecordRowCells(row).score, c.shownScore);
    }
}

// Starts each test on the open records panel. A failed assertion in SetUp is fatal, so the test
// body is then skipped instead of running in another menu.
class RecordsMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        mainMenu.Activate(4);
        ASSERT_EQ(gameState, gsRecords);
        Frames(30);
        Drain();
    }
};

// The line about an unsent replay breaks into lines inside the frame (from
// 150 px down), above the table.
TEST_F(RecordsMenuTest, TheNoteStaysInsideThePanel) {
    recordsMenu.note = "Your replay was not sent, and it could not be kept.";
    Frames(1);
    auto prints = impact::Prints();
    // The table takes prints 0 to 19, so the note starts at 20. More than 21 prints means the note
    // takes at least two lines, without which the test would not show any wrapping.
    ASSERT_GT(prints.size(), 21u);
    std::string said;
    for (std::size_t i = 20; i < prints.size(); ++i) {
        const impact::PixelBox box = impact::PrintBox(prints[i]);
        EXPECT_GE(box.left, 20);
        EXPECT_LE(box.right, 440);
        EXPECT_GT(box.top, 150);
        EXPECT_LT(box.bottom, impact::PrintBox(prints[0]).top);
        // Joining the lines with single spaces must give back the note exactly, so a lost word, or
        // a break inside one, fails the comparison below.
        said += (said.empty() ? "" : " ") + prints[i].text;
    }
    EXPECT_EQ(said, recordsMenu.note);
}

TEST_F(RecordsMenuTest, KeysMoveBetweenTablesAndBottomButtons) {
    // Each step goes on from the state the last one left. The bottom buttons stop at the end (a
    // second Right stays on 2), while the tables wrap: Left from 1 shows 3, and Right from 3 shows
    // 1.
    const struct {
        int key;
        bool onTables;
        int shownTable, focus;
    } steps[] = {
        {keys::Right, false, 1, 2}, {keys::Right, false, 1, 2}, {keys::Left, false, 1, 1},
        {keys::Up, true, 1, 1},     {keys::Left, true, 3, 1},   {keys::Right, true, 1, 1},
        {keys::Right, true, 2, 1},  {keys::Enter, false, 2, 1},  // Enter only leaves the tables
    };
    for (const auto& s : steps) {
        Press(s.key);
        EXPECT_EQ(recordsMenu.onTables, s.onTables);
        EXPECT_EQ(recordsMenu.shownTable, s.shownTable);
        EXPECT_EQ(recordsMenu.focus, s.focus);
    }
    EXPECT_EQ(gameState, gsRecords);
}

TEST_F(RecordsMenuTest, ARowsReplayIsWatchedAndEscReturnsToThePanel) {
    const auto golden = test_support::ReadFile(std::filesystem::path(BRIM_SOURCE_DIR) /
                                               "tests/replay/golden/d1-pause-boss-key.bhreplay");
    ASSERT_TRUE(KeepRecordReplay(1, 1, golden));
    // Row 1 is that game's row.
    std::string error;
    const std::optional<Replay> game = DecodeReplay(golden, error);
    ASSERT_TRUE(game) << error;
    // The row must carry the replay's own name and score, or the replay is not offered for it and
    // Enter does nothing.
    SetRowName(records.rows[0][0], game->name);
    records.rows[0][0].score = static_cast<std::int32_t>(game->summary.score);
    // Five bytes, too few to be a whole replay, so row 2 has a kept file that fails on opening.
    // That is answered with a box, unlike row 3, which has no file and stays silent.
    const std::uint8_t damaged[] = {'B', 'H', 'R', 'P', 1};
    ASSERT_TRUE(KeepRecordReplay(1, 2, damaged));
    Press(keys::Down);
    EXPECT_EQ(recordsMenu.pickedRow, 1);
    Press(keys::Down);
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_EQ(plat::headless::TakeBoxesShown().size(), 1u);  // says why, changes nothing
    Press(keys::Down);
    Press(keys::Enter);  // row 3: no replay, nothing happens
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_TRUE(plat::headless::TakeBoxesShown().empty());

    Press(keys::Up);
    Press(keys::Up);
    Press(keys::Enter);
    ASSERT_EQ(gameState, gsWatching);
    EXPECT_FALSE(inMainMenu);
    Frames(50);
    // 50 frames from the call above and one that had already run when it began.
    EXPECT_EQ(replayWatch.player->FramesRun(), 51u);
    Press(keys::Esc);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_FALSE(replayWatch.active);
    EXPECT_EQ(recordsMenu.pickedRow, 0);
    EXPECT_EQ(records.rows[0][0].score, static_cast<std::int32_t>(game->summary.score));  // watching entered nothing

    // The pointer: over row 2's line (world y 4.5 - 2.06, x from -9.5) it is
    // picked; a click on row 1 watches.
    HoverAt(static_cast<int>((-9.5 + 16 + 3) * 25), static_cast<int>((12 - (4.5 - 2.06)) * 25));
    EXPECT_EQ(recordsMenu.pickedRow, 2);
    // World units become pixels at 25 a unit, from x = -16 at the left edge and y = 12 at the top.
    // Rows lie 1.03 apart, so row 1 is at 4.5 - 1.03 = 3.47, and (12 - 3.47) * 25 gives pixel 213.
    ClickAt(static_cast<int>((-9.5 + 16 + 3) * 25), static_cast<int>((12 - (4.5 - 1.03)) * 25));
    EXPECT_EQ(gameState, gsWatching);
}

TEST_F(RecordsMenuTest, AnOldRowsReplayIsNotOfferedForTheRowThatTookItsPlace) {
    const auto golden = test_support::ReadFile(std::filesystem::path(BRIM_SOURCE_DIR) /
                                               "tests/replay/golden/d1-pause-boss-key.bhreplay");
    ASSERT_TRUE(KeepRecordReplay(1, 1, golden));  // records.dat's row 1 is another game
    Press(keys::Down);
    EXPECT_EQ(recordsMenu.pickedRow, 1);
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecords);
    // A replay that does not match its row is passed over without a box, as if none were kept.
    EXPECT_TRUE(plat::headless::TakeBoxesShown().empty());
}

TEST_F(RecordsMenuTest, PrintsTheShownTableAndHoverShowsAnother) {
    auto texts = PrintedTexts();
    ASSERT_EQ(texts.size(), 20u);  // a name and a score a row
    EXPECT_EQ(texts[0], "Anonymous1");
    EXPECT_EQ(texts[1], "3000");
    EXPECT_EQ(texts[19], "300");
    // Index 2 is the third table's button, as the buttons count from 0 and shownTable from 1.
    const auto [x, y] = Centre(recordsMenu.tableButtons[2]);
    HoverAt(x + 30, y);  // right of the overlap with table 2
    EXPECT_EQ(recordsMenu.shownTable, 3);
    EXPECT_TRUE(recordsMenu.onTables);
    EXPECT_EQ(PrintedTexts()[0], "Anonymous3");
}

// Names of any width and scores to seven digits: every name ends where the
// others do, every score too, the widest never reaching its neighbour or the
// panel's frame (its inner edge at 440 px).
TEST_F(RecordsMenuTest, ColumnsLineUpAndStayInsideThePanel) {
    const struct {
        const char* name;
        std::int32_t score;
    } rows[] = {{"Il", 9999999}, {"WWWWWWWWWW", 7}, {"Anonymous", 1234567}, {"", 0},
                {"MMMMMMMMMM", 99999999}};
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        RecordRow& row = records.rows[0][r];
        row.nameLength = static_cast<std::uint8_t>(std::strlen(rows[r].name));
        std::memcpy(row.name, rows[r].name, row.nameLength);
        row.score = rows[r].score;
    }
    Frames(1);
    const auto prints = impact::Prints();
    // Row 4's empty name must still be printed, or the 2 * r indexing below would slip by one from
    // there on.
    ASSERT_EQ(prints.size(), 20u);
    const auto rightEnd = [](const impact::PrintView& p) { return p.x + impact::PrintWidth(p); };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].name);
        const impact::PrintView& name = prints[2 * r];
        const impact::PrintView& score = prints[2 * r + 1];
        // Print 6 is the empty name, so its right end is the column's edge itself, with no letter
        // widths in it.
        EXPECT_NEAR(rightEnd(name), rightEnd(prints[6]), 1e-3);  // row 4's name
        EXPECT_NEAR(rightEnd(score), rightEnd(prints[1]), 1e-3);
        EXPECT_GE(name.x, -9.5f - 1e-3f);
        EXPECT_LT(rightEnd(name), score.x);
        EXPECT_LE(impact::PrintBox(score).right, 440);
    }
}

TEST_F(RecordsMenuTest, WorldPageOfTableOneEndsInTypeZeroAndReturnsToTheMainMenu) {
    Press(keys::Right);
    // Clears what the Right key left behind, so the sounds counted at the end belong to Enter
    // alone.
    Drain();
    Press(keys::Enter);
    const auto opened = plat::headless::TakeShellOpens();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], WorldPageUrl(1));
    EXPECT_TRUE(opened[0].ends_with("type=0"));
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_FALSE(recordsMenu.open);
    const Sounds sounds = TakeSounds();
    EXPECT_EQ(sounds.move + sounds.click, 0);
}

TEST_F(RecordsMenuTest, ClearingTableTwoRewritesOnlyTableTwo) {
    // Distinct rows everywhere so any stray change shows.
    for (int t = 0; t < 3; ++t) {
        for (int r = 0; r < 10; ++r) {
            SetRowName(records.rows[t][r], "P" + std::to_string(t) + std::to_string(r));
            // Scores fall down a table and differ between tables: t = 1, r = 2 gives 10000 - 200 -
            // 1 = 9799 under the name P12.
            records.rows[t][r].score = 10000 - 100 * r - t;
        }
    }
    ASSERT_TRUE(SaveRecords());
    const RecordTable before = records;
    recordsMenu.shownTable = 2;
    const auto [x, y] = Centre(recordsMenu.clearButton);
    ClickAt(x, y);
    ASSERT_EQ(gameState, gsConfirmClearRecords);
    EXPECT_EQ(exitMenu.focus, 2);  // the question starts on no
    EXPECT_FALSE(recordsMenu.open);
    EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"Do You Want To", "Clear The High",
                                                         "Scores Table?"}));
    // SaveRecords above also wrote records.dat. Without this, the Wrote check below could pass on
    // that earlier write.
    Drain();
    Press(keys::Left);
    ASSERT_EQ(exitMenu.focus, 1);
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_TRUE(recordsMenu.open);
    EXPECT_FALSE(MeshVisible(exitMenu.panel.mesh));
    EXPECT_TRUE(Wrote("records.dat"));

    const auto bytes = ReadFile("data/records.dat");
    // The file is the table's raw bytes, so the size has to match before they are copied over a
    // RecordTable.
    ASSERT_EQ(bytes.size(), sizeof(RecordTable));
    RecordTable saved;
    std::memcpy(&saved, bytes.data(), sizeof saved);
    for (int t = 0; t < 3; ++t) {
        for (int r = 0; r < 10; ++r) {
            SCOPED_TRACE(std::to_string(t) + "/" + std::to_string(r));
            const RecordRow& row = saved.rows[t][r];
            if (t == 1) {
                EXPECT_EQ(RowName(row), "Anonymous");
                // Default scores step down by 300, from 3000 in the first row to 300 in the tenth.
                EXPECT_EQ(row.score, (10 - r) * 300);
            } else {
                // Compares whole rows byte by byte, so a change past the end of a name is caught
                // too.
                EXPECT_EQ(std::memcmp(&row, &before.rows[t][r], sizeof row), 0);
            }
        }
    }
    EXPECT_EQ(std::memcmp(&saved, &records, sizeof saved), 0);
}

TEST_F(RecordsMenuTest, FailedWriteKeepsTheOldFile) {
    const auto old = ReadFile("data/records.dat");
    // A directory holding the temporary file's name stops a file from being created there, so the
    // save fails before the old records are replaced.
    fs::create_directory("data/records.dat.tmp");  // the replacement cannot be written
    recordsMenu.AskClear();
    exitMenu.focus = 1;
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_EQ(ReadFile("data/records.dat"), old);
}

TEST_F(RecordsMenuTest, NoGoesBackToTheRecordsAndTheNextQuestionStartsOnNo) {
    recordsMenu.AskClear();
    Press(keys::Esc);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_TRUE(recordsMenu.open);
    EXPECT_FALSE(Wrote("records.dat"));
    Press(keys::Esc);  // records -> main menu
    ASSERT_EQ(gameState, gsMainMenu);
    Press(keys::Esc);  // main menu -> exit question
    ASSERT_EQ(gameState, gsConfirmExitGame);
    // The earlier question was also asked through exitMenu, so this shows that a new one starts on
    // no again.
    EXPECT_EQ(exitMenu.focus, 2);
}

}  // namespace
}  // namespace menus_test
