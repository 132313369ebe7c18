// The re-run of brimhollow-replay-check: the game's own logic on the headless
// engine (brim_replay_check), so the service scores a replay exactly as the
// game that recorded it did.
#include "game/game_session.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "replay_check/replay_check.h"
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

std::optional<std::filesystem::path> RerunPrepare(const std::filesystem::path& assets, std::string& why) {
    if (!plat::Init(plat::Backend::Headless, &why)) return std::nullopt;
    std::vector<std::filesystem::path> candidates;
    if (!assets.empty()) {
        candidates.push_back(assets);
    } else {
        // Installed: <prefix>/libexec/brimhollow-scores beside
        // <prefix>/share/brimhollow; in a build: service/ beside game/.
        const std::filesystem::path exe = plat::ExecutableFolder();
        candidates = plat::AssetRootCandidates(exe);
        if (!exe.empty()) {
            candidates.push_back((exe / ".." / ".." / "share" / "brimhollow").lexically_normal());
            candidates.push_back((exe / ".." / "game").lexically_normal());
        }
    }
    const std::optional<std::filesystem::path> root = plat::FindAssetRoot(candidates);
    if (!root) {
        why = plat::NoAssetsMessage(candidates);
        return std::nullopt;
    }
    plat::SetAssetRoot(*root);
    return std::filesystem::canonical(*root);
}
