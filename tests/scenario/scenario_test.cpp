// The whole program, headless, driven by scripts through the scenario runner:
// start-up, the fade after loading, the boss key, putting the full-screen
// game away and back, closing, the message-retrieval failure box, quit
// signals, and the player's files in a data folder of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main_loop.h"
#include "scenario/script.h"
#include "support/scenario_run.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Outcome = test_support::ScenarioOutcome;

// Runs the whole program once per scenario and compares what it left behind: the exit code, the
// summary, the player's files and the JSON dumps. A test passes Scenario a script and, where
// needed, a function that puts files in the working folder before the start; the dumps are read
// after the run has ended. Root_ is the one thing the steps of a test share, and each scenario
// gets a folder under it. Tests that expect an early end place a dump late in the script and check
// that its file does not exist, then turn to final.json for the closing state.
class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests apart when several processes run them at the
        // same time.
        root_ = fs::temp_directory_path() /
                ("brim-scenario-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder kept from an earlier failure is cleared
        // first.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // After a failure the folder stays, with the dumps and player files of the failing run in
        // it.
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Runs `script` in a fresh working folder; `prepare` may put files there first.
    Outcome Scenario(const std::string& name, const std::string& script,
                     const std::function<void(const fs::path&)>& prepare = {},
                     const std::string& arguments = "") {
        // The folder is not emptied here, so a test that runs several scenarios must give each a
        // different name, or a later run would find the files of an earlier one.
        const fs::path work = root_ / name;
        fs::create_directories(work / "data");
        // data/ exists by now, so `prepare` can open files in it straight away; an ofstream does
        // not create folders.
        if (prepare) prepare(work);
        // final.json is asked for in every run, which gives a test something to read when the
        // program ends before its script does. `arguments` is added as shell text, so paths in it
        // need quotes and it may hold a redirection.
        return test_support::RunScenario(work, script, "--final-dump final.json " + arguments);
    }

    fs::path root_;
};

// Writes a full 18-byte settings file: byte 0 chooses a window (1) or full screen (0), byte 3 is
// the length of an empty text, and byte 14 holds the boss key, 88. The folder's data/ must exist
// already.
void WriteSettings(const fs::path& work, std::uint8_t windowed) {
    const char bytes[18] = {static_cast<char>(windowed), 1, 1, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 88, 0, 0, 0};
    std::ofstream(work / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
}

// The fade after loading has ended by frame 149; 160 leaves a margin.
constexpr const char* kPastTheFade = "frames 160\n";

TEST_F(ScenarioTest, FirstStartCreatesTheFilesAndFindsEveryAsset) {
    const Outcome run = Scenario("first", "dump start.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json start = run.Dump("start.json");
    EXPECT_EQ(start["frame"], 1);
    // The order counts in this comparison: the settings are written before the records.
    EXPECT_EQ(start["events"]["filesWritten"], json({"data/settings.dat", "data/records.dat"}));
    EXPECT_EQ(start["events"]["missingFiles"], json::array());
    EXPECT_EQ(start["events"]["badFiles"], json::array());
    EXPECT_EQ(start["gameStateName"], "gsMainMenu");
    EXPECT_EQ(start["inMainMenu"], true);
    // Counts loading phases. A full-screen game that is put away and brought back reaches 2, so 1
    // elsewhere shows that the engine was not opened again.
    EXPECT_EQ(start["loading"]["runs"], 1);
    EXPECT_EQ(start["loop"]["displayMode"], 0);  // windowed by default
    EXPECT_EQ(start["settings"]["bossKey"], 88);
    // The program's own files, not links into the game folder.
    EXPECT_FALSE(fs::is_symlink(run.work / "data/settings.dat"));
    EXPECT_EQ(fs::file_size(run.work / "data/settings.dat"), 18u);
    // 30 rows of 16 bytes each make 480.
    EXPECT_EQ(fs::file_size(run.work / "data/records.dat"), 480u);
    // The loading screen is gone, the cursor waits at its start.
    for (const json& mesh : start["meshes"]) EXPECT_LT(mesh["priority"].get<int>(), 40);
    ASSERT_EQ(start["sprites"].size(), 1u);
    EXPECT_EQ(start["sprites"][0]["visible"], true);
}

TEST_F(ScenarioTest, ShortSettingsFileStopsTheStartBeforeAnyWindow) {
    // 17 bytes is one short of a whole settings file.
    const Outcome run = Scenario("short", "dump never.json\nframes 10\n", [](const fs::path& work) {
        std::ofstream(work / "data/settings.dat", std::ios::binary) << std::string(17, '\1');
    });
    // The start fails before the first frame, so no script command is reached and just final.json
    // can be read.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.summary["frames"], 0);
    const json final = run.Dump("final.json");
    ASSERT_EQ(final["events"]["messageBoxes"].size(), 1u);
    const std::string text = final["events"]["messageBoxes"][0]["text"];
    EXPECT_NE(text.find("data/settings.dat"), std::string::npos) << text;
    EXPECT_EQ(final["loading"]["runs"], 0);
    // The records are made after the settings have been read, so a start that stops at the
    // settings leaves no records file.
    EXPECT_FALSE(fs::exists(run.work / "data/records.dat"));
}

TEST_F(ScenarioTest, LightFadesInFromOneToTwoHundredWithoutReadingInput) {
    // A dump before a frame-taking command shows the state after that frame.
    const Outcome run = Scenario("fade",
                             "dump f1.json\nframes 1\n"
                             "dump f2.json\nframes 1\n"
                             "frames 47\n"
                             "press ESCAPE\npress F12\n"  // frames 50 and 51: not read
                             "frames 47\n"
                             "dump f99.json\nframes 1\n"
                             "dump f100.json\nframes 1\n"
                             "frames 47\n"
                             "dump f148.json\nframes 1\n"
                             "dump f149.json\nframes 1\n"
                             "dump f150.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    struct Expect {
        const char* dump;
        int frame, level;
    };
    // The level starts at 1 and gains 1 a frame up to 100 at frame 99, then 2 a frame: 102 at
    // frame 100, 102 + 48 * 2 = 198 at frame 148, and 200 at frame 149, where it stays. Each press
    // takes one frame, so 2 + 47 + 2 + 47 = 98 frames come before f99.json.
    for (const Expect e : {Expect{"f1.json", 1, 2}, Expect{"f2.json", 2, 3},
                           Expect{"f99.json", 99, 100}, Expect{"f100.json", 100, 102},
                           Expect{"f148.json", 148, 198}, Expect{"f149.json", 149, 200},
                           Expect{"f150.json", 150, 200}}) {
        SCOPED_TRACE(e.dump);
        const json d = run.Dump(e.dump);
        EXPECT_EQ(d["frame"], e.frame);
        EXPECT_EQ(d["light"]["level"], e.level);
        // The colour is the level divided by 100, so the full level of 200 gives 2.0.
        EXPECT_NEAR(d["light"]["colour"][0].get<double>(), e.level / 100.0, 1e-5);
        EXPECT_EQ(d["gameStateName"], "gsMainMenu");
        // The F12 at frame 51 would have minimised the window had it been read.
        EXPECT_EQ(d["loop"]["windowMinimized"], false);
    }
    // The first frame measures the one-second hold of the loading screen;
    // then one 75th of a second a frame.
    EXPECT_NEAR(run.Dump("f1.json")["frameScale"].get<double>(), 1.0 / 0.013333, 1e-2);
    // A scale of 1 stands for a frame of 0.013333 s; the one-second first frame therefore gives
    // about 75.
    EXPECT_NEAR(run.Dump("f2.json")["frameScale"].get<double>(), 1.0, 1e-3);
}

TEST_F(ScenarioTest, BossKeyInAWindowMinimisesAndTheGameGoesOn) {
    const Outcome run = Scenario("windowed", std::string(kPastTheFade) +
                                             "hold LCTRL\npress F12\nrelease LCTRL\n"
                                             "dump ctrl.json\nframes 1\n"
                                             "press F12\n"
                                             "frames 2\ndump away.json\n"
                                             "window restore\n"
                                             "dump back.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json ctrl = run.Dump("ctrl.json"), away = run.Dump("away.json"),
               back = run.Dump("back.json");
    // F12 together with the left Ctrl key does not act as the boss key.
    EXPECT_EQ(ctrl["loop"]["windowMinimized"], false);
    EXPECT_EQ(away["loop"]["windowMinimized"], true);
    // In a window the engine stays open while minimised, so nothing has to be opened again and the
    // loading count below remains 1.
    EXPECT_EQ(away["loop"]["engineOpen"], true);
    EXPECT_EQ(away["loop"]["reopenRequested"], 0);
    EXPECT_EQ(back["loop"]["windowMinimized"], false);
    EXPECT_EQ(back["loading"]["runs"], 1);
    EXPECT_EQ(back["gameStateName"], "gsMainMenu");
    // Silent while put away; the menu's track aloud again once it is back.
    EXPECT_EQ(ctrl["music"]["menu"]["volume"], 1.0);
    EXPECT_EQ(away["music"]["menu"]["volume"], 0.0);
    EXPECT_EQ(back["music"]["menu"]["volume"], 1.0);
    EXPECT_EQ(back["music"]["menu"]["playing"], true);
}

TEST_F(ScenarioTest, FullScreenPutAwayClosesTheEngineAndActivationBringsItBack) {
    // The boss key and the loss of activation must lead to the same state, so both go through the
    // same checks.
    for (const char* trigger : {"press F12\n", "window deactivate\n"}) {
        SCOPED_TRACE(trigger);
        // The trigger's first letter picks the folder name: 'p' for the press, anything else for
        // the deactivation.
        const std::string name = trigger[0] == 'p' ? "bosskey" : "deactivate";
        const Outcome run = Scenario(name,
                                 std::string(kPastTheFade) + "dump before.json\nframes 1\n" +
                                     trigger +
                                     "frames 3\ndump away.json\n"
                                     "window activate\n"
                                     "frames 5\ndump back.json\nframes 1\n",
                                 [](const fs::path& work) { WriteSettings(work, 0); });
        ASSERT_EQ(run.exitCode, 0);
        const json before = run.Dump("before.json"), away = run.Dump("away.json"),
                   back = run.Dump("back.json");
        // Mode 0 means a window; a value above 0 confirms that the settings file really led to
        // full screen.
        EXPECT_GT(before["loop"]["displayMode"].get<int>(), 0);

        // Unlike in a window, the engine is closed here, and activation has to open it again
        // through a second loading.
        EXPECT_EQ(away["loop"]["engineOpen"], false);
        EXPECT_EQ(away["loop"]["windowMinimized"], true);
        EXPECT_EQ(away["loop"]["minimizedByUser"], true);

        EXPECT_EQ(back["loop"]["engineOpen"], true);
        EXPECT_EQ(back["loop"]["windowMinimized"], false);
        EXPECT_GT(back["loop"]["displayMode"].get<int>(), 0);
        EXPECT_EQ(back["loading"]["runs"], 2);
        EXPECT_EQ(back["gameStateName"], before["gameStateName"]);
        EXPECT_EQ(back["inMainMenu"], before["inMainMenu"]);
        // Everything made again, nothing twice.
        EXPECT_EQ(back["live"], before["live"]);
        // The later run lights the scene fully and keeps the level.
        EXPECT_EQ(back["light"]["level"], 200);
        EXPECT_NEAR(back["light"]["colour"][0].get<double>(), 2.0, 1e-6);
        EXPECT_EQ(back["events"]["missingFiles"], json::array());
    }
}

// In a window, play that loses the focus pauses as the pause key pauses it
// (dimmed, the music silent) and waits for the player, focus back or not; the
// game's record holds the pause, so it plays back to the same end.
TEST_F(ScenarioTest, AWindowLosingTheFocusPausesPlayUntilThePlayerResumes) {
    // The script must name this file before the run that writes it has begun, so the path is put
    // together by hand. Its "focus" part has to match the scenario name below.
    const fs::path last = root_ / "focus/data/replays/last.bhreplay";
    // One run does it all: two ENTERs start a game, the focus goes and comes back, P resumes,
    // ESCAPE and ENTER leave the game, and the recording just kept is then watched to its end.
    const Outcome run = Scenario(
        "focus",
        std::string(kPastTheFade) +
            "press ENTER\nframes 60\npress ENTER\nframes 100\ndump playing.json\nframes 1\n"
            "window deactivate\nframes 60\ndump away.json\nframes 1\n"
            "window activate\nframes 5\ndump back.json\nframes 1\n"
            "press P\nframes 5\ndump resumed.json\nframes 1\n"
            "frames 100\npress ESCAPE\nframes 2\npress ENTER\nframes 5\n"
            "replay " + last.string() + "\nframes 50\ndump watching.json\nframes 1\nframes 600\n"
            "dump watched.json\nframes 1\n",
        [](const fs::path& work) { WriteSettings(work, 1); });
    ASSERT_EQ(run.exitCode, 0);
    const json playing = run.Dump("playing.json"), away = run.Dump("away.json"), back = run.Dump("back.json"),
               resumed = run.Dump("resumed.json"), watched = run.Dump("watched.json");
    // If play never began, the checks on pausing below would mean nothing.
    ASSERT_EQ(playing["gameStateName"], "gsPlaying");
    EXPECT_EQ(away["gameStateName"], "gsPaused");
    EXPECT_EQ(away["loop"]["engineOpen"], true);  // a window keeps its engine
    // Full light is level 200, so a value under 129 shows the scene dimmed.
    EXPECT_LT(away["light"]["level"].get<int>(), 129);
    EXPECT_EQ(away["music"]["game"]["volume"], 0.0);
    // The clock stands still from one dump to the other, although the focus has returned in
    // between.
    EXPECT_EQ(away["game"]["clock"], back["game"]["clock"]);
    EXPECT_EQ(back["gameStateName"], "gsPaused");
    EXPECT_EQ(resumed["gameStateName"], "gsPlaying");
    EXPECT_EQ(resumed["music"]["game"]["volume"], 1.0);
    EXPECT_EQ(run.Dump("watching.json")["gameStateName"], "gsWatching");
    // From the second ENTER to the leave answer the script spends about 280 frames, so the 650
    // frames of watching are enough to reach the end.
    EXPECT_EQ(watched["gameStateName"], "gsMainMenu");
    EXPECT_EQ(watched["replay"]["watchOutcome"], "");  // every checkpoint and the summary matched
}

TEST_F(ScenarioTest, ClosingTheWindowEndsTheProgramAndOpensPlayUrlWhenPresent) {
    struct Case {
        const char* name;
        bool fullScreenAway;  // closed while the put-away window waits
        bool playUrl;
    };
    // "waiting" closes the program while its full-screen window is put away and the engine is
    // already closed; the other two close it in mid run, with and without a play.url file.
    for (const Case c : {Case{"running", false, true}, Case{"nourl", false, false},
                         Case{"waiting", true, true}}) {
        SCOPED_TRACE(c.name);
        // The deactivation comes after the fade, because during it the program does not yet answer
        // keys.
        const std::string away =
            c.fullScreenAway ? std::string(kPastTheFade) + "window deactivate\nframes 2\n" : "";
        const Outcome run = Scenario(c.name, away + "frames 10\nwindow close\nframes 100\ndump never.json\n",
                                 [&](const fs::path& work) {
                                     WriteSettings(work, c.fullScreenAway ? 0 : 1);
                                     if (c.playUrl)
                                         std::ofstream(work / "play.url")
                                             << "[InternetShortcut]\nURL=https://example.org/\n";
                                 });
        EXPECT_EQ(run.exitCode, 0);
        // The close must take effect before the remaining 100 frames and the dump, so an
        // unfinished script is the expected result.
        EXPECT_EQ(run.summary["scriptFinished"], false);
        EXPECT_FALSE(fs::exists(run.work / "never.json"));
        const json final = run.Dump("final.json");
        EXPECT_EQ(final["loop"]["engineOpen"], false);
        // Closing a window that is put away must not load everything again just to shut it down.
        EXPECT_EQ(final["loading"]["runs"], 1);
        // The array is compared whole, so opening the page twice fails as well.
        EXPECT_EQ(final["events"]["shellOpens"],
                  c.playUrl ? json({"play.url"}) : json::array());
    }
}

TEST_F(ScenarioTest, FailedMessageWaitAsksWhetherToStartAgain) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // The full-screen window is put away first, which leaves the program waiting for a
        // message; getfail then makes that wait fail. The answer is given ahead of it so that it
        // is ready when the box appears.
        const Outcome run = Scenario(yes ? "yes" : "no",
                                 std::string(kPastTheFade) + "window deactivate\nframes 2\n" +
                                     (yes ? "answer yes\n" : "answer no\n") +
                                     "getfail\nwindow activate\n"
                                     "frames 5\ndump after.json\nframes 1\n",
                                 [](const fs::path& work) { WriteSettings(work, 0); });
        // Answering no is a normal end, so the exit code is 0 either way.
        EXPECT_EQ(run.exitCode, 0);
        const json final = run.Dump("final.json");
        if (yes) {
            const json after = run.Dump("after.json");
            // After yes the program waits on, and the activation that follows opens the engine
            // through a second loading.
            EXPECT_EQ(after["loop"]["engineOpen"], true);
            EXPECT_EQ(after["loading"]["runs"], 2);
            ASSERT_EQ(after["events"]["messageBoxes"].size(), 1u);
            EXPECT_EQ(after["events"]["messageBoxes"][0]["text"], kGetMessageErrorText);
            EXPECT_EQ(after["events"]["messageBoxes"][0]["caption"], kGetMessageErrorCaption);
        } else {
            // After no the program ends at the box, so the activation and the dump are not
            // reached.
            EXPECT_EQ(run.summary["scriptFinished"], false);
            EXPECT_FALSE(fs::exists(run.work / "after.json"));
            ASSERT_EQ(final["events"]["messageBoxes"].size(), 1u);
            EXPECT_EQ(final["events"]["messageBoxes"][0]["answer"], "no");
            EXPECT_EQ(final["loading"]["runs"], 1);
        }
    }
}

// What a quit signal must leave: the player's files whole and no temporary file.
void ExpectWholeFiles(const fs::path& data) {
    EXPECT_EQ(fs::file_size(data / "settings.dat"), 18u);
    EXPECT_EQ(fs::file_size(data / "records.dat"), 480u);
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(ScenarioTest, DumpsGiveEightBitTextAsUtf8) {
    // Latin-1 in both files: "Jos\xE9" as the first name, "M\xFCnchen" as the country.
    const Outcome run = Scenario("latin1", "dump start.json\n", [](const fs::path& work) {
        // Byte 3 is the length of the text and bytes 4 to 10 hold its 7 characters; the boss key
        // stays at byte 14. The letters are given one by one, since some of them could be read as
        // part of a hex escape.
        char settingsBytes[18] = {1, 1, 1, 7, 'M', '\xFC', 'n', 'c', 'h', 'e', 'n', 0, 0, 0, 88, 0, 0, 0};
        std::ofstream(work / "data/settings.dat", std::ios::binary)
            .write(settingsBytes, sizeof settingsBytes);
        std::string recordBytes(480, '\0');
        // Each 16-byte row begins with the length of its name, 4, followed by the name from byte
        // 1. The replacement puts 4 bytes in place of 4, so the table keeps its 480 bytes.
        for (int row = 0; row < 30; ++row) {
            recordBytes[row * 16] = 4;
            recordBytes.replace(row * 16 + 1, 4, "Jos\xE9");
            recordBytes[row * 16 + 12] = 1;
        }
        std::ofstream(work / "data/records.dat", std::ios::binary) << recordBytes;
    });
    ASSERT_EQ(run.exitCode, 0);
    const json start = run.Dump("start.json");
    EXPECT_EQ(start["settings"]["addText"], "M\xC3\xBCnchen");
    // Table 2, place 9 is row 2 * 10 + 9 = 29, the last one, so the conversion is checked at the
    // very end of the file. The single byte E9 becomes the two bytes C3 A9.
    EXPECT_EQ(start["records"][2][9]["name"], "Jos\xC3\xA9");
}

TEST_F(ScenarioTest, QuitSignalEndsTheProgramCleanlyInEveryState) {
    struct Case {
        const char* name;
        std::uint8_t windowed;
        const char* before;  // brings the program into the state
        const char* signal;
        const char* after;   // what would bring a waiting program back
    };
    // The states differ in what the program is doing as the signal arrives: running its menu,
    // running after a visit to the options, minimised with the engine open, or waiting with the
    // engine closed.
    for (const Case c : {
             Case{"menu", 1, "", "TERM", ""},
             Case{"options saved", 1, "press DOWN\npress DOWN\npress ENTER\nframes 30\n"
                                      "press ESCAPE\n", "INT", ""},
             Case{"minimised", 1, "press F12\nframes 2\n", "TERM", "window restore\n"},
             Case{"put away", 0, "window deactivate\nframes 2\n", "INT", "window activate\n"},
         }) {
        SCOPED_TRACE(c.name);
        // Four letters and the signal keep the folders apart: menuTERM, optiINT, miniTERM and "put
        // INT", whose space is part of the name.
        const std::string name = std::string(c.name).substr(0, 4) + c.signal;
        // `after` follows the signal on purpose: a program that had missed the signal would come
        // back, go on with the script and write never.json.
        const Outcome run = Scenario(name,
                                     std::string(kPastTheFade) + c.before + "signal " +
                                         c.signal + "\n" + c.after +
                                         "frames 100\ndump never.json\n",
                                     [&](const fs::path& work) {
                                         WriteSettings(work, c.windowed);
                                         // play.url is there in each case, so the empty list of
                                         // opened pages below comes from the signal and not from
                                         // an absent file.
                                         std::ofstream(work / "play.url")
                                             << "[InternetShortcut]\nURL=https://example.org/\n";
                                     });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.summary["scriptFinished"], false);
        EXPECT_FALSE(fs::exists(run.work / "never.json"));
        const json final = run.Dump("final.json");
        EXPECT_EQ(final["loop"]["engineOpen"], false);
        EXPECT_EQ(final["loading"]["runs"], 1);  // never opened again only to close
        EXPECT_EQ(final["events"]["shellOpens"], json::array());  // no page on the way out
        ExpectWholeFiles(run.work / "data");
    }
}

TEST_F(ScenarioTest, QuitSignalDuringTheLoadingEndsItBeforeTheNextStep) {
    // The script's first line runs as the first pass begins, before its loading.
    const Outcome run = Scenario("loading", "signal TERM\nframes 5\ndump never.json\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(run.work / "never.json"));
    const json final = run.Dump("final.json");
    // The count goes up when a loading begins, so it is 1 even though this loading did not finish.
    EXPECT_EQ(final["loading"]["runs"], 1);
    EXPECT_EQ(final["loading"]["loadedOnce"], false);  // no step after the signal
    EXPECT_EQ(final["loop"]["engineOpen"], false);
    EXPECT_EQ(final["events"]["shellOpens"], json::array());
    ExpectWholeFiles(run.work / "data");
}

TEST_F(ScenarioTest, QuitSignalDismissesAMessageBoxThatIsUp) {
    // The start-up error box: the damaged file stays as it was.
    const Outcome start = Scenario(
        "startbox", "signal TERM\n",
        [](const fs::path& work) {
            std::ofstream(work / "data/settings.dat", std::ios::binary) << std::string(17, '\1');
        },
        "--hold-boxes");
    // The signal takes the box away but does not change the outcome: a settings file of the wrong
    // size still ends the start with 1.
    EXPECT_EQ(start.exitCode, 1);
    const json startFinal = start.Dump("final.json");
    ASSERT_EQ(startFinal["events"]["messageBoxes"].size(), 1u);
    EXPECT_EQ(startFinal["events"]["messageBoxes"][0]["dismissed"], true);
    // The 17 bytes are still there: the program has not put default settings in their place.
    EXPECT_EQ(fs::file_size(start.work / "data/settings.dat"), 17u);
    EXPECT_FALSE(fs::exists(start.work / "data/records.dat"));

    // The yes/no box after a failed wait: dismissed means No, and the program ends.
    const Outcome wait = Scenario("waitbox",
                                  std::string(kPastTheFade) +
                                      "window deactivate\nframes 2\ngetfail\nwindow activate\n"
                                      "signal INT\nframes 5\n",
                                  [](const fs::path& work) { WriteSettings(work, 0); },
                                  "--hold-boxes");
    // An end through a dismissed yes/no box counts as normal, unlike the start-up error above.
    EXPECT_EQ(wait.exitCode, 0);
    const json waitFinal = wait.Dump("final.json");
    ASSERT_EQ(waitFinal["events"]["messageBoxes"].size(), 1u);
    EXPECT_EQ(waitFinal["events"]["messageBoxes"][0]["dismissed"], true);
    EXPECT_EQ(waitFinal["events"]["messageBoxes"][0]["answer"], "no");
    EXPECT_EQ(waitFinal["loop"]["engineOpen"], false);
    EXPECT_EQ(waitFinal["loading"]["runs"], 1);
    ExpectWholeFiles(wait.work / "data");
}

TEST_F(ScenarioTest, DataDirKeepsThePlayerFilesAndTakesOverTheOlderOnes) {
    // The test does not create this folder, nor the one above it; both must be there after the
    // run.
    const fs::path home = root_ / "home/brimhollow";
    // The working folder's data/ holds settings of the older layout (full screen).
    const Outcome run = Scenario(
        "datadir", "dump start.json\nframes 1\n",
        [](const fs::path& work) { WriteSettings(work, 0); }, "--data-dir '" + home.string() + "'");
    ASSERT_EQ(run.exitCode, 0);
    const json start = run.Dump("start.json");
    // Without a settings file the program starts in a window, so the 0 can just have come from the
    // older file.
    EXPECT_EQ(start["settings"]["windowed"], 0);  // taken over
    // Both files are written under the given folder, in the same order as on a first start.
    EXPECT_EQ(start["events"]["filesWritten"],
              json({(home / "settings.dat").string(), (home / "records.dat").string()}));
    EXPECT_EQ(fs::file_size(home / "settings.dat"), 18u);
    EXPECT_EQ(fs::file_size(home / "records.dat"), 480u);
    // The old file stays; no tables appear beside it.
    EXPECT_EQ(fs::file_size(run.work / "data/settings.dat"), 18u);
    EXPECT_FALSE(fs::exists(run.work / "data/records.dat"));
}

}  // namespace

namespace {

// Turns each pair of hex digits into one byte, so "4a00" gives two bytes, the second a zero that
// the string keeps. An odd digit at the end is dropped, and a pair that does not begin with a
// number makes stoi throw.
std::string FromHex(const char* hex) {
    std::string bytes;
    // hex[i] is tested first, so hex[i + 1] is not read beyond the closing zero.
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// A pack with as many entries as the game's progress bar, each `picture`.
std::string PackOf(const std::string& picture) {
    std::ifstream real(fs::path(BRIM_GAME_DIR) / "data/ProgressBar.dat", std::ios::binary);
    unsigned char first[4] = {};
    real.read(reinterpret_cast<char*>(first), 4);
    // The pack opens with a table of 8 bytes per entry, and the first picture follows it directly.
    // The first offset is thus the size of the table: an offset of 24 means 24 / 8 = 3 entries. If
    // the file cannot be read the bytes stay zero and there are no entries.
    const std::uint32_t entries = (first[0] | first[1] << 8 | first[2] << 16) / 8;
    std::string pack;
    // Writes the lowest byte first whatever the machine's own byte order, so 24 becomes 18 00 00
    // 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) pack.push_back(char(v >> (8 * i)));
    };
    // Every entry gets the same offset and size, because a single copy of the picture follows the
    // table. With 3 entries the table takes 24 bytes and each entry points to byte 24.
    for (std::uint32_t e = 0; e < entries; ++e) {
        put32(entries * 8);
        put32(std::uint32_t(picture.size()));
    }
    return pack + picture;
}

}  // namespace

// Damaged files fuzzing found, each in place of a file the menus load: the
// file is recorded as bad, the main menu shows and the program ends normally.
TEST_F(ScenarioTest, DamagedMenuFilesAreSkippedAndTheMenuStillShows) {
    const std::string oddWav = FromHex("524946460d000000574156456a756e6b0100000000");
    const std::string truncatedPng = FromHex(
        "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c48900000006624b4744");
    const std::string foreign =
        FromHex("67696d70207863662066696c65000000100000001000000000000000000000000000");
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    struct Case {
        const char* name;
        const char* path;  // as the program spells it, '/' for '\'
        std::string bytes;
    };
    // The same three damaged pictures are tried in each place that loads one: the cursor, the help
    // pages and the progress bar pack. The sound gets a damaged file of its own kind.
    const Case cases[] = {
        {"sound", "sound/btn_clk.wav", oddWav},
        {"cursor-truncated", "data/cursor.png", truncatedPng},
        {"cursor-foreign", "data/cursor.png", foreign},
        {"cursor-svg", "data/cursor.png", svg},
        {"help-truncated", "data/Over1.png", truncatedPng},
        {"help-foreign", "data/Over2.png", foreign},
        {"help-svg", "data/Over3.png", svg},
        {"progress-truncated", "data/ProgressBar.dat", PackOf(truncatedPng)},
        {"progress-foreign", "data/ProgressBar.dat", PackOf(foreign)},
        {"progress-svg", "data/ProgressBar.dat", PackOf(svg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Scenario(
            c.name, std::string(kPastTheFade) + "dump menu.json\nframes 1\nwindow close\nframes 10\n",
            [&](const fs::path& work) {
                // The runner links what is not there yet; the sound folder
                // is linked whole, so it is made here file by file.
                if (std::string(c.path).rfind("sound/", 0) == 0) {
                    fs::create_directories(work / "sound");
                    // Each sound becomes a link of its own, so one of them can be replaced while
                    // the rest still lead to the game folder.
                    for (const auto& e : fs::directory_iterator(fs::path(BRIM_GAME_DIR) / "sound"))
                        fs::create_symlink(e.path(), work / "sound" / e.path().filename());
                }
                // Removes the link itself and not the file it points to. Without this the stream
                // below would write through the link and overwrite the sound in the game folder.
                // Where nothing is there yet, remove does nothing.
                fs::remove(work / c.path);
                std::ofstream(work / c.path, std::ios::binary) << c.bytes;
            });
        EXPECT_EQ(run.exitCode, 0);
        const json menu = run.Dump("menu.json");
        EXPECT_EQ(menu["gameStateName"], "gsMainMenu");
        EXPECT_EQ(menu["inMainMenu"], true);
        // A damaged file was found and opened, so it must be listed as bad and not as missing.
        EXPECT_EQ(menu["events"]["missingFiles"], json::array());
        // Stops when nothing was recorded, because the loop below would pass on an empty list
        // without checking anything.
        ASSERT_FALSE(menu["events"]["badFiles"].empty());
        for (const json& bad : menu["events"]["badFiles"]) {
            const std::string subject = bad;
            // Pack entries are named by their texture identifier.
            if (subject.rfind("id:", 0) != 0) {
                // Any name without the "id:" prefix must be the replaced file, which shows that
                // the damage did not spread to other files.
                EXPECT_EQ(subject, c.path);
            }
        }
        EXPECT_EQ(run.Dump("final.json")["loop"]["engineOpen"], false);
    }
}

namespace {

TEST_F(ScenarioTest, VirtualPadsPluggedInMidRunReachTheEngine) {
    // A pad command without a number means pad 1, so South is held on the first pad while the
    // stick and West belong to the second.
    const Outcome run = Scenario("pads", std::string(kPastTheFade) +
                                             "dump none.json\n"
                                             "frames 1\n"
                                             "pad plug\n"
                                             "pad 2 plug\n"
                                             "pad hold South\n"
                                             "pad 2 stick 30000 0\n"
                                             "dump held.json\n"
                                             "frames 1\n"
                                             "dump pressed.json\n"
                                             "pad 2 press West\n"
                                             "pad unplug 1\n"
                                             "pad 2 stick 0 0\n"
                                             "dump released.json\n"
                                             "frames 1\n");
    EXPECT_EQ(run.exitCode, 0);
    // The extra parentheses are needed because the macro would split its arguments at the commas
    // inside the braces.
    EXPECT_EQ(run.Dump("none.json")["pads"], (json{{"count", 0}, {"down", json::array()}}));
    // The held buttons of all pads are put in one list, and the second pad's stick pushed to 30000
    // shows up there as DpadRight.
    EXPECT_EQ(run.Dump("held.json")["pads"],
              (json{{"count", 2}, {"down", {"South", "DpadRight"}}}));
    // The list has a fixed order and not that of pressing: West went down last, yet it stands
    // before DpadRight.
    EXPECT_EQ(run.Dump("pressed.json")["pads"],
              (json{{"count", 2}, {"down", {"South", "West", "DpadRight"}}}));
    // Pad 1 is pulled out with South still held, and the button must go with it. The other pad has
    // let go of West and centred its stick, so it counts as plugged in with nothing down.
    EXPECT_EQ(run.Dump("released.json")["pads"], (json{{"count", 1}, {"down", json::array()}}));
}

TEST_F(ScenarioTest, ControlsFileIsReadAtStartAndAPartlyWrongOneIsLeftAlone) {
    const std::string text = "[keys]\njump = Space\nswim = Up\n[volume]\nmusic = 5\n";
    // The last argument is a shell redirection that puts the program's error output in a file the
    // test can read afterwards.
    const Outcome run = Scenario(
        "controls", std::string(kPastTheFade) + "dump menu.json\nframes 1\n",
        [&](const fs::path& work) { std::ofstream(work / "data/controls.ini") << text; },
        "2>'" + (root_ / "stderr.txt").string() + "'");
    EXPECT_EQ(run.exitCode, 0);
    const json menu = run.Dump("menu.json");
    EXPECT_EQ(menu["controls"]["actions"]["jump"]["keys"], "Space");
    // The rejected line names the key Up, which missile already has; missile must keep it.
    EXPECT_EQ(menu["controls"]["actions"]["missile"]["keys"], "Up");
    EXPECT_EQ(menu["controls"]["musicVolume"], 5);
    EXPECT_EQ(menu["music"]["menu"]["playing"], true);
    // Volume 5 gives 0.5, so the steps are tenths.
    EXPECT_EQ(menu["music"]["menu"]["volume"], 0.5);
    std::ifstream said(root_ / "stderr.txt");
    // Braces are used because with round brackets this line would declare a function.
    const std::string message{std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()};
    // One line break means one message: the other lines of the file draw no complaint.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("line 3: unknown action \"swim\""), std::string::npos) << message;
    std::ifstream file(root_ / "controls/data/controls.ini");
    // The whole text is compared, so the program has neither rewritten the file nor dropped the
    // line it did not know.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), text);
}

TEST(ScenarioScript, PadCommandsAreCheckedAsTheyAreRead) {
    struct Case {
        const char* line;
        const char* error;  // "" when the line is good
    } cases[] = {
        {"pad plug", ""},
        {"pad plug 4", ""},
        {"pad 3 press south DpadUp", ""},
        {"pad stick -32768 32767", ""},
        {"pad plug 5", "5 is outside 1..4"},
        {"pad 2 plug 3", "takes at most a pad number"},
        {"pad press", "needs a button"},
        {"pad hold Trigger", "unknown pad button \"Trigger\""},
        {"pad stick 40000 0", "outside"},
        {"pad stick 1", "takes X and Y"},
        {"pad dance", "unknown pad command"},
        {"pad", "pad needs"},
    };
    // Good lines must come through the parser and bad ones must throw, and each path checks that
    // it was the expected one. "south" in small letters is accepted, and both stick limits, -32768
    // and 32767, are inside the range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(c.line);
        try {
            const auto script = scenario::ParseScript(in);
            // Reached when the line was accepted; a bad line that gets this far fails here.
            EXPECT_STREQ(c.error, "");
            ASSERT_EQ(script.size(), 1u);
            EXPECT_EQ(script[0].op, scenario::Op::Pad);
        } catch (const scenario::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            // An empty text is found in any message, so the search above would pass for a good
            // line that threw. This check catches that case.
            EXPECT_STRNE(c.error, "");
        }
    }
}

}  // namespace
