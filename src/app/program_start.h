// What the entry does before the main loop: reads the command line, finds
// the game's own files and settles where the player's files live.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct StartOptions {
    std::filesystem::path dataDir;  // --data-dir; empty: the player's data home
    bool help = false;
    bool version = false;
};

constexpr const char* kUsage =
    "usage: brimhollow [--data-dir DIR] [--help] [--version]\n"
    "  --data-dir DIR  keep settings.dat, records.dat, boss.dat and controls.ini in DIR\n"
    "                  (default: $XDG_DATA_HOME/brimhollow, ~/.local/share/brimhollow)\n"
    "  -h, --help      show this text and end\n"
    "  --version       show the version and end\n"
    "environment:\n"
    "  BRIMHOLLOW_SCORES_URL  root of the online score service (http or https),\n"
    "                         in place of the one the game was built with\n"
    "  BRIMHOLLOW_RENDERER    gl or cpu: draw with OpenGL or with the CPU compositor\n"
    "                         (default: OpenGL on a GPU; the CPU without a GPU render\n"
    "                         node or on a software rasteriser)\n"
    "  XDG_DATA_HOME, HOME    where the player's files go without --data-dir\n";

// "brimhollow 1.0.0" and a line break.
const char* VersionText();

// False, with `error` set, for an argument the program does not know.
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& out,
                       std::string& error);

// Sets the asset root (the first of `assetCandidates` holding the assets)
// and the data folder. On failure shows one message naming what is missing
// and returns false.
bool SettleFolders(const StartOptions& options,
                   const std::vector<std::filesystem::path>& assetCandidates);
