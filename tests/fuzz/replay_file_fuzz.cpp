// The replay reader: whatever the bytes, either a clear error or a replay
// that keeps the file's promises (counts that agree, buttons that exist,
// texts within a record row's length) and writes and reads back unchanged.
#include <span>
#include <string>

#include "fuzz_support.h"
#include "storage/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto replay = DecodeReplay(std::span(data, size), error);
    if (!replay) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(replay->frames.size() == replay->summary.frames);
    FUZZ_CHECK(replay->frames.size() <= kReplayMaxFrames);
    FUZZ_CHECK(replay->checkpoints.size() == ReplayCheckpointCount(replay->frames.size()));
    FUZZ_CHECK(replay->difficulty >= 1 && replay->difficulty <= 3);
    FUZZ_CHECK(replay->name.size() <= kReplayMaxTextLength);
    FUZZ_CHECK(replay->country.size() <= kReplayMaxTextLength);
    for (const ReplayFrame& f : replay->frames) FUZZ_CHECK((f.heroButtons & 0xc0) == 0);
    const auto again = DecodeReplay(EncodeReplay(*replay), error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *replay);
    return 0;
}
