/*
 * Runs the rules of a game: it builds random levels, steps play and the sequences around it, and
 * notes what happened as events for the caller. GameSim::Start seeds the random numbers and builds
 * the first level, so it comes before the first Step. Each Step applies the outside events, moves
 * the game clock and, while the phase is Playing, lets UpdateGame run either play or one of the
 * ending sequences. A sequence that needs a new level only sets levelDue, and Step builds it at
 * its end. Start and Step return the same event list, which the next call empties.
 */
#include "sim/game_sim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr std::uint32_t kCounterMask = 0x5A3C96E1u;

// The counters live masked in memory, so a memory scanner finds no plain
// score, lives or ammunition. This is the only place that masks.
std::int32_t Masked(std::int32_t value) {
    // XOR undoes itself, so the same call masks and unmasks. A plain 0 is stored as the mask,
    // which is why the counters have to be set through their setters, even to zero.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ kCounterMask);
}

SimEvent Event(SimEventKind kind, std::int32_t value = 0, double x = 0, double y = 0) {
    return SimEvent{kind, SimTarget::None, SoundOp::Play, 0, value, x, y};
}

}  // namespace

// ---- Counters ---------------------------------------------------------------

std::int32_t TGame::GetScore() const { return Masked(score); }
std::int32_t TGame::GetLevel() const { return Masked(level); }
std::int32_t TGame::GetLives() const { return Masked(lives); }
std::int32_t TGame::GetHealth() const { return Masked(health); }
std::int32_t TGame::GetAmmo() const { return Masked(ammo); }

// A negative value is ignored and the old score stands.
void TGame::SetScore(std::int32_t value) {
    if (value < 0) return;
    score = Masked(value);
}
void TGame::SetLevel(std::int32_t value) { level = Masked(value); }
void TGame::SetLives(std::int32_t value) { lives = Masked(value); }
void TGame::SetHealth(std::int32_t value) { health = Masked(value); }
void TGame::SetAmmo(std::int32_t value) { ammo = Masked(value); }

// Adds in 64 bits, so a full score stops at the largest 32-bit value instead of wrapping below
// zero: 2147483640 plus 50 gives 2147483647.
void TGame::AddScore(std::int32_t points) {
    const std::int64_t sum = static_cast<std::int64_t>(GetScore()) + points;
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    SetScore(static_cast<std::int32_t>(sum > kMost ? kMost : sum));
}

// ---- Set-up, levels ---------------------------------------------------------

TGame::TGame() {
    SetLevel(0);
    SetScore(0);
    SetLives(3);
    SetHealth(5);
    SetAmmo(0);
    Attach();
}

// Level 1 at difficulty 1 gets 150 + 30 - 0 = 180, level 3 at difficulty 2 gets 150 + 10 - 20 =
// 140. The level must not be 0 because of the division; StartLevel raises it before asking.
double LevelClock(std::int32_t level, int difficulty) {
    return 150.0 + 30.0 / level - 20.0 * (difficulty - 1);
}

// Limits what one slow frame can move: the cap of 4 is reached at a frame of about 53 ms, and
// longer frames move no further.
double TGame::MovementScale() const { return std::min(frameScale, 4.0); }

// The hero and the enemies keep plain pointers back to their game, which would still point at the
// old object after the game is moved or copied. That is why the functions that drive them call
// this first.
void TGame::Attach() {
    hero.world = this;
    for (auto& enemy : enemies) enemy->context = this;
}

void TGame::SetUp() {
    Attach();
    SetLevel(0);
    SetScore(0);
    SetLives(3);
    SetHealth(5);
    SetAmmo(0);
    hero.Init(Ticks());
    timeOver = false;
    levelComplete = false;
    // No level is built here, so the game begins as an ended one, and UpdateGame runs GameOverStep
    // instead of play until a level starts or the countdown runs out.
    gameOver = true;
    gameOverTimer = 3.0;
}

TEnemy& TGame::AddEnemy(std::unique_ptr<TEnemy> enemy) {
    // The index is the place the enemy is about to take, and it stays right only while enemies are
    // appended or cleared together, never removed singly. PlaceEnemies sets x and y after Init, so
    // Init cannot count on the final position. The returned reference outlives growth of the list,
    // because the list holds pointers.
    enemy->index = static_cast<std::int32_t>(enemies.size());
    enemy->Init(*this);
    enemies.push_back(std::move(enemy));
    return *enemies.back();
}

void TGame::StartLevel() {
    Attach();
    // Callers leave the level one below the wanted one: ResetGame sets 0 for level 1, and LoseLife
    // steps back one to repeat a level.
    SetLevel(GetLevel() + 1);
    for (int slot = 1; slot <= THero::kDustPuffs; ++slot) hero.dustPuffs[slot].life = -1;
    for (ParticleSlot& s : zombieParticles) s.life = -1;
    for (ParticleSlot& s : witchParticles) s.life = -1;
    BuildLevel();
    PlaceEnemies();
    // The second the loading screen holds counts on the game clock too, as
    // it did on the tick count, without being a frame a game records.
    gameClock.Advance(kFrameTimeUnitsPerSecond);
    // The hero stands at the start from the first frame on.
    hero.Place();

    clock = LevelClock(GetLevel(), difficulty);
    gameOver = false;
    timeOver = false;
    timeOverBanner.shown = -1;
    levelComplete = false;
    levelCompleteBanner.shown = -1;
    deathTimer = -1;
    strongWeapon = false;
    // Without this, Step would build yet another level at the end of the next frame.
    levelDue = false;
    Note(Event(SimEventKind::LevelStarted, GetLevel()));
}

// Appends to the lists, so they must be empty beforehand, which ClearLevel sees to. The draws from
// Random follow a fixed order: one added, dropped or moved changes the rest of the level for the
// same seed, and recorded games would no longer replay.
void TGame::BuildLevel() {
    // Graves, 30 to 49.8 units apart.
    for (double x = Random(10) / 2.0 - 10; x < 600; x += Random(100) / 5.0 + 30) {
        auto grave = std::make_unique<TGrave>();
        grave->Init(static_cast<std::uint8_t>(1 + Random(2)));
        grave->x = x;
        grave->y = -6;
        graves.push_back(std::move(grave));
    }

    auto addPlatform = [this](std::uint8_t kind, double x, double y) {
        auto platform = std::make_unique<TPlatform>();
        platform->Init(kind);
        platform->x = x;
        platform->y = y;
        platforms.push_back(std::move(platform));
    };
    // Places one of three groups at a time: a single platform, one with a second close above it,
    // or one with a higher one 16 units to the right. The loop header has no step, so each case
    // must move x on itself or the loop would not end.
    for (double x = Random(20) / 5.0; x < 580;) {
        switch (Random(3)) {
            case 0:
                addPlatform(1, x, -4.5);
                x += 26 + Random(10);
                break;
            case 1:
                addPlatform(1, x, -4.5);
                addPlatform(1, x + 5, 1.0);
                x += 31 + Random(10);
                break;
            default:
                addPlatform(1, x, -4.5);
                addPlatform(2, x + 16, 2.5);
                x += 40 + Random(10);
                break;
        }
    }

    // The draw indexes this table, so its order, not that of the enum, decides which kind a number
    // gives.
    static constexpr BonusKind kPicked[kBonusKinds] = {
        BonusKind::Score10Plus, BonusKind::AmmoPlus,   BonusKind::Score50Plus,
        BonusKind::Score100Plus, BonusKind::HpPlus,    BonusKind::HugeHpPlus,
        BonusKind::LifePlus,    BonusKind::SuperCord,
    };
    // The gap widens with difficulty, making bonuses rarer: 15 to 44 units at difficulty 1, 25 to
    // 54 at difficulty 3.
    for (double x = Random(20) / 5.0; x < 580; x += Random(30) + 10 + 5 * difficulty) {
        auto bonus = std::make_unique<TBonus>();
        // Drawn in a statement of its own, because the order in which two draws inside one
        // argument list run is up to the compiler.
        const BonusKind kind = kPicked[Random(kBonusKinds)];
        bonus->Init(kind, Random(30));
        bonus->x = x;
        bonus->y = -10;
        bonuses.push_back(std::move(bonus));
    }
}

namespace {

// Level 1 zombies only, level 2 zombies and witches, level 3 witches and
// skeletons, from level 4 on all three.
EnemyKind PickEnemyKind(TGame& game, std::int32_t level) {
    // Returns without a draw, so on level 1 only the spacing uses random numbers here.
    if (level <= 1) return EnemyKind::Zombie;
    if (level == 2) return game.Random(2) == 0 ? EnemyKind::Zombie : EnemyKind::Witch;
    if (level == 3) return game.Random(2) == 0 ? EnemyKind::Witch : EnemyKind::Skeleton;
    // Relies on the enum's values 0 to 2 standing for the three kinds in this order.
    return static_cast<EnemyKind>(game.Random(3));
}

std::unique_ptr<TEnemy> MakeEnemy(EnemyKind kind) {
    switch (kind) {
        case EnemyKind::Zombie: return std::make_unique<TZombie>();
        case EnemyKind::Witch: return std::make_unique<TWitch>();
        default: return std::make_unique<TSkelet>();
    }
}

}  // namespace

void TGame::PlaceEnemies() {
    // Both factors are kept at 1 or more, so the gap never divides by zero. Level 2 at difficulty
    // 3 gives 45 / 6 = 7.5, which puts the enemies 7.5 to 12 units apart.
    const std::int32_t level = std::max(GetLevel(), 1);
    const int chosen = std::clamp<int>(difficulty, 1, 3);
    // Gaps of 45 / (difficulty * level) plus 0 to 4.5 units.
    const double gap = 45.0 / (chosen * static_cast<double>(level));
    for (double x = Random(20) / 5.0 + 10; x < 580; x += Random(10) / 2.0 + gap) {
        TEnemy& enemy = AddEnemy(MakeEnemy(PickEnemyKind(*this, level)));
        enemy.x = x;
        enemy.y = enemy.Data().startY;
    }
}

void TGame::ClearLevel() {
    Attach();
    hero.Reset();
    // Ammunition does not carry over, whether the level was lost or completed.
    SetAmmo(0);
    Note(Event(SimEventKind::LevelCleared));
    platforms.clear();
    enemies.clear();
    bonuses.clear();
    graves.clear();
}

void TGame::ResetGame() {
    ClearLevel();
    SetScore(0);
    SetLives(3);
    SetLevel(0);
    SetHealthShown(5);
    // No missile stays frozen over the menus or flies into the next game.
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        hero.missiles[slot].idle = true;
        Note(SimEvent{SimEventKind::Hide, SimTarget::Missile, SoundOp::Play, slot, 0, 0, 0});
    }
}

// The first event carries the old value, so it has to be noted before SetHealth overwrites it:
// going from 2 to 5 notes a swap with 2, then one with 5.
void TGame::SetHealthShown(std::int32_t value) {
    Note(SimEvent{SimEventKind::Swap, SimTarget::HealthIcon, SoundOp::Play, 0, GetHealth(), 0, 0});
    Note(SimEvent{SimEventKind::Swap, SimTarget::HealthIcon, SoundOp::Play, 0, value, 0, 0});
    SetHealth(value);
}

// Only starts the sequence. The life is taken when DeathStep has run the timer down.
void TGame::HeroDied() {
    Note(Event(SimEventKind::DimmerShown));
    deathTimer = 1.0;
}

// Tests the flags in the same order as UpdateGame, so the name matches the branch that will run; a
// change to one order belongs in both.
const char* TGame::SequenceName() const {
    if (gameOver) return "gameOver";
    if (deathTimer > 0) return "death";
    if (timeOver) return "timeOver";
    if (levelComplete) return "levelComplete";
    return "play";
}

// ---- Pick-ups and the scroll ------------------------------------------------

void TGame::PickUpBonus(const CollisionBox& heroBox) {
    // Collected bonuses stay in the list and are skipped, so the index that events name keeps
    // meaning the same bonus for the whole level.
    for (std::size_t i = 0; i < bonuses.size(); ++i) {
        TBonus& bonus = *bonuses[i];
        if (bonus.collected || !BoxesOverlap(heroBox, bonus.Box())) continue;
        CollectBonus(bonus, static_cast<std::int32_t>(i));
        return;  // at most one a step
    }
}

void TGame::CollectBonus(TBonus& bonus, std::int32_t index) {
    const BonusData& data = BonusKindData(bonus.kind);
    const SimEvent sound{SimEventKind::Sound, SimTarget::Bonus, SoundOp::Play, index,
                         static_cast<std::int32_t>(SimSound::Bonus), bonus.x, bonus.y};
    Note(sound);
    switch (data.effect) {
        case BonusEffect::Score: AddScore(data.amount); break;
        case BonusEffect::Ammo: SetAmmo(GetAmmo() + data.amount); break;
        case BonusEffect::Health:
            // At full health the bonus is used up without effect, as it is marked collected below
            // in any case. The same goes for a life bonus at 3 lives.
            if (GetHealth() < 5) SetHealthShown(std::min(GetHealth() + data.amount, 5));
            break;
        case BonusEffect::Life:
            if (GetLives() < 3) SetLives(std::min(GetLives() + data.amount, 3));
            break;
        case BonusEffect::StrongCord:
            // A second strong cord neither restarts nor lengthens the running one.
            if (!strongWeapon) {
                hero.GiveStrongCord();
                strongWeapon = true;
                strongWeaponTimer = data.amount;
            }
            break;
    }
    // The pick-up sound is asked for a second time; a playing sound is not
    // restarted, so it is heard once.
    Note(sound);
    bonus.collected = true;
    Note(SimEvent{SimEventKind::Hide, SimTarget::Bonus, SoundOp::Play, index, 0, 0, 0});
    Note(SimEvent{SimEventKind::BonusPicked, SimTarget::Bonus, SoundOp::Play, index,
                  static_cast<std::int32_t>(bonus.kind), bonus.x, bonus.y});
}

// Once the hero has reached the middle of the screen, a step right moves
// the level one step left past him instead.
void TGame::ScrollWorld() {
    // Counts calls, not distance: a step at scale 4 moves four times as far but adds one as well.
    ++hero.scrollSteps;
    const double scale = MovementScale();
    Note(Event(SimEventKind::Scroll, 0, scale));
    // At scale 1 the level moves 0.05 units, at the cap of 4 it moves 0.2. The loops below share
    // this one offset; objects shifted by another amount would drift against the platforms.
    const double o = -0.05 * scale;
    auto shiftAll = [o](auto& objects) {
        for (auto& object : objects) object->x += o;
    };
    shiftAll(enemies);
    shiftAll(platforms);
    shiftAll(bonuses);
    shiftAll(graves);
    for (int s = 1; s <= THero::kDustPuffs; ++s) hero.dustPuffs[s].x += o;
    for (int s = 1; s <= THero::kCordSparks; ++s) hero.cordSparks[s].x += o;
    for (ParticleSlot& s : zombieParticles) s.x += o;
    for (ParticleSlot& s : witchParticles) s.x += o;
}

// ---- The step ---------------------------------------------------------------

void Banner::Start() {
    // Step looks only at the sign of this value: it stays 2.0 through the whole animation and
    // becomes -1 at the end.
    shown = 2.0;
    scale = 0;
    phase = 0;
    alpha = 0;
    growing = true;
}

// Grows in about 20 calls, pulses for about 252 (8 pi in steps of 0.1, four full waves), then
// shrinks in about 20. It counts calls, not time, which comes to nearly 4 seconds at 75 frames a
// second. Returns false once the banner is done.
bool Banner::Step() {
    if (growing) {
        if (scale < 1) {
            scale += 0.05;
            alpha += 0.05;
        } else if (phase < 8 * std::numbers::pi) {
            // Swings between 0.2 and 1. The wave starts and ends near its top, so it joins the
            // growing and the shrinking without a jump. The library cosine is enough here, because
            // alpha decides nothing in this function; the length depends on phase alone.
            alpha = 0.6 + 0.4 * std::cos(phase);
            phase += 0.1;
        } else {
            growing = false;
        }
    }
    // Not an else: the call that ends the pulse also takes the first shrinking step.
    if (!growing) {
        if (scale > 0) {
            scale -= 0.05;
            alpha -= 0.05;
        } else {
            shown = -1;
        }
    }
    return shown > 0;
}

void TGame::UpdateGame(const HeroInput& input) {
    // A game moved since (tests, the checker) hands itself over again.
    Attach();
    // The order settles steps in which several endings meet. A death goes before time running out,
    // and time running out before a completed level, so a hero who crosses the finish as the clock
    // drops below zero still loses a life.
    if (gameOver) {
        GameOverStep();
    } else if (deathTimer > 0) {
        DeathStep();
    } else if (timeOver) {
        if (timeOverBanner.Step()) {
            Note(Event(SimEventKind::Banner, 0, timeOverBanner.scale, timeOverBanner.alpha));
        } else {
            TimeOverEnd();
        }
    } else if (levelComplete) {
        if (levelCompleteBanner.Step()) {
            Note(Event(SimEventKind::Banner, 1, levelCompleteBanner.scale, levelCompleteBanner.alpha));
        } else {
            LevelCompleteEnd();
        }
    } else {
        PlayStep(input);
    }
}

// The hero sinks to the ground while a death or the game's end plays.
void TGame::SinkHero() {
    if (hero.y > -8) {
        hero.y -= 0.2;
        hero.Place();
    }
}

void TGame::GameOverStep() {
    SinkHero();
    gameOverTimer -= kCountdownStep;
    if (gameOverTimer >= 0) return;
    Note(Event(SimEventKind::GameEnded));
    gameOver = false;
    // Refilled here for the next time, since LoseLife sets gameOver but does not touch the timer.
    gameOverTimer = 3.0;
}

// A life is lost: the same level number is built again, or the game ends.
void TGame::LoseLife() {
    // The last life is not counted down: with 1 left the number stays 1 and the game ends.
    if (GetLives() >= 2) {
        ClearLevel();
        levelDue = true;
        // StartLevel adds one again, so a life lost on level 4 goes to 3 here and back to 4.
        SetLevel(GetLevel() - 1);
        SetLives(GetLives() - 1);
    } else {
        Note(Event(SimEventKind::GameOverShown));
        gameOver = true;
        Note(Event(SimEventKind::GameOver, GetScore()));
    }
}

void TGame::DeathStep() {
    SinkHero();
    deathTimer -= kCountdownStep;
    if (deathTimer >= 0) return;
    Note(Event(SimEventKind::DimmerHidden));
    // Must come before LoseLife, which lowers the count: with 2 lives, a test made afterwards
    // would read 1, and the new attempt would start without the refill.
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
    Note(Event(SimEventKind::LevelLeft));
    ClearLevel();
    // The level number is left alone here, so StartLevel moves on to the next one.
    levelDue = true;
}

void TGame::FreeParticleSlots() {
    for (ParticleSlot& s : hero.dustPuffs) s.life = -1;
    for (ParticleSlot& s : hero.cordSparks) s.life = -1;
    for (ParticleSlot& s : zombieParticles) s.life = -1;
    for (ParticleSlot& s : witchParticles) s.life = -1;
}

void TGame::EmitEnemyParticles() {
    auto step = [this](ParticleSlot* pool, int count, SimTarget target) {
        for (int i = 0; i < count; ++i) {
            ParticleSlot& s = pool[i];
            if (s.life <= 0) continue;
            // The life runs down wherever the slot is; only the event is limited to slots within
            // 16 units of the centre.
            s.life -= kCountdownStep;
            if (std::fabs(s.x) < 16) Note(SimEvent{SimEventKind::ParticleEmit, target, SoundOp::Play, i, 30, s.x, s.y});
        }
    };
    step(zombieParticles, kZombieParticleSlots, SimTarget::ZombiePool);
    step(witchParticles, kWitchParticleSlots, SimTarget::WitchPool);
}

// The hero moves first, so the enemies act on his position of this same step. Endings are only
// flagged here, and their sequences begin with the next call of UpdateGame.
void TGame::PlayStep(const HeroInput& input) {
    hero.Update(input);
    Note(Event(SimEventKind::Played));
    for (auto& bonus : bonuses)
        if (!bonus->collected) bonus->Pulse();
    // Goes down by a constant per played step, not by the frame's length, and so stands still
    // during a pause or a death.
    clock -= kClockStep;
    // An Update must not add or remove enemies, as that would break the loop over the list.
    for (auto& enemy : enemies)
        if (std::fabs(enemy->x) < 32) enemy->Update();
    EmitEnemyParticles();
    if (hero.x > 10) {
        levelComplete = true;
        levelCompleteBanner.Start();
        Note(Event(SimEventKind::LevelComplete, GetLevel()));
    }
    if (clock < 0) {
        timeOver = true;
        timeOverBanner.Start();
        Note(Event(SimEventKind::TimeOver));
    }
    if (strongWeapon) {
        strongWeaponTimer -= kCountdownStep;
        if (strongWeaponTimer < 0) {
            hero.EndStrongCord();
            strongWeapon = false;
        }
    }
}

// ---- GameSim ----------------------------------------------------------------

SimEvents& GameSim::Start(int gameDifficulty, std::uint32_t seed) {
    events.clear();
    Attach();
    difficulty = gameDifficulty;
    gameClock.Reset();
    // Has to be set before StartLevel, whose draws lay out the level.
    random.state = seed;
    phase = PlayPhase::Playing;
    frames = 0;
    ResetGame();
    // What a game before may have left in the hero beyond his reset.
    hero.lastAnimTick = hero.lastStepSoundTick = hero.lastDustTick = 0;
    hero.supportPlatform = 0;
    hero.missileAttack = false;
    hero.cordStrike = false;
    for (int s = 1; s <= THero::kCordSparks; ++s) hero.cordSparks[s].life = -1;
    for (int s = 1; s <= THero::kDustPuffs; ++s) hero.dustPuffs[s].life = -1;
    SetAmmo(0);
    strongWeapon = false;
    strongWeaponTimer = 0;
    gameOver = false;
    gameOverTimer = 3.0;
    deathTimer = -1;
    timeOver = false;
    levelComplete = false;
    StartLevel();
    return events;
}

SimEvents& GameSim::Step(const FrameInput& input) {
    events.clear();
    Attach();
    ++frames;
    // Events that cannot happen leave the phase as it is; the replay player
    // refuses them before they come here.
    if (const std::optional<PlayPhase> next = NextPhase(phase, input.events)) phase = *next;
    // Particle systems made anew after a re-open start empty: their slots
    // are free again, in live play and in its replay alike.
    if ((input.events & game_event::Reopen) != 0) FreeParticleSlots();
    // Moves in a pause as well, and before UpdateGame, so that timers read the time of this frame.
    gameClock.Advance(input.frameTime);
    frameScale = FrameScaleOf(input.frameTime);
    // When InPlay says no, the rules still run, so that countdowns and banners go on, but the hero
    // gets no actions.
    if (phase == PlayPhase::Playing) UpdateGame(InPlay() ? input.hero : HeroInput{});
    // Comes after UpdateGame, so the new level's events end this frame's list and its first step
    // falls in the next frame.
    if (levelDue) StartLevel();
    return events;
}

namespace {

// FNV-1a over little-endian bytes of fixed width.
class Fnv {
public:
    // Takes the lowest byte first by shifting, so the machine's own byte order does not matter: a
    // 4-byte 258 goes in as 2, 1, 0, 0.
    void Bytes(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    void U8(std::uint8_t v) { Bytes(v, 1); }
    void Bool(bool v) { Bytes(v ? 1 : 0, 1); }
    void I32(std::int32_t v) { Bytes(static_cast<std::uint32_t>(v), 4); }
    void U64(std::uint64_t v) { Bytes(v, 8); }
    // Hashes the bit pattern, so a difference in the last bit shows, and 0.0 and -0.0 count as
    // different.
    void F64(double v) { Bytes(std::bit_cast<std::uint64_t>(v), 8); }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

std::uint64_t GameSim::StateHash() const {
    // The order and widths are those of the first recorded games (x86-64),
    // counts as 64 bits, so their checkpoints stay valid.
    Fnv h;
    h.I32(GetScore());
    h.I32(GetLives());
    h.I32(GetHealth());
    h.I32(GetLevel());
    h.I32(GetAmmo());
    h.F64(clock);
    h.Bool(gameOver);
    h.Bool(timeOver);
    h.Bool(levelComplete);
    h.F64(deathTimer);
    h.Bool(strongWeapon);
    h.F64(strongWeaponTimer);
    h.U64(gameClock.units);
    h.F64(hero.x);
    h.F64(hero.y);
    h.U8(hero.facing);
    h.U8(static_cast<std::uint8_t>(hero.pose));
    h.U8(static_cast<std::uint8_t>(hero.overlay));
    h.I32(hero.animFrame);
    h.I32(hero.cordFrame);
    h.I32(hero.jumpCounter);
    h.I32(hero.scrollSteps);
    for (int s = 1; s <= THero::kMissiles; ++s) {
        const THeroMissile& m = hero.missiles[s];
        h.Bool(m.idle);
        // An idle missile's old position and age have no say in play, so they are left out; the
        // flag hashed before keeps the two cases apart.
        if (m.idle) continue;
        h.F64(m.x);
        h.F64(m.y);
        h.I32(m.age);
    }
    // The count goes in ahead of the entries, so that lists of different length do not run into
    // the values that follow.
    h.U64(enemies.size());
    for (const auto& e : enemies) {
        h.F64(e->x);
        h.F64(e->y);
        h.U8(static_cast<std::uint8_t>(e->state));
        h.U8(e->facing);
        h.I32(e->frame);
        h.I32(e->hitPoints);
        h.I32(e->patrol);
    }
    h.U64(bonuses.size());
    for (const auto& b : bonuses) {
        h.U8(static_cast<std::uint8_t>(b->kind));
        h.F64(b->x);
        h.Bool(b->collected);
    }
    return h.Value();
}
