// Soak: many games played by random keys through the real frame dispatcher,
// from the main menu at every difficulty, with pauses, leaving, record
// entries, engine re-opens in the middle of play and new games. Nothing may
// crash or leak: each time the program is back in the main menu after a
// game, the engine's live-handle counts are those of the menu.
//
// BRIM_SOAK_FRAMES sets the number of frames (make soak runs a longer one).
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "app/loading_phase.h"
#include "engine/keys.h"
#include "enemy_fixture.h"
#include "menus/main_menu.h"
#include "menus/start_game_menu.h"

namespace enemy_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultFrames = 120000;  // the sanitizer pass is several times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kDefaultFrames = 120000;
#else
constexpr long kDefaultFrames = 250000;
#endif
#else
constexpr long kDefaultFrames = 250000;
#endif

long SoakFrames() {
    if (const char* text = std::getenv("BRIM_SOAK_FRAMES")) {
        const long n = std::strtol(text, nullptr, 10);
        if (n > 0 && n <= 100000000) return n;
    }
    return kDefaultFrames;
}

class SoakTest : public menus_test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        game = GameSim();  // a first game sets it up from the menu
        gameView = TGameView();
    }
    void TearDown() override {
        for (int key : kHeldKeys) impact::headless::SetKey(key, false);
        if (gameView.isSetUp) {
            gameView.ClearLevel();
            gameView.ResetGame();
        }
        MenuTest::TearDown();
    }

    static constexpr int kHeldKeys[] = {keys::Right, keys::Left, keys::Up, keys::Down};

    // One pass of the program's loop: the clock's step, then the frame.
    void Step() {
        i3ImpactMain();
        Frame();
        ++frames_;
    }
    void Tap(int key) {
        impact::headless::SetKey(key, true);
        Step();
        impact::headless::SetKey(key, false);
    }
    void Reopen() {
        i3ImpactClose();
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        loadedOnce = true;
        LoadingPhase();
        ++reopens_;
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // From the main menu through the start panel with the keys.
    void StartAGame() {
        while (mainMenu.selected != 1) Tap(mainMenu.selected >= 7 ? keys::Down : keys::Up);
        Tap(keys::Enter);
        for (int i = 0; i < 40; ++i) Step();  // the panel fades in
        ASSERT_EQ(gameState, gsStartGameMenu);
        const int chosen = 1 + Pick(3);
        for (int up = 0; up < 4 - chosen; ++up) Tap(keys::Up);
        Tap(keys::Enter);
        Tap(keys::Enter);
        ++started_[chosen];
    }

    // Random play: walking mostly right, jumping, both weapons, now and
    // then a pause, a question to leave or an engine re-open.
    void PlayFrame() {
        if (frames_ % 24 == 0) {
            impact::headless::SetKey(keys::Right, Chance(0.85));
            impact::headless::SetKey(keys::Left, Chance(0.08));
            impact::headless::SetKey(keys::Down, Chance(0.05));
        }
        int tap = 0;
        if (Chance(0.06)) tap = keys::Up;
        else if (Chance(0.12)) tap = Chance(0.5) ? keys::LeftCtrl : keys::RightCtrl;
        else if (Chance(0.04)) tap = keys::Space;
        else if (Chance(1.0 / 2500)) tap = keys::P;
        else if (Chance(1.0 / 9000)) tap = keys::Esc;
        if (Chance(1.0 / 15000)) {
            Reopen();
            return;
        }
        if (Chance(1.0 / 400)) game.SetAmmo(game.GetAmmo() + 3);  // plenty to throw
        if (tap) Tap(tap); else Step();
    }

    // Every other state: the keys that lead on, with some wandering.
    void OtherFrame() {
        for (int key : kHeldKeys) impact::headless::SetKey(key, false);
        switch (gameState) {
            case gsPaused: Chance(0.02) ? Tap(Chance(0.8) ? keys::P : keys::Esc) : Step(); break;
            case gsConfirmExitToMenu: Tap(Chance(0.6) ? keys::Enter : keys::Esc); break;
            case gsConfirmSendResult:
            case gsConnectFailed: Tap(keys::Esc); break;
            case gsRecordInput:
            case gsRecordInputName:
            case gsRecordInputCountry: {
                const int choices[] = {keys::Enter, keys::Esc, keys::Down, 30 /* A */, 48 /* B */};
                Chance(0.2) ? Tap(choices[Pick(5)]) : Step();
                break;
            }
            case gsMainMenu:
            case gsNextLevel:
            case gsPlaying: Step(); break;
            default: Tap(keys::Esc); break;
        }
    }

    std::mt19937 rng_{20261215};
    long frames_ = 0;
    int reopens_ = 0;
    std::map<int, int> started_;
};

TEST_F(SoakTest, RandomKeysThroughManyGamesLeakNothing) {
    holdFullLight = true;
    // A first re-open makes the menus as the loading phase does.
    Reopen();
    const long total = SoakFrames();
    std::optional<impact::LiveCounts> menu;
    int games = 0, stuck = 0, completed = 0, livesLost = 0;
    std::int32_t highestLevel = 0, lastLives = 3;
    while (frames_ < total) {
        if (gameState == gsMainMenu && inMainMenu) {
            // The first game sets the game up, and its resources stay; from
            // the end of that game on the menu's counts are fixed.
            const impact::LiveCounts now = impact::Live();
            if (!menu && games > 0) menu = now;
            if (menu) {
                EXPECT_EQ(now.meshes, menu->meshes) << "after game " << games;
                EXPECT_EQ(now.textures, menu->textures) << "after game " << games;
                EXPECT_EQ(now.sounds, menu->sounds) << "after game " << games;
                EXPECT_EQ(now.particleSystems, menu->particleSystems) << "after game " << games;
                EXPECT_EQ(now.emitters, menu->emitters) << "after game " << games;
                EXPECT_EQ(now.sprites, menu->sprites) << "after game " << games;
                EXPECT_EQ(now.decodedPictures, menu->decodedPictures) << "after game " << games;
                EXPECT_EQ(now.decodedSounds, menu->decodedSounds) << "after game " << games;
            }
            if (HasFailure()) break;
            for (int i = 0; i < 1 + Pick(30); ++i) Step();
            StartAGame();
            ASSERT_EQ(gameState, gsPlaying) << "frame " << frames_;
            ++games;
            stuck = 0;
            highestLevel = game.GetLevel();
            lastLives = game.GetLives();
            continue;
        }
        if (gameState == gsPlaying) {
            PlayFrame();
            stuck = 0;
        } else {
            OtherFrame();
            ASSERT_LT(++stuck, 20000) << "stuck in " << GameStateName(gameState);
        }
        if (gameView.isSetUp && !inMainMenu) {
            if (game.GetLevel() > highestLevel) {
                ++completed;
                highestLevel = game.GetLevel();
            }
            if (game.GetLives() < lastLives) ++livesLost;
            lastLives = game.GetLives();
        }
    }
    // The run went through games at every difficulty, completed levels,
    // lost lives and re-opens.
    EXPECT_GE(games, 3);
    for (int d = 1; d <= 3; ++d) EXPECT_GT(started_[d], 0) << d;
    EXPECT_GT(completed, 0);
    EXPECT_GT(livesLost, games);
    EXPECT_GT(reopens_, 1);
    std::printf("soak: %ld frames, %d games, %d levels completed, %d lives lost, %d re-opens\n",
                frames_, games, completed, livesLost, reopens_);
}

}  // namespace
}  // namespace enemy_test
