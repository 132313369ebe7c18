/*
 * Turns a recorded game into one self-checking block of bytes and back, entirely in memory.
 * EncodeReplay writes the header fields through TByteWriter, has EncodeColumns code the steps as
 * runs, deflates them, and finishes with the length and the checksum. DecodeReplay goes the other
 * way through TByteReader, first checking that the file is whole and then the meaning of each
 * field, and it tests claimed sizes before allocating for them. Both sides depend on the same
 * field order, column order and difference coding, so a change to one needs the matching change in
 * the other. The first fault ends decoding with a sentence in `error`.
 */
#include "storage/replay_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'B', 'H', 'R', 'P'};
// The part DecodeReplay needs before it can judge version and length, 10 bytes in all.
constexpr std::size_t kPreambleBytes = 4 + 2 + 4;  // magic, format version, file length
// Bits 0 to 5, the six buttons a step can carry.
constexpr std::uint8_t kButtonMask = 0x3f;
// The reader refuses endings above this, so it has to move when a new one is added after
// ProgramClosed.
constexpr std::uint8_t kLastEnding = static_cast<std::uint8_t>(ReplayEnding::ProgramClosed);
// Deflate cannot expand its input more than about 1032 times.
constexpr std::uint64_t kMostInflation = 1032;
// The longest a column's run can be written: a 33-bit zigzag time and a run
// length, a button byte and a run length, an event set and a run length.
constexpr std::uint64_t kMostColumnBytesPerFrame = (5 + 5) + (1 + 5) + (5 + 5);

// --- writing ---

class TByteWriter {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) { Little(v, 2); }
    void U32(std::uint32_t v) { Little(v, 4); }
    void U64(std::uint64_t v) { Little(v, 8); }
    void Text(const std::string& s) {
        // The length byte can say no more than it can hold; the reader checks the limit.
        const std::size_t n = std::min<std::size_t>(s.size(), 255);
        U8(static_cast<std::uint8_t>(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Seven bits a byte, lowest first, with the top bit set on all but the last. 300 becomes AC
    // 02: its low seven bits are 2C, marked as AC, and 300 >> 7 is 2. Zero still takes one byte.
    void Varint(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    // Overwrites four bytes already written, so `offset + 4` must lie within the buffer.
    void PutU32At(std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t> bytes;

private:
    // Shifting instead of copying memory gives the low byte first on any machine: 0x0102 is
    // written as 02 01.
    void Little(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The right shift gives all ones for a negative number, which flips the
// other bits.
std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// The exact inverse of ZigZag: 3 gives 1 ^ -1, which is -2.
std::int64_t UnZigZag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Writes the runs of one column; `put` writes a run's value.
template <typename Get, typename Put>
void WriteRuns(TByteWriter& w, const std::vector<ReplayFrame>& frames, Get get, Put put) {
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i + 1;
        while (j < frames.size() && get(frames[j]) == get(frames[i])) ++j;
        put(get(frames[i]));
        w.Varint(j - i);
        i = j;
    }
}

std::vector<std::uint8_t> EncodeColumns(const std::vector<ReplayFrame>& frames) {
    TByteWriter w;
    // Times stay at or within a unit or two of one value (128, 129, 127, ...): small differences code short.
    std::int64_t previous = 0;
    // `put` is called once a run, so `previous` is the time of the run before. Times 128, 128, 130
    // give the differences 128 and 2 with lengths 2 and 1, written as 80 02 02 04 01.
    WriteRuns(w, frames, [](const ReplayFrame& f) { return f.frameTime; },
              [&](std::uint32_t t) {
                  // The subtraction is done in 64 signed bits because a 32-bit time can also fall.
                  // The zigzag result then needs up to 33 bits, which is five varint bytes.
                  w.Varint(ZigZag(static_cast<std::int64_t>(t) - previous));
                  previous = t;
              });
    WriteRuns(w, frames, [](const ReplayFrame& f) { return f.heroButtons; },
              [&](std::uint8_t b) { w.U8(b); });
    WriteRuns(w, frames, [](const ReplayFrame& f) { return f.events; },
              [&](std::uint32_t e) { w.Varint(e); });
    // `bytes` is a member, not a local of its own, so without the move it would be copied.
    return std::move(w.bytes);
}

// --- reading ---

// A cursor over bytes that are known to be there; every read says whether
// the bytes were.
class TByteReader {
public:
    explicit TByteReader(std::span<const std::uint8_t> b) : bytes(b) {}
    std::size_t Left() const { return bytes.size() - pos; }
    std::size_t Pos() const { return pos; }
    bool U8(std::uint8_t& v) {
        if (Left() < 1) return false;
        v = bytes[pos++];
        return true;
    }
    bool U16(std::uint16_t& v) { return Little(v, 2); }
    bool U32(std::uint32_t& v) { return Little(v, 4); }
    bool U64(std::uint64_t& v) { return Little(v, 8); }
    bool Span(std::size_t n, std::span<const std::uint8_t>& out) {
        // Comparing `n` with what is left, instead of adding it to `pos`, cannot overflow however
        // large the claimed size is.
        if (Left() < n) return false;
        out = bytes.subspan(pos, n);
        pos += n;
        return true;
    }
    // A LEB128 number of at most `maxBytes` bytes whose value is at most `limit`.
    bool Varint(std::uint64_t& v, int maxBytes, std::uint64_t limit) {
        v = 0;
        // `maxBytes` bounds the shift as well as the length: with 5 the largest shift is 28. On
        // failure the cursor may already have moved, so the caller has to give up on the column.
        for (int i = 0; i < maxBytes; ++i) {
            std::uint8_t b;
            if (!U8(b)) return false;
            v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) return v <= limit;
        }
        return false;
    }

private:
    template <typename T>
    bool Little(T& v, int n) {
        if (Left() < static_cast<std::size_t>(n)) return false;
        v = 0;
        // The byte is widened to T before the shift, because a 64-bit value needs shifts up to 56,
        // more than an int allows.
        for (int i = 0; i < n; ++i) v |= static_cast<T>(static_cast<T>(bytes[pos + i]) << (8 * i));
        pos += static_cast<std::size_t>(n);
        return true;
    }
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    // This call with a null buffer returns zlib's starting value. Each later call continues from
    // the previous result, so the pieces give the same checksum as one pass.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes its length as uInt; feed it in pieces that fit.
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
        bytes = bytes.subspan(n);
    }
    return static_cast<std::uint32_t>(crc);
}

// Returns the empty result so that a check can set the message and leave in one statement.
std::optional<Replay> Fail(std::string& error, std::string sentence) {
    error = std::move(sentence);
    return std::nullopt;
}
// `why` completes the sentence and comes without a full stop.
std::optional<Replay> Damaged(std::string& error, const std::string& why) {
    return Fail(error, "the replay is damaged: " + why + ".");
}

// Reads one column: runs of (value, length) that cover every step once.
// `read` takes one run's value from the column and checks it, returning the
// fault in words or nullptr; `store` puts it into a step.
template <typename T, typename Read, typename Store>
const char* ReadColumn(TByteReader& c, std::vector<ReplayFrame>& frames, Read read, Store store) {
    std::size_t done = 0;
    while (done < frames.size()) {
        T value{};
        if (const char* fault = read(c, value)) return fault;
        std::uint64_t run = 0;
        // The limit is the number of steps still open: with 3 of 5 done, a run of 3 is refused,
        // which keeps `store` inside the vector. A run of 0 is refused because it would make no
        // progress.
        if (!c.Varint(run, 5, frames.size() - done) || run == 0) return "runs that do not add up to its steps";
        for (std::size_t i = done; i < done + run; ++i) store(frames[i], value);
        done += static_cast<std::size_t>(run);
    }
    return nullptr;
}

}  // namespace

std::vector<std::uint8_t> EncodeReplay(const Replay& replay) {
    TByteWriter w;
    w.bytes.insert(w.bytes.end(), kMagic.begin(), kMagic.end());
    w.U16(kReplayFormatVersion);
    // Remembered because the length is known only once the packed steps are in place.
    const std::size_t lengthAt = w.bytes.size();
    w.U32(0);  // the file's length, filled in at the end
    w.U32(replay.logicVersion);
    w.U8(replay.difficulty);
    w.U32(replay.seed);
    w.Text(replay.name);
    w.Text(replay.country);
    w.U32(replay.summary.score);
    w.U32(replay.summary.level);
    w.U32(replay.summary.frames);
    w.U8(static_cast<std::uint8_t>(replay.summary.ending));
    w.U32(static_cast<std::uint32_t>(replay.frames.size()));
    w.U32(static_cast<std::uint32_t>(replay.checkpoints.size()));
    for (std::uint64_t c : replay.checkpoints) w.U64(c);

    const std::vector<std::uint8_t> columns = EncodeColumns(replay.frames);
    // compressBound gives the worst-case size, so the buffer is large enough even for data that
    // does not shrink. compress2 then replaces `packedSize` with the size used.
    uLongf packedSize = compressBound(static_cast<uLong>(columns.size()));
    std::vector<std::uint8_t> packed(packedSize);
    const std::uint8_t empty = 0;
    // zlib's middle level: the best one saves a twentieth of the bytes for
    // eight times the time, which a long game would feel at its end.
    if (compress2(packed.data(), &packedSize, columns.empty() ? &empty : columns.data(),
                  static_cast<uLong>(columns.size()), 6) != Z_OK) {
        // Only a failed allocation inside zlib gets here; the reader refuses
        // the empty column block as damaged rather than read it wrong.
        packedSize = 0;
    }
    // The unpacked size is stored too, so the reader can allocate the right buffer before
    // inflating.
    w.U32(static_cast<std::uint32_t>(columns.size()));
    w.U32(static_cast<std::uint32_t>(packedSize));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));

    // The length counts the 4 checksum bytes still to come. It has to be filled in before Crc32
    // runs, because the checksum covers this field as well.
    w.PutU32At(lengthAt, static_cast<std::uint32_t>(w.bytes.size() + 4));
    w.U32(Crc32(w.bytes));
    return std::move(w.bytes);
}

std::optional<Replay> DecodeReplay(std::span<const std::uint8_t> bytes, std::string& error) {
    error.clear();
    if (bytes.empty()) return Fail(error, "the replay file is empty.");
    // Compares only as much of the magic as the file has, so a file holding just "BH" is reported
    // as cut short, not as something foreign.
    const std::size_t magicPart = std::min(bytes.size(), kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicPart), kMagic.begin()))
        return Fail(error, "this is not a Brimhollow replay.");
    if (bytes.size() < kPreambleBytes) return Fail(error, "the replay was cut short.");

    TByteReader r(bytes.subspan(kMagic.size()));
    std::uint16_t format = 0;
    std::uint32_t length = 0;
    // The size check above guarantees both fields, so the results are not tested.
    r.U16(format);
    r.U32(length);
    // Tested before length and checksum, since a later format may arrange those differently and
    // its files would then be called damaged.
    if (format > kReplayFormatVersion)
        return Fail(error, "the replay was made by a newer version of the game (replay format " +
                               std::to_string(format) + "; this game reads up to " +
                               std::to_string(kReplayFormatVersion) + ").");
    if (format != kReplayFormatVersion)
        return Damaged(error, "its format number " + std::to_string(format) + " is unknown");
    // The lower bound, 14 bytes, keeps the subtractions of the preamble and checksum sizes below
    // from wrapping round.
    if (length < kPreambleBytes + 4 || length > kReplayMaxFileBytes)
        return Damaged(error, "its length field is wrong");
    if (bytes.size() < length)
        return Fail(error, "the replay was cut short: it holds " + std::to_string(bytes.size()) +
                               " of its " + std::to_string(length) + " bytes.");
    if (bytes.size() > length)
        return Damaged(error, std::to_string(bytes.size() - length) + " unexpected bytes follow its end");
    {
        TByteReader tail(bytes.subspan(length - 4));
        std::uint32_t stored = 0;
        tail.U32(stored);
        // The checksum itself is left out of the range it covers, just as when it was written.
        if (stored != Crc32(bytes.first(length - 4)))
            return Damaged(error, "its checksum does not match its contents");
    }

    // From here the bytes are as they were written; the checks below catch
    // files made wrongly on purpose or by a faulty writer.
    r = TByteReader(bytes.subspan(kPreambleBytes, length - kPreambleBytes - 4));
    Replay replay;
    auto cut = [&](const char* field) {
        return Damaged(error, std::string("it ends inside its ") + field);
    };
    if (!r.U32(replay.logicVersion)) return cut("logic version");
    if (!r.U8(replay.difficulty)) return cut("difficulty");
    if (replay.difficulty < 1 || replay.difficulty > 3)
        return Damaged(error, "its difficulty " + std::to_string(replay.difficulty) + " is not 1, 2 or 3");
    if (!r.U32(replay.seed)) return cut("seed");
    // Handles both texts alike, with a pointer to the field to fill and the word for the message.
    // The characters have to be present before their number is compared with the limit.
    for (auto [text, field] : {std::pair{&replay.name, "name"}, std::pair{&replay.country, "country"}}) {
        std::uint8_t n = 0;
        std::span<const std::uint8_t> chars;
        if (!r.U8(n) || !r.Span(n, chars)) return cut(field);
        if (n > kReplayMaxTextLength)
            return Damaged(error, std::string("its ") + field + " is longer than " +
                                      std::to_string(kReplayMaxTextLength) + " characters");
        text->assign(chars.begin(), chars.end());
    }
    std::uint8_t ending = 0;
    if (!r.U32(replay.summary.score) || !r.U32(replay.summary.level) ||
        !r.U32(replay.summary.frames) || !r.U8(ending))
        return cut("summary");
    // Checked before the cast, so `ending` holds only values that ReplayEnding names.
    if (ending > kLastEnding) return Damaged(error, "its summary gives an unknown ending");
    replay.summary.ending = static_cast<ReplayEnding>(ending);

    std::uint32_t frameCount = 0, checkpointCount = 0;
    if (!r.U32(frameCount)) return cut("step count");
    // Comes before anything is sized by this number: the limit is 4 * 60 * 60 * 75 = 1,080,000
    // steps.
    if (frameCount > kReplayMaxFrames)
        return Damaged(error, "it claims " + std::to_string(frameCount) + " steps, more than a replay may hold");
    if (replay.summary.frames != frameCount)
        return Damaged(error, "its summary gives " + std::to_string(replay.summary.frames) +
                                  " steps but it holds " + std::to_string(frameCount));
    if (!r.U32(checkpointCount)) return cut("checkpoint count");
    // One checkpoint for each full 75 steps: 160 steps need exactly 2.
    if (checkpointCount != ReplayCheckpointCount(frameCount))
        return Damaged(error, "it holds " + std::to_string(checkpointCount) + " checkpoints for " +
                                  std::to_string(frameCount) + " steps");
    // Dividing what is left avoids a product that could overflow. Once this holds, the reads in
    // the loop below cannot fail.
    if (r.Left() / 8 < checkpointCount) return cut("checkpoints");
    replay.checkpoints.resize(checkpointCount);
    for (std::uint64_t& c : replay.checkpoints) r.U64(c);

    std::uint32_t columnBytes = 0, packedBytes = 0;
    std::span<const std::uint8_t> packed;
    if (!r.U32(columnBytes) || !r.U32(packedBytes) || !r.Span(packedBytes, packed)) return cut("steps");
    if (r.Left() != 0) return Damaged(error, "unexpected bytes stand before its checksum");
    // Two upper bounds before the buffer is allocated: what the steps could need at 26 bytes each,
    // and what the packed bytes could inflate to. 100 packed bytes allow at most 100 * 1032 + 64 =
    // 103,264. The constants are 64-bit, so neither product overflows.
    if (columnBytes > frameCount * kMostColumnBytesPerFrame ||
        columnBytes > packedBytes * kMostInflation + 64)
        return Damaged(error, "the size of its steps is impossible");
    std::vector<std::uint8_t> columns(columnBytes);
    {
        // An empty vector may give a null pointer, so zlib gets the address of a local byte
        // instead.
        std::uint8_t spare = 0;
        uLongf out = columnBytes;
        uLong in = packedBytes;
        const std::uint8_t empty = 0;
        const int z = uncompress2(columns.empty() ? &spare : columns.data(), &out,
                                  packed.empty() ? &empty : packed.data(), &in);
        // uncompress2 sets `out` to the bytes produced and `in` to the bytes consumed. Comparing
        // both refuses a stream that is too short and one with extra bytes after its end.
        if (z != Z_OK || out != columnBytes || in != packedBytes)
            return Damaged(error, "its steps cannot be unpacked");
    }

    replay.frames.resize(frameCount);
    TByteReader c(columns);
    // Starts at 0 and advances once a run, as in EncodeColumns; otherwise every later time would
    // be shifted.
    std::int64_t previous = 0;
    const char* fault = ReadColumn<std::uint32_t>(
        c, replay.frames,
        [&previous](TByteReader& in, std::uint32_t& t) -> const char* {
            std::uint64_t diff = 0;
            // No value limit is needed here: five bytes carry at most 35 bits, so the sum below
            // cannot overflow, and the range test after it decides.
            if (!in.Varint(diff, 5, std::numeric_limits<std::uint64_t>::max())) return "step times that cannot be read";
            const std::int64_t v = previous + UnZigZag(diff);
            // With a previous time of 128, a coded 257 means -129 and gives -1, which is refused
            // instead of wrapping to a huge time.
            if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return "a step time out of range";
            t = static_cast<std::uint32_t>(v);
            previous = v;
            return nullptr;
        },
        [](ReplayFrame& f, std::uint32_t t) { f.frameTime = t; });
    // After a fault the cursor no longer stands at the start of a column, so the remaining columns
    // are skipped.
    if (!fault) {
        fault = ReadColumn<std::uint8_t>(
            c, replay.frames,
            [](TByteReader& in, std::uint8_t& b) -> const char* {
                if (!in.U8(b)) return "hero buttons that cannot be read";
                // 0x3f, all six buttons, passes; 0x40 is refused.
                return (b & ~kButtonMask) ? "a step with buttons that do not exist" : nullptr;
            },
            [](ReplayFrame& f, std::uint8_t b) { f.heroButtons = b; });
    }
    if (!fault) {
        fault = ReadColumn<std::uint32_t>(
            c, replay.frames,
            [](TByteReader& in, std::uint32_t& e) -> const char* {
                std::uint64_t v = 0;
                if (!in.Varint(v, 5, std::numeric_limits<std::uint32_t>::max())) return "events that cannot be read";
                e = static_cast<std::uint32_t>(v);
                return nullptr;
            },
            [](ReplayFrame& f, std::uint32_t e) { f.events = e; });
    }
    if (fault) return Damaged(error, std::string("its steps hold ") + fault);
    // All three columns are complete here, so leftover bytes mean that the stored size and the
    // runs disagree.
    if (c.Left() != 0) return Damaged(error, "its steps hold bytes beyond the last step");
    return replay;
}
