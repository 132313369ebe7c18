// The driver of the game on screen: the one place live play and watching
// step `game` (the sim) and hand its events to the view, and the recording of
// a game played.
#pragma once

#include <cstdint>

#include "replay_check/replay_player.h"
#include "sim/game_sim.h"
#include "storage/replay_file.h"

// A new game on screen: the sim starts (from `seed`) and the view follows;
// the first level's loading screen is shown at once, or held for the screen
// flow to show when `holdLevel`. The view must be set up.
void BeginGame(int gameDifficulty, std::uint32_t seed, bool holdLevel = false);

// One frame of the game on screen: the sim takes its step, the view follows
// its events, and frameScale shows the frame's time. True when a level
// started in it.
bool RunGameFrame(const FrameInput& input);
// The same for the replay player's steps: `stepped` when the sim took one.
void ShowGameStep(bool stepped);

// The state hash of the game on screen.
std::uint64_t GameStateHash();

// The game being recorded, in memory.
class TReplayRecorder {
public:
    bool Active() const { return active_; }
    void Begin(int gameDifficulty, std::uint32_t seed);
    // After a frame has run (its level started if one was due).
    void Add(const FrameInput& input);
    // The replay with its summary; recording stops.
    Replay Finish(ReplayEnding ending);
    std::uint32_t Frames() const { return static_cast<std::uint32_t>(replay_.frames.size()); }

private:
    bool active_ = false;
    Replay replay_;
};

// The summary of the game on screen as it stands.
ReplaySummary CurrentSummary(std::uint32_t frames, ReplayEnding ending);
