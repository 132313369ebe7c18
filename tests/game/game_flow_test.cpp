// A running game through the real frame dispatcher: the five branches of a
// game step, pausing and leaving, and the scene shown and hidden.
#include <gtest/gtest.h>

#include "common/light.h"
#include "common/music.h"
#include "game/game.h"
#include "impact/scene_view.h"
#include "game/sim_view.h"
#include "support/menu_fixture.h"

namespace {

using game_test::MeshOf;

using menus_test::MenuTest;

class GameFlowTest : public MenuTest {
protected:
    void StartGame(std::uint8_t chosen = 1) {
        holdFullLight = false;
        lightLevel = 200;
        difficulty = chosen;
        game.difficulty = chosen;
        startGameMenu.StartGame();
        Frame();  // builds level 1
        ASSERT_EQ(gameState, gsPlaying);
        Drain();
    }
    // Runs frames until a sequence has ended and play goes on (a new level
    // is built within its frame) or the game has left for the menus, at
    // most `limit`; returns the frames run.
    int RunUntilPlayOrMenu(int limit) {
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (gameState != gsPlaying || std::string(game.SequenceName()) == "play") return n;
        }
        return limit;
    }
    static bool Playing(EngineHandle sound) { return impact::Sound(sound).playing; }
    static float Volume(EngineHandle sound) { return impact::Sound(sound).volume; }
};

TEST_F(GameFlowTest, LevelStartsWithItsClockMusicAndScene) {
    StartGame(3);
    EXPECT_EQ(game.GetLevel(), 1);
    EXPECT_EQ(game.GetLives(), 3);
    EXPECT_EQ(game.GetHealth(), 5);
    EXPECT_DOUBLE_EQ(game.clock, 140);  // the frame that builds the level plays no step
    EXPECT_STREQ(game.SequenceName(), "play");
    EXPECT_TRUE(Playing(gameMusic));
    EXPECT_FALSE(Playing(menuMusic));
    EXPECT_TRUE(MeshVisible(gameView.backgrounds[1].mesh));
    EXPECT_TRUE(MeshVisible(gameView.hudPanel.mesh));
    EXPECT_TRUE(MeshVisible(MeshOf(*game.graves.front())));
    const auto texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "02:21"), texts.end());
}

TEST_F(GameFlowTest, LevelEndAndTimeOutInOneStepRunTheTimeOverFirst) {
    StartGame();
    game.hero.x = 10.5;
    game.clock = 0.005;
    Frame();
    EXPECT_TRUE(game.timeOver);
    EXPECT_TRUE(game.levelComplete);
    EXPECT_STREQ(game.SequenceName(), "timeOver");
    // 20 steps up, 252 pulsing, 20 down, then the end action.
    const int frames = RunUntilPlayOrMenu(400);
    EXPECT_GT(frames, 280);
    EXPECT_LT(frames, 300);
    // The time-over costs a life; the same level is built again.
    EXPECT_EQ(gameState, gsPlaying);
    EXPECT_EQ(game.GetLives(), 2);
    EXPECT_EQ(game.GetLevel(), 1);
    EXPECT_FALSE(game.levelComplete);
}

TEST_F(GameFlowTest, SequencesEndAsTheirRulesSay) {
    struct Case {
        const char* name;
        std::int32_t lives, health;
        void (*start)();
        std::int32_t livesAfter, healthAfter, levelStep;  // levelStep -1: back to level 0
        std::uint8_t stateAfter;
    };
    const Case cases[] = {
        {"level complete", 1, 3, [] { game.hero.x = 10.5; }, 1, 3, 1, gsPlaying},
        {"time over keeps health", 3, 2, [] { game.clock = 0.001; }, 2, 2, 0, gsPlaying},
        {"time over while dying", 3, 0, [] { game.clock = 0.001; }, 2, 5, 0, gsPlaying},
        {"death", 2, 0, [] { game.deathTimer = 1.0; }, 1, 5, 0, gsPlaying},
        {"death with the last life", 1, 0, [] { game.deathTimer = 1.0; }, 3, 5, -1, gsMainMenu},
        {"time over with the last life", 1, 4, [] { game.clock = 0.001; }, 3, 5, -1, gsMainMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (gameState != gsPlaying) StartGame();
        game.SetLives(c.lives);
        game.SetHealth(c.health);
        const std::int32_t level = game.GetLevel();
        c.start();
        Frame();
        // Through the banner or the death, and the game over where it comes.
        RunUntilPlayOrMenu(1200);
        EXPECT_EQ(gameState, c.stateAfter);
        EXPECT_EQ(game.GetLives(), c.livesAfter);
        EXPECT_EQ(game.GetHealth(), c.healthAfter);
        EXPECT_EQ(game.GetLevel(), c.levelStep < 0 ? 0 : level + c.levelStep);
        // Health 0 never reads outside the five pictures: picture 1 shows.
        EXPECT_EQ(gameView.HealthPicture(0), gameView.healthTextures[1]);
    }
    // Back in the menus: music, cursor and buttons, no game scene.
    EXPECT_TRUE(inMainMenu);
    EXPECT_TRUE(Playing(menuMusic));
    EXPECT_FALSE(Playing(gameMusic));
    EXPECT_TRUE(MeshVisible(menuBackground.mesh));
    EXPECT_FALSE(MeshVisible(gameView.hudPanel.mesh));
    EXPECT_FALSE(MeshVisible(gameOverPicture.mesh));
    EXPECT_FALSE(game.gameOver);
    EXPECT_DOUBLE_EQ(game.gameOverTimer, 3.0);
}

TEST_F(GameFlowTest, GameOverLastsItsSteps) {
    StartGame();
    game.SetLives(1);
    game.deathTimer = 0.01;
    Frame();  // the death ends: game over
    ASSERT_TRUE(game.gameOver);
    EXPECT_TRUE(MeshVisible(gameOverPicture.mesh));
    const int frames = RunUntilPlayOrMenu(400);
    EXPECT_EQ(frames, 231);
    EXPECT_EQ(gameState, gsMainMenu);
}

TEST_F(GameFlowTest, PauseDimsMutesAndResumes) {
    StartGame();
    Press(keys::P);
    EXPECT_EQ(gameState, gsPaused);
    EXPECT_EQ(Volume(gameMusic), 0.0f);
    const double clock = game.clock;
    Frames(60);
    EXPECT_EQ(lightLevel, 49);  // 129 down by two to the first value not above 50
    EXPECT_EQ(game.clock, clock);  // the game stands still
    EXPECT_NE(std::find(PrintedTexts().begin(), PrintedTexts().end(), "P A U S E"), PrintedTexts().end());

    Press(keys::Pause);
    EXPECT_EQ(gameState, gsPlaying);
    EXPECT_EQ(Volume(gameMusic), 1.0f);
    Frames(80);
    EXPECT_EQ(lightLevel, 201);
    EXPECT_LT(game.clock, clock);
}

TEST_F(GameFlowTest, LeavingAsksAndBothAnswersDoWhatTheySay) {
    StartGame();
    Press({keys::Esc, keys::P});  // one key per frame: no pause under the question
    EXPECT_EQ(gameState, gsConfirmExitToMenu);
    EXPECT_EQ(Volume(gameMusic), 0.0f);
    EXPECT_TRUE(MeshVisible(exitMenu.panel.mesh));
    EXPECT_NE(std::find(PrintedTexts().begin(), PrintedTexts().end(), "Exit To Menu?"), PrintedTexts().end());

    Press(keys::Esc);  // Esc answers no: play on
    EXPECT_EQ(gameState, gsPlaying);
    EXPECT_EQ(Volume(gameMusic), 1.0f);
    EXPECT_FALSE(MeshVisible(exitMenu.panel.mesh));

    game.AddScore(70);
    Press(keys::Esc);
    exitMenu.focus = 1;
    Press(keys::Enter);  // yes
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_TRUE(inMainMenu);
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_EQ(game.GetLevel(), 0);
    EXPECT_TRUE(game.platforms.empty());
    EXPECT_FALSE(MeshVisible(exitMenu.panel.mesh));
    EXPECT_TRUE(MeshVisible(menuBackground.mesh));
    // Menu music on, and the game's track ready at full volume for the next game.
    EXPECT_TRUE(Playing(menuMusic));
    EXPECT_EQ(Volume(gameMusic), 1.0f);

    // A second game starts from level 1 with a full health picture.
    StartGame();
    EXPECT_EQ(game.GetLevel(), 1);
    EXPECT_TRUE(Playing(gameMusic));
}

TEST_F(GameFlowTest, CollectedBonusesStayHiddenWhenTheSceneComesBack) {
    StartGame();
    TBonus& bonus = *game.bonuses.front();
    bonus.collected = true;
    gameView.bonuses.front().sprite.Hide();
    gameView.HideGameScene();
    EXPECT_FALSE(MeshVisible(gameView.hudPanel.mesh));
    for (int slot = 1; slot <= TMeshNumber::kSlots; ++slot)
        EXPECT_FALSE(MeshVisible(gameView.scoreNumber.digits[slot].mesh));
    gameView.ShowGameScene();
    EXPECT_FALSE(MeshVisible(MeshOf(bonus)));
    EXPECT_TRUE(MeshVisible(MeshOf(*game.bonuses.back())));
    EXPECT_TRUE(MeshVisible(gameView.hudPanel.mesh));
}

}  // namespace
