/*
 * Turns the command line into a StartOptions, then settles the folder the game's assets come from
 * and the folder the player's files go to. The parser only fills fields and stops at the first
 * argument it cannot use, with the reason in `error`. SettleFolders reads the data folder from
 * those options, so parsing has to come first, and it reports its own failures in a message box.
 */
#include "app/program_start.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/platform.h"
#include "storage/player_files.h"
#include "storage/replay_file.h"

namespace fs = std::filesystem;

bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& out,
                       std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--data-dir" && i + 1 < args.size() && !args[i + 1].empty()) {
            out.dataDir = args[++i];
        } else if (arg.rfind("--data-dir=", 0) == 0 && arg.size() > 11) {
            // 11 is the length of "--data-dir=", so "--data-dir=/tmp/x" gives "/tmp/x". With
            // nothing after the sign the size test fails and the argument ends up as unknown.
            out.dataDir = arg.substr(11);
        } else if ((arg == "--replay" || arg == "--check-replay") && i + 1 < args.size() &&
                   !args[i + 1].empty()) {
            (arg == "--replay" ? out.replayFile : out.checkFile) = args[++i];
        } else if (out.replayFile.empty() && arg.size() > sizeof kReplayExtension - 1 && arg[0] != '-' &&
                   arg.ends_with(kReplayExtension)) {
            // A replay file alone, as a file manager or the desktop entry passes it.
            out.replayFile = arg;
        } else {
            // A known option gets this far only when its value is absent or empty, hence the
            // separate messages.
            if (arg == "--data-dir") {
                error = "--data-dir needs a folder";
            } else if (arg == "--replay" || arg == "--check-replay") {
                error = arg + " needs a file";
            } else {
                error = "unknown argument " + arg;
            }
            return false;
        }
    }
    // Tested after the loop because the two options may come in either order.
    if (!out.replayFile.empty() && !out.checkFile.empty()) {
        error = "--replay and --check-replay do not go together";
        return false;
    }
    return true;
}

const char* VersionText() { return "brimhollow " BRIM_VERSION "\n"; }

bool SettleFolders(const StartOptions& options, const std::vector<fs::path>& candidates) {
    const auto root = plat::FindAssetRoot(candidates);
    if (!root) {
        plat::ShowError(plat::NoAssetsMessage(candidates), "Brimhollow");
        return false;
    }
    plat::SetAssetRoot(*root);

    fs::path data = options.dataDir;
    // --data-dir wins; the environment is consulted only without it.
    if (data.empty()) data = DefaultDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (data.empty()) {
        plat::ShowError(
            "The game cannot tell where to keep the player's files: neither HOME nor "
            "XDG_DATA_HOME names a folder. Start it with --data-dir DIR.",
            "Brimhollow");
        return false;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(data, ec);
    // Made absolute so that a later change of working folder cannot move the player's files. The
    // normalising works on the text alone: "/a/b/../c" becomes "/a/c". If no absolute path can be
    // formed, the path is kept as given.
    SetDataFolder(ec ? data : absolute.lexically_normal());
    return true;
}
