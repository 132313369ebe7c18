/*
 * Unpacks a zlib stream into a byte vector and computes CRC-32 sums. Inflate checks the header,
 * hands the middle to Inflater, then checks that nothing is left over and that the Adler-32 sum at
 * the end matches. Inflater reads block after block; the two Huffman-coded kinds differ only in
 * where their code lengths come from and share Codes. Errors travel through bits.fault, which
 * later steps test before going on. Crc32 stands apart from the rest.
 */
#include "watch/inflate.h"

#include <array>

namespace brim_inflate {

namespace {

constexpr int kMaxBits = 15;

// The stream's bits, lowest first. Reading past the end sets `fault` and
// gives zeros; every loop of the inflater stops at a fault.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> b) : bytes(b) {}
    // Bytes are fetched only while too few bits are held, so fewer than 8 remain afterwards.
    // Taking 1 bit from the byte 5 returns 1 and keeps the value 2 as 7 bits. Callers here ask for
    // at most 16 bits; asking for 0 gives 0.
    std::uint32_t Take(int n) {
        std::uint32_t v = buffer;
        while (count < n) {
            if (pos >= bytes.size()) {
                fault = Result::Damaged;
                return 0;
            }
            v |= static_cast<std::uint32_t>(bytes[pos++]) << count;
            count += 8;
        }
        buffer = n == 32 ? 0 : v >> n;
        count -= n;
        return n == 32 ? v : v & ((1u << n) - 1);
    }
    void ToByte() {
        buffer = 0;
        count = 0;
    }
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    Result fault = Result::Ok;

private:
    std::uint32_t buffer = 0;
    int count = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Code {
    std::array<std::uint16_t, kMaxBits + 1> counts{};
    std::array<std::uint16_t, 320> symbols{};
};

// False for an over-subscribed set of lengths; an incomplete one is
// allowed (a single distance code is legal) and caught when decoded.
bool Build(Code& code, const std::uint8_t* lengths, int n) {
    code.counts.fill(0);
    for (int s = 0; s < n; ++s) ++code.counts[lengths[s]];
    if (code.counts[0] == n) return true;
    // left counts the codes still free after each length. Lengths 2, 1, 3, 3 give 1, 1 and 0, a
    // full code; three of length 1 give 2 - 3 = -1 and are refused.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= code.counts[len];
        if (left < 0) return false;
    }
    // offsets[len] is where the symbols of that length begin. Lengths 2, 1, 3, 3 give 0, 1, 2 for
    // lengths 1 to 3, and symbols becomes 1, 0, 2, 3.
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + code.counts[len];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) code.symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return true;
}

// A symbol, or -1 (and a fault) for bits that are no code.
int Decode(Bits& in, const Code& code) {
    // Codes arrive highest bit first, so bits are added one at a time. first is the lowest code of
    // the current length and index its place in symbols. With lengths 2, 1, 3, 3 the bits 1, 1, 0
    // make 6; at length 3 first is 6 and index 2, so the symbol is 2.
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits && in.fault == Result::Ok; ++len) {
        value |= static_cast<int>(in.Take(1));
        const int count = code.counts[len];
        if (value - count < first) return code.symbols[index + (value - first)];
        index += count;
        first += count;
        first <<= 1;
        value <<= 1;
    }
    in.fault = Result::Damaged;
    return -1;
}

// Indexed by symbol - 257, with the extra bits added to the base: symbol 266 is entry 9, base 13
// with one extra bit, so 13 or 14.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                             33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflater {
public:
    Inflater(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& o, std::size_t l)
        : bits(in), out(o), limit(l) {}

    Result Run() {
        bool last = false;
        while (!last && bits.fault == Result::Ok) {
            last = bits.Take(1) != 0;
            switch (bits.Take(2)) {
                case 0: Stored(); break;
                case 1: Fixed(); break;
                case 2: Dynamic(); break;
                default: Fail(Result::Damaged);
            }
        }
        bits.ToByte();
        return bits.fault;
    }
    Bits bits;

private:
    void Fail(Result why) {
        if (bits.fault == Result::Ok) bits.fault = why;
    }
    bool Put(std::uint8_t b) {
        if (out.size() >= limit) {
            Fail(Result::TooLong);
            return false;
        }
        out.push_back(b);
        return true;
    }

    void Stored() {
        bits.ToByte();
        const std::uint32_t len = bits.Take(16);
        // The length is followed by its complement. Reading both from a byte boundary leaves no
        // bits held, so pos stands at the raw data and the bytes can be copied directly.
        if ((bits.Take(16) ^ 0xffff) != len || bits.bytes.size() - bits.pos < len) return Fail(Result::Damaged);
        for (std::uint32_t i = 0; i < len; ++i)
            if (!Put(bits.bytes[bits.pos++])) return;
    }

    void Fixed() {
        std::uint8_t lengths[288 + 30];
        int s = 0;
        for (; s < 144; ++s) lengths[s] = 8;
        for (; s < 256; ++s) lengths[s] = 9;
        for (; s < 280; ++s) lengths[s] = 7;
        for (; s < 288; ++s) lengths[s] = 8;
        for (int d = 0; d < 30; ++d) lengths[288 + d] = 5;
        // The results are ignored because these lengths are constant: the literals fill their code
        // exactly, and 30 distances of 5 bits leave two of 32 codes unused, which Decode refuses.
        Build(literals, lengths, 288);
        Build(distances, lengths + 288, 30);
        Codes();
    }

    void Dynamic() {
        const int nLiterals = static_cast<int>(bits.Take(5)) + 257;
        const int nDistances = static_cast<int>(bits.Take(5)) + 1;
        const int nCodeLengths = static_cast<int>(bits.Take(4)) + 4;
        if (nLiterals > 286 || nDistances > 30) return Fail(Result::Damaged);
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::uint8_t lengths[320] = {};
        for (int i = 0; i < nCodeLengths; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
        Code lengthCode;
        if (!Build(lengthCode, lengths, 19)) return Fail(Result::Damaged);
        int i = 0;
        while (i < nLiterals + nDistances) {
            const int symbol = Decode(bits, lengthCode);
            if (symbol < 0) return;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (i == 0) return Fail(Result::Damaged);
                value = lengths[i - 1];
                repeat = 3 + static_cast<int>(bits.Take(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(bits.Take(3));
            } else {
                repeat = 11 + static_cast<int>(bits.Take(7));
            }
            // A run may cross from the literals into the distances but not pass the end: with 257
            // and 1, a run of 11 at i = 250 would reach 261, past 258.
            if (i + repeat > nLiterals + nDistances) return Fail(Result::Damaged);
            while (repeat--) lengths[i++] = value;
        }
        // Input that ran out during the last length gives zeros that may still decode, so the
        // fault is tested before the lengths are used.
        if (bits.fault != Result::Ok) return;
        if (lengths[256] == 0) return Fail(Result::Damaged);  // no end-of-block code
        if (!Build(literals, lengths, nLiterals) || !Build(distances, lengths + nLiterals, nDistances))
            return Fail(Result::Damaged);
        Codes();
    }

    void Codes() {
        while (bits.fault == Result::Ok) {
            int symbol = Decode(bits, literals);
            if (symbol < 0) return;
            if (symbol < 256) {
                Put(static_cast<std::uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= 29) return Fail(Result::Damaged);
            const std::size_t len = kLengthBase[symbol] + bits.Take(kLengthExtra[symbol]);
            const int d = Decode(bits, distances);
            if (d < 0) return;
            if (d >= 30) return Fail(Result::Damaged);
            const std::size_t distance = kDistanceBase[d] + bits.Take(kDistanceExtra[d]);
            if (distance > out.size()) return Fail(Result::Damaged);
            // Copies byte by byte because source and destination may overlap: after ab, distance 2
            // and length 5 append ababa. out.size() grows with each Put, so the same distance
            // keeps moving forward.
            for (std::size_t k = 0; k < len; ++k)
                if (!Put(out[out.size() - distance])) return;
        }
    }

    std::vector<std::uint8_t>& out;
    std::size_t limit;
    Code literals, distances;
};

std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

}  // namespace

Result Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t limit) {
    out.clear();
    // The zlib header: deflate with a window of at most 32 KiB, no preset
    // dictionary, and its check bits.
    if (in.size() < 6) return Result::Damaged;
    const unsigned cmf = in[0], flg = in[1];
    // For example 0x78 0x9c passes: method 8, window 7, and 0x789c is 30876 = 31 * 996.
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (flg & 0x20) || ((cmf << 8) | flg) % 31 != 0)
        return Result::Damaged;
    Inflater inflater(in.subspan(2, in.size() - 6), out, limit);
    if (const Result result = inflater.Run(); result != Result::Ok) return result;
    // A byte begun by the last block is already counted in pos, so this refuses any whole byte
    // between the last block and the sum.
    if (inflater.bits.pos != inflater.bits.bytes.size()) return Result::Damaged;
    const std::uint32_t stored = (static_cast<std::uint32_t>(in[in.size() - 4]) << 24) |
                                 (static_cast<std::uint32_t>(in[in.size() - 3]) << 16) |
                                 (static_cast<std::uint32_t>(in[in.size() - 2]) << 8) | in[in.size() - 1];
    return stored == Adler32(out) ? Result::Ok : Result::Damaged;
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverted on entry and exit, so a long input can be summed in parts: start with 0 and pass
    // each result on as crc for the next piece.
    crc = ~crc;
    for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

}  // namespace brim_inflate
