/*
 * Turns the command line into an exit code: 2 for bad options, 0 for help or version, 1 when the
 * platform or the folders cannot be set up, otherwise whatever RunProgram returns.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/program_start.h"
#include "platform/paths.h"
#include "platform/platform.h"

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
    std::string why;
    if (!plat::Init(plat::Backend::Sdl, &why)) {
        std::fprintf(stderr, "brimhollow: %s\n", why.c_str());
        plat::Shutdown();
        return 1;
    }
    // Stays 1 when SettleFolders fails: the program is then not run, but the platform is still
    // shut down.
    int code = 1;
    if (SettleFolders(options, plat::AssetRootCandidates(plat::ExecutableFolder())))
        code = RunProgram();
    plat::Shutdown();
    return code;
}
