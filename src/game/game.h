// The game on screen: `game` is the running game's rules (a GameSim, played
// or watched), `gameView` everything that shows and sounds it: the
// background band, the level's sprites, the hero's pictures, particles and
// sounds, the heads-up display, the banners and the loading screen. The view
// is made from the sim's state and follows its events; after a re-opening of
// the engine it alone is made again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh_sprite.h"
#include "engine/texture_pack.h"
#include "game/mesh_number.h"
#include "sim/game_sim.h"

extern GameSim game;

// A particle system with its emitter: one slot of a pool.
struct ParticleHandles {
    EngineHandle system = 0;
    EngineHandle emitter = 0;
};

struct HeroView {
    TMeshSprite bodySprite;
    TMeshSprite cordSprite;  // drawn in front of him during a strike
    // Pictures by facing (0 left, 1 right) and 1-based number; [0] unused.
    EngineHandle standTex[2] = {};
    EngineHandle walkTex[2][5] = {};
    EngineHandle jumpTex[2][3] = {};    // 1 rising, 2 falling
    EngineHandle attackTex[2][3] = {};
    EngineHandle hurtTex[2][5] = {};
    EngineHandle cordTex[2][5] = {};    // 1..2 normal, 3..4 strong weapon
    EngineHandle trailSystem = 0, trailEmitter = 0;
    Vec3 trailGravity{0, 0, 0};
    EngineHandle puffSystem = 0, puffEmitter = 0;
    ParticleHandles dustPuffs[THero::kDustPuffs + 1];
    ParticleHandles cordSparks[THero::kCordSparks + 1];
    TMeshSprite missileSprites[THero::kMissiles + 1];
    EngineHandle missileTex[THero::kMissiles + 1][2] = {};  // by facing
    EngineHandle stepSound = 0, jumpSound = 0, damageSound = 0, dieSound = 0, throwSound = 0,
                 cordSound = 0;

    // A sim_picture number of the body or the cord.
    EngineHandle Picture(int picture) const;
    EngineHandle Sound(SimSound sound) const;
};

struct EnemyView {
    TMeshSprite sprite;
    EngineHandle moveTex[2][TEnemy::kMaxPictures + 1] = {};
    EngineHandle attackTex[2][TEnemy::kMaxPictures + 1] = {};
    EngineHandle deathTex[2][TEnemy::kMaxPictures + 1] = {};
    EngineHandle stepSound = 0, stakeHitSound = 0, deathSound = 0, attackSound = 0;

    EngineHandle Picture(int picture) const;  // 0 for none
    EngineHandle Sound(SimSound sound) const;
};

struct BonusView {
    TMeshSprite sprite;
    EngineHandle sound = 0;
};

class TGameView {
public:
    HeroView hero;
    TMeshSprite backgrounds[5];  // 1..4
    // Screen x of each background's centre, kept so that a re-opened engine
    // puts the band back where the scroll left it.
    float backgroundCentreX[5] = {0, 400, 1197, 1994, 2791};
    TMeshNumber scoreNumber;
    TMeshNumber ammoNumber;
    TMeshSprite hudPanel;
    TMeshSprite healthIcon;
    TMeshSprite livesIcon;
    TMeshSprite dimmer;  // splash.png at 0.3 over the dying hero
    EngineHandle healthTextures[6] = {};  // health 1..5
    EngineHandle livesTextures[4] = {};   // lives 1..3
    EngineHandle levelCompleteSound = 0, gameOverSound = 0, outOfTimeSound = 0;
    bool isSetUp = false;
    // By index of the sim's objects.
    std::vector<TMeshSprite> platforms;
    std::vector<TMeshSprite> graves;
    std::vector<BonusView> bonuses;
    std::vector<EnemyView> enemies;
    ParticleHandles zombieParticles[kZombieParticleSlots];
    ParticleHandles witchParticles[kWitchParticleSlots];

    // The view's resources and the sim set up for a first game.
    void SetUp();
    // After a re-opening of the engine: everything the view shows, made again
    // from the sim's state.
    void RestoreAfterRestart();
    void ShowGameScene();
    void HideGameScene();
    // The game reset (the menus after a game), its pictures following.
    void ResetGame();
    void ClearLevel();
    // Plays back the sim's pending events; a level started among them is
    // shown at once unless `holdLevel` (the new game's first, shown by the
    // screen flow when it is due), then everything placed where the sim has it.
    void Apply(bool holdLevel = false);
    // The second the loading screen holds, the new level's objects made and
    // its scene shown.
    void ShowStartedLevel();
    // True once Apply held back a level start.
    bool LevelHeld() const { return levelHeld_; }
    // Views for objects the sim has and the view not yet (objects added by
    // hand), placed.
    void Sync();

    // The health picture for a health value: health 0 shows picture 1.
    EngineHandle HealthPicture(std::int32_t health) const;

private:
    bool levelHeld_ = false;
    bool scrolled_ = false;
    bool played_ = false;

    void LoadPictures();
    void CreateBackgrounds();
    void CreateHud();
    void CreateSounds();
    void CreateDimmer();
    void CreateHeroResources(bool restored);
    void ScrollBand(double scale);
    void ReleaseLevel();
    void Play(const SimEvent& event);
    void PlaceAll();
};
extern TGameView gameView;

// data/GameOver.png, shown while a game ends; made by the loading phase.
extern TMeshSprite gameOverPicture;
void CreateGameOverPicture();

// The new enemy's view: its sprite, pictures and sounds, as it stands.
EnemyView MakeEnemyView(const TEnemy& enemy);
void RestoreEnemyView(EnemyView& view, const TEnemy& enemy);
