// The re-run of brimhollow-replay-check: the game's own rules
// (brim_replay_check), so the service scores a replay exactly as the game
// that recorded it did. It needs no game file.
#include "replay_check/replay_check.h"
#include "sim/game_sim.h"
#include "replay_rerun.h"

RerunResult RerunReplay(const Replay& replay) {
    RerunResult result;
    result.logicKnown = replay.logicVersion == kLogicVersion;
    if (!result.logicKnown) return result;
    const ReplayCheck check = CheckReplay(replay);
    result.summary = check.reached;
    if (!check.ok) {
        result.differsAt = check.badCheckpoint;
        result.failure = check.message;
    }
    return result;
}

std::uint32_t RerunLogicVersion() { return kLogicVersion; }

// Nothing to prepare, no folder to read.
std::optional<std::filesystem::path> RerunPrepare(const std::filesystem::path&, std::string&) {
    return std::filesystem::path();
}
