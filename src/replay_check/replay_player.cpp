/*
 * Replays recorded frames into a GameSim and stops at the first point where the recording and the
 * game disagree. Refusal vets the counts once, in the constructor, and Step relies on them
 * afterwards. Each Step takes the record at next_, checks it, advances the phase and then the sim,
 * and compares the state hash at checkpoint frames. Whatever stops the run goes through Fail or
 * End, which set status_, and after that Step only returns the status.
 */
#include "replay_check/replay_player.h"

ReplayFrame ToReplayFrame(const FrameInput& in) {
    return ReplayFrame{in.frameTime, HeroButtons(in.hero), in.events};
}

FrameInput FromReplayFrame(const ReplayFrame& f) {
    return FrameInput{f.frameTime, HeroFromButtons(f.heroButtons), f.events};
}

ReplaySummary SummaryOf(const TGame& game, std::uint32_t frames, ReplayEnding ending) {
    return ReplaySummary{static_cast<std::uint32_t>(game.GetScore()), static_cast<std::uint32_t>(game.GetLevel()),
                         frames, ending};
}

const char* ReplayEndingName(ReplayEnding ending) {
    switch (ending) {
        case ReplayEnding::GameOver: return "game over";
        case ReplayEnding::LeftByPlayer: return "left by the player";
        case ReplayEnding::ProgramClosed: return "program closed";
        default: return "unfinished";
    }
}

std::string TReplayPlayer::Refusal(const Replay& r) {
    if (r.logicVersion != kLogicVersion)
        return "the replay was made by another version of the game (logic " + std::to_string(r.logicVersion) +
               ", this game plays " + std::to_string(kLogicVersion) + ")";
    if (r.difficulty < 1 || r.difficulty > 3) return "the replay's difficulty is not 1, 2 or 3";
    if (r.frames.size() > kReplayMaxFrames) return "the replay holds more frames than any game may";
    if (r.summary.frames != r.frames.size()) return "the replay's summary does not match its frames";
    // Integer division: frames after the last full interval have no checkpoint. Step indexes the
    // checkpoints without a bounds check because this count matches.
    if (r.checkpoints.size() != r.frames.size() / kReplayCheckpointInterval)
        return "the replay's checkpoints do not match its frames";
    return {};
}

// A refused replay leaves the sim unstarted; the Failed status keeps Step from touching it.
TReplayPlayer::TReplayPlayer(const Replay& replay, GameSim& sim) : replay_(replay), sim_(sim) {
    if (std::string why = Refusal(replay); !why.empty()) {
        Fail(std::move(why));
        return;
    }
    sim_.Start(replay.difficulty, replay.seed);
}

TReplayPlayer::Status TReplayPlayer::Fail(std::string message) {
    error_ = std::move(message);
    return status_ = Status::Failed;
}

// The claimed ending is accepted only where the game's state allows it. A claim of game over while
// the sim is still going comes out as Unfinished, so End sees a mismatch.
ReplaySummary TReplayPlayer::Reached() const {
    const ReplayEnding claimed = replay_.summary.ending;
    ReplayEnding ending = ReplayEnding::Unfinished;
    if (sim_.gameOver) {
        ending = ReplayEnding::GameOver;
    } else if (claimed == ReplayEnding::LeftByPlayer) {
        // Left only with the question open.
        if (phase_ == PlayPhase::Asking || phase_ == PlayPhase::Left) ending = claimed;
    } else if (claimed != ReplayEnding::GameOver) {
        ending = claimed;  // closed or cut short: wherever it stood
    }
    return SummaryOf(sim_, next_, ending);
}

TReplayPlayer::Status TReplayPlayer::End() {
    const ReplaySummary reached = Reached();
    if (reached != replay_.summary)
        return Fail("the replay's summary (score " + std::to_string(replay_.summary.score) + ", level " +
                    std::to_string(replay_.summary.level) + ", " +
                    ReplayEndingName(replay_.summary.ending) + ") is not what the game reached (score " +
                    std::to_string(reached.score) + ", level " + std::to_string(reached.level) + ", " +
                    ReplayEndingName(reached.ending) + ")");
    return status_ = Status::Ended;
}

TReplayPlayer::Status TReplayPlayer::Step() {
    if (status_ != Status::Running) return status_;
    // A replay without frames ends here on the first call, with the freshly started game compared
    // to its summary.
    if (next_ >= replay_.frames.size() || phase_ == PlayPhase::Left) return End();
    const ReplayFrame& record = replay_.frames[next_];
    const auto at = [this] { return " at frame " + std::to_string(next_ + 1); };
    if (record.frameTime > kLongestFrameTime) return Fail("a frame longer than any the game measures" + at());
    // Only the low six bits may be set: 0x3F passes, 0x40 does not.
    if ((record.heroButtons & 0xC0) != 0) return Fail("unknown hero buttons" + at());
    const std::optional<PlayPhase> phase = NextPhase(phase_, record.events);
    if (!phase) return Fail("an event that cannot happen there" + at());
    phase_ = *phase;
    const FrameInput input = FromReplayFrame(record);
    if (phase_ == PlayPhase::Left) {
        // The answer that ends the game is the game's last record.
        const std::string where = at();
        // This record counts as a frame but never reaches the sim. The frame text was built before
        // the increment because at() adds one to next_.
        ++next_;
        return next_ == replay_.frames.size() ? End() : Fail("frames after the player left" + where);
    }
    sim_.Step(input);
    ++next_;
    if (next_ % kReplayCheckpointInterval == 0) {
        // The hash is taken after the frame has run and been counted. The index is 1-based, so the
        // first full interval is compared with entry 0.
        const std::uint32_t index = next_ / kReplayCheckpointInterval;
        if (replay_.checkpoints[index - 1] != sim_.StateHash()) {
            badCheckpoint = index;
            badFrame = next_;
            return Fail("checkpoint " + std::to_string(index) + " differs, after frame " + std::to_string(next_));
        }
    }
    // Tested after the checkpoint, so a final frame that falls on an interval has its hash
    // compared too.
    if (sim_.gameOver) {
        return next_ == replay_.frames.size() ? End()
                                              : Fail("frames after the game ended at frame " + std::to_string(next_));
    }
    return Status::Running;
}
