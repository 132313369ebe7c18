#include "common/controls.h"
#include "menus/help_key_slots.h"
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

// The pages name the player's keys: a rebound action and a changed boss key
// are printed in their caps, each inside its cap, on the pages that name them.
TEST_F(HelpMenuTest, ThePagesShowTheBoundKeysInTheirCaps) {
    controls = DefaultControls();
    controls[Action::Cord].keys = {keys::RightShift, 0};
    controls[Action::Missile].keys = {183, 156};  // PrintScreen and the keypad's Enter: a long label
    settings.bossKeyCtrl = 1;
    settings.bossKey = 63;  // F5
    for (const int page : {1, 2}) {
        SCOPED_TRACE(page);
        Frames(60);
        const auto prints = impact::Prints();
        std::size_t slots = 0;
        for (const help_keys::Slot& slot : help_keys::kSlots) {
            if (slot.page != page) continue;
            ASSERT_LT(slots, prints.size());
            const std::string& text = prints[slots].text;
            const impact::PixelBox box = impact::PrintBox(prints[slots++]);
            const std::string wanted = slot.action == help_keys::kBossKey
                                           ? "CTRL+F5"
                                           : KeysShown(static_cast<Action>(slot.action));
            EXPECT_EQ(text, wanted);
            EXPECT_GE(box.left, 60 + slot.x);
            EXPECT_LE(box.right, 60 + slot.x + slot.width);
            EXPECT_GE(box.top, 160 + slot.y - 1);
            EXPECT_LE(box.bottom, 160 + slot.y + slot.height + 1);
        }
        EXPECT_EQ(slots, prints.size());
        Press(keys::Right);  // the focus to the next-page button, then a page on
        if (page == 1) Press(keys::Right);
    }
    EXPECT_EQ(helpMenu.page, 3);
    EXPECT_EQ(KeysShown(Action::Cord), "RShift");
    Frames(1);
    EXPECT_TRUE(impact::Prints().empty());  // the bonuses name no key
}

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
