// The replay checker: re-runs a recorded game with the rules alone (no
// engine, no window, no sound, no game file) and says whether it reproduces
// every checkpoint and its summary. A library, so the score service runs the
// very rules the game runs; each check is a game of its own, so checks may
// run one after another in one process or side by side on threads.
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

// Re-runs `replay`. `frameLimit` bounds the work whatever the file says.
ReplayCheck CheckReplay(const Replay& replay, std::uint32_t frameLimit = kReplayMaxFrames);
// The same from a file's bytes: a damaged or cut file is a failure.
ReplayCheck CheckReplayBytes(std::span<const std::uint8_t> bytes, std::uint32_t frameLimit = kReplayMaxFrames);

// "score 1234, level 3, 9000 frames, game over"
std::string SummaryText(const ReplaySummary& summary);
