// The replay checker: re-runs a recorded game on the headless engine, with
// no window, no sound device and no pixels drawn, and says whether it
// reproduces every checkpoint and its summary. A library, so the score
// service runs the very logic the game runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "storage/replay_file.h"

struct ReplayCheck {
    bool ok = false;
    std::string message;  // one line: the summary reached, or why the replay fails
    ReplaySummary reached;
    std::uint32_t badCheckpoint = 0;  // 1-based; 0 when none differed
    std::uint32_t badFrame = 0;
};

// Re-runs `replay`. The platform must be initialised with the headless
// backend and the asset root set; the engine must be closed (it is opened
// and closed here). `frameLimit` bounds the work whatever the file says.
// Uses the program's one game: not for two threads at once.
ReplayCheck CheckReplay(const Replay& replay, std::uint32_t frameLimit = kReplayMaxFrames);
// The same from a file's bytes: a damaged or cut file is a failure.
ReplayCheck CheckReplayBytes(std::span<const std::uint8_t> bytes, std::uint32_t frameLimit = kReplayMaxFrames);

// "score 1234, level 3, 9000 frames, game over"
std::string SummaryText(const ReplaySummary& summary);
