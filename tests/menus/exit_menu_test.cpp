/*
 * Checks the question dialog in three ways: the text printed for each state, the focus under keys
 * and pointer, and what its two answers do. The first test calls DrawTexts itself between a run
 * begin and a run end; the others act through Press, HoverAt and ClickAt, then read the game's
 * state. Drain comes before an action whose sounds are counted, so that earlier ones don't add to
 * the count.
 */
#include "support/menu_fixture.h"

namespace menus_test {
namespace {

using ExitMenuTest = MenuTest;

TEST_F(ExitMenuTest, EachStatePrintsItsQuestion) {
    // firstX and firstY belong to the first line only. whiteAfter tells which colour DrawTexts
    // leaves for later prints: green 1 when it is put back to white, or still the question's 0.2.
    const struct {
        std::uint8_t state;
        std::vector<std::string> lines;
        float r, g, scale, firstX, firstY;
        bool whiteAfter;
    } cases[] = {
        {gsConfirmExitGame, {"Exit The Game?"}, 1, 0.2f, 0.5f, -3.5f, 1, false},
        {gsConfirmExitToMenu, {"Exit To Menu?"}, 1, 0.2f, 0.5f, -3.5f, 1, false},
        {gsConfirmSendResult, {"Send The Result", "To World's", "Highscores page?"}, 1, 0.2f,
         0.4f, -3.5f, 2, false},
        {gsConfirmClearRecords, {"Do You Want To", "Clear The High", "Scores Table?"}, 1, 0.2f,
         0.5f, -3.5f, 2, false},
        {gsSending, {"Please wait..."}, 1, 0, 0.5f, -3.5f, 0, true},
        {gsConnectFailed, {"Can't connect", "to server! Repeat?"}, 1, 0, 0.4f, -2.9f, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(GameStateName(c.state));
        gameState = c.state;
        i3ImpactRunBegin();
        const Vec2 at{0, 0}, scale{1, 1};
        // If DrawTexts kept earlier prints, the three-line questions would give 5 prints here
        // instead of 4.
        iPrint("stale", &at, &scale, 0, firstFont);
        exitMenu.DrawTexts();
        iPrint("after", &at, &scale, 0, firstFont);
        i3ImpactRunEnd();
        auto prints = impact::Prints();
        ASSERT_EQ(prints.size(), c.lines.size() + 1);  // "stale" dropped
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(prints[i].text, c.lines[i]);
            EXPECT_FLOAT_EQ(prints[i].r, c.r);
            EXPECT_FLOAT_EQ(prints[i].g, c.g);
            EXPECT_FLOAT_EQ(prints[i].scaleX, c.scale);
            EXPECT_FLOAT_EQ(prints[i].spacing, 0.1f);
            EXPECT_EQ(prints[i].font, firstFont);
        }
        EXPECT_FLOAT_EQ(prints[0].x, c.firstX);
        EXPECT_FLOAT_EQ(prints[0].y, c.firstY);
        EXPECT_FLOAT_EQ(prints.back().g, c.whiteAfter ? 1.0f : 0.2f);
    }
}

TEST_F(ExitMenuTest, ArrowsAndPointerMoveTheFocusAndYesEndsTheProgram) {
    Press(keys::Esc);
    ASSERT_EQ(gameState, gsConfirmExitGame);
    ASSERT_EQ(exitMenu.focus, 1);
    Drain();
    Press({keys::Up, keys::Right});  // two toggles in one frame
    EXPECT_EQ(exitMenu.focus, 1);
    Press(keys::Down);
    EXPECT_EQ(exitMenu.focus, 2);
    // Up and Right count one each although they share a frame and cancel out; Down is the third.
    EXPECT_EQ(TakeSounds().move, 3);
    const auto [x, y] = Centre(exitMenu.yesButton);
    HoverAt(x, y);
    EXPECT_EQ(exitMenu.focus, 1);
    EXPECT_EQ(TakeSounds().move, 1);
    // Still running just before the click, so only the yes button can have ended it.
    ASSERT_TRUE(i3ImpactIsRendering());
    ClickAt(x, y);
    EXPECT_FALSE(i3ImpactIsRendering());
}

TEST_F(ExitMenuTest, EscapeAnswersNoClosingTheDialogAndEveryPanel) {
    mainMenu.Activate(2);
    const auto [x, y] = Centre(mainMenu.buttons[5]);
    ClickAt(x, y);  // the exit item beside the open help
    ASSERT_EQ(gameState, gsConfirmExitGame);
    EXPECT_TRUE(MeshVisible(exitMenu.noButton.base.mesh));
    Drain();
    Press(keys::Esc);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_TRUE(i3ImpactIsRendering());
    EXPECT_FALSE(MeshVisible(exitMenu.panel.mesh));
    EXPECT_FALSE(MeshVisible(exitMenu.yesButton.base.mesh));
    EXPECT_FALSE(helpMenu.open);
    EXPECT_TRUE(Wrote("settings.dat"));  // closing the options always saves
    EXPECT_EQ(TakeSounds().click, 1);
    // The question must be gone in the very frame that answers it.
    EXPECT_TRUE(PrintedTexts().empty());
}

}  // namespace
}  // namespace menus_test
