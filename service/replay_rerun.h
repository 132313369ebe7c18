// Re-running a recorded game without a window, sound or pixels: the one
// call the checker process makes. replay_rerun_game.cpp runs the game's own
// checker library; the service's tests link a re-run that misbehaves on demand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/replay_file.h"

struct RerunResult {
    // False when this build cannot play the replay's logic version: nothing
    // else is known then.
    bool logicKnown = false;
    // Set when the re-run went elsewhere than the recording (a state hash
    // differs): the first checkpoint that differs, counted from 1.
    std::uint32_t differsAt = 0;
    // Why the re-run failed (a checkpoint, a summary the game does not
    // reach, an event that cannot happen); empty when it played through.
    std::string failure;
    // How the re-run ended (the file's own summary is not trusted).
    ReplaySummary summary;
};

RerunResult RerunReplay(const Replay& replay);

// The logic version this build re-runs; 0 when it re-runs none.
std::uint32_t RerunLogicVersion();

// Called once, before the process confines itself: sets up what the re-run
// needs and names the one folder it reads afterwards (read only; empty when
// it reads no file, as the game's rules read none). `assets` is a folder
// given to it, empty when none is. None, with `why`, when the re-run cannot
// be made ready.
std::optional<std::filesystem::path> RerunPrepare(const std::filesystem::path& assets, std::string& why);
