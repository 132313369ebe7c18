// A game from its start to its end as a pure function of its start
// (difficulty, seed) and one FrameInput a frame: what live play, watching a
// replay and the headless checker all run, and the recording of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/frame_input.h"
#include "storage/replay_file.h"

// Raise by one with every change that alters the result of any game (rules,
// timings, level building, random draws, arithmetic of the logic). The
// golden replays in the tests fail until it is raised and they are recorded
// again.
inline constexpr std::uint32_t kLogicVersion = 2;

// Where a running game is, as its events move it.
enum class PlayPhase : std::uint8_t { Playing, Paused, Asking, Left };

// The phase after a frame's events, or nothing for events that cannot
// happen there (unknown bits, two moves in one frame, a cause without its
// pause, an answer with no question open).
std::optional<PlayPhase> NextPhase(PlayPhase now, std::uint32_t events);

// A new game: the game clock and the random sequence start again (from
// `seed`), the counters, the hero and the level are reset, and gameState
// becomes gsNextLevel for the first level. The game must be set up.
void BeginGame(int gameDifficulty, std::uint32_t seed);

// One frame of a running game: the game clock moves by the frame's time,
// frameScale follows from it, and while playing the game takes a step.
void RunGameFrame(const FrameInput& input, bool playing);

// The state hash the checkpoints hold: counters, clock, sequence, hero,
// missiles, enemies, bonuses and the game clock.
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

// The summary of the running game as it stands.
ReplaySummary CurrentSummary(std::uint32_t frames, ReplayEnding ending);
