// The replay file: a realistic game and the odd shapes read back equal and
// small; damaged, cut and hostile files each get a clear error, never a crash
// or a large allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "storage/replay_file.h"
#include "support/replay_sample.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the fixed fields stand in a file whose name and country are empty.
constexpr std::size_t kFormatAt = 4, kLengthAt = 6, kDifficultyAt = 14, kSummaryFramesAt = 29,
                      kFrameCountAt = 34, kCheckpointCountAt = 38;

// The standard CRC-32 over the first n bytes, worked out bit by bit. Having it here lets the tests
// reseal changed files without asking the code under test for a checksum.
std::uint32_t Crc32(const Bytes& b, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Stores the low byte first, so 150 becomes 96 00 00 00. It overwrites in place and does not grow
// the vector, so four bytes must already exist at that position.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file changed on purpose keeps a good checksum, so the field checks behind it are reached.
void Reseal(Bytes& b) { PutU32(b, b.size() - 4, Crc32(b, b.size() - 4)); }

// A 150-step file (empty name and country) whose step columns are `columns`, deflated.
Bytes WithColumns(const Bytes& good, const Bytes& columns) {
    // The checkpoint count is followed by two checkpoints of eight bytes, one for each 75 of the
    // 150 steps, so the columns start at 38 + 4 + 16 = 58.
    constexpr std::size_t kColumnsAt = kCheckpointCountAt + 4 + 2 * 8;
    Bytes b(good.begin(), good.begin() + kColumnsAt);
    // compressBound gives the largest size the output could need. compress2 then replaces
    // packedSize with the real one, which decides how much is copied below.
    uLongf packedSize = compressBound(columns.size());
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, columns.data(), columns.size(), 9), Z_OK);
    b.resize(kColumnsAt + 8);
    // The unpacked size comes first and the packed size second, both ahead of the deflated bytes.
    PutU32(b, kColumnsAt, static_cast<std::uint32_t>(columns.size()));
    PutU32(b, kColumnsAt + 4, static_cast<std::uint32_t>(packedSize));
    b.insert(b.end(), packed.begin(), packed.begin() + packedSize);
    // Makes room for the checksum before the length is written, because the length field counts
    // those four bytes too. Sealing comes last, as the checksum covers the length.
    b.resize(b.size() + 4);
    PutU32(b, kLengthAt, static_cast<std::uint32_t>(b.size()));
    Reseal(b);
    return b;
}

// Name and country take a varying number of bytes, so both are emptied to keep the later fields at
// the fixed offsets above.
Replay Small(std::uint32_t steps) {
    Replay r = test_support::SampleReplay(steps, 5);
    r.name.clear();
    r.country.clear();
    return r;
}

// Checks that decoding fails and gives a reason, then returns the reason. Callers that ignore the
// result still get both checks.
std::string DecodeError(const Bytes& bytes) {
    std::string error;
    const auto back = DecodeReplay(bytes, error);
    EXPECT_FALSE(back.has_value());
    EXPECT_FALSE(error.empty());
    return error;
}

TEST(ReplayFileTest, TenMinutesOfPlayReadBackEqualAndSmall) {
    const Replay replay = test_support::SampleReplay(45000, 1);
    const Bytes bytes = EncodeReplay(replay);
    std::string error;
    const auto back = DecodeReplay(bytes, error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, replay);
    // At 75 steps to a checkpoint, 45000 steps need 600, which is 4800 bytes of the 30720 allowed.
    // The rest is left for the packed steps and the small fixed fields.
    EXPECT_LE(bytes.size(), 30u * 1024);
    // Encoding the decoded replay again must give identical bytes, so equal replays have one form
    // on disk.
    EXPECT_EQ(EncodeReplay(*back), bytes);
}

TEST(ReplayFileTest, OddShapesReadBackEqual) {
    auto with = [](std::uint32_t steps, auto change) {
        Replay r = Small(steps);
        change(r);
        return r;
    };
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    const std::vector<std::pair<const char*, Replay>> cases = {
        {"no steps", with(0, [](Replay&) {})},
        {"one step", with(1, [](Replay&) {})},
        {"one short of a checkpoint", with(74, [](Replay&) {})},
        {"exactly one checkpoint", with(75, [](Replay&) {})},
        {"extreme values", with(150, [most](Replay& r) {
             // The three fields change in cycles of 2, 3 and 5 steps, so their combinations repeat
             // only after 30. The times jump between zero and the largest value, which gives the
             // widest differences to store.
             for (std::size_t i = 0; i < r.frames.size(); ++i)
                 r.frames[i] = {i % 2 ? most : 0, std::uint8_t(i % 3 ? 0x3f : 0), i % 5 ? most : 0};
             r.checkpoints = {~0ull, 0};
             r.logicVersion = most;
             r.seed = most;
             r.difficulty = 3;
             // The length of 10 is given because the name begins with a NUL. It also holds bytes
             // outside ASCII, so names must be stored by length and not as C strings.
             r.name = std::string("\0\xff\xe9nine\x01xx", 10);
             r.country = "0123456789";
             // The third value has to match the 150 steps, or the decoder would refuse the replay.
             r.summary = {most, most, 150, ReplayEnding::ProgramClosed};
         })},
    };
    for (const auto& [what, replay] : cases) {
        std::string error;
        const auto back = DecodeReplay(EncodeReplay(replay), error);
        ASSERT_TRUE(back.has_value()) << what << ": " << error;
        EXPECT_EQ(*back, replay) << what;
    }
}

TEST(ReplayFileTest, EveryCutAndEveryFlippedByteIsRefused) {
    const Bytes good = EncodeReplay(Small(300));
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string error = DecodeError(Bytes(good.begin(), good.begin() + n));
        // A cut to zero bytes is left out because an empty file has its own message. For the
        // others, rfind from position 0 tests how the message begins.
        if (n > 0) {
            EXPECT_EQ(error.rfind("the replay was cut short", 0), 0u) << n << ": " << error;
        }
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Flips the lowest and the highest bit of each byte in turn. The wording is not compared
        // here, only that DecodeError sees a refusal with a reason.
        for (std::uint8_t flip : {0x01, 0x80}) {
            Bytes bad = good;
            bad[i] ^= flip;
            DecodeError(bad);
        }
    }
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(DecodeError(longer), "the replay is damaged: 1 unexpected bytes follow its end.");
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    EXPECT_EQ(DecodeError(flipped), "the replay is damaged: its checksum does not match its contents.");
}

TEST(ReplayFileTest, WrongFieldsBehindAGoodChecksumAreRefusedByName) {
    // Changes the replay before encoding, so the encoder itself writes the bad value and a
    // matching checksum. The next helper patches finished bytes instead, for fields that are not
    // set through the replay, and has to reseal them.
    auto encoded = [](auto change) {
        Replay r = Small(150);
        change(r);
        return EncodeReplay(r);
    };
    const Bytes good = EncodeReplay(Small(150));
    auto patched = [](auto change) {
        Bytes b = EncodeReplay(Small(150));
        change(b);
        Reseal(b);
        return b;
    };
    const std::uint32_t tooMany = kReplayMaxFrames + 1;
    const struct {
        Bytes bytes;
        // A part of the expected message. An empty text marks the one file that must decode.
        const char* says;
    } cases[] = {
        {Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, "not a Brimhollow replay"},
        {Bytes{}, "empty"},
        {patched([](Bytes& b) { b[kFormatAt] = 2; }), "newer version of the game"},
        {patched([](Bytes& b) { b[kFormatAt] = 0; }), "format number 0 is unknown"},
        {patched([](Bytes& b) { PutU32(b, kLengthAt, 0xffffffffu); }), "length field is wrong"},
        {encoded([](Replay& r) { r.difficulty = 0; }), "difficulty 0"},
        {encoded([](Replay& r) { r.difficulty = 4; }), "difficulty 4"},
        {encoded([](Replay& r) { r.name = "Eleven char"; }), "name is longer than 10"},
        {encoded([](Replay& r) { r.country = std::string(200, 'x'); }), "country is longer than 10"},
        {encoded([](Replay& r) { r.summary.ending = ReplayEnding(4); }), "unknown ending"},
        {encoded([](Replay& r) { r.frames[70].heroButtons = 0x40; }), "buttons that do not exist"},
        {encoded([](Replay& r) { r.frames[0].heroButtons = 0x80; }), "buttons that do not exist"},
        {encoded([](Replay& r) { r.checkpoints.pop_back(); }), "1 checkpoints for 150 steps"},
        {encoded([](Replay& r) { r.checkpoints.push_back(9); }), "3 checkpoints for 150 steps"},
        {encoded([](Replay& r) { r.summary.frames = 149; }), "summary gives 149 steps but it holds 150"},
        {patched([&](Bytes& b) {
             // Both step counts are raised together, since a difference between them would be
             // refused for its own reason.
             PutU32(b, kSummaryFramesAt, tooMany);
             PutU32(b, kFrameCountAt, tooMany);
         }),
         "more than a replay may hold"},
        // The most steps allowed, with the checkpoints they need: counted
        // against the bytes present before anything is made.
        {patched([](Bytes& b) {
             PutU32(b, kSummaryFramesAt, kReplayMaxFrames);
             PutU32(b, kFrameCountAt, kReplayMaxFrames);
             PutU32(b, kCheckpointCountAt, kReplayMaxFrames / 75);
         }),
         "ends inside its checkpoints"},
        // The column block's own size said larger than its steps can need.
        {patched([](Bytes& b) { PutU32(b, kCheckpointCountAt + 4 + 2 * 8, 150 * 26 + 1); }),
         "size of its steps is impossible"},
        {patched([](Bytes& b) { PutU32(b, kCheckpointCountAt + 4 + 2 * 8, 20); }), "cannot be unpacked"},
        // Hand-made columns: time runs (zigzag difference, length), then
        // button runs (byte, length), then event runs (bits, length).
        {WithColumns(good, {0x8a, 0x02, 150, 0x01, 0, 150, 0x01, 0, 150, 0x01}), ""},
        {WithColumns(good, {0x8a, 0x02, 151, 0x01, 0, 150, 0x01, 0, 150, 0x01}), "runs that do not add up"},
        {WithColumns(good, {0x8a, 0x02, 100, 0x8a, 0x02, 0, 0, 0}), "runs that do not add up"},
        {WithColumns(good, {0x8a, 0x02, 100, 0x8b, 0x02, 50}), "a step time out of range"},
        {WithColumns(good, {0xfe, 0xff, 0xff, 0xff, 0x20, 150, 0x01}), "a step time out of range"},
        {WithColumns(good, {0x8a, 0x02, 150, 0x01, 0, 150, 0x01}), "events that cannot be read"},
        {WithColumns(good, {0x8a, 0x02, 150, 0x01, 0, 150, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10, 150, 0x01}),
         "events that cannot be read"},
        {WithColumns(good, {0x8a, 0x02, 150, 0x01, 0, 150, 0x01, 0, 150, 0x01, 7}), "beyond the last step"},
    };
    // Ties the fixed offsets to the real layout. If a field moved, this would stop the test before
    // the patched cases changed the wrong bytes.
    ASSERT_EQ(EncodeReplay(Small(150))[kDifficultyAt], Small(150).difficulty);
    for (const auto& c : cases) {
        // The sound file proves that WithColumns builds valid input. Numbers hold seven bits per
        // byte, low part first: 0x8a 0x02 is 266, which zigzag turns into a time of 133, and 150
        // 0x01 is a run of 150. In a bad case, 0x8b 0x02 is 267, or -134, which takes 133 to -1.
        // The event value 0x80 0x80 0x80 0x80 0x10 is 2 to the power 32, one more than 32 bits can
        // hold.
        if (!*c.says) {  // the hand-made columns themselves are sound
            std::string error;
            EXPECT_TRUE(DecodeReplay(c.bytes, error)) << error;
            continue;
        }
        const std::string error = DecodeError(c.bytes);
        EXPECT_NE(error.find(c.says), std::string::npos) << "wanted \"" << c.says << "\", got: " << error;
    }
}

}  // namespace
