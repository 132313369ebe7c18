// Live play's side of replays: every game is recorded from its start, its
// replay written as last.bhreplay when it ends and kept beside a record it
// makes. The frame dispatcher runs the frames through here.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/frame_input.h"
#include "game/game_session.h"

extern TReplayRecorder replayRecorder;
// The replay of the game that ended last, until the next game starts.
extern std::optional<Replay> lastReplay;

// The start of a game from the start panel: seeded with the generator's
// present state, which the replay records.
void StartRecordedGame();

// This frame's record from the bindings and the frame clock: the measured
// time, the actions (only while a step of play reads them) and the events,
// the phase change among them as the game state shows it.
FrameInput LiveFrameInput();

// After a game frame has run (and a due level started): the frame goes into
// the recording; a game over ends it.
void AfterGameFrame(const FrameInput& input);

// Ends the recording, if one runs, and writes last.bhreplay. A failed write
// is reported like a failed save; the game goes on.
void EndRecordedGame(ReplayEnding ending);

// A game's record entered table `table` at `row`: its replay, with the
// player's name and country, goes beside the record.
void KeepReplayForRecord(int table, int row, const std::string& name, const std::string& country);
