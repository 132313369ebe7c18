// Games played through the whole program, headless, by the scenario runner:
// starting at each difficulty with the keys, pausing, leaving, a level clock
// running out, and a full-screen game put away and brought back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/scenario_run.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Past the fade, open the start panel; `choose` picks the difficulty.
std::string StartWith(int difficulty) {
    std::string script = "frames 160\npress ENTER\nframes 60\n";
    // The number of presses falls as the difficulty rises: three for difficulty 1, two for 2, one
    // for 3. The two ENTERs after them accept the choice and start the game.
    for (int up = 0; up < 4 - difficulty; ++up) script += "press UP\n";
    return script + "press ENTER\npress ENTER\n";
}

// Has to be called before Run, so that the program finds the settings when it starts. The stream
// creates no folders, so data must already exist under work.
void WriteFullScreenSettings(const fs::path& work) {
    const char bytes[18] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0};
    // The array holds zeros, so its length comes from sizeof and not from a string length, and
    // binary mode keeps the bytes from being translated.
    std::ofstream(work / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
}

// The game's section without engine handles, which a re-opened engine hands
// out anew.
json WithoutHandles(json value) {
    // Works on its own copy, so the caller's dump keeps its handles. Objects lose their "mesh"
    // entry at every depth, and erasing a key that isn't there does nothing.
    if (value.is_object()) {
        value.erase("mesh");
        // item refers to the element inside value, so assigning to it puts the stripped copy back
        // in place.
        for (auto& [key, item] : value.items()) item = WithoutHandles(item);
    } else if (value.is_array()) {
        for (auto& item : value) item = WithoutHandles(item);
    }
    return value;
}

class GameScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { work_ = test_support::ScratchFolder("brim-game"); }
    void TearDown() override {
        // After a failure the folder stays, with whatever the run left in it, for a look by hand.
        if (!HasFailure()) fs::remove_all(work_);
    }
    test_support::ScenarioOutcome Run(const std::string& script) {
        // The frame limit must stay above the longest script here, the run-out clock's, which asks
        // for a little over 11,100 frames.
        return test_support::RunScenario(work_, script, "--max-frames 20000");
    }
    static void ExpectNothingMissing(const json& dump) {
        EXPECT_EQ(dump["events"]["missingFiles"], json::array());
        EXPECT_EQ(dump["events"]["badFiles"], json::array());
    }
    fs::path work_;
};

TEST_F(GameScenarioTest, StartsAtEachDifficultyFromTheMenuWithTheKeys) {
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        const auto run = Run(StartWith(d) + "frames 1\ndump level.json\nframes 1\n");
        ASSERT_EQ(run.exitCode, 0);
        // Read at once, because the next difficulty runs in the same folder and writes a dump of
        // the same name.
        const json level = run.Dump("level.json");
        EXPECT_EQ(level["gameStateName"], "gsPlaying");
        EXPECT_EQ(level["difficulty"], d);
        EXPECT_EQ(level["inMainMenu"], false);
        EXPECT_EQ(level["game"]["level"], 1);
        // Each difficulty above the first takes 20 seconds off the 180, and two steps of 0.01333
        // have passed by the dump: difficulty 3 shows 140 - 0.02666 = 139.97334. The tolerance is
        // far below one step, so a single frame more or less fails.
        EXPECT_NEAR(level["game"]["clock"].get<double>(), 180 - 20 * (d - 1) - 2 * 0.01333, 1e-6);
        EXPECT_EQ(level["game"]["sequence"], "play");
        EXPECT_FALSE(level["game"]["graves"].empty());
        EXPECT_FALSE(level["game"]["platforms"].empty());
        EXPECT_FALSE(level["game"]["bonuses"].empty());
        EXPECT_EQ(level["music"]["game"]["playing"], true);
        EXPECT_EQ(level["music"]["menu"]["playing"], false);
        ExpectNothingMissing(level);
    }
}

// P pauses and PAUSE resumes, so either key is shown to work. The first ESCAPE asks, the second
// answers no and returns to play; the third asks again and ENTER says yes.
TEST_F(GameScenarioTest, PauseResumeAndBothAnswersToLeaving) {
    const auto run = Run(StartWith(1) +
                         "frames 10\npress P\nframes 60\ndump paused.json\nframes 1\n"
                         "press PAUSE\nframes 5\npress ESCAPE\ndump asked.json\nframes 1\n"
                         "press ESCAPE\ndump resumed.json\nframes 1\n"
                         "press ESCAPE\nframes 2\npress ENTER\nframes 1\n"
                         "dump menu.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json paused = run.Dump("paused.json"), asked = run.Dump("asked.json"),
               resumed = run.Dump("resumed.json"), menu = run.Dump("menu.json");
    EXPECT_EQ(paused["gameStateName"], "gsPaused");
    EXPECT_EQ(paused["light"]["level"], 49);
    EXPECT_EQ(paused["music"]["game"]["volume"], 0.0);
    EXPECT_EQ(asked["gameStateName"], "gsConfirmExitToMenu");
    EXPECT_EQ(resumed["gameStateName"], "gsPlaying");
    EXPECT_EQ(resumed["music"]["game"]["volume"], 1.0);
    EXPECT_EQ(menu["gameStateName"], "gsMainMenu");
    EXPECT_EQ(menu["inMainMenu"], true);
    // Leaving drops the level number back to 0, so the menu doesn't hold on to the abandoned
    // level.
    EXPECT_EQ(menu["game"]["level"], 0);
    EXPECT_EQ(menu["music"]["menu"]["playing"], true);
    ExpectNothingMissing(menu);
}

// At 0.01333 a frame, 140 seconds last about 10,503 frames, so the dump after 10,520 falls early
// in the banner. Another 400 frames outlast it and leave the new attempt a second or two old.
TEST_F(GameScenarioTest, ARunOutClockCostsALife) {
    // Difficulty 3: 140 s, then the banner of about 290 frames.
    const auto run = Run(StartWith(3) + "frames 10520\ndump banner.json\nframes 1\n"
                                        "frames 400\ndump again.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json banner = run.Dump("banner.json"), again = run.Dump("again.json");
    EXPECT_EQ(banner["game"]["sequence"], "timeOver");
    // The prints are searched as a whole, since other texts are drawn in the same frame and their
    // order doesn't matter here.
    bool bannerPrinted = false, clockAtOne = false;
    for (const json& p : banner["prints"]) {
        bannerPrinted |= p["text"] == "TIME IS OVER!";
        clockAtOne |= p["text"] == "00:01";
    }
    EXPECT_TRUE(bannerPrinted);
    EXPECT_TRUE(clockAtOne);
    EXPECT_EQ(again["gameStateName"], "gsPlaying");
    EXPECT_EQ(again["game"]["sequence"], "play");
    EXPECT_EQ(again["game"]["lives"], 2);
    EXPECT_EQ(again["game"]["level"], 1);
    // A clock above 130 shows that the level began again with its full 140 seconds or nearly so.
    EXPECT_GT(again["game"]["clock"].get<double>(), 130);
}

// RIGHT is held while F12 is pressed, so the step sound is running at the moment the window goes
// away and has to be stopped.
TEST_F(GameScenarioTest, BossKeyInAWindowSilencesTheGameUntilThePlayerResumes) {
    const auto run = Run(StartWith(1) +
                         "hold RIGHT\nframes 60\ndump walking.json\nframes 1\n"
                         "press F12\nframes 3\ndump away.json\nframes 1\nrelease RIGHT\n"
                         "window restore\nframes 3\ndump back.json\nframes 1\n"
                         "press P\nframes 3\ndump playing.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json walking = run.Dump("walking.json"), away = run.Dump("away.json"),
               back = run.Dump("back.json"), playing = run.Dump("playing.json");
    ASSERT_EQ(walking["music"]["game"]["volume"], 1.0);
    EXPECT_EQ(away["loop"]["windowMinimized"], true);
    EXPECT_EQ(away["gameStateName"], "gsPaused");
    EXPECT_EQ(away["music"]["game"]["volume"], 0.0);
    const json& stopped = away["events"]["soundsStopped"];
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), "sound/step.wav"), stopped.end())
        << stopped;
    // Back on screen it stays paused and quiet, as after the Pause key...
    EXPECT_EQ(back["gameStateName"], "gsPaused");
    EXPECT_EQ(back["music"]["game"]["volume"], 0.0);
    // ...and the Pause key brings the track back.
    EXPECT_EQ(playing["gameStateName"], "gsPlaying");
    EXPECT_EQ(playing["music"]["game"]["playing"], true);
    EXPECT_EQ(playing["music"]["game"]["volume"], 1.0);
}

// Unlike the windowed case, the engine is closed here and opened again. The walk takes the hero
// away from his starting place, and the pause before F12 holds the clock still, so the game before
// and after can be compared for equality.
TEST_F(GameScenarioTest, FullScreenGamePutAwayComesBackAsItWas) {
    WriteFullScreenSettings(work_);
    const auto run = Run(StartWith(2) +
                         "hold RIGHT\nframes 120\nrelease RIGHT\nframes 3\n"
                         "press P\nframes 60\ndump before.json\nframes 1\n"
                         "press F12\nframes 3\ndump away.json\n"
                         "window activate\nframes 3\ndump back.json\nframes 1\n"
                         "press P\nframes 80\ndump playing.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json before = run.Dump("before.json"), away = run.Dump("away.json"),
               back = run.Dump("back.json"), playing = run.Dump("playing.json");
    EXPECT_EQ(away["loop"]["engineOpen"], false);
    // One loading at the start and one after the re-open; a third would mean that the engine was
    // opened once too often.
    EXPECT_EQ(back["loading"]["runs"], 2);
    EXPECT_EQ(back["gameStateName"], "gsPaused");
    EXPECT_EQ(WithoutHandles(back["game"]), WithoutHandles(before["game"]));
    // Equal counts show that the re-open neither lost resources nor made them twice, which the
    // comparison without handles can't tell.
    EXPECT_EQ(back["live"], before["live"]);
    // The scene, not the menus; paused, the game's track muted but playing on.
    EXPECT_EQ(back["inMainMenu"], false);
    EXPECT_EQ(back["music"]["game"]["playing"], true);
    EXPECT_EQ(back["music"]["game"]["volume"], 0.0);
    // The same pictures shown as before, the heads-up display among them.
    EXPECT_EQ(back["meshes"].size(), before["meshes"].size());
    EXPECT_EQ(back["sprites"][0]["visible"], false);  // no cursor over the game
    EXPECT_EQ(playing["gameStateName"], "gsPlaying");
    // A clock lower than before the pause proves that the restored game really runs: 80 frames
    // take about a second off it.
    EXPECT_LT(playing["game"]["clock"].get<double>(), before["game"]["clock"].get<double>());
    ExpectNothingMissing(back);
}

}  // namespace
