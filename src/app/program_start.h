// What the entry does before the main loop: reads the command line, finds
// the game's own files and settles where the player's files live.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct StartOptions {
    std::filesystem::path dataDir;  // --data-dir; empty: the player's data home
    bool help = false;
};

constexpr const char* kUsage =
    "usage: brimhollow [--data-dir DIR]\n"
    "  --data-dir DIR  keep settings.dat, records.dat and boss.dat in DIR\n"
    "                  (default: $XDG_DATA_HOME/brimhollow, ~/.local/share/brimhollow)\n"
    "environment: BRIMHOLLOW_RENDERER=gl|cpu  draw with OpenGL or with the CPU compositor\n"
    "                  (default: OpenGL, the CPU on a software rasteriser)\n";

// False, with `error` set, for an argument the program does not know.
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& out,
                       std::string& error);

// Sets the asset root (the first of `assetCandidates` holding the assets)
// and the data folder. On failure shows one message naming what is missing
// and returns false.
bool SettleFolders(const StartOptions& options,
                   const std::vector<std::filesystem::path>& assetCandidates);
