// The controls panel and the pad in the menus, through the whole program:
// the main menu and the panels driven by a pad plugged in mid-menu, a key
// rebound in the panel, kept in controls.ini and used in play, a conflict
// swapped, and the panel brought back by a re-open of the display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scenario_run.h"
#include "support/scratch.h"
#include "support/send_scenario.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Past the fade, the options (item 3) with the keys, up to their last row
// and into the controls panel, its fade done.
constexpr const char* kToControls =
    "frames 160\npress DOWN\npress DOWN\npress ENTER\nframes 30\npress UP\npress ENTER\nframes 60\n";

class ControlsScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { work_ = test_support::ScratchFolder("brim-controls"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_);
    }
    test_support::ScenarioOutcome Run(const std::string& script) {
        const auto run = test_support::RunScenario(work_, script, "--max-frames 20000");
        EXPECT_EQ(run.exitCode, 0);
        return run;
    }
    std::string ControlsFile() const {
        std::ifstream in(work_ / "data/controls.ini");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string Keys(const json& dump, const char* action) {
        return dump["controls"]["actions"][action]["keys"];
    }
    static std::string Pad(const json& dump, const char* action) {
        return dump["controls"]["actions"][action]["pad"];
    }
    static std::vector<std::string> Texts(const json& dump) {
        std::vector<std::string> texts;
        for (const json& p : dump["prints"]) texts.push_back(p["text"]);
        return texts;
    }
    static void ExpectNothingMissing(const json& dump) {
        EXPECT_EQ(dump["events"]["missingFiles"], json::array());
        EXPECT_EQ(dump["events"]["badFiles"], json::array());
    }
    fs::path work_;
};

TEST_F(ControlsScenarioTest, APadPluggedInMidMenuMovesTheFocusAndChooses) {
    const auto run = Run(
        "frames 160\npad plug\nframes 1\n"
        "pad press DpadDown\nframes 1\ndump down.json\nframes 1\n"
        "pad stick 0 30000\nframes 1\npad stick 0 0\nframes 1\ndump stick.json\nframes 1\n"
        "pad press South\nframes 40\ndump options.json\nframes 1\n"
        "pad press DpadUp\npad press South\nframes 60\ndump controls.json\nframes 1\n"
        "pad press East\nframes 2\npad press East\nframes 40\ndump menu.json\nframes 1\n"
        "pad press DpadDown\npad press South\nframes 60\ndump records.json\nframes 1\n"
        "pad press East\nframes 2\npad press East\nframes 2\ndump exit.json\nframes 1\n"
        "pad press DpadLeft\nframes 1\ndump yes.json\nframes 1\n");
    EXPECT_EQ(run.Dump("down.json")["menus"]["mainMenu"]["focus"], 2);
    EXPECT_EQ(run.Dump("stick.json")["menus"]["mainMenu"]["focus"], 3);
    const json options = run.Dump("options.json"), controls = run.Dump("controls.json");
    EXPECT_EQ(options["gameStateName"], "gsOptions");
    EXPECT_EQ(controls["gameStateName"], "gsControls");
    EXPECT_EQ(controls["menus"]["controlsMenu"]["fade"], 100);
    // East leaves the controls for the options, then the options for the menu.
    const json menu = run.Dump("menu.json");
    EXPECT_EQ(menu["gameStateName"], "gsMainMenu");
    EXPECT_FALSE(menu["menus"]["optMenu"]["open"]);
    EXPECT_FALSE(menu["menus"]["controlsMenu"]["open"]);
    EXPECT_EQ(run.Dump("records.json")["gameStateName"], "gsRecords");
    const json exit = run.Dump("exit.json");
    EXPECT_EQ(exit["gameStateName"], "gsConfirmExitGame");
    EXPECT_NE(run.Dump("yes.json")["menus"]["exitMenu"]["focus"], exit["menus"]["exitMenu"]["focus"]);
}

// The Options' country field with a pad: South starts and ends the typing,
// the d-pad moves off the field, East goes back to the rows and only then
// out of the panel.
TEST_F(ControlsScenarioTest, APadEntersAndLeavesTheCountryField) {
    const auto run = Run(
        "frames 160\npad plug\nframes 1\npad press DpadDown\nframes 1\npad press DpadDown\nframes 1\n"
        "pad press South\nframes 40\npad press DpadDown\nframes 1\npad press DpadDown\nframes 1\n"
        "pad press DpadDown\nframes 1\npad press South\nframes 1\ntype de\nframes 1\ndump typing.json\nframes 1\n"
        "pad press South\nframes 1\ndump ended.json\nframes 1\n"
        "pad press South\nframes 1\npad press DpadDown\nframes 1\ndump down.json\nframes 1\n"
        "pad press DpadUp\nframes 1\npad press South\nframes 1\npad press East\nframes 1\ndump east.json\nframes 1\n"
        "pad press East\nframes 1\ndump menu.json\nframes 1\n");
    const struct {
        const char* dump;
        const char* state;
        int focus;
    } steps[] = {{"typing.json", "gsOptionsTextEntry", 4},
                 {"ended.json", "gsOptions", 4},
                 {"down.json", "gsOptions", 5},
                 {"east.json", "gsOptions", 4},
                 {"menu.json", "gsMainMenu", 4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.dump);
        const json dump = run.Dump(step.dump);
        EXPECT_EQ(dump["gameStateName"], step.state);
        EXPECT_EQ(dump["menus"]["optMenu"]["focus"], step.focus);
        EXPECT_EQ(dump["menus"]["optMenu"]["editedSettings"]["addText"], "de");
        EXPECT_EQ(dump["menus"]["optMenu"]["open"], std::string(step.state) != "gsMainMenu");
    }
}

// The record entry with a pad: its buttons move, end the typing and leave
// the field; only the letters come from the keyboard's text, as a pad types
// none. A game at difficulty 2 left at once earns row 1 of beatable tables.
TEST_F(ControlsScenarioTest, APadEntersARecordOrLeavesTheEntry) {
    const std::string toEntry =
        "frames 160\npad plug\nframes 1\npad press South\nframes 60\npad press DpadUp\nframes 1\n"
        "pad press DpadUp\nframes 1\npad press South\nframes 1\npad press South\nframes 5\n"
        "pad press East\nframes 2\npad press South\nframes 2\ntype Vex\n";
    test_support::WriteBeatableRecords(work_);
    const auto saved = Run(toEntry +
                           "pad press South\nframes 1\ndump ended.json\nframes 1\n"
                           "pad press DpadDown\nframes 1\ntype Norge\npad press East\nframes 1\ndump left.json\n"
                           "frames 1\npad press DpadDown\nframes 1\npad press South\nframes 2\ndump ask.json\n"
                           "frames 1\n");
    const struct {
        const char* dump;
        const char* state;
        int focus;
    } steps[] = {{"ended.json", "gsRecordInput", 1}, {"left.json", "gsRecordInput", 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.dump);
        const json dump = saved.Dump(step.dump);
        EXPECT_EQ(dump["gameStateName"], step.state);
        EXPECT_EQ(dump["menus"]["recordInputMenu"]["focus"], step.focus);
        EXPECT_EQ(dump["menus"]["recordInputMenu"]["name"], "Vex");
    }
    EXPECT_EQ(saved.Dump("left.json")["menus"]["recordInputMenu"]["country"], "Norge");
    const json ask = saved.Dump("ask.json");
    EXPECT_EQ(ask["gameStateName"], "gsConfirmSendResult");
    EXPECT_EQ(ask["records"][1][0]["name"], "Vex");
    EXPECT_EQ(ask["settings"]["addText"], "Norge");

    // East leaves the name for the rows, a second East leaves the entry
    // unsaved, as Esc does.
    test_support::WriteBeatableRecords(work_);
    const auto left = Run(toEntry + "pad press East\nframes 1\ndump rows.json\nframes 1\n"
                                    "pad press East\nframes 2\ndump menu.json\nframes 1\n");
    const json rows = left.Dump("rows.json"), menu = left.Dump("menu.json");
    EXPECT_EQ(rows["gameStateName"], "gsRecordInput");
    EXPECT_EQ(rows["menus"]["recordInputMenu"]["focus"], 1);
    EXPECT_EQ(menu["gameStateName"], "gsMainMenu");
    EXPECT_NE(menu["records"][1][0]["name"], "Vex");
}

// Jump rebound to W with the keys: saved at once, read back by the next run,
// and W jumps in play while Up, given up, does nothing.
TEST_F(ControlsScenarioTest, AReboundJumpIsSavedReadBackAndUsedInPlay) {
    const auto first = Run(std::string(kToControls) +
                           "press DOWN\npress DOWN\npress ENTER\nframes 1\ndump waiting.json\nframes 1\n"
                           "press W\nframes 1\ndump bound.json\nframes 1\n");
    const json waiting = first.Dump("waiting.json"), bound = first.Dump("bound.json");
    EXPECT_EQ(waiting["gameStateName"], "gsControlsCapture");
    EXPECT_EQ(bound["gameStateName"], "gsControls");
    EXPECT_EQ(Keys(bound, "jump"), "W");
    EXPECT_NE(ControlsFile().find("jump = W"), std::string::npos) << ControlsFile();
    ExpectNothingMissing(bound);

    const auto second = Run(
        "frames 160\npress ENTER\nframes 60\npress UP\npress UP\npress UP\npress ENTER\npress ENTER\n"
        "frames 30\ndump start.json\nframes 1\npress UP\nframes 3\ndump up.json\nframes 1\n"
        "press W\nframes 3\ndump w.json\nframes 1\n");
    const json start = second.Dump("start.json");
    EXPECT_EQ(Keys(start, "jump"), "W");
    EXPECT_EQ(start["gameStateName"], "gsPlaying");
    EXPECT_EQ(second.Dump("up.json")["game"]["hero"]["state"], "standing");
    EXPECT_EQ(second.Dump("w.json")["game"]["hero"]["state"], "jumping");
}

// A key or button another action has is swapped, never lost; the boss key's
// key is refused (here the boss key is Shift+F12); the pointer reaches the
// volumes and "Defaults".
TEST_F(ControlsScenarioTest, ConflictsSwapTheBossKeyIsRefusedAndDefaultsRestore) {
    const char bytes[18] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 1, 0, 0};
    std::ofstream(work_ / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
    const auto run = Run(std::string(kToControls) +
                         "pad plug\nframes 1\n"
                         "press DOWN\npress DOWN\npad press South\nframes 1\npress SPACE\nframes 1\n"
                         "dump swapped.json\nframes 1\n"
                         "pad press South\nframes 1\npad press North\nframes 1\ndump pad.json\nframes 1\n"
                         "pad press South\nframes 1\npress F12\nframes 1\ndump boss.json\nframes 1\n"
                         "press ESCAPE\nframes 1\ndump cancelled.json\nframes 1\n"
                         // the music volume's row, left of its value's middle
                         "mouse 200 379\nframes 1\nclick\nframes 1\ndump quieter.json\nframes 1\n"
                         "mouse 60 427\nframes 1\nclick\nframes 1\ndump defaults.json\nframes 1\n");
    const json swapped = run.Dump("swapped.json");
    EXPECT_EQ(Keys(swapped, "jump"), "Space");
    EXPECT_EQ(Keys(swapped, "missile"), "Up");
    const json pad = run.Dump("pad.json");
    EXPECT_EQ(Pad(pad, "jump"), "North");
    EXPECT_EQ(Pad(pad, "missile"), "South");
    const json boss = run.Dump("boss.json");
    EXPECT_EQ(boss["gameStateName"], "gsControlsCapture");
    EXPECT_EQ(Keys(boss, "jump"), "Space");
    EXPECT_NE(boss["menus"]["controlsMenu"]["notice"].get<std::string>().find("boss key"), std::string::npos);
    EXPECT_EQ(run.Dump("cancelled.json")["gameStateName"], "gsControls");
    const json quieter = run.Dump("quieter.json");
    EXPECT_EQ(quieter["controls"]["musicVolume"], 9);
    EXPECT_EQ(quieter["controls"]["soundVolume"], 10);
    const json defaults = run.Dump("defaults.json");
    EXPECT_EQ(defaults["controls"]["musicVolume"], 10);
    EXPECT_EQ(Keys(defaults, "jump"), "Up");
    EXPECT_EQ(Pad(defaults, "jump"), "South");
    EXPECT_NE(ControlsFile().find("jump = Up"), std::string::npos) << ControlsFile();
}

// While a row waits: the whole boss-key combination is refused with a word
// and the wait goes on (the game is not put away); the pad's Back/Select
// cancels, as Esc does, and binds nothing.
TEST_F(ControlsScenarioTest, ACaptureRefusesTheBossKeyAndBackCancelsIt) {
    const char bytes[18] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 1, 0, 0};
    std::ofstream(work_ / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
    const auto run = Run(std::string(kToControls) +
                         "pad plug\nframes 1\npress ENTER\nframes 1\n"
                         "hold LSHIFT\npress F12\nrelease LSHIFT\nframes 1\ndump boss.json\nframes 1\n"
                         "pad press Back\nframes 1\ndump back.json\nframes 1\n");
    const json boss = run.Dump("boss.json"), back = run.Dump("back.json");
    EXPECT_EQ(boss["gameStateName"], "gsControlsCapture");
    EXPECT_EQ(boss["loop"]["engineOpen"], true);
    EXPECT_NE(boss["menus"]["controlsMenu"]["notice"].get<std::string>().find("refused"), std::string::npos);
    EXPECT_EQ(back["gameStateName"], "gsControls");
    EXPECT_EQ(Keys(back, "left"), "Left");
    EXPECT_EQ(Pad(back, "left"), Pad(boss, "left"));
}

// Put away by the boss key in full screen, the game comes back with the
// controls panel rebuilt and open in the options' place.
TEST_F(ControlsScenarioTest, ThePanelComesBackAfterAReopen) {
    const char bytes[18] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0};
    std::ofstream(work_ / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
    const auto run = Run(std::string(kToControls) +
                         "dump before.json\nframes 1\npress F12\nframes 3\ndump away.json\n"
                         "window activate\nframes 200\ndump back.json\nframes 1\n"
                         "press ESCAPE\nframes 1\ndump options.json\nframes 1\n");
    const json before = run.Dump("before.json"), away = run.Dump("away.json"), back = run.Dump("back.json");
    EXPECT_EQ(away["loop"]["engineOpen"], false);
    EXPECT_EQ(back["loading"]["runs"], 2);
    EXPECT_EQ(back["gameStateName"], "gsControls");
    EXPECT_EQ(back["menus"]["controlsMenu"]["fade"], 100);
    EXPECT_FALSE(back["menus"]["optMenu"]["open"]);
    EXPECT_EQ(back["live"]["total"], before["live"]["total"]);
    EXPECT_EQ(Texts(back), Texts(before));
    ExpectNothingMissing(back);
    EXPECT_EQ(run.Dump("options.json")["gameStateName"], "gsOptions");
}

}  // namespace
