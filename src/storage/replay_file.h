// A recorded game (.bhreplay): how it started (logic version, difficulty,
// seed), who played it, one record a logic step, a state hash every 75 steps
// and how it ended. The bytes are versioned, little-endian and written field
// by field; the step records are coded column by column as runs and deflated;
// a CRC-32 over the whole file tells a damaged file from a good one.
//
// Layout (format version 1):
//   "BHRP"  u16 format version  u32 file length  u32 logic version
//   u8 difficulty  u32 seed  u8+bytes name  u8+bytes country
//   summary: u32 score  u32 level  u32 frames  u8 ending
//   u32 frame count  u32 checkpoint count  u64 checkpoints...
//   u32 column bytes  u32 deflated bytes  deflated columns
//   u32 CRC-32 of everything before it
// The columns (before deflating): step times as runs of (zigzag difference to
// the previous run's time, run length), then hero buttons as runs of (byte,
// run length), then events as runs of (bits, run length); every number but
// the button byte is a LEB128 varint, and each column's runs add up to the
// frame count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One logic step as the game saw it.
struct ReplayFrame {
    std::uint32_t frameTime = 0;  // the step's time in units of 1/9600 s, 128 a 75 Hz step (live play quantises its measured time to this)
    std::uint8_t heroButtons = 0;    // bit 0 left, 1 right, 2 down, 3 jump, 4 cord, 5 missile; bits 6-7 must be 0
    std::uint32_t events = 0;        // bit set of game-changing events, defined by the game; opaque here
    bool operator==(const ReplayFrame&) const = default;
};

enum class ReplayEnding : std::uint8_t { Unfinished = 0, GameOver = 1, LeftByPlayer = 2, ProgramClosed = 3 };

struct ReplaySummary {
    std::uint32_t score = 0;
    std::uint32_t level = 0;
    std::uint32_t frames = 0;  // must equal the replay's frames.size() for the file to read back
    ReplayEnding ending = ReplayEnding::Unfinished;
    bool operator==(const ReplaySummary&) const = default;
};

struct Replay {
    std::uint32_t logicVersion = 0;
    std::uint8_t difficulty = 1;       // 1..3
    std::uint32_t seed = 0;
    std::string name, country;         // the record entry's bytes (Latin-1), empty until known; same length limits as records.dat's fields
    std::vector<ReplayFrame> frames;
    std::vector<std::uint64_t> checkpoints;  // state hash after frame 75, 150, 225, ... (checkpoints[i] after frame (i+1)*75)
    ReplaySummary summary;
    bool operator==(const Replay&) const = default;
};

inline constexpr int kReplayCheckpointInterval = 75;
inline constexpr char kReplayExtension[] = ".bhreplay";

inline constexpr std::uint16_t kReplayFormatVersion = 1;
// A name or a country: at most as many bytes as a records.dat row's name.
inline constexpr std::size_t kReplayMaxTextLength = 10;
// Four hours of steps at 75 a second: the most a file may hold, so that a
// hostile file cannot make the reader allocate without bound.
inline constexpr std::uint32_t kReplayMaxFrames = 4u * 60 * 60 * 75;
// The largest file the reader accepts; every legal replay is far smaller.
inline constexpr std::size_t kReplayMaxFileBytes = 64u << 20;

// The file's bytes. Never fails; a replay whose summary.frames differs from
// frames.size(), or with more than kReplayMaxFrames steps, is written as it
// is and refused by the reader.
std::vector<std::uint8_t> EncodeReplay(const Replay&);

// Reads a whole file's bytes. On failure returns std::nullopt and sets `error` to one clear English sentence
// ("not a Brimhollow replay", "the replay is damaged: ...", "the replay was cut short", "made by a newer version of the game", ...).
std::optional<Replay> DecodeReplay(std::span<const std::uint8_t> bytes, std::string& error);

// The number of checkpoints a replay of `frames` steps holds.
constexpr std::size_t ReplayCheckpointCount(std::size_t frames) {
    return frames / kReplayCheckpointInterval;
}
