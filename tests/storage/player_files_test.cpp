// Settings and high-score files: defaults, short files, clamped lengths, the
// boss-state file, atomic writes, the player's data folder and taking over
// the files of the older layout. Each test runs in a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "common/switches.h"
#include "storage/player_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, so a comparison simply fails. Tests that
// index the result need the file to be there.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content but creates no folders. The stream closes on return, so the bytes
// can be read straight away.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The default files, spelled out byte by byte.
Bytes DefaultSettingsBytes() { return {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0}; }

// Builds 30 rows of 16 bytes, 480 in all: a length byte, ten name characters, one unused byte and
// a four-byte score. Other tests rely on these offsets when they patch single bytes.
Bytes DefaultRecordsBytes() {
    Bytes b;
    for (int t = 1; t <= 3; ++t) {
        for (int r = 1; r <= 10; ++r) {
            const std::string name = "Anonymous" + std::to_string(t);
            // "Anonymous" has nine letters and the table digit makes ten, so the name fills its
            // field and needs no padding.
            b.push_back(10);
            b.insert(b.end(), name.begin(), name.end());
            b.push_back(0);  // unused
            const std::int32_t score = (11 - r) * 300;
            // Low byte first: the top score of 3000 is 0x0BB8 and is stored as B8 0B 00 00.
            for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(score >> (8 * i)));
        }
    }
    return b;
}

// Gives each test its own working directory with an empty data folder, so relative paths such as
// "data/settings.dat" never touch real files.
class PersistentDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("brim-storage-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run may still be here.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        fs::current_path(dir_);
        // The list of written files outlives a test, so whatever an earlier one left is dropped.
        TakeFilesWritten();
    }
    // Some tests move the data folder, so it is reset here. The working directory is restored
    // before the scratch folder is deleted, so the process is not left inside a removed directory.
    void TearDown() override {
        SetDataFolder("data");
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

TEST_F(PersistentDataTest, FirstStartWritesTheDefaultsByteForByte) {
    // Starts away from the default, so the 1 expected below has to come from the load.
    difficulty = 3;
    ApplyBossState(LoadPersistentData());

    EXPECT_EQ(ReadBytes("data/settings.dat"), DefaultSettingsBytes());
    EXPECT_EQ(ReadBytes("data/records.dat"), DefaultRecordsBytes());
    EXPECT_EQ(difficulty, 1);
    EXPECT_EQ(settings.windowed, 1);
    EXPECT_EQ(settings.bossKey, 88);
    EXPECT_EQ(RowName(records.rows[2][0]), "Anonymous3");
    EXPECT_EQ(records.rows[0][9].score, 300);
    // The order is part of the check: settings are written before records.
    EXPECT_EQ(TakeFilesWritten(), (std::vector<std::string>{SettingsPath(), RecordsPath()}));
    // Written through a temporary file that is gone afterwards.
    EXPECT_FALSE(fs::exists("data/settings.dat.tmp"));
}

TEST_F(PersistentDataTest, ExistingFilesAreReadAndNotRewritten) {
    Bytes s = DefaultSettingsBytes();
    s[0] = 0;       // full screen
    s[14] = 59;     // F1
    s.push_back(0xEE);  // bytes past the record are ignored
    WriteBytes("data/settings.dat", s);
    Bytes r = DefaultRecordsBytes();
    // Byte 12 is the low byte of the first score, after the length, ten name bytes and the unused
    // one. Raising it by one turns 3000 into 3001.
    r[12] = 0xB9;  // table 1 row 1: 0x0BB8 (3000) becomes 0x0BB9
    WriteBytes("data/records.dat", r);

    LoadPersistentData();

    EXPECT_EQ(settings.windowed, 0);
    EXPECT_EQ(settings.bossKey, 59);
    EXPECT_EQ(records.rows[0][0].score, 3001);
    EXPECT_TRUE(TakeFilesWritten().empty());
    // The extra byte is still in the file, so loading did not trim it to the record's size.
    EXPECT_EQ(ReadBytes("data/settings.dat"), s);
}

TEST_F(PersistentDataTest, AFileShorterThanItsRecordStopsTheStartNamingTheFile) {
    struct Case {
        const char* path;
        std::size_t size;
        const char* sizeText;
    };
    // A settings record takes 18 bytes and the tables take 480, so 17 and 479 are each one byte
    // short. The empty file shows that existing with no content is not treated as missing.
    for (const Case c : {Case{"data/settings.dat", 17, "17"}, Case{"data/settings.dat", 0, "0"},
                         Case{"data/records.dat", 479, "479"}}) {
        SCOPED_TRACE(c.path);
        fs::remove("data/settings.dat");
        fs::remove("data/records.dat");
        // The records case gets a complete settings file, so the only thing wrong is the file the
        // error has to name.
        if (std::string(c.path) == RecordsPath())
            WriteBytes(SettingsPath(), DefaultSettingsBytes());
        WriteBytes(c.path, Bytes(c.size, 1));
        try {
            LoadPersistentData();
            // Records a failure without ending the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const PersistentDataError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.path), std::string::npos) << what;
            EXPECT_NE(what.find(c.sizeText), std::string::npos) << what;
        }
    }
}

TEST_F(PersistentDataTest, LengthBytesAboveTenAreClamped) {
    Bytes s = DefaultSettingsBytes();
    // Byte 3 is the length of the country text, whose field holds ten characters.
    s[3] = 200;
    WriteBytes("data/settings.dat", s);
    Bytes r = DefaultRecordsBytes();
    // Ten rows of table 1 and three of table 2 come first, so row 14 starts at byte 16 * 13 = 208
    // with its length byte.
    r[16 * 13] = 200;  // table 2, row 4
    WriteBytes("data/records.dat", r);

    LoadPersistentData();

    EXPECT_EQ(settings.addTextLength, 10);
    // The default text bytes are all zero, yet the size is 10: the stored length decides where the
    // text ends, not the first NUL.
    EXPECT_EQ(CountryText(settings).size(), 10u);
    EXPECT_EQ(records.rows[1][3].nameLength, 10);
    EXPECT_EQ(RowName(records.rows[1][3]), "Anonymous2");
}

TEST_F(PersistentDataTest, BossStateFileIsAppliedAndDeletedWhateverItHolds) {
    // The first byte is the game state to return to. The 9s are filler that must not disturb it.
    WriteBytes("data/boss.dat", {gsPaused, 0, 9, 9, 9, 9, 9, 9});
    gameState = 0;
    // Set to true so the check below can tell that returning to a paused game also leaves the main
    // menu.
    inMainMenu = true;
    ApplyBossState(LoadPersistentData());
    EXPECT_EQ(gameState, gsPaused);
    EXPECT_FALSE(inMainMenu);
    EXPECT_FALSE(fs::exists("data/boss.dat"));

    // Short, and naming no state: nothing applied, still deleted.
    WriteBytes("data/boss.dat", {200});
    gameState = gsMainMenu;
    ApplyBossState(LoadPersistentData());
    // The value 200 is not a state, so the one set just before the load stays.
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_FALSE(fs::exists("data/boss.dat"));
}

TEST_F(PersistentDataTest, SavesReplaceTheFileAndAFailedWriteLeavesTheOldOneWhole) {
    LoadPersistentData();
    // The first load wrote the default files. Their names are dropped so the lists checked below
    // hold only what the saves wrote.
    TakeFilesWritten();

    settings.musicOn = 0;
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadBytes("data/settings.dat")[2], 0);
    EXPECT_EQ(TakeFilesWritten(), std::vector<std::string>{SettingsPath()});

    // The temporary file's place is taken: the write cannot even start.
    const Bytes before = ReadBytes("data/records.dat");
    // A folder at the temporary path cannot be opened as a file, so the save fails before it
    // touches the real one.
    fs::create_directory("data/records.dat.tmp");
    records.rows[0][0].score = 99999;
    const SaveResult failed = SaveRecords();
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message, RecordsPath() +
                                  " cannot be written: something else is in the place of its "
                                  "temporary file.");
    EXPECT_EQ(ReadBytes("data/records.dat"), before);
    // A failed save must not be listed as a written file.
    EXPECT_TRUE(TakeFilesWritten().empty());
    EXPECT_EQ(records.rows[0][0].score, 99999);  // memory keeps the change

    // The next save tries again and goes through once the way is clear.
    fs::remove("data/records.dat.tmp");
    ASSERT_TRUE(SaveRecords());
    // 99999 is 0x1869F, so the low byte at offset 12 becomes 0x9F. The value comes from memory,
    // where the failed save left it.
    EXPECT_EQ(ReadBytes("data/records.dat")[12], 99999 & 0xFF);
    EXPECT_EQ(TakeFilesWritten(), std::vector<std::string>{RecordsPath()});

    // A folder that does not exist.
    EXPECT_FALSE(WriteFileAtomically("missing/settings.dat", &settings, sizeof settings));
}

// Replacing a file by renaming another over it would turn a link into a plain file. The save
// therefore has to find the real target and replace that, through absolute links and chains of
// relative ones.
TEST_F(PersistentDataTest, SavesWriteThroughSymbolicLinksAndKeepThem) {
    fs::create_directories("synced/deeper");
    struct Case {
        const char* name;
        std::function<void()> link;  // makes data/settings.dat a link
        fs::path target;             // the file that must receive the bytes
    };
    const Case cases[] = {
        {"absolute", [] { fs::create_symlink(fs::absolute("synced/settings.dat"), "data/settings.dat"); },
         "synced/settings.dat"},
        {"relative, two hops",
         [] {
             // A relative link is resolved from the folder that holds it, not from the working
             // directory. The hop in synced leads to synced/deeper, and the link in data climbs
             // out with "..".
             fs::create_symlink("deeper/settings.dat", "synced/hop.dat");
             fs::create_symlink("../synced/hop.dat", "data/settings.dat");
         },
         "synced/deeper/settings.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fs::remove deletes the link itself and not its target, and does nothing when the path is
        // absent. Both places must be free, since create_symlink fails on an existing name.
        fs::remove("data/settings.dat");
        fs::remove("synced/hop.dat");
        // The target already holds settings.
        WriteBytes(c.target, DefaultSettingsBytes());
        c.link();
        LoadPersistentData();
        settings.musicOn = 0;
        ASSERT_TRUE(SaveSettings());
        EXPECT_TRUE(fs::is_symlink("data/settings.dat"));
        EXPECT_EQ(ReadBytes(c.target)[2], 0);
        // The temporary file belongs beside the real target, so this is where a leftover would
        // show.
        EXPECT_FALSE(fs::exists(c.target.string() + ".tmp"));
        fs::remove(c.target);
    }

    // A link whose target is missing: the defaults are written through it.
    fs::remove("data/settings.dat");
    fs::create_symlink("../synced/new.dat", "data/settings.dat");
    LoadPersistentData();
    EXPECT_TRUE(fs::is_symlink("data/settings.dat"));
    EXPECT_EQ(ReadBytes("synced/new.dat"), DefaultSettingsBytes());

    // A loop of links is refused, and stays as it was.
    fs::remove("data/records.dat");
    // The link names itself, so following it never reaches a file. The save has to give up and
    // report failure.
    fs::create_symlink("records.dat", "data/records.dat");
    EXPECT_FALSE(SaveRecords());
    EXPECT_TRUE(fs::is_symlink("data/records.dat"));
}

TEST_F(PersistentDataTest, FirstStartInAnEmptyDataHomeMakesTheFolderAndTheDefaults) {
    // None of these nested folders exists yet, so the load has to create the whole chain before it
    // can write.
    SetDataFolder(dir_ / "home/.local/share/brimhollow");
    ApplyBossState(LoadPersistentData());
    EXPECT_EQ(ReadBytes(dir_ / "home/.local/share/brimhollow/settings.dat"),
              DefaultSettingsBytes());
    EXPECT_EQ(ReadBytes(dir_ / "home/.local/share/brimhollow/records.dat"),
              DefaultRecordsBytes());
    EXPECT_FALSE(fs::exists("data/settings.dat"));  // nothing beside the game
}

TEST_F(PersistentDataTest, WhatCannotBeWrittenStopsTheStartNamingTheFileAndWhy) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string named, reason;
    };
    // A plain file where a parent folder is needed, so no folder can be made below it.
    WriteBytes("blocker", {1});
    const std::vector<Case> cases = {
        {"folder blocked by a file", [] { SetDataFolder("blocker/brimhollow"); },
         "blocker/brimhollow", "is a file, not a folder"},
        {"temporary file's place taken",
         [] { fs::create_directory("data/settings.dat.tmp"); }, "data/settings.dat",
         "cannot be written: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case moves the data folder, so each round starts from "data" again. No
        // settings exist there, which makes the load try to write the defaults and meet the
        // prepared obstacle.
        SetDataFolder("data");
        c.prepare();
        try {
            LoadPersistentData();
            ADD_FAILURE() << "no error";
        } catch (const PersistentDataError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

TEST(DataFolder, DataHomeFromTheEnvironment) {
    struct Case {
        const char *xdg, *home, *expected;
    };
    // An absolute first value wins. Unset, empty and relative ones fall back to the home folder,
    // and without an absolute home the result is an empty path.
    for (const Case c : {Case{"/x/data", "/home/p", "/x/data/brimhollow"},
                         Case{nullptr, "/home/p", "/home/p/.local/share/brimhollow"},
                         Case{"", "/home/p", "/home/p/.local/share/brimhollow"},
                         Case{"relative", "/home/p", "/home/p/.local/share/brimhollow"},
                         Case{nullptr, nullptr, ""}, Case{nullptr, "relative", ""}}) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(DefaultDataFolder(c.xdg, c.home), fs::path(c.expected));
    }
}

TEST_F(PersistentDataTest, OlderFilesAreTakenOverOnceAndNeverDeleted) {
    Bytes s = DefaultSettingsBytes();
    s[14] = 59;  // F1 as boss key
    Bytes r = DefaultRecordsBytes();
    r[12] = 0xB9;  // 3001 at the top of table 1
    const Bytes boss = {gsPaused, 0, 0, 0, 0, 0, 0, 0};
    WriteBytes("data/settings.dat", s);
    WriteBytes("data/records.dat", r);
    WriteBytes("data/boss.dat", boss);
    const fs::path home = dir_ / "home";
    SetDataFolder(home);

    // Returns the names of the files it copied, in this fixed order. It has to run before the
    // load, which would otherwise write defaults into the new folder.
    EXPECT_EQ(AdoptOlderFiles("data"),
              (std::vector<std::string>{"settings.dat", "records.dat", "boss.dat"}));
    gameState = gsMainMenu;
    ApplyBossState(LoadPersistentData());
    EXPECT_EQ(settings.bossKey, 59);
    EXPECT_EQ(records.rows[0][0].score, 3001);
    EXPECT_EQ(gameState, gsPaused);
    // The old files are all still there, unchanged.
    EXPECT_EQ(ReadBytes("data/settings.dat"), s);
    EXPECT_EQ(ReadBytes("data/records.dat"), r);
    EXPECT_EQ(ReadBytes("data/boss.dat"), boss);
    EXPECT_FALSE(fs::exists(home / "boss.dat"));  // read and removed in the data home only

    // Once: the data home has its settings now, so nothing is copied again.
    EXPECT_TRUE(AdoptOlderFiles("data").empty());
    // A data home with newer tables but no settings keeps its tables.
    fs::remove(home / "settings.dat");
    WriteBytes(home / "records.dat", DefaultRecordsBytes());
    fs::remove("data/boss.dat");
    // Only the settings are copied. The boss file is gone from the old folder, and the tables
    // already in the data home win over the old ones, whose top score is still 3001.
    EXPECT_EQ(AdoptOlderFiles("data"), std::vector<std::string>{"settings.dat"});
    EXPECT_EQ(ReadBytes(home / "records.dat"), DefaultRecordsBytes());
    // The same folder is never copied onto itself.
    SetDataFolder("data");
    // Without settings the folder no longer looks already taken over, so an empty result here does
    // not rest on the "once" rule tested above.
    fs::remove("data/settings.dat");
    EXPECT_TRUE(AdoptOlderFiles("data").empty());
}

TEST(RecordTables, ClearingOneTableLeavesTheOthers) {
    RecordTable table = DefaultRecordTable();
    // A score that is not a default, so the loop can tell that the table really was reset.
    table.rows[1][0].score = 12345;
    // Tables are numbered from 1 here, so 2 clears rows[1].
    ClearRecordTable(table, 2);
    for (int r = 0; r < 10; ++r) {
        // A cleared table uses the bare name, without the table digit that the default tables
        // carry. The scores do return to the default run from 3000 down to 300.
        EXPECT_EQ(RowName(table.rows[1][r]), "Anonymous");
        EXPECT_EQ(table.rows[1][r].score, (10 - r) * 300);
        EXPECT_EQ(RowName(table.rows[0][r]), "Anonymous1");
        EXPECT_EQ(RowName(table.rows[2][r]), "Anonymous3");
    }
}

}  // namespace
