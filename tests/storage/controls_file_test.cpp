// The controls record and controls.ini: defaults, the swap rule, the text
// written and read back, and files the game can only partly use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "impact/impact.h"
#include "storage/controls_file.h"
#include "storage/player_files.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Lets the tables below name keys by the labels that the file uses. The defaults test also pins a
// few raw scan codes, such as 200 for Up.
int K(const char* label) { return KeyFromLabel(label); }

// Labels are compared row by row, then three actions are checked again as raw scan codes. A change
// that moved a label and its code together would pass the first check but not the second.
TEST(ControlsRecord, DefaultsAreTheKeysOfPlayAndTheUsualPadLayout) {
    const Controls c = DefaultControls();
    struct Row {
        Action action;
        const char *first, *second;
        int pad;
    } rows[] = {
        {Action::Left, "Left", "", kPadLeft},       {Action::Right, "Right", "", kPadRight},
        {Action::Jump, "Up", "", kPadSouth},        {Action::CutJump, "Down", "", kPadDown},
        {Action::Cord, "LeftCtrl", "RightCtrl", kPadWest},
        {Action::Missile, "Space", "", kPadNorth},  {Action::Pause, "P", "Pause", kPadStart},
        {Action::Leave, "Escape", "", kPadEast},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ActionId(r.action));
        // EXPECT_STREQ tells a null pointer from an empty string, so for an unused slot, which
        // holds key 0, KeyLabel has to return "" and not null.
        EXPECT_STREQ(KeyLabel(c[r.action].keys[0]), r.first);
        EXPECT_STREQ(KeyLabel(c[r.action].keys[1]), r.second);
        EXPECT_EQ(c[r.action].padButton, r.pad);
    }
    // The scan codes the game has always read.
    EXPECT_EQ(c[Action::Cord].keys, (std::array<int, 2>{29, 157}));
    EXPECT_EQ(c[Action::Pause].keys, (std::array<int, 2>{25, 197}));
    EXPECT_EQ(c[Action::Jump].keys[0], 200);
}

// Covers the three outcomes of BindKey. Swapped hands the replaced key to the action that lost its
// own, Bound disturbs no other action, and Refused leaves both actions as they were.
TEST(ControlsRecord, KeyTakenFromAnotherActionIsSwappedNeverLost) {
    struct Case {
        const char* what;
        Action action;
        int slot;
        int key;
        BindOutcome outcome;
        // Afterwards: the action's keys and the other action's keys.
        Action other;
        // The order inside each pair counts: slot 0 comes first, and an action with one key holds
        // it there with 0 behind it.
        std::array<int, 2> ownKeys, otherKeys;
    } cases[] = {
        {"jump takes Space", Action::Jump, 0, K("Space"), BindOutcome::Swapped, Action::Missile,
         {K("Space"), 0}, {K("Up"), 0}},
        {"cord's second takes Space", Action::Cord, 1, K("Space"), BindOutcome::Swapped,
         Action::Missile, {K("LeftCtrl"), K("Space")}, {K("RightCtrl"), 0}},
        {"a free key", Action::Jump, 0, K("W"), BindOutcome::Bound, Action::Missile,
         {K("W"), 0}, {K("Space"), 0}},
        {"a second key, free", Action::Jump, 1, K("W"), BindOutcome::Bound, Action::Missile,
         {K("Up"), K("W")}, {K("Space"), 0}},
        {"an empty slot takes one of two", Action::Jump, 1, K("P"), BindOutcome::Swapped,
         Action::Pause, {K("Up"), K("P")}, {K("Pause"), 0}},
        {"an empty slot cannot take an only key", Action::Jump, 1, K("Space"),
         BindOutcome::Refused, Action::Missile, {K("Up"), 0}, {K("Space"), 0}},
        {"a key without a name", Action::Jump, 0, 240, BindOutcome::Refused, Action::Missile,
         {K("Up"), 0}, {K("Space"), 0}},
        {"its own second key", Action::Cord, 0, K("RightCtrl"), BindOutcome::Bound,
         Action::Missile, {K("LeftCtrl"), K("RightCtrl")}, {K("Space"), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set for each row, so no case depends on the bindings left by the one before.
        Controls controls = DefaultControls();
        // When jump takes Space, missile gets Up in return. When jump's empty second slot takes P
        // there is nothing to give back, so pause closes up from P and Pause to Pause alone. The
        // same slot cannot take Space, because missile would be left without a key.
        EXPECT_EQ(BindKey(controls, c.action, c.slot, c.key), c.outcome);
        EXPECT_EQ(controls[c.action].keys, c.ownKeys);
        EXPECT_EQ(controls[c.other].keys, c.otherKeys);
    }

    // Pad buttons follow the same rule, but these calls build on each other. Jump trades South for
    // cord's West, then moves to a shoulder button nobody holds, so the last bind displaces no
    // one.
    Controls controls = DefaultControls();
    EXPECT_EQ(BindPadButton(controls, Action::Jump, kPadWest), BindOutcome::Swapped);
    EXPECT_EQ(controls[Action::Jump].padButton, kPadWest);
    EXPECT_EQ(controls[Action::Cord].padButton, kPadSouth);
    EXPECT_EQ(BindPadButton(controls, Action::Jump, kPadRightShoulder), BindOutcome::Bound);
    EXPECT_EQ(BindPadButton(controls, Action::Jump, kPadButtonCount), BindOutcome::Refused);
}

TEST(ControlsRecord, TextReadsBackAsItWasWritten) {
    Controls c = DefaultControls();
    // These edits put different shapes into the text: a free key, a swap that leaves missile on
    // RightCtrl, a pause action cut down to one key, and a changed pad button.
    BindKey(c, Action::Jump, 0, K("W"));
    BindKey(c, Action::Cord, 1, K("Space"));
    ClearSecondKey(c, Action::Pause);
    BindPadButton(c, Action::Missile, kPadLeftShoulder);
    // Zero is a real volume and has to survive the round trip, not be taken for a missing value.
    c.musicVolume = 0;
    c.soundVolume = 7;
    const ControlsReading back = ParseControls(FormatControls(c));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(back.problems.empty()) << back.problems.front();
    EXPECT_EQ(back.controls, c);
    EXPECT_EQ(ParseControls("").controls, DefaultControls());

    // Reached by changes one at a time, but the file names jump's Space
    // before missile lets it go: read whole, not line by line.
    Controls moved = DefaultControls();
    // Missile's P comes from pause, which gets Space in exchange. Jump's empty slot can then take
    // Space, since pause still has its Pause key. Applied to the defaults in file order, the same
    // step would be refused, as Space is missile's only key there.
    ASSERT_EQ(BindKey(moved, Action::Missile, 0, K("P")), BindOutcome::Swapped);
    ASSERT_EQ(BindKey(moved, Action::Jump, 1, K("Space")), BindOutcome::Swapped);
    ASSERT_EQ(moved[Action::Jump].keys, (std::array<int, 2>{K("Up"), K("Space")}));
    const ControlsReading again = ParseControls(FormatControls(moved));
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(again.controls, moved);
}

TEST(ControlsRecord, WhatCannotBeUsedKeepsItsDefaultAndTheRestIsKept) {
    const std::string text =
        "# a comment\n"
        "[keys]\n"
        "jump = w\n"                // kept (names ignore case)
        "cord = Kex\n"              // unknown key
        "missile = A, B, C\n"       // too many
        "pause = Q, Q\n"            // the same key twice
        "swim = S\n"                // unknown action
        "left = \n"                 // nothing
        "right = D\n"               // kept
        "[pad]\n"
        "jump = North\n"            // kept: missile takes South
        "cord = Trigger\n"          // unknown button
        "[volume]\n"
        "music = 4\n"               // kept
        "sound = 11\n"              // out of range
        "[mouse]\n"                 // unknown section
        "left = Button1\n"
        "this line means nothing\n";
    const ControlsReading r = ParseControls(text);
    Controls expected = DefaultControls();
    expected[Action::Jump].keys = {K("W"), 0};
    expected[Action::Right].keys = {K("D"), 0};
    expected[Action::Jump].padButton = kPadNorth;
    // The text never mentions missile's pad button. It moves to South because jump claimed North,
    // its default.
    expected[Action::Missile].padButton = kPadSouth;
    expected.musicVolume = 4;
    EXPECT_EQ(r.controls, expected);
    ASSERT_EQ(r.problems.size(), 9u);
    EXPECT_EQ(r.problems[0], "line 4: unknown key \"Kex\"");
    EXPECT_EQ(r.problems.back(), "line 18: not a \"name = value\" line");

    // Two entries claiming one key: the later keeps it, and the earlier is named.
    const ControlsReading twice = ParseControls("[keys]\njump = Space\nmissile = Space\n");
    // Jump loses its claim on Space and falls back to its default Up, so neither action ends up
    // without a key.
    EXPECT_EQ(twice.controls[Action::Missile].keys[0], K("Space"));
    EXPECT_EQ(twice.controls[Action::Jump].keys[0], K("Up"));
    ASSERT_EQ(twice.problems.size(), 1u);
    EXPECT_EQ(twice.problems[0], "line 2: a later entry took a key of jump");

    // Not a text file at all.
    const std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[keys", 24);
    // The length is passed explicitly because the bytes contain NULs, which would otherwise end
    // the string early.
    EXPECT_EQ(ParseControls(garbage).controls, DefaultControls());
}

class ControlsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::ScratchFolder("brim-controls");
        SetDataFolder(dir_ / "data");
    }
    // The data folder is shared by the whole process, so it is pointed back to "data" before the
    // scratch folder disappears.
    void TearDown() override {
        SetDataFolder("data");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ControlsFileTest, MissingFileGivesTheDefaultsSilentlyAndWritesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadControls(), DefaultControls());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Unlike the settings and records, a missing controls file is not created by loading.
    EXPECT_FALSE(fs::exists(ControlsPath()));
}

TEST_F(ControlsFileTest, SavedControlsAreReadAtTheNextStart) {
    Controls c = DefaultControls();
    BindKey(c, Action::Jump, 0, K("Space"));
    c.soundVolume = 3;
    ASSERT_TRUE(SaveControls(c));
    EXPECT_EQ(ControlsPath(), (dir_ / "data" / "controls.ini").string());
    EXPECT_FALSE(fs::exists(ControlsPath() + ".tmp"));
    std::ifstream in(ControlsPath());
    // Braces keep this a variable. With parentheses the line could be parsed as a function
    // declaration.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The line break in the search text proves that Space is the only key written for jump. The
    // next check finds missile with Up, its half of the swap.
    EXPECT_NE(text.find("jump = Space\n"), std::string::npos);
    EXPECT_NE(text.find("missile = Up\n"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadControls(), c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ControlsFileTest, PartlyWrongFileSaysSoOnceAndIsLeftAsItIs) {
    const std::string text = "[keys]\njump = Space\ncord = Nope\nleft = ???\n[pad]\npause = Select\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadControls reads it.
    std::ofstream(ControlsPath(), std::ios::binary) << text;
    // Empties the list of written files, so the check at the end sees only what LoadControls might
    // have written.
    TakeFilesWritten();
    testing::internal::CaptureStderr();
    const Controls c = LoadControls();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c[Action::Jump].keys[0], K("Space"));
    EXPECT_EQ(c[Action::Cord], DefaultControls()[Action::Cord]);
    // One message, naming the file and each line it could not use.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(ControlsPath()), std::string::npos);
    for (const char* line : {"line 3", "line 4", "line 6"}) EXPECT_NE(said.find(line), std::string::npos) << line;
    std::ifstream in(ControlsPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text);
    EXPECT_TRUE(TakeFilesWritten().empty());
}

}  // namespace
