/*
 * Re-runs a recorded game on an engine opened for that one run and turns the outcome into a
 * ReplayCheck. File bytes are decoded first; the replay then has to pass a refusal test and the
 * frame limit before the engine is opened, so a bad file costs no engine start. The early returns
 * leave ok false and put the reason in message.
 */
#include "replay_check/replay_check.h"

#include "common/loading_bar.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/replay_player.h"
#include "impact/impact.h"

std::string SummaryText(const ReplaySummary& s) {
    return "score " + std::to_string(s.score) + ", level " + std::to_string(s.level) + ", " +
           std::to_string(s.frames) + " frames, " + ReplayEndingName(s.ending);
}

namespace {

// The engine on the headless backend with what the game draws through.
class HeadlessGame {
public:
    HeadlessGame() {
        opened_ = i3ImpactOpen(0, 0) == 1;
        if (!opened_) return;
        camera = iCameraCreate(0, 0, 1, 1);
        BarSetUp();
        HideLoadingScreen();
        inMainMenu = false;
        game = TGame();
        game.SetUp();
    }
    // Clears the level and replaces the game while the engine is still open; a failed opening left
    // nothing to undo.
    ~HeadlessGame() {
        if (!opened_) return;
        game.ClearLevel();
        game = TGame();
        i3ImpactClose();
    }
    bool Opened() const { return opened_; }

private:
    bool opened_ = false;
};

}  // namespace

ReplayCheck CheckReplay(const Replay& replay, std::uint32_t frameLimit) {
    ReplayCheck check;
    if (std::string why = TReplayPlayer::Refusal(replay); !why.empty()) {
        check.message = why;
        return check;
    }
    if (replay.frames.size() > frameLimit) {
        check.message = "the replay holds more frames than this check allows (" + std::to_string(frameLimit) + ")";
        return check;
    }
    // Declared before the player and so destroyed after it: the engine stays open for the player's
    // whole life.
    HeadlessGame engine;
    if (!engine.Opened()) {
        check.message = "the headless engine did not open";
        return check;
    }
    TReplayPlayer player(replay);
    while (player.Step() == TReplayPlayer::Status::Running) {
    }
    check.reached = player.Reached();
    check.badCheckpoint = player.badCheckpoint;
    check.badFrame = player.badFrame;
    // A stop in a status other than Ended is a failure, and the message then comes from the
    // player.
    check.ok = player.status() == TReplayPlayer::Status::Ended;
    check.message = check.ok ? SummaryText(check.reached) : player.Error();
    return check;
}

ReplayCheck CheckReplayBytes(std::span<const std::uint8_t> bytes, std::uint32_t frameLimit) {
    std::string error;
    const std::optional<Replay> replay = DecodeReplay(bytes, error);
    if (!replay) {
        ReplayCheck check;
        check.message = error;
        return check;
    }
    return CheckReplay(*replay, frameLimit);
}
