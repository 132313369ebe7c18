// The replay reader: whatever the bytes, either a clear error or a replay
// that keeps the file's promises (counts that agree, buttons that exist,
// texts within a record row's length) and writes and reads back unchanged.
// Each input is also read with its length and checksum made right, so that
// the field checks behind the checksum are fuzzed too.
#include <zlib.h>

#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "storage/replay_file.h"

namespace {

void Check(std::span<const std::uint8_t> bytes) {
    std::string error;
    const auto replay = DecodeReplay(bytes, error);
    if (!replay) {
        FUZZ_CHECK(!error.empty());
        return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(std::span(data, size));
    // Magic, format version, length, ..., checksum: the length at 6, the checksum last.
    if (size >= 14) {
        std::vector<std::uint8_t> sealed(data, data + size);
        for (int i = 0; i < 4; ++i) sealed[6 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        const auto crc = static_cast<std::uint32_t>(crc32(0, sealed.data(), static_cast<uInt>(size - 4)));
        for (int i = 0; i < 4; ++i) sealed[size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        Check(sealed);
    }
    return 0;
}
