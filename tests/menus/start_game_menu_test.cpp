// The start-game panel: choosing a difficulty with keys and pointer, and
// starting a game from it.
#include "support/menu_fixture.h"

namespace menus_test {
namespace {

class StartGameMenuTest : public MenuTest {
protected:
    void OpenPanel() {
        mainMenu.selected = 1;
        Press(keys::Enter);
        ASSERT_EQ(gameState, gsStartGameMenu);
        Frames(60);  // faded in
        Drain();
    }
};

TEST_F(StartGameMenuTest, FirstOpeningStartsAtOnceWithTheCurrentDifficulty) {
    difficulty = 2;
    OpenPanel();
    EXPECT_EQ(startGameMenu.focus, 4);
    EXPECT_EQ(startGameMenu.fade, 100);
    EXPECT_GT(startGameMenu.difficultyButtons[1].glowAlpha, 0.5f);  // the chosen one is lit
    EXPECT_EQ(startGameMenu.difficultyButtons[0].glowAlpha, 0.0f);

    Press(keys::Enter);
    // The level is built in the same frame and play begins with the next.
    EXPECT_EQ(gameState, gsPlaying);
    EXPECT_FALSE(inMainMenu);
    EXPECT_TRUE(gameView.isSetUp);
    EXPECT_EQ(game.GetLevel(), 1);
    EXPECT_DOUBLE_EQ(game.clock, 130.0 + 30.0);  // 150 + 30/1 - 20
    EXPECT_FALSE(startGameMenu.open);
    EXPECT_FALSE(MeshVisible(menuBackground.mesh));
    EXPECT_TRUE(Wrote("settings.dat"));  // closing the options saves
}

TEST_F(StartGameMenuTest, KeysBrowseTheDifficultiesAndWrap) {
    OpenPanel();
    struct Step {
        int key;
        int focus;
        bool choosing;
    };
    const Step steps[] = {
        {keys::Up, 3, true},   {keys::Up, 2, true},   {keys::Up, 1, true},
        {keys::Up, 3, true},   {keys::Down, 1, true}, {keys::Down, 2, true},
        {keys::Enter, 4, false},
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(startGameMenu.focus, step.focus) << step.key;
        EXPECT_EQ(startGameMenu.choosing, step.choosing) << step.key;
    }
    EXPECT_EQ(difficulty, 2);
    EXPECT_EQ(TakeSounds().click, 1);  // only the choice clicks
    EXPECT_EQ(gameState, gsStartGameMenu);
}

TEST_F(StartGameMenuTest, EscapeWhileBrowsingKeepsTheDifficulty) {
    difficulty = 1;
    OpenPanel();
    Press(keys::Up);  // browsing difficulty 3
    Press(keys::Esc);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_EQ(difficulty, 1);
    EXPECT_FALSE(startGameMenu.open);
}

TEST_F(StartGameMenuTest, EnterAndEscapeInOneFrameStartTheGame) {
    OpenPanel();
    Press({keys::Enter, keys::Esc});
    EXPECT_EQ(gameState, gsPlaying);
    EXPECT_FALSE(inMainMenu);
}

TEST_F(StartGameMenuTest, ClickingADifficultyChoosesItAndLeavesTheFocus) {
    OpenPanel();
    const auto [hx, hy] = Centre(startGameMenu.startButton);
    HoverAt(hx, hy);
    const auto [dx, dy] = Centre(startGameMenu.difficultyButtons[2]);
    PointAt(dx, dy);
    impact::headless::ClickMouse(0);
    Frame();
    EXPECT_EQ(difficulty, 3);
    EXPECT_FALSE(startGameMenu.choosing);
    // Hovering moved the focus onto the button, the click did not.
    EXPECT_EQ(startGameMenu.focus, 3);
    EXPECT_EQ(gameState, gsStartGameMenu);
}

TEST_F(StartGameMenuTest, OtherItemsAndTheExitAnswerCloseThePanel) {
    OpenPanel();
    mainMenu.Activate(2);  // help
    EXPECT_FALSE(startGameMenu.open);
    EXPECT_EQ(gameState, gsHelp);

    mainMenu.Activate(1);
    EXPECT_TRUE(startGameMenu.open);
    mainMenu.Activate(6);
    exitMenu.Answer(false);
    EXPECT_FALSE(startGameMenu.open);
    EXPECT_EQ(gameState, gsMainMenu);
}

}  // namespace
}  // namespace menus_test
