/*
 * Plays a stored replay through the shared game object in place of live input. LoadWatchableReplay
 * yields a replay that decoded and was not refused; Start builds a player on it, Frame advances
 * that player and shows each step, and Stop drops it. Watching borrows the global difficulty, so
 * each Start needs its Stop before the next one.
 */
#include "game/replay_watch.h"

#include "common/switches.h"
#include "game/game.h"
#include "game/game_session.h"
#include "common/random.h"
#include "impact/impact.h"
#include "storage/replay_library.h"

TReplayWatch replayWatch;
std::optional<Replay> replayToWatchAtStart;

std::optional<Replay> LoadWatchableReplay(const std::string& path, std::string& error) {
    const auto bytes = ReadReplayBytes(path, error);
    if (!bytes) return std::nullopt;  // the message names the file
    std::optional<Replay> replay = DecodeReplay(*bytes, error);
    // An empty refusal means the replay can run; a refused one takes the same path as a failed
    // decode and gets the file's path in front.
    if (replay) error = TReplayPlayer::Refusal(*replay);
    if (!replay || !error.empty()) {
        error = path + ": " + error;
        return std::nullopt;
    }
    return replay;
}

void TReplayWatch::Start(Replay watched, WatchReturn returnTo) {
    replay = std::move(watched);
    back = returnTo;
    speed = 1;
    paused = false;
    outcome.clear();
    difficultyBefore = difficulty;
    player = std::make_unique<TReplayPlayer>(replay, game);
    active = true;
    // Returns with active already set and the old difficulty saved, so Stop works after a failed
    // start too.
    if (player->status() == TReplayPlayer::Status::Failed) return;
    difficulty = replay.difficulty;
    SeedRandom(game.random.state);
    gameView.Apply();
}

bool TReplayWatch::Frame() {
    if (!active || !player) return false;
    if (paused) return true;
    for (int step = 0; step < speed; ++step) {
        const std::uint32_t before = game.frames;
        const TReplayPlayer::Status status = player->Step();
        // Tells the view whether this step advanced the game's frame count, as a step may leave it
        // unchanged.
        ShowGameStep(game.frames != before);
        if (status != TReplayPlayer::Status::Running) {
            outcome = status == TReplayPlayer::Status::Ended ? "" : player->Error();
            return false;
        }
    }
    return true;
}

void TReplayWatch::Stop() {
    if (active) difficulty = difficultyBefore;
    active = false;
    player.reset();
}

// Stops at the ends instead of wrapping: 4 stays 4 and 1 stays 1, so an unpaused Frame has at
// least one step to run. Zero changes nothing.
void TReplayWatch::NextSpeed(int direction) {
    if (direction > 0) speed = speed >= 4 ? 4 : speed * 2;
    if (direction < 0) speed = speed <= 1 ? 1 : speed / 2;
}

void TReplayWatch::DrawBanner() const {
    if (!active) return;
    std::string text = "Replay";
    if (!replay.name.empty()) text += "  " + replay.name;
    if (speed > 1) text += "  x" + std::to_string(speed);
    if (paused) text += "  paused";
    iPrintColorSet(1, 1, 0.6f, 0.9f);
    const Vec2 position{-15.5f, -10.8f};
    const Vec2 size{0.4f, 0.4f};
    iPrint(text.c_str(), &position, &size, 0.1f, firstFont);
    iPrintColorSet(1, 1, 1, 1);
}
