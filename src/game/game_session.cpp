/*
 * Starts a game, runs it frame by frame, and records and fingerprints it. BeginGame brings the
 * clock, the random sequence and the game to a fixed start, after which RunGameFrame advances them
 * by one FrameInput at a time. NextPhase judges a frame's events without touching any state. The
 * recorder is given each input after its frame has run, and at regular intervals stores
 * GameStateHash beside the frames.
 */
#include "game/game_session.h"

#include <bit>
#include <cstring>

#include "common/frame_clock.h"
#include "common/game_events.h"
#include "common/random.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/game_clock.h"

namespace ev = game_event;

std::optional<PlayPhase> NextPhase(PlayPhase now, std::uint32_t events) {
    if ((events & ~ev::Known) != 0 || now == PlayPhase::Left) return std::nullopt;
    const std::uint32_t move = events & ev::Transitions;
    // Clearing the lowest set bit leaves something only if two or more were set: 6 & 5 = 4 is
    // refused, 4 & 3 = 0 passes, and so does 0.
    if ((move & (move - 1)) != 0) return std::nullopt;  // two moves in one frame
    // A boss key or a lost screen is only ever the cause of a pause.
    if ((events & (ev::BossKey | ev::FocusLost)) != 0 && move != ev::Pause) return std::nullopt;
    switch (move) {
        case 0: return now;
        case ev::Pause:
            if (now != PlayPhase::Playing) return std::nullopt;
            return PlayPhase::Paused;
        case ev::Resume:
            if (now != PlayPhase::Paused) return std::nullopt;
            return PlayPhase::Playing;
        case ev::LeaveAsked:
            if (now == PlayPhase::Asking) return std::nullopt;
            return PlayPhase::Asking;
        case ev::LeaveNo:
            if (now != PlayPhase::Asking) return std::nullopt;
            // The question can be opened while playing or paused, but a no always leads back to
            // Playing.
            return PlayPhase::Playing;
        default:  // LeaveYes
            if (now != PlayPhase::Asking) return std::nullopt;
            return PlayPhase::Left;
    }
}

void BeginGame(int gameDifficulty, std::uint32_t seed) {
    difficulty = gameDifficulty;
    ResetGameClock();
    // Seeded before the reset, so that every draw from here on belongs to the new game.
    SeedRandom(seed);
    game.ResetGame();
    // What a game before may have left in the hero beyond his reset.
    THero& hero = game.hero;
    // Ticks left by a long game could lie ahead of the restarted clock; 0 lies 1,000,000 ms behind
    // it.
    hero.lastAnimTick = hero.lastStepSoundTick = hero.lastDustTick = 0;
    hero.supportPlatform = 0;
    hero.missileAttack = false;
    hero.cordStrike = false;
    for (int s = 1; s <= THero::kCordSparks; ++s) hero.cordSparks[s].life = -1;
    for (int s = 1; s <= THero::kDustPuffs; ++s) hero.dustPuffs[s].life = -1;
    game.SetAmmo(0);
    game.strongWeapon = false;
    game.strongWeaponTimer = 0;
    game.gameOver = false;
    game.gameOverTimer = 3.0;
    game.deathTimer = -1;
    game.timeOver = false;
    game.levelComplete = false;
    gameState = gsNextLevel;
}

// The clock and frameScale move even when playing is false; only the step is held back. Both are
// set before the step because the step's movement and timers read them.
void RunGameFrame(const FrameInput& input, bool playing) {
    AdvanceGameClock(input.frameTime);
    frameScale = FrameScaleOf(input.frameTime);
    if (playing) game.UpdateGame(game.InPlay() ? input.hero : HeroInput{});
}

namespace {

// 64-bit FNV-1a: each byte is xored in first, then the hash is multiplied by the prime, wrapping
// on overflow.
class Fnv {
public:
    // Takes the raw bytes, so the type's width and the byte order count, and 0.0 differs from
    // -0.0. T must be trivially copyable and free of padding, whose bytes could vary.
    template <typename T>
    void Add(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

// The order and the types of these calls are part of the result; changing either makes stored
// checkpoints disagree.
std::uint64_t GameStateHash() {
    Fnv h;
    h.Add(game.GetScore());
    h.Add(game.GetLives());
    h.Add(game.GetHealth());
    h.Add(game.GetLevel());
    h.Add(game.GetAmmo());
    h.Add(game.clock);
    h.Add(game.gameOver);
    h.Add(game.timeOver);
    h.Add(game.levelComplete);
    h.Add(game.deathTimer);
    h.Add(game.strongWeapon);
    h.Add(game.strongWeaponTimer);
    h.Add(GameClockTime());
    const THero& hero = game.hero;
    h.Add(hero.x);
    h.Add(hero.y);
    h.Add(hero.facing);
    h.Add(hero.pose);
    h.Add(hero.overlay);
    h.Add(hero.animFrame);
    h.Add(hero.cordFrame);
    h.Add(hero.jumpCounter);
    h.Add(hero.scrollSteps);
    for (int s = 1; s <= THero::kMissiles; ++s) {
        const THeroMissile& m = hero.missiles[s];
        h.Add(m.idle);
        // An idle slot's leftover position must not count, so only the flag is hashed.
        if (m.idle) continue;
        h.Add(m.x);
        h.Add(m.y);
        h.Add(m.age);
    }
    // The count goes in first, so lists of different lengths cannot run together into the same
    // bytes.
    h.Add(game.enemies.size());
    for (const auto& e : game.enemies) {
        h.Add(e->x);
        h.Add(e->y);
        h.Add(e->state);
        h.Add(e->facing);
        h.Add(e->frame);
        h.Add(e->hitPoints);
        h.Add(e->patrol);
    }
    h.Add(game.bonuses.size());
    for (const auto& b : game.bonuses) {
        h.Add(b->kind);
        h.Add(b->x);
        h.Add(b->collected);
    }
    return h.Value();
}

ReplaySummary CurrentSummary(std::uint32_t frames, ReplayEnding ending) {
    return ReplaySummary{static_cast<std::uint32_t>(game.GetScore()),
                         static_cast<std::uint32_t>(game.GetLevel()), frames, ending};
}

void TReplayRecorder::Begin(int gameDifficulty, std::uint32_t seed) {
    // Drops the frames and checkpoints of any recording that was not finished.
    replay_ = Replay{};
    replay_.logicVersion = kLogicVersion;
    replay_.difficulty = static_cast<std::uint8_t>(gameDifficulty);
    replay_.seed = seed;
    active_ = true;
}

void TReplayRecorder::Add(const FrameInput& input) {
    if (!active_) return;
    replay_.frames.push_back(ToReplayFrame(input));
    // The hash describes the state after this frame, so checkpoint 0 belongs to the end of the
    // first full interval.
    if (replay_.frames.size() % kReplayCheckpointInterval == 0) replay_.checkpoints.push_back(GameStateHash());
}

Replay TReplayRecorder::Finish(ReplayEnding ending) {
    active_ = false;
    // Must come before the move below, since Frames() reads the size of replay_.frames.
    replay_.summary = CurrentSummary(Frames(), ending);
    return std::move(replay_);
}
