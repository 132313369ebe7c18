// The replays folder: the last game, and the table rows' replays moving with
// their records as rows are inserted, pushed out and cleared. Each test runs
// in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/player_files.h"
#include "storage/replay_file.h"
#include "storage/replay_library.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the replay library against real files in a scratch data folder. Replays are written as
// tiny byte strings whose values tell them apart, and Rows() turns a whole table into a list of
// those values, so one comparison shows where each replay ended up. The tests then cover
// inserting, clearing, failed writes and reading back, with the expected error texts.
class ReplayLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::ScratchFolder("brim-replays");
        SetDataFolder(dir_ / "data");
        // Empties the list of written files, so that a test comparing the list sees only its own
        // saves.
        TakeFilesWritten();
    }
    void TearDown() override {
        // The data folder is set through a free function and outlasts the fixture, so it is
        // pointed away before the scratch folder is deleted.
        SetDataFolder("data");
        fs::remove_all(dir_);
    }
    // What each row of a table holds: the one byte its replay was written
    // with, 0 for none.
    static std::vector<int> Rows(int table) {
        // Index 0 is row 1. A replay holding the byte 0 would look like an empty row, so the tests
        // write other values.
        std::vector<int> rows;
        for (int r = 1; r <= kRowsPerTable; ++r) {
            const auto bytes = test_support::ReadFile(RecordReplayPath(table, r));
            rows.push_back(HasRecordReplay(table, r) ? bytes.at(0) : 0);
        }
        return rows;
    }
    fs::path dir_;
};

TEST_F(ReplayLibraryTest, TheLastGameIsWrittenInAFolderMadeForIt) {
    ASSERT_TRUE(SaveLastReplay(Bytes{1, 2, 3}));
    ASSERT_TRUE(SaveLastReplay(Bytes{4, 5}));
    EXPECT_EQ(LastReplayPath(), (dir_ / "data/replays/last.bhreplay").string());
    EXPECT_EQ(test_support::ReadFile(LastReplayPath()), (std::vector<unsigned char>{4, 5}));
    // Two saves to the same path give two entries, and no temporary file is listed.
    EXPECT_EQ(TakeFilesWritten(), (std::vector<std::string>{LastReplayPath(), LastReplayPath()}));
    // The row is padded to two digits and the table is not: row 4 gives row04, row 10 gives row10.
    EXPECT_EQ(RecordReplayPath(2, 4), (dir_ / "data/replays/table2-row04.bhreplay").string());
    EXPECT_EQ(RecordReplayPath(3, 10), (dir_ / "data/replays/table3-row10.bhreplay").string());
}

TEST_F(ReplayLibraryTest, ARowsReplayIsOfferedOnlyWhileItIsThatRowsGame) {
    Replay replay;
    replay.logicVersion = 1;
    replay.difficulty = 2;
    replay.name = "Vex";
    replay.summary.score = 4200;
    ASSERT_TRUE(KeepRecordReplay(2, 1, EncodeReplay(replay)));
    RecordRow row{};
    SetRowName(row, "Vex");
    row.score = 4200;
    EXPECT_TRUE(RecordReplayOffered(2, 1, row));
    RecordRow other = row;
    other.score = 4100;  // records.dat made again: another game in that row
    EXPECT_FALSE(RecordReplayOffered(2, 1, other));
    other = row;
    SetRowName(other, "Anonymous2");
    EXPECT_FALSE(RecordReplayOffered(2, 1, other));
    EXPECT_FALSE(RecordReplayOffered(2, 2, row));  // no file
    // The file of another table's game; a damaged one is offered, so that
    // watching it says why.
    replay.difficulty = 3;
    ASSERT_TRUE(KeepRecordReplay(2, 1, EncodeReplay(replay)));
    EXPECT_FALSE(RecordReplayOffered(2, 1, row));
    ASSERT_TRUE(KeepRecordReplay(2, 1, Bytes{1, 2, 3}));
    EXPECT_TRUE(RecordReplayOffered(2, 1, row));
    // A name typed with what the game does not send matches its cleaned form.
    replay.difficulty = 2;
    ASSERT_TRUE(KeepRecordReplay(2, 1, EncodeReplay(replay)));
    SetRowName(row, "V|ex");
    EXPECT_TRUE(RecordReplayOffered(2, 1, row));
}

TEST_F(ReplayLibraryTest, RowsMoveDownWithTheirRecordsAndTheLastIsPushedOut) {
    // Fills from row 1 downwards: keeping a replay pushes the rows from there on down, so in this
    // order nothing already placed moves. Each byte is its row number, which shows later where it
    // came from.
    auto filled = [](std::vector<int> gaps) {
        for (int r = 1; r <= kRowsPerTable; ++r) {
            if (std::find(gaps.begin(), gaps.end(), r) == gaps.end()) {
                EXPECT_TRUE(KeepRecordReplay(2, r, Bytes{std::uint8_t(r)}));
            }
        }
    };
    const struct {
        const char* what;
        std::vector<int> gaps;  // rows without a replay before the insert
        int row;
        // Gaps move like replays. With row 6 empty and an insert at 2, old rows 2 to 5 land on 3
        // to 6, the gap on 7, old 7 to 9 on 8 to 10, and old row 10 drops out.
        std::vector<int> after;
    } cases[] = {
        {"into a full table", {}, 4, {1, 2, 3, 99, 4, 5, 6, 7, 8, 9}},
        {"at the top", {}, 1, {99, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"at the last row", {}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 99}},
        {"above a row without one", {6}, 2, {1, 99, 2, 3, 4, 5, 0, 7, 8, 9}},
        {"into an empty table", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, {99, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one scratch folder, so replays left by the previous case would otherwise
        // fill this one's gaps.
        ASSERT_TRUE(ClearTableReplays(2));
        ASSERT_TRUE(ClearTableReplays(3));
        filled(c.gaps);
        ASSERT_TRUE(KeepRecordReplay(3, 5, Bytes{77}));
        ASSERT_TRUE(KeepRecordReplay(2, c.row, Bytes{99}));
        EXPECT_EQ(Rows(2), c.after);
        EXPECT_EQ(Rows(3), (std::vector<int>{0, 0, 0, 0, 77, 0, 0, 0, 0, 0}));  // another table stays
    }
}

TEST_F(ReplayLibraryTest, ClearingATableRemovesOnlyItsReplays) {
    // The byte names both table and row: table 2, row 7 holds 27, and table 2, row 10 holds 30.
    for (int t = 1; t <= 3; ++t)
        for (int r : {1, 7, 10}) ASSERT_TRUE(KeepRecordReplay(t, r, Bytes{std::uint8_t(10 * t + r)}));
    ASSERT_TRUE(SaveLastReplay(Bytes{5}));
    ASSERT_TRUE(ClearTableReplays(1));
    EXPECT_EQ(Rows(1), std::vector<int>(10, 0));
    EXPECT_EQ(Rows(2), (std::vector<int>{21, 0, 0, 0, 0, 0, 27, 0, 0, 30}));
    // The last game's replay lies in the same folder as the tables' replays, so clearing has to
    // pick files by table.
    EXPECT_TRUE(fs::exists(LastReplayPath()));
    EXPECT_TRUE(ClearTableReplays(1));  // nothing left to remove is no failure
}

TEST_F(ReplayLibraryTest, FailuresAreToldAndTheRowsStayBesideTheirRecords) {
    for (int r = 1; r <= kRowsPerTable; ++r) ASSERT_TRUE(KeepRecordReplay(1, r, Bytes{std::uint8_t(r)}));
    // The temporary file's place is taken: the new replay cannot be written,
    // but the rows below still move down, as their records did.
    fs::create_directory(RecordReplayPath(1, 3) + ".tmp");
    const SaveResult failed = KeepRecordReplay(1, 3, Bytes{99});
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message, RecordReplayPath(1, 3) +
                                  " cannot be written: something else is in the place of its temporary file.");
    // The failed write is not rolled back: row 3 is left empty, old rows 3 to 9 are now 4 to 10,
    // and old row 10 is gone.
    EXPECT_EQ(Rows(1), (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7, 8, 9}));

    // Each pair breaks one bound only: tables run from 1 to 3 and rows from 1 to 10.
    for (auto [table, row] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 11}}) {
        EXPECT_TRUE(RecordReplayPath(table, row).empty());
        EXPECT_FALSE(HasRecordReplay(table, row));
        EXPECT_FALSE(KeepRecordReplay(table, row, Bytes{1}));
    }
    EXPECT_FALSE(ClearTableReplays(0));

    // A file where the folder belongs.
    fs::remove_all(ReplaysFolder());
    { std::ofstream(ReplaysFolder()) << "x"; }
    const SaveResult noFolder = SaveLastReplay(Bytes{1});
    EXPECT_FALSE(noFolder);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(noFolder.message.rfind(ReplaysFolder() + " cannot be made as a folder: ", 0), 0u)
        << noFolder.message;
}

TEST_F(ReplayLibraryTest, AReplayFileIsReadWholeOrToldWhyNot) {
    ASSERT_TRUE(SaveLastReplay(Bytes{1, 2, 3}));
    std::string error;
    EXPECT_EQ(ReadReplayBytes(LastReplayPath(), error), (Bytes{1, 2, 3}));
    EXPECT_FALSE(ReadReplayBytes((dir_ / "none.bhreplay").string(), error));
    EXPECT_EQ(error, (dir_ / "none.bhreplay").string() + " cannot be read: there is no such file.");
    // The folder exists because of the save above, so this reaches the "not a file" answer and not
    // the "no such file" one.
    EXPECT_FALSE(ReadReplayBytes(ReplaysFolder(), error));
    EXPECT_EQ(error, ReplaysFolder() + " cannot be read: it is not a file.");
}

}  // namespace
