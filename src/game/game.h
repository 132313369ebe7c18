// The one game object: the hero, the level's platforms, graves, bonuses and
// enemies, the background band, the heads-up display, the banners and the
// counters. Created with the program; its engine resources are made again
// after every re-opening of the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mesh_sprite.h"
#include "engine/texture_pack.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/grave.h"
#include "game/hero.h"
#include "game/hero_world.h"
#include "game/level_platform.h"
#include "game/mesh_number.h"

// One of the two text banners ("LEVEL COMPLETE!", "TIME IS OVER!").
struct Banner {
    double scale = 0;
    double alpha = 0;
    bool growing = false;
    double phase = 0;   // pulse angle, radians
    double shown = -1;  // positive while drawn

    void Start();
    // One step: grows, pulses, shrinks; prints while shown. False once it
    // has ended (the caller then runs its end action).
    bool Step(const char* text);
};

class TGame final : public HeroWorld, public EnemyContext {
public:
    TGame();

    THero hero;
    TMeshSprite backgrounds[5];          // 1..4
    // Screen x of each background's centre, kept so that a re-opened engine
    // puts the band back where the scroll left it.
    float backgroundCentreX[5] = {0, 400, 1197, 1994, 2791};
    TMeshNumber scoreNumber;
    TMeshNumber ammoNumber;
    Banner levelCompleteBanner;
    Banner timeOverBanner;
    TMeshSprite hudPanel;
    TMeshSprite healthIcon;
    bool isSetUp = false;
    std::vector<std::unique_ptr<TPlatform>> platforms;
    std::vector<std::unique_ptr<TEnemy>> enemies;
    std::vector<std::unique_ptr<TBonus>> bonuses;
    std::vector<std::unique_ptr<TGrave>> graves;
    bool timeOver = false;
    bool levelComplete = false;
    bool gameOver = false;
    double gameOverTimer = 3.0;
    double clock = 0;  // seconds left on the level clock
    TMeshSprite dimmer;  // splash.png at 0.3 over the dying hero
    double deathTimer = -1;
    EngineHandle healthTextures[6] = {};  // health 1..5
    EngineHandle livesTextures[4] = {};   // lives 1..3
    TMeshSprite livesIcon;
    bool strongWeapon = false;
    double strongWeaponTimer = 0;
    EngineHandle levelCompleteSound = 0;
    EngineHandle gameOverSound = 0;
    EngineHandle outOfTimeSound = 0;

    // Counters, stored masked: read and written only through these.
    std::int32_t GetScore() const;
    std::int32_t GetLevel() const override;
    std::int32_t GetLives() const;
    std::int32_t GetHealth() const override;
    std::int32_t GetAmmo() const override;
    void SetScore(std::int32_t value);  // a negative value is refused
    void SetLevel(std::int32_t value);
    void SetLives(std::int32_t value);
    void SetHealth(std::int32_t value) override;
    void SetAmmo(std::int32_t value) override;
    // score + points, saturating at the largest score.
    void AddScore(std::int32_t points) override;

    // What the hero and the enemies are handed (hero_world.h).
    const std::vector<std::unique_ptr<TPlatform>>& Platforms() const override { return platforms; }
    const std::vector<std::unique_ptr<TEnemy>>& Enemies() const override { return enemies; }
    bool StrongCord() const override { return strongWeapon; }
    void HeroDied() override;
    CollisionBox HeroBox() const override { return hero.Box(); }
    void HitHero(std::int32_t amount) override { hero.TakeHit(amount); }

    void SetUp();
    void RestoreAfterRestart();
    void StartLevel();
    void BuildLevel();
    void PlaceEnemies();
    void ClearLevel();
    void ResetGame();
    void ShowGameScene();
    void HideGameScene();
    // One step of a running game with the player's actions of this step.
    void UpdateGame(const HeroInput& input);
    // True while a step of play reads the player's actions (no sequence runs).
    bool InPlay() const { return !gameOver && deathTimer <= 0 && !timeOver && !levelComplete; }
    // One step of the level to the left past the hero (world_scroll.cpp).
    void ScrollWorld() override;

    // The health picture for a health value: health 0 shows picture 1.
    EngineHandle HealthPicture(std::int32_t health) const;
    // Health and the icon that shows it, changed together.
    void SetHealthShown(std::int32_t value) override;
    // The hero's pick-up test: the first lying bonus his box touches is
    // collected, its effect applied (game_pickups.cpp).
    void PickUpBonus(const CollisionBox& heroBox) override;
    // "play", "death", "timeOver", "levelComplete" or "gameOver".
    const char* SequenceName() const;

private:
    std::int32_t score = 0, level = 0, lives = 0, health = 0, ammo = 0;

    void LoadPictures();
    void CreateBackgrounds();
    void CreateHud();
    void CreateSounds();
    void CreateDimmer();
    void GameOverStep();
    void DeathStep();
    void TimeOverEnd();
    void LevelCompleteEnd();
    void PlayStep(const HeroInput& input);
    void LoseLife();
    void CollectBonus(TBonus& bonus);
};
extern TGame game;

// data/GameOver.png, shown while a game ends; made by the loading phase.
extern TMeshSprite gameOverPicture;
void CreateGameOverPicture();

// frameScale as the world scroll uses it: at most four steps' worth, so a
// stall or a suspended machine does not carry the hero through the level.
double MovementScale();

// Level clock in seconds: 150 + 30 / level - 20 (difficulty - 1).
double LevelClock(std::int32_t level, int difficulty);
