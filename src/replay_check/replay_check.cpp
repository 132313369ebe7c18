/*
 * Plays a recorded game through to its end in one call and reports the outcome as a ReplayCheck.
 * The byte version decodes first, then takes the same path as the decoded one, where a refused
 * replay returns before any game is built.
 */
#include "replay_check/replay_check.h"

#include <memory>

#include "replay_check/replay_player.h"

std::string SummaryText(const ReplaySummary& s) {
    return "score " + std::to_string(s.score) + ", level " + std::to_string(s.level) + ", " +
           std::to_string(s.frames) + " frames, " + ReplayEndingName(s.ending);
}

ReplayCheck CheckReplay(const Replay& replay, std::uint32_t frameLimit) {
    ReplayCheck check;
    if (std::string why = TReplayPlayer::Refusal(replay); !why.empty()) {
        check.message = why;
        return check;
    }
    // Refusal has already turned away anything above kReplayMaxFrames, so frameLimit can only
    // tighten that bound; exactly frameLimit frames still pass.
    if (replay.frames.size() > frameLimit) {
        check.message = "the replay holds more frames than this check allows (" + std::to_string(frameLimit) + ")";
        return check;
    }
    // A game of its own, on the heap: its level holds a few hundred objects.
    const auto sim = std::make_unique<GameSim>();
    TReplayPlayer player(replay, *sim);
    // The loop must end: each Running result has used up one frame.
    while (player.Step() == TReplayPlayer::Status::Running) {
    }
    check.reached = player.Reached();
    check.badCheckpoint = player.badCheckpoint;
    check.badFrame = player.badFrame;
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
