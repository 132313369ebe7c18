// The replays folder beside the player's other files (DataFolder()/replays):
// the last game played, and one replay per row of the local tables, kept in
// step with records.dat as rows are inserted, pushed out and cleared.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/player_files.h"

inline constexpr const char* kReplaysFolderName = "replays";

std::string ReplaysFolder();     // DataFolder() / replays
std::string LastReplayPath();    // replays/last.bhreplay
// replays/table<T>-row<RR>.bhreplay for table (difficulty) 1..3 and row
// 1..10; empty for any other table or row.
std::string RecordReplayPath(int table, int row);
// Whether that row has a replay to watch.
bool HasRecordReplay(int table, int row);

// Writes the replay of the game just ended as last.bhreplay, atomically,
// creating the folder when needed.
[[nodiscard]] SaveResult SaveLastReplay(std::span<const std::uint8_t> bytes);

// A game entered table `table` at `row`: the replays of that row and the rows
// below move down one (the last row's replay goes, as its record did) and
// `bytes` becomes the row's replay. The rows move even when the new replay
// cannot be written, so every replay stays beside its record; the row then
// has none, and the failure is returned.
[[nodiscard]] SaveResult KeepRecordReplay(int table, int row, std::span<const std::uint8_t> bytes);

// The table was cleared: its rows' replays go too.
[[nodiscard]] SaveResult ClearTableReplays(int table);

// A replay file's bytes, for watching or checking one (--replay FILE). On
// failure std::nullopt, with `error` one sentence naming the file and why;
// a file larger than any replay can be is refused unread.
std::optional<std::vector<std::uint8_t>> ReadReplayBytes(const std::string& path, std::string& error);
