// One game as a value: the counters, the level's graves, platforms, bonuses
// and enemies, the hero and his missiles, the sequence and its timers, the
// level clock, the game's own clock and random numbers. GameSim::Step is its
// one entry: it takes a frame's input and returns what happened in it. The
// rules read nothing else: no engine, no global, no machine clock, no file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/enemy.h"
#include "sim/float_env.h"
#include "sim/frame_input.h"
#include "sim/game_clock.h"
#include "sim/hero.h"
#include "sim/level_objects.h"
#include "sim/particle_slot.h"
#include "sim/sim_events.h"
#include "sim/sim_random.h"
#include "sim/world.h"

// Raise by one with every change that alters the result of any game (rules,
// timings, level building, random draws, arithmetic of the logic). The
// golden replays in the tests fail until it is raised and they are recorded
// again.
inline constexpr std::uint32_t kLogicVersion = 2;

// The level's objects, owned one by one and copied with the game: a copy
// holds copies of them, each of its own kind.
template <typename T>
class ObjectList : public std::vector<std::unique_ptr<T>> {
public:
    ObjectList() = default;
    ObjectList(ObjectList&&) = default;
    ObjectList& operator=(ObjectList&&) = default;
    ObjectList(const ObjectList& other) : std::vector<std::unique_ptr<T>>() {
        this->reserve(other.size());
        for (const auto& object : other) this->push_back(CopyOf(*object));
    }
    ObjectList& operator=(const ObjectList& other) {
        if (this != &other) *this = ObjectList(other);
        return *this;
    }

private:
    static std::unique_ptr<T> CopyOf(const T& object) {
        if constexpr (requires { object.Clone(); }) {
            return object.Clone();
        } else {
            return std::make_unique<T>(object);
        }
    }
};

// One of the two text banners ("LEVEL COMPLETE!", "TIME IS OVER!").
struct Banner {
    double scale = 0;
    double alpha = 0;
    bool growing = false;
    double phase = 0;   // pulse angle, radians
    double shown = -1;  // positive while drawn

    void Start();
    // One step: grows, pulses, shrinks. False once it has ended (the caller
    // then runs its end action).
    bool Step();
};

class TGame : public HeroWorld, public EnemyContext {
public:
    TGame();
    // A game is a value: a copy goes on exactly as the original would. The
    // hero and enemies of a copy are handed to it at its next step.
    TGame(const TGame&) = default;
    TGame& operator=(const TGame&) = default;
    TGame(TGame&&) = default;
    TGame& operator=(TGame&&) = default;
    virtual ~TGame() = default;

    THero hero;
    Banner levelCompleteBanner;
    Banner timeOverBanner;
    ObjectList<TPlatform> platforms;
    ObjectList<TEnemy> enemies;
    ObjectList<TBonus> bonuses;
    ObjectList<TGrave> graves;
    ParticleSlot zombieParticles[kZombieParticleSlots];  // drips of walking zombies
    ParticleSlot witchParticles[kWitchParticleSlots];    // trails of flying witches
    bool timeOver = false;
    bool levelComplete = false;
    bool gameOver = false;
    double gameOverTimer = 3.0;
    double clock = 0;  // seconds left on the level clock
    double deathTimer = -1;
    bool strongWeapon = false;
    double strongWeaponTimer = 0;
    int difficulty = 1;       // 1..3, fixed at the game's start
    double frameScale = 1;    // this frame's time / 0.013333
    GameClock gameClock;
    SimRandom random;
    bool levelDue = false;    // a life lost or a level done: the step ends with a new level
    // This step's events; the view takes them.
    SimEvents events;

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

    // What the hero and the enemies are handed (world.h).
    const std::vector<std::unique_ptr<TPlatform>>& Platforms() const override { return platforms; }
    const std::vector<std::unique_ptr<TEnemy>>& Enemies() const override { return enemies; }
    bool StrongCord() const override { return strongWeapon; }
    void HeroDied() override;
    CollisionBox HeroBox() const override { return hero.Box(); }
    void HitHero(std::int32_t amount) override { hero.TakeHit(amount); }
    ParticleSlot* ZombieParticles() override { return zombieParticles; }
    ParticleSlot* WitchParticles() override { return witchParticles; }
    std::uint32_t Ticks() const override { return gameClock.Ticks(); }
    int Random(int n) override { return random.Next(n); }
    void Note(const SimEvent& event) override { events.push_back(event); }

    // The state of a game set up and not yet started (a game over shown).
    void SetUp();
    void StartLevel();
    void BuildLevel();
    void PlaceEnemies();
    void ClearLevel();
    void ResetGame();
    // Adds an enemy to the level, initialised and numbered.
    TEnemy& AddEnemy(std::unique_ptr<TEnemy> enemy);
    // One step of a running game with the player's actions of this step.
    void UpdateGame(const HeroInput& input);
    // True while a step of play reads the player's actions (no sequence runs).
    bool InPlay() const { return !gameOver && deathTimer <= 0 && !timeOver && !levelComplete; }
    // One step of the level to the left past the hero.
    void ScrollWorld() override;
    // frameScale as the world scroll uses it: at most four steps' worth, so
    // a stall or a suspended machine does not carry the hero through the level.
    double MovementScale() const;
    // Health and the icon that shows it, changed together.
    void SetHealthShown(std::int32_t value) override;
    // The hero's pick-up test: the first lying bonus his box touches is
    // collected, its effect applied.
    void PickUpBonus(const CollisionBox& heroBox) override;
    // "play", "death", "timeOver", "levelComplete" or "gameOver".
    const char* SequenceName() const;
    // Points the hero and enemies at this game (after it has moved).
    void Attach();
    // Every particle slot free, as after a re-open.
    void FreeParticleSlots();

private:
    std::int32_t score = 0, level = 0, lives = 0, health = 0, ammo = 0;

    void GameOverStep();
    void DeathStep();
    void TimeOverEnd();
    void LevelCompleteEnd();
    void PlayStep(const HeroInput& input);
    void LoseLife();
    void CollectBonus(TBonus& bonus, std::int32_t index);
    void SinkHero();
    void EmitEnemyParticles();
};

class GameSim : public TGame {
public:
    PlayPhase phase = PlayPhase::Playing;
    std::uint32_t frames = 0;  // steps taken since the start

    // A new game: the game's clock and random sequence start again (from
    // `seed`), the counters, the hero and the level are reset and the first
    // level is built. The events end with LevelStarted.
    SimEvents& Start(int difficulty, std::uint32_t seed);
    // One frame: its events move the phase, the game's clock moves by its
    // time, and while playing the game takes a step; a level due starts.
    SimEvents& Step(const FrameInput& input);
    // The state hash the checkpoints hold: counters, clock, sequence, hero,
    // missiles, enemies, bonuses and the game clock, every field at a fixed
    // width and in little-endian order, so every machine computes the same.
    std::uint64_t StateHash() const;
};

// Level clock in seconds: 150 + 30 / level - 20 (difficulty - 1).
double LevelClock(std::int32_t level, int difficulty);
