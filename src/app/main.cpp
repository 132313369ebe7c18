#include <cstdio>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/program_start.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "game/replay_watch.h"
#include "replay_check/replay_check.h"
#include "storage/replay_library.h"

namespace {

// Prints the summary the re-run reached (0) or why the replay fails (1).
int CheckReplayFile(const std::string& path) {
    std::string error;
    const auto bytes = ReadReplayBytes(path, error);
    if (!bytes) {
        std::fprintf(stderr, "brimhollow: %s\n", error.c_str());
        return 1;
    }
    const ReplayCheck check = CheckReplayBytes(*bytes);
    if (!check.ok) {
        std::fprintf(stderr, "brimhollow: %s: %s\n", path.c_str(), check.message.c_str());
        return 1;
    }
    std::printf("%s\n", check.message.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, so a signal at any later point ends the program cleanly.
    plat::CatchQuitSignals();
    StartOptions options;
    std::string error;
    if (!ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "brimhollow: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText(), stdout);
        return 0;
    }
    if (!options.checkFile.empty()) {
        // No window, no sound device: the checker runs on the headless backend.
        plat::Init(plat::Backend::Headless);
        int code = 1;
        if (SettleFolders(options, plat::AssetRootCandidates(plat::ExecutableFolder())))
            code = CheckReplayFile(options.checkFile.string());
        plat::Shutdown();
        return code;
    }
    std::string why;
    if (!plat::Init(plat::Backend::Sdl, &why)) {
        std::fprintf(stderr, "brimhollow: %s\n", why.c_str());
        plat::Shutdown();
        return 1;
    }
    int code = 1;
    if (SettleFolders(options, plat::AssetRootCandidates(plat::ExecutableFolder()))) {
        std::string error;
        if (!options.replayFile.empty() &&
            !(replayToWatchAtStart = LoadWatchableReplay(options.replayFile.string(), error))) {
            // Nothing starts and nothing of the player's changes.
            plat::ShowError("This replay cannot be watched: " + error, "Brimhollow");
        } else {
            code = RunProgram();
        }
    }
    plat::Shutdown();
    return code;
}
