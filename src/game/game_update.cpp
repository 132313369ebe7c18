// One step of a running game: the game-over sequence, the death sequence,
// one of the two banners, or a step of play.
#include <cmath>
#include <numbers>

#include "common/loading_bar.h"
#include "common/music.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/hero_input.h"
#include "game/host.h"
#include "game/layers.h"
#include "game/particle_pool.h"

void Banner::Start() {
    shown = 2.0;
    scale = 0;
    phase = 0;
    alpha = 0;
    growing = true;
}

bool Banner::Step(const char* text) {
    if (growing) {
        if (scale < 1) {
            scale += 0.05;
            alpha += 0.05;
        } else if (phase < 8 * std::numbers::pi) {
            alpha = 0.6 + 0.4 * std::cos(phase);
            phase += 0.1;
        } else {
            growing = false;
        }
    }
    if (!growing) {
        if (scale > 0) {
            scale -= 0.05;
            alpha -= 0.05;
        } else {
            shown = -1;
        }
    }
    if (shown <= 0) return false;
    iPrintColorSet(1, 1, 0, static_cast<float>(alpha));
    const Vec2 position{static_cast<float>(-5 * scale), 0};
    const Vec2 size{static_cast<float>(scale), static_cast<float>(scale)};
    iPrint(text, &position, &size, 0.1f, firstFont);
    iPrintColorSet(1, 1, 1, 1);
    return true;
}

void TGame::UpdateGame(const HeroInput& input) {
    // A game assigned anew (tests, the checker) hands itself over again.
    hero.world = this;
    TEnemy::context = this;
    if (gameOver) {
        GameOverStep();
    } else if (deathTimer > 0) {
        DeathStep();
    } else if (timeOver) {
        if (!timeOverBanner.Step("TIME IS OVER!")) TimeOverEnd();
    } else if (levelComplete) {
        if (!levelCompleteBanner.Step("LEVEL COMPLETE!")) LevelCompleteEnd();
    } else {
        PlayStep(input);
    }
}

namespace {
// The hero sinks to the ground while a death or the game's end plays.
void SinkHero(THero& hero) {
    if (hero.y > -8) {
        hero.y -= 0.2;
        hero.Place();
    }
}
}  // namespace

void TGame::GameOverStep() {
    SinkHero(hero);
    gameOverTimer -= kCountdownStep;
    if (gameOverTimer >= 0) return;

    gameOverPicture.Hide();
    if (OfferRecordEntry()) {
        // The level and its music stay until the record entry ends.
        dimmer.Hide();
    } else {
        ReturnToMainMenu();
    }
    iSpriteShow(cursorSprite);
    gameOver = false;
    gameOverTimer = 3.0;
}

// A life is lost: the same level number is built again, or the game ends.
void TGame::LoseLife() {
    if (GetLives() >= 2) {
        ClearLevel();
        BuildNextLevel();
        SetLevel(GetLevel() - 1);
        SetLives(GetLives() - 1);
    } else {
        gameOverPicture.Show();
        gameOver = true;
    }
}

void TGame::DeathStep() {
    SinkHero(hero);
    deathTimer -= kCountdownStep;
    if (deathTimer >= 0) return;
    dimmer.Hide();
    if (GetLives() >= 2) SetHealthShown(5);
    LoseLife();
}

void TGame::TimeOverEnd() {
    timeOver = false;
    // A new attempt never starts without health: running out of time while
    // the hero lay dying gives him a full health bar, as after a death.
    if (GetLives() >= 2 && GetHealth() <= 0) SetHealthShown(5);
    LoseLife();
}

void TGame::LevelCompleteEnd() {
    levelComplete = false;
    HideGameScene();
    loadingScreen.Show();
    ClearLevel();
    BuildNextLevel();
}

void TGame::PlayStep(const HeroInput& input) {
    hero.Update(input);
    for (auto& bonus : bonuses)
        if (!bonus->collected) bonus->Pulse();
    clock -= kClockStep;
    for (auto& enemy : enemies)
        if (std::fabs(enemy->x) < 32) enemy->Update();
    EmitEnemyParticles();
    if (hero.x > 10) {
        levelComplete = true;
        levelCompleteBanner.Start();
    }
    if (clock < 0) {
        timeOver = true;
        timeOverBanner.Start();
    }
    if (strongWeapon) {
        strongWeaponTimer -= kCountdownStep;
        if (strongWeaponTimer < 0) {
            hero.EndStrongCord();
            strongWeapon = false;
        }
    }
}
