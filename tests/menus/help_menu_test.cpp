#include "support/menu_fixture.h"

namespace menus_test {
namespace {

class HelpMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        mainMenu.Activate(2);
        ASSERT_EQ(gameState, gsHelp);
        Drain();
    }
    int VisiblePage() {
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            if (MeshVisible(helpMenu.pages[i].mesh)) {
                EXPECT_EQ(shown, 0) << "two pages shown";
                shown = i + 1;
            }
        }
        return shown;
    }
};

TEST_F(HelpMenuTest, ArrowsMoveTheFocusFirstThenTurnPagesCyclically) {
    const struct {
        int key;
        int focus, page;
        int clicks;
    } steps[] = {
        {keys::Left, 1, 5, 1},   // focus already left: back from 1 wraps to 5
        {keys::Right, 2, 5, 0},  // first Right only moves the focus
        {keys::Right, 2, 1, 1},  // forward from 5 wraps to 1
        {keys::Enter, 2, 2, 1},
        {keys::Left, 1, 2, 0},
        {keys::Enter, 1, 1, 1},
    };
    EXPECT_EQ(VisiblePage(), 1);
    for (const auto& s : steps) {
        Press(s.key);
        EXPECT_EQ(helpMenu.focus, s.focus);
        EXPECT_EQ(helpMenu.page, s.page);
        EXPECT_EQ(VisiblePage(), s.page);
        EXPECT_EQ(TakeSounds().click, s.clicks);
    }
}

TEST_F(HelpMenuTest, PanelFadesInTwiceAsFastAndClosingHidesThePageAtOnce) {
    Frames(25);  // two updates a frame in the help's own state
    EXPECT_EQ(helpMenu.fade, 100);
    EXPECT_FLOAT_EQ(MeshAlpha(helpMenu.panel.mesh), 1.0f);
    Press(keys::Right);
    Press(keys::Right);
    ASSERT_EQ(helpMenu.page, 2);

    Press(keys::Esc);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_EQ(VisiblePage(), 0);
    EXPECT_GT(MeshAlpha(helpMenu.panel.mesh), 0.9f);  // the panel is still fading out
    Frames(50);
    EXPECT_EQ(helpMenu.fade, 0);
    EXPECT_FLOAT_EQ(MeshAlpha(helpMenu.panel.mesh), 0.0f);

    // Reopened: page 1 again, focus where it was left.
    mainMenu.Activate(2);
    EXPECT_EQ(helpMenu.page, 1);
    EXPECT_EQ(helpMenu.focus, 2);
    EXPECT_EQ(VisiblePage(), 1);
}

TEST_F(HelpMenuTest, PointerFocusesAndClicksTurn) {
    const auto [nx, ny] = Centre(helpMenu.nextButton);
    HoverAt(nx, ny);
    EXPECT_EQ(helpMenu.focus, 2);
    EXPECT_EQ(TakeSounds().move, 1);
    ClickAt(nx, ny);
    EXPECT_EQ(helpMenu.page, 2);
    const auto [px, py] = Centre(helpMenu.previousButton);
    ClickAt(px - 40, py);  // left of the overlap with the next button
    EXPECT_EQ(helpMenu.focus, 1);
    EXPECT_EQ(helpMenu.page, 1);
}

}  // namespace
}  // namespace menus_test
