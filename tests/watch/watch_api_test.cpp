// The module's interface as the page uses it: what it refuses to open and
// why, a game run to its end in pieces, and a game that differs from its
// recording stopped at the checkpoint that differs.
#include "watch/watch_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/game_sim.h"
#include "storage/replay_file.h"

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector rather than an error here, so a wrong name shows up only when the bytes are decoded or
// opened.
std::vector<std::uint8_t> Golden(const char* name) {
    std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Drops the decoder's error text, so it suits only bytes that are expected to decode.
Replay Decoded(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    return DecodeReplay(bytes, error).value();
}

// Returns null on refusal, with the reason in brim_watch_open_error(). A handle that is not null
// belongs to the caller, who ends it with brim_watch_close.
BrimWatch* Open(const std::vector<std::uint8_t>& bytes) {
    return brim_watch_open(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(WatchApi, RefusesWhatCannotBeWatchedAndSaysWhy) {
    const std::vector<std::uint8_t> good = Golden("d1-levels.bhreplay");
    Replay otherRules = Decoded(good);
    // Only the version changes before the replay is encoded again, so the refusal has to name the
    // logic and not damage.
    otherRules.logicVersion = kLogicVersion + 1;
    std::vector<std::uint8_t> flippedByte = good;
    // XOR with a nonzero mask is sure to change the byte, and the length stays the same, so this
    // case is distinct from the one cut short.
    flippedByte[flippedByte.size() / 2] ^= 0x10;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"nothing", {}, "empty"},
        {"not a replay", {'<', 'h', 't', 'm', 'l', '>'}, "not a Brimhollow replay"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "cut short"},
        {"a changed byte", flippedByte, "damaged"},
        {"other rules", EncodeReplay(otherRules), "logic"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.bytes), nullptr) << c.what;
        // The error call takes no handle, so it is read before the next case opens anything.
        EXPECT_NE(std::string(brim_watch_open_error()).find(c.says), std::string::npos)
            << c.what << ": " << brim_watch_open_error();
    }
}

TEST(WatchApi, RunsInPiecesToTheEndWithEveryCheckpointMatched) {
    const std::vector<std::uint8_t> bytes = Golden("d2-reopen-question.bhreplay");
    // Decoded separately from the module, to give the numbers its counters are held against.
    const Replay replay = Decoded(bytes);
    BrimWatch* watch = Open(bytes);
    ASSERT_NE(watch, nullptr) << brim_watch_open_error();
    EXPECT_EQ(brim_watch_frames(watch), replay.frames.size());
    EXPECT_EQ(brim_watch_checkpoints_total(watch), replay.checkpoints.size());
    EXPECT_EQ(brim_watch_difficulty(watch), 2);
    EXPECT_EQ(brim_watch_summary_score(watch), replay.summary.score);
    EXPECT_EQ(brim_watch_run(watch, 1000), BRIM_WATCH_RUNNING);
    EXPECT_EQ(brim_watch_frame(watch), 1000u);
    // A checkpoint falls every 75 frames, so 1000 / 75 gives 13: the 13th is at frame 975 and the
    // 14th would be at 1050.
    EXPECT_EQ(brim_watch_checkpoints_matched(watch), 1000u / 75);
    // The argument is the frame to reach, not a number of frames to add.
    EXPECT_EQ(brim_watch_run(watch, 500), BRIM_WATCH_RUNNING);  // never backwards
    EXPECT_EQ(brim_watch_frame(watch), 1000u);
    // A target past the end stops at the last frame and reports the end.
    EXPECT_EQ(brim_watch_run(watch, brim_watch_frames(watch) + 100), BRIM_WATCH_ENDED);
    EXPECT_EQ(brim_watch_frame(watch), replay.frames.size());
    EXPECT_EQ(brim_watch_checkpoints_matched(watch), replay.checkpoints.size());
    EXPECT_EQ(brim_watch_score(watch), static_cast<std::int32_t>(replay.summary.score));
    EXPECT_STREQ(brim_watch_error(watch), "");
    EXPECT_GT(brim_watch_scene(watch), 0u);
    brim_watch_close(watch);
}

TEST(WatchApi, AGameThatDiffersStopsAtItsCheckpoint) {
    // The checkpoints stay as recorded while one input changes, so the game run from the inputs
    // must part from them.
    Replay flipped = Decoded(Golden("d1-levels.bhreplay"));
    // One input bit late in the game: a step to the right that was not taken.
    const auto step = std::find_if(flipped.frames.begin() + flipped.frames.size() / 2, flipped.frames.end(),
                                   [](const ReplayFrame& f) { return (f.heroButtons & 2) != 0; });
    // Checked before the iterator is dereferenced, since a search that finds nothing returns the
    // end.
    ASSERT_NE(step, flipped.frames.end());
    step->heroButtons &= ~2;
    const auto at = static_cast<std::uint32_t>(step - flipped.frames.begin());
    BrimWatch* watch = Open(EncodeReplay(flipped));
    ASSERT_NE(watch, nullptr) << brim_watch_open_error();
    ASSERT_EQ(brim_watch_run(watch, brim_watch_frames(watch)), BRIM_WATCH_FAILED);
    // Checkpoints are numbered from one, so the one that differs follows the last one matched.
    const std::uint32_t differs = brim_watch_checkpoints_matched(watch) + 1;
    // `at` counts from zero, so the change takes effect once at + 1 frames have run. With at =
    // 10000, checkpoint 133 (frame 9975) is too early and 134 (frame 10050) is the first that can
    // differ.
    EXPECT_GE(differs * 75, at + 1);  // not before the change
    EXPECT_EQ(brim_watch_frame(watch), differs * 75);
    const std::string error = brim_watch_error(watch);
    EXPECT_NE(error.find("Checkpoint " + std::to_string(differs) + " of " + std::to_string(flipped.checkpoints.size()) +
                         " differs"),
              std::string::npos)
        << error;
    // It stays where it stopped.
    EXPECT_EQ(brim_watch_run(watch, brim_watch_frames(watch)), BRIM_WATCH_FAILED);
    EXPECT_EQ(brim_watch_frame(watch), differs * 75);
    brim_watch_close(watch);
}

}  // namespace
