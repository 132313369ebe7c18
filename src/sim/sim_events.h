// What a step of the rules did, in the order it happened: what the player
// would notice (a jump, a hit, a kill, a pick-up, a level's start or end, the
// game's end) and every change the picture and the sound follow. The rules
// own no picture or sound; the view plays these back on its own.
#pragma once

#include <cstdint>
#include <vector>

enum class SimEventKind : std::uint8_t {
    // Picture and sound, for the view.
    Swap,            // a picture swap on `target` (see the picture numbers below)
    Size,            // `target` takes the sprite size `value`
    Show,            // `target` shown
    Hide,            // `target` hidden
    Sound,           // sound `value` of `target` (SimSound), `op` a SoundOp, `x` its source
    ParticleEmit,    // slot `index` of pool `target` emits `value` particles at (x, y)
    ParticleLife,    // slot `index` of pool `target`: its particles live `x` seconds
    TrailAim,        // the jump trail follows the hero at (x, y), facing `value`
    Scroll,          // one step of the world scroll, `x` its movement scale
    Played,          // a step of play ran (the bonuses' pulse moved)
    DimmerShown,
    DimmerHidden,
    GameOverShown,   // the game-over picture comes
    LevelLeft,       // a completed level's scene goes, the loading screen comes
    LevelCleared,    // the level's objects and its music are gone
    LevelStarted,    // a new level is built: `value` its number
    GameEnded,       // the game-over picture's time is up: the record entry or the menus
    Banner,          // banner `value` (0 time over, 1 level complete) drawn at scale x, alpha y
    // What happened, for whoever wants to know.
    HeroJumped,
    HeroThrew,       // missile slot `index`
    CordStruck,
    HeroHit,         // `value` health left
    EnemyHit,        // enemy `index` took `value`
    EnemyKilled,     // enemy `index` fell, `value` points
    BonusPicked,     // bonus `index`, `value` its kind
    LevelComplete,
    TimeOver,
    GameOver,
};

enum class SimTarget : std::uint8_t {
    None,
    HeroBody,
    HeroCord,
    Missile,     // slot `index`
    Enemy,       // `index` in the level's enemies
    Bonus,       // `index` in the level's bonuses
    HealthIcon,  // pictures by health value
    DustPool,    // the hero's dust puffs, slots 1..40
    SparkPool,   // the cord's sparks, slots 1..10
    ZombiePool,  // slots 0..49
    WitchPool,   // slots 0..99
};

enum class SimSound : std::uint8_t {
    HeroStep, HeroJump, HeroDamage, HeroDie, HeroThrow, HeroCord,
    EnemyStep, EnemyStakeHit, EnemyAttack, EnemyDeath,
    Bonus,
};

enum class SoundOp : std::uint8_t {
    Play,     // unless it is playing
    Restart,  // from its beginning
    Stop,
};

// Picture numbers: group * 100 + facing * 10 + picture (1-based).
namespace sim_picture {
// The hero's body (and, for Cord, his cord sprite).
enum HeroGroup : int { Stand = 0, Walk = 1, Jump = 2, Attack = 3, Hurt = 4, Cord = 5 };
// An enemy's.
enum EnemyGroup : int { Move = 0, EnemyAttack = 1, Death = 2 };
constexpr int Of(int group, int facing, int n) { return group * 100 + facing * 10 + n; }
constexpr int GroupOf(int picture) { return picture / 100; }
constexpr int FacingOf(int picture) { return picture / 10 % 10; }
constexpr int NumberOf(int picture) { return picture % 10; }
}  // namespace sim_picture

// Sprite sizes.
enum HeroSize : int { HeroStandSize, HeroAttackSize, HeroAirSize, HeroHurtSize, HeroDyingSize };
enum EnemySize : int { EnemyMoveSize, EnemyAttackSize, EnemyDeathSize };

struct SimEvent {
    SimEventKind kind = SimEventKind::Swap;
    SimTarget target = SimTarget::None;
    SoundOp op = SoundOp::Play;
    std::int32_t index = 0;
    std::int32_t value = 0;
    double x = 0;  // world units
    double y = 0;
};

using SimEvents = std::vector<SimEvent>;
