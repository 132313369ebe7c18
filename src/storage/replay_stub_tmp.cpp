// TEMPORARY until the replay file module is merged: lets the program link.
#include "storage/replay_file.h"
#include "storage/replay_library.h"
// An empty result, whatever the replay holds.
std::vector<std::uint8_t> EncodeReplay(const Replay&) { return {}; }
std::optional<Replay> DecodeReplay(std::span<const std::uint8_t>, std::string& error) { error = "not yet"; return std::nullopt; }
// An empty SaveResult counts as success, so callers carry on though nothing is written.
SaveResult SaveLastReplay(std::span<const std::uint8_t>) { return {}; }
SaveResult KeepRecordReplay(int, int, std::span<const std::uint8_t>) { return {}; }
SaveResult ClearTableReplays(int) { return {}; }
// Keeps the failure contract: no bytes, and `error` filled in.
std::optional<std::vector<std::uint8_t>> ReadReplayBytes(const std::string&, std::string& error) { error = "not yet"; return std::nullopt; }
// The empty path is what the header gives for an unknown row.
std::string RecordReplayPath(int, int) { return {}; }
