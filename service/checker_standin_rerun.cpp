// A stand-in re-run for the checker built alone (BRIM_CHECKER_ONLY) while the
// rules still need the engine: it plays nothing and takes the file's own
// summary, whatever its logic version, and reports logic version 0 (re-runs
// none), so no service would ever take its word. What it proves is all
// around the rules: the checker builds for the processor, reads and decodes
// a replay through its limits and its system call filter, and reports.
#include "replay_rerun.h"

RerunResult RerunReplay(const Replay& replay) {
    RerunResult result;
    result.logicKnown = true;
    result.summary = replay.summary;
    return result;
}

std::uint32_t RerunLogicVersion() { return 0; }

std::optional<std::filesystem::path> RerunPrepare(const std::filesystem::path&, std::string&) {
    return std::filesystem::path();
}
