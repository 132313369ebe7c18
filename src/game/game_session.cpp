/*
 * Moves the sim, carries its random state over to the program's generator, then lets the view play
 * back the events. The recorder stores inputs, with a state hash at intervals.
 */
#include "game/game_session.h"

#include "common/frame_clock.h"
#include "common/random.h"
#include "common/switches.h"
#include "game/game.h"

namespace {

// After the sim has moved: the view follows, and the program's generator
// goes on from the game's, as a game's draws always carried into the next
// game's seed.
bool FollowGame() {
    bool levelStarted = false;
    // Scanned before Apply plays the pending events back.
    for (const SimEvent& e : game.events) levelStarted |= e.kind == SimEventKind::LevelStarted;
    SeedRandom(game.random.state);
    return levelStarted;
}

}  // namespace

void BeginGame(int gameDifficulty, std::uint32_t seed, bool holdLevel) {
    difficulty = gameDifficulty;
    game.Start(gameDifficulty, seed);
    FollowGame();
    gameView.Apply(holdLevel);
}

bool RunGameFrame(const FrameInput& input) {
    game.Step(input);
    // Set ahead of Apply, so that the view works with this frame's scale.
    frameScale = game.frameScale;
    const bool levelStarted = FollowGame();
    gameView.Apply();
    return levelStarted;
}

void ShowGameStep(bool stepped) {
    // Without a step the previous scale stays, but pending events are still applied.
    if (stepped) frameScale = game.frameScale;
    FollowGame();
    gameView.Apply();
}

std::uint64_t GameStateHash() { return game.StateHash(); }

ReplaySummary CurrentSummary(std::uint32_t frames, ReplayEnding ending) { return SummaryOf(game, frames, ending); }

void TReplayRecorder::Begin(int gameDifficulty, std::uint32_t seed) {
    replay_ = Replay{};
    replay_.logicVersion = kLogicVersion;
    replay_.difficulty = static_cast<std::uint8_t>(gameDifficulty);
    replay_.seed = seed;
    active_ = true;
}

void TReplayRecorder::Add(const FrameInput& input) {
    if (!active_) return;
    replay_.frames.push_back(ToReplayFrame(input));
    // The hash is taken after the frame is counted, so checkpoint k (from 1) holds the state after
    // k whole intervals.
    if (replay_.frames.size() % kReplayCheckpointInterval == 0) replay_.checkpoints.push_back(GameStateHash());
}

Replay TReplayRecorder::Finish(ReplayEnding ending) {
    active_ = false;
    // Reads the live game and the frame count, so it must come before the move below and before
    // another game starts.
    replay_.summary = CurrentSummary(Frames(), ending);
    return std::move(replay_);
}
