// The menus in the whole program, headless, through the scenario runner:
// every screen walked once with the keys and once with the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/scenario_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class MenuScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() /
                ("brim-menus-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        fs::create_directories(work_ / "data");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_);
    }

    void FullScreen() {
        const char bytes[18] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0};
        std::ofstream(work_ / "data/settings.dat", std::ios::binary).write(bytes, sizeof bytes);
    }

    int Run(const std::string& script) {
        return test_support::RunScenario(work_, script, "--max-frames 5000").exitCode;
    }

    json Dump(const std::string& name) {
        std::ifstream in(work_ / name);
        if (!in) {
            ADD_FAILURE() << "no dump " << name;
            return json::object();
        }
        json dump = json::parse(in);
        EXPECT_EQ(dump["events"]["missingFiles"], json::array()) << name;
        EXPECT_EQ(dump["events"]["badFiles"], json::array()) << name;
        return dump;
    }

    static std::vector<std::string> Texts(const json& dump) {
        std::vector<std::string> texts;
        for (const json& p : dump["prints"]) texts.push_back(p["text"]);
        return texts;
    }
    static int Count(const json& list, const std::string& part) {
        int n = 0;
        for (const json& item : list) n += item.get<std::string>().find(part) != std::string::npos;
        return n;
    }

    fs::path work_;
};

TEST_F(MenuScenarioTest, EveryScreenWithTheKeys) {
    ASSERT_EQ(Run(R"(frames 160
frames 60
shot menu.png
dump menu.json
frames 1
press DOWN
press ENTER
frames 30
press RIGHT
press RIGHT
shot help.png
dump help.json
frames 1
press ESCAPE
press DOWN
press ENTER
frames 30
press DOWN
press DOWN
press DOWN
press ENTER
press A
hold LSHIFT
frames 1
press B
release LSHIFT
press ENTER
press DOWN
frames 30
shot options.png
dump options.json
frames 1
press ESCAPE
press DOWN
press ENTER
frames 60
shot records.png
dump records.json
frames 1
press ENTER
frames 30
shot clear.png
dump clear.json
frames 1
press ESCAPE
press ESCAPE
press UP
press UP
press UP
press UP
press ENTER
window restore
frames 2
dump link.json
frames 1
press ESCAPE
frames 30
shot exit.png
dump exit.json
frames 1
press LEFT
press ENTER
frames 5
)"),
              0);

    const json menu = Dump("menu.json");
    EXPECT_EQ(menu["gameStateName"], "gsMainMenu");
    EXPECT_EQ(menu["light"]["level"], 200);
    EXPECT_EQ(menu["menus"]["mainMenu"]["focus"], 1);
    EXPECT_EQ(Count(menu["events"]["soundsStarted"], "musmenu"), 1);

    const json help = Dump("help.json");
    EXPECT_EQ(help["gameStateName"], "gsHelp");
    EXPECT_EQ(help["menus"]["helpMenu"]["page"], 2);
    EXPECT_EQ(help["menus"]["helpMenu"]["focus"], 2);
    EXPECT_EQ(help["menus"]["helpMenu"]["fade"], 100);

    const json options = Dump("options.json");
    EXPECT_EQ(options["gameStateName"], "gsOptions");
    EXPECT_EQ(options["menus"]["optMenu"]["focus"], 5);
    EXPECT_EQ(options["menus"]["optMenu"]["editedSettings"]["addText"], "aB");
    EXPECT_EQ(Texts(options), (std::vector<std::string>{"aB", "F12"}));
    EXPECT_FALSE(options["menus"]["helpMenu"]["open"]);

    const json records = Dump("records.json");
    EXPECT_EQ(records["gameStateName"], "gsRecords");
    EXPECT_EQ(records["settings"]["addText"], "aB");  // saved when the options closed
    EXPECT_EQ(Count(records["events"]["filesWritten"], "settings.dat"), 1);
    ASSERT_EQ(records["prints"].size(), 20u);  // a row's name and score
    EXPECT_EQ(records["prints"][0]["text"], "Anonymous1");
    EXPECT_EQ(records["prints"][1]["text"], "3000");

    const json clear = Dump("clear.json");
    EXPECT_EQ(clear["gameStateName"], "gsConfirmClearRecords");
    EXPECT_EQ(clear["menus"]["exitMenu"]["focus"], 2);
    EXPECT_EQ(Texts(clear),
              (std::vector<std::string>{"Do You Want To", "Clear The High", "Scores Table?"}));

    // Up from item 1 reaches the mail button; the game was minimised and restored.
    const json link = Dump("link.json");
    EXPECT_EQ(link["gameStateName"], "gsMainMenu");
    ASSERT_EQ(link["events"]["shellOpens"].size(), 1u);
    EXPECT_TRUE(link["events"]["shellOpens"][0].get<std::string>().starts_with("mailto:?subject="));
    EXPECT_EQ(Count(link["events"]["filesWritten"], "records.dat"), 0);  // "no" cleared nothing

    const json exit = Dump("exit.json");
    EXPECT_EQ(exit["gameStateName"], "gsConfirmExitGame");
    EXPECT_EQ(exit["menus"]["exitMenu"]["focus"], 2);  // carried over from the clear question
    EXPECT_EQ(Texts(exit), std::vector<std::string>{"Exit The Game?"});
}

TEST_F(MenuScenarioTest, ScriptsTypeTextAndALinkCanOpenNothing) {
    ASSERT_EQ(Run(R"(frames 160
press DOWN
press DOWN
press ENTER
frames 30
press DOWN
press DOWN
press DOWN
press ENTER
type Zoë€
press ENTER
dump typed.json
frames 1
press ESCAPE
press UP
press UP
press UP
openfail
press ENTER
frames 1
dump failed.json
frames 1
)"),
              0);
    const json typed = Dump("typed.json");
    EXPECT_EQ(typed["gameStateName"], "gsOptions");
    EXPECT_EQ(typed["menus"]["optMenu"]["editedSettings"]["addText"], "Zoë");

    // The mail link: nothing opened it, so the game stays in view and says so.
    const json failed = Dump("failed.json");
    EXPECT_EQ(failed["gameStateName"], "gsMainMenu");
    EXPECT_EQ(failed["events"]["shellOpens"].size(), 1u);
    EXPECT_TRUE(failed["events"]["shellOpens"][0].get<std::string>().starts_with("mailto:"));
    EXPECT_FALSE(failed["loop"]["windowMinimized"]);
    EXPECT_EQ(Count(json(Texts(failed)), "No program could open the link"), 1);
}

TEST_F(MenuScenarioTest, EveryCharacterOfAFrameIsTyped) {
    // Into the Options' country field; the record entry edits its fields the same way.
    const struct {
        const char* typing;
        const char* expected;
    } cases[] = {
        {"press A B C D E F G H I J", "abcdefghij"},   // ten letter keys in one frame
        {"typeall Zoë Müller", "ZoëMüller"},            // an input method's text at once
        {"press LSHIFT N\ntype orway", "Norway"},       // Shift goes down with the letter
        {"press CAPSLOCK\npress W A L E S", "WALES"},  // Caps Lock gives capitals
    };
    for (const auto& c : cases) {
        fs::remove_all(work_);
        fs::create_directories(work_ / "data");
        ASSERT_EQ(Run(std::string("frames 160\npress DOWN\npress DOWN\npress ENTER\nframes 30\n"
                                  "press DOWN\npress DOWN\npress DOWN\npress ENTER\n") +
                      c.typing + "\npress ENTER\ndump typed.json\nframes 1\n"),
                  0)
            << c.typing;
        const json typed = Dump("typed.json");
        EXPECT_EQ(typed["gameStateName"], "gsOptions") << c.typing;
        EXPECT_EQ(typed["menus"]["optMenu"]["editedSettings"]["addText"], c.expected) << c.typing;
    }
}

TEST_F(MenuScenarioTest, EveryScreenWithThePointerInFullScreen) {
    FullScreen();
    ASSERT_EQ(Run(R"(frames 160
mouse 617 285
frames 2
click
frames 30
mouse 345 450
frames 1
click
frames 1
dump help.json
frames 1
mouse 617 350
frames 1
click
frames 30
mouse 200 420
frames 1
click
frames 1
hold LCTRL
frames 1
press 3
release LCTRL
frames 1
dump options.json
frames 1
mouse 617 415
frames 1
click
frames 30
mouse 420 135
frames 2
dump records.json
frames 1
mouse 115 500
frames 1
click
frames 1
mouse 300 350
frames 20
shot dialog.png
dump dialog.json
frames 1
click
frames 2
dump cleared.json
frames 1
mouse 617 545
frames 1
click
frames 1
mouse 500 350
frames 1
click
frames 1
dump back.json
frames 1
mouse 690 45
frames 1
click
frames 2
window activate
frames 200
dump reopened.json
frames 1
)"),
              0);

    const json help = Dump("help.json");
    EXPECT_EQ(help["gameStateName"], "gsHelp");
    EXPECT_EQ(help["menus"]["helpMenu"]["page"], 2);

    const json options = Dump("options.json");
    EXPECT_EQ(options["gameStateName"], "gsOptions");
    EXPECT_FALSE(options["menus"]["helpMenu"]["open"]);
    EXPECT_EQ(options["settings"]["bossKey"], 4);
    EXPECT_EQ(options["settings"]["bossKeyCtrl"], 1);
    EXPECT_EQ(Texts(options)[1], "CTRL+3");

    const json records = Dump("records.json");
    EXPECT_EQ(records["gameStateName"], "gsRecords");
    EXPECT_EQ(records["menus"]["recordsMenu"]["shownTable"], 3);
    EXPECT_EQ(records["prints"][0]["text"], "Anonymous3");

    const json dialog = Dump("dialog.json");
    EXPECT_EQ(dialog["gameStateName"], "gsConfirmClearRecords");
    EXPECT_EQ(dialog["menus"]["exitMenu"]["focus"], 1);  // the pointer on yes

    const json cleared = Dump("cleared.json");
    EXPECT_EQ(cleared["gameStateName"], "gsRecords");
    EXPECT_EQ(cleared["records"][0], records["records"][0]);
    EXPECT_EQ(cleared["records"][1], records["records"][1]);
    EXPECT_EQ(cleared["records"][2][9], (json{{"name", "Anonymous"}, {"score", 300}}));
    EXPECT_EQ(Count(cleared["events"]["filesWritten"], "records.dat"), 1);
    EXPECT_EQ(cleared["prints"][0]["text"], "Anonymous");

    const json back = Dump("back.json");
    EXPECT_EQ(back["gameStateName"], "gsMainMenu");
    EXPECT_FALSE(back["menus"]["recordsMenu"]["open"]);

    // The mail link put the full-screen game away; activation re-opened it
    // and the loading phase rebuilt the menus, closed, in the state left.
    const json reopened = Dump("reopened.json");
    EXPECT_EQ(reopened["events"]["shellOpens"].size(), 1u);
    EXPECT_EQ(reopened["loading"]["runs"], 2);
    EXPECT_EQ(reopened["gameStateName"], "gsMainMenu");
    EXPECT_EQ(reopened["menus"]["mainMenu"]["focus"], 7);
    EXPECT_EQ(reopened["menus"]["optMenu"]["fade"], 0);
    EXPECT_EQ(reopened["live"]["total"], back["live"]["total"]);
}

// In a window the game reads the desktop cursor over its client area: the
// runner's pointer must reach the menus there too.
TEST_F(MenuScenarioTest, ThePointerWorksInAWindow) {
    ASSERT_EQ(Run(R"(frames 160
mouse 617 350
frames 2
click
frames 2
dump options.json
)"),
              0);
    const json options = Dump("options.json");
    EXPECT_EQ(options["gameStateName"], "gsOptions");
}

// Two keys of one frame that would each change the state: the first one
// taken changes it and the frame's other keys are not read, so nothing is
// left answering underneath (a question over an open panel, a pause under
// the leave question, a clear question over the main menu).
TEST_F(MenuScenarioTest, OneStateChangeAFrameInTheMenusAndInPlay) {
    constexpr const char* kStartGame = "frames 160\npress ENTER\nframes 60\npress UP\npress ENTER\npress ENTER\n";
    const struct {
        const char* what;
        std::string script;  // ends with the pair pressed in one frame
        const char* state;   // where the frame left the program
    } cases[] = {
        {"main menu: Enter opens the start panel, Esc asks nothing", "frames 160\npress ENTER ESCAPE\n",
         "gsStartGameMenu"},
        {"start panel: Start starts the game, Esc leaves nothing",
         "frames 160\npress ENTER\nframes 60\npress UP\npress ENTER\npress ENTER ESCAPE\n", "gsPlaying"},
        {"play: Esc asks to leave, P does not pause under the question",
         std::string(kStartGame) + "frames 100\npress ESCAPE P\n", "gsConfirmExitToMenu"},
        {"options: Esc closes them, Down moves no focus",
         "frames 160\npress DOWN\npress DOWN\npress ENTER\nframes 30\npress ESCAPE DOWN\n", "gsMainMenu"},
        {"records: Enter asks to clear, Esc does not close under the question",
         "frames 160\npress DOWN\npress DOWN\npress DOWN\npress ENTER\nframes 60\npress ENTER ESCAPE\n",
         "gsConfirmClearRecords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work_);
        fs::create_directories(work_ / "data");
        ASSERT_EQ(Run(c.script + "frames 2\ndump after.json\n"), 0);
        const json after = Dump("after.json");
        EXPECT_EQ(after["gameStateName"], c.state);
        const json& menus = after["menus"];
        // The panel the first key opened stays; the options kept their focus.
        if (after["gameStateName"] == "gsStartGameMenu") {
            EXPECT_TRUE(menus["startGameMenu"]["open"]);
        }
        if (after["gameStateName"] == "gsMainMenu") {
            EXPECT_EQ(menus["optMenu"]["focus"], 1);
        }
    }
}

// Put away in full screen while the game asks whether to leave, the game
// comes back with the question shown as it was and answering: a question
// rebuilt hidden would still take Enter and Esc unseen.
TEST_F(MenuScenarioTest, TheLeaveQuestionInPlayComesBackAfterAReopen) {
    FullScreen();
    ASSERT_EQ(Run("frames 160\npress ENTER\nframes 60\npress UP\npress ENTER\npress ENTER\nframes 100\n"
                  "press ESCAPE\nframes 2\npress RIGHT\nframes 2\ndump before.json\nframes 1\n"
                  "press F12\nframes 3\ndump away.json\nwindow activate\nframes 200\ndump back.json\nframes 1\n"
                  "press ENTER\nframes 2\ndump answered.json\n"),
              0);
    const json before = Dump("before.json"), away = Dump("away.json"), back = Dump("back.json");
    ASSERT_EQ(before["gameStateName"], "gsConfirmExitToMenu");
    EXPECT_EQ(away["loop"]["engineOpen"], false);
    EXPECT_EQ(back["loading"]["runs"], 2);
    EXPECT_EQ(back["gameStateName"], "gsConfirmExitToMenu");
    EXPECT_EQ(back["menus"]["exitMenu"]["focus"], 2);  // "No", as the player left it
    EXPECT_EQ(Count(Texts(back), "Exit To Menu?"), 1);
    // The game's own cursor and the dialog's pictures are shown again, as they were.
    const auto withoutHandles = [](json sprites) {
        for (json& s : sprites) s.erase("handle");
        return sprites;
    };
    EXPECT_EQ(withoutHandles(back["sprites"]), withoutHandles(before["sprites"]));
    const auto visibleDialog = [](const json& dump) {
        int n = 0;
        for (const json& m : dump["meshes"]) n += m["priority"].get<int>() >= 20;
        return n;
    };
    EXPECT_EQ(visibleDialog(back), visibleDialog(before));
    EXPECT_GT(visibleDialog(back), 0);
    // The game's track is back, silent while the question waits.
    EXPECT_TRUE(back["music"]["game"]["playing"]);
    EXPECT_EQ(back["music"]["game"]["volume"], 0);
    EXPECT_EQ(Dump("answered.json")["gameStateName"], "gsPlaying");
}

}  // namespace
