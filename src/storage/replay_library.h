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
// Whether that row has a replay to watch: RecordReplayOffered for the row
// as `records` holds it now.
bool HasRecordReplay(int table, int row);
// Whether that row's replay is offered for watching: a file that reads is
// offered only while it is the game of `record` (of the table's difficulty,
// ending with the row's score, under its name): after records.dat was
// deleted and made again, the old rows' files are not the new rows' games.
// One that does not read is offered, so that watching it says why. Read
// once per version of the file.
bool RecordReplayOffered(int table, int row, const RecordRow& record);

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

// The replay of the last result sent that the service did not take, kept
// until the next start tries once more: unsent.bhreplay and beside it the
// result's token (unsent.token, readable by the player only: it lets anyone
// upload for that result while it lives).
std::string UnsentReplayPath();
std::string UnsentTokenPath();
[[nodiscard]] SaveResult SaveUnsentReplay(std::span<const std::uint8_t> bytes, const std::string& token);
struct UnsentReplay {
    std::string token;
    std::vector<std::uint8_t> bytes;
};
// None when nothing is kept, or what is kept is not a replay and a token.
std::optional<UnsentReplay> LoadUnsentReplay();
// Done with it, sent or tried: both files go.
[[nodiscard]] SaveResult ForgetUnsentReplay();

// A replay file's bytes, for watching or checking one (--replay FILE). On
// failure std::nullopt, with `error` one sentence naming the file and why;
// a file larger than any replay can be is refused unread.
std::optional<std::vector<std::uint8_t>> ReadReplayBytes(const std::string& path, std::string& error);
