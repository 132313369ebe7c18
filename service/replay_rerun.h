// Re-running a recorded game without a window, sound or pixels: the one
// call the checker process makes. The checker library of the game provides
// it; replay_rerun_standin.cpp is what this build links until then.
#pragma once

#include <cstdint>
#include <string>

#include "storage/replay_file.h"

struct RerunResult {
    // False when this build cannot play the replay's logic version: nothing
    // else is known then.
    bool logicKnown = false;
    // Set when the re-run went elsewhere than the recording (a state hash
    // differs): the first checkpoint that differs, counted from 1.
    std::uint32_t differsAt = 0;
    // How the re-run ended (the file's own summary is not trusted).
    ReplaySummary summary;
};

RerunResult RerunReplay(const Replay& replay);

// The logic version this build re-runs; 0 when it re-runs none.
std::uint32_t RerunLogicVersion();
