// Watching a recorded game in the game view: the replay runs through the
// same player as the checker, at one, two or four steps a frame, with a small
// "Replay" banner and the player's name. It never records, never enters a
// table and never sends anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "replay_check/replay_player.h"

// Where watching returns to when it ends.
enum class WatchReturn : std::uint8_t { MainMenu, Records };

struct TReplayWatch {
    bool active = false;
    WatchReturn back = WatchReturn::MainMenu;
    Replay replay;
    std::unique_ptr<TReplayPlayer> player;
    int speed = 1;        // steps a frame: 1, 2 or 4
    bool paused = false;  // the watcher's own pause, not the recorded game's
    std::string outcome;  // after the end: the summary or why it stopped
    std::uint8_t difficultyBefore = 1;  // the player's choice, back after watching

    // The view must be set up; the watched game's first level is shown.
    void Start(Replay watched, WatchReturn returnTo);
    // One frame: `speed` steps unless paused; false once the replay has ended.
    bool Frame();
    void Stop();
    void NextSpeed(int direction);  // 1 -> 2 -> 4 and back
    void DrawBanner() const;
};
extern TReplayWatch replayWatch;

// A replay file read, decoded and found runnable by this game; otherwise
// nothing, with `error` one sentence naming the file and why.
std::optional<Replay> LoadWatchableReplay(const std::string& path, std::string& error);

// --replay's replay, watched once the first loading phase is done.
extern std::optional<Replay> replayToWatchAtStart;
