// The controls panel on its own: every row answers the pointer where its
// text is drawn, the long names stay in their columns, and a key shows what
// the keyboard layout prints on it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/controls.h"
#include "menus/controls_menu.h"
#include "menus/screen_flow.h"
#include "support/menu_fixture.h"

namespace menus_test {
namespace {

class ControlsMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        controls = DefaultControls();
        controlsMenu = TControlsMenu{};
        controlsMenu.Create();
        gameState = gsOptions;
        OpenControls();
        Frames(60);
        ASSERT_EQ(gameState, gsControls);
    }

    using Box = impact::PixelBox;
    static Box Drawn(const impact::PrintView& print) { return impact::PrintBox(print); }
    // The leftmost print of `text` (a row's name rather than a key of the same name).
    static impact::PrintView PrintOf(const std::string& text) {
        impact::PrintView found{};
        found.x = 1e9f;
        for (const impact::PrintView& p : impact::Prints())
            if (p.text == text && p.x < found.x) found = p;
        EXPECT_LT(found.x, 1e9f) << "no print " << text;
        return found;
    }
    static int PixelX(float worldX) { return static_cast<int>((worldX + 16) * 25); }
};

TEST_F(ControlsMenuTest, EveryRowAnswersWhereItsTextIsDrawn) {
    const char* const names[] = {"Left",         "Right",        "Jump",     "Cut jump short",
                                 "Cord",         "Missile",      "Pause",    "Leave",
                                 "Music volume", "Sound volume", "Defaults", "Back"};
    for (int row = 1; row <= 12; ++row) {
        SCOPED_TRACE(names[row - 1]);
        const Box box = Drawn(PrintOf(names[row - 1]));
        ASSERT_LT(box.top, box.bottom);
        const int x = static_cast<int>(box.left) + 2;
        const int top = static_cast<int>(std::ceil(box.top));
        const int bottom = static_cast<int>(std::floor(box.bottom)) - 1;
        for (const int y : {top, (top + bottom) / 2, bottom}) EXPECT_EQ(ControlsRowAt(x, y), row) << "y " << y;
    }
    // The headings and the hint answer nothing.
    EXPECT_EQ(ControlsRowAt(100, static_cast<int>(Drawn(PrintOf("Action")).bottom) - 1), 0);
}

TEST_F(ControlsMenuTest, TheLeftOfTheMusicVolumeLowersTheMusic) {
    const impact::PrintView music = PrintOf("Music volume");
    const Box value = Drawn(PrintOf("<  10  >"));
    const Box name = Drawn(music);
    ClickAt(static_cast<int>(value.left) + 2, static_cast<int>((name.top + name.bottom) / 2));
    EXPECT_EQ(controls.musicVolume, 9);
    EXPECT_EQ(controls.soundVolume, 10);
}

TEST_F(ControlsMenuTest, LongNamesStayInTheirColumns) {
    controls[Action::Cord].keys[0] = keys::RightShift;
    controls[Action::Cord].keys[1] = keys::RightCtrl;
    controls[Action::Cord].padButton = kPadRightShoulder;
    controls[Action::Missile].keys[0] = 183;  // PrintScreen
    controls[Action::Missile].keys[1] = 156;  // the keypad's Enter
    Frame();
    const Box pad = Drawn(PrintOf("RightShoulder"));
    for (const char* keysText : {"RShift, RCtrl", "PrtSc, PadEnt"}) {
        SCOPED_TRACE(keysText);
        EXPECT_LT(Drawn(PrintOf(keysText)).right, pad.left - 5);
    }
    EXPECT_LT(pad.right, 480);  // the panel's frame
    EXPECT_LT(Drawn(PrintOf("Cut jump short")).right, PixelX(PrintOf("RShift, RCtrl").x) - 5);
}

// The line under the rows stays inside the frame (its inner edge at 440 px)
// whatever it says: the hint of the rows, of a waiting row, a notice.
TEST_F(ControlsMenuTest, TheHintLineStaysInsideTheFrame) {
    const auto lastLine = [] {
        const auto prints = impact::Prints();
        return prints.back();
    };
    Frame();
    EXPECT_EQ(lastLine().text, "Enter or South changes a row, Esc or East goes back");
    EXPECT_LE(Drawn(lastLine()).right, 440);
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsControlsCapture);
    EXPECT_LE(Drawn(lastLine()).right, 440);
    Press(88);  // F12, the boss key: refused, with a word
    ASSERT_NE(lastLine().text.find("boss key"), std::string::npos);
    EXPECT_LE(Drawn(lastLine()).right, 440);
    EXPECT_GE(Drawn(lastLine()).left, PixelX(PrintOf("Left").x) - 1);
}

TEST_F(ControlsMenuTest, AKeyShowsWhatTheLayoutPrintsOnIt) {
    // A French layout: the key in W's place types "z"; bound by position, it shows "Z".
    impact::headless::SetKeyText(17, "z");
    impact::headless::SetKeyText(26, "^");
    controls[Action::Jump].keys[0] = 17;
    controls[Action::Jump].keys[1] = 26;
    Frame();
    const std::vector<std::string> texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Z, ^"), texts.end());
    EXPECT_EQ(KeysText(Action::Jump), "W, LeftBracket");  // controls.ini keeps the positions
}

}  // namespace
}  // namespace menus_test
