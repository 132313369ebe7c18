// Runs a recorded game again, one frame record at a time, through the same
// step live play runs: for watching in the game view and for the headless
// checker. Every record is checked before it is used.
#pragma once

#include <cstdint>
#include <string>

#include "sim/game_sim.h"
#include "storage/replay_file.h"

ReplayFrame ToReplayFrame(const FrameInput& input);
FrameInput FromReplayFrame(const ReplayFrame& frame);

// The summary of a game as it stands.
ReplaySummary SummaryOf(const TGame& game, std::uint32_t frames, ReplayEnding ending);

class TReplayPlayer {
public:
    enum class Status : std::uint8_t { Running, Ended, Failed };

    // What the replay claims that no re-run can take (another logic version,
    // a bad difficulty, counts that do not match); empty when it can run.
    static std::string Refusal(const Replay& replay);

    // `sim` starts from the replay's difficulty and seed, its first level
    // built. The replay and the sim must outlive the player.
    TReplayPlayer(const Replay& replay, GameSim& sim);

    // One frame. Fails at an impossible record, at a checkpoint that differs,
    // and at frames after the game's end; ends after the last frame.
    Status Step();

    Status status() const { return status_; }
    const std::string& Error() const { return error_; }
    std::uint32_t FramesRun() const { return next_; }
    PlayPhase Phase() const { return phase_; }
    // The checkpoint that differed (1-based) and the frame after which it is taken; 0 if none.
    std::uint32_t badCheckpoint = 0;
    std::uint32_t badFrame = 0;
    // What the re-run reached (score, level, frames, ending).
    ReplaySummary Reached() const;

private:
    Status Fail(std::string message);
    Status End();

    const Replay& replay_;
    GameSim& sim_;
    std::uint32_t next_ = 0;
    PlayPhase phase_ = PlayPhase::Playing;
    Status status_ = Status::Running;
    std::string error_;
};

const char* ReplayEndingName(ReplayEnding ending);
