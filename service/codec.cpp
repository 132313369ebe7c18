/*
 * Decodes and checks what the game sends: a score submission, and the outer frame of a replay
 * file. A submission goes from symbols to bytes to named fields, and each field is then held to
 * the one form the game writes. The first check that fails sets the error. The replay check stands
 * apart from this and reports a fault as text.
 */
#include "codec.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <limits>

#include "net/score_protocol.h"

namespace sp = score_protocol;

namespace scores {

namespace {

// Turns the alphabet round at compile time: a symbol's byte gives its place in the alphabet, and
// bytes outside it give -1. The index goes through unsigned char because a plain char from 0x80 up
// may be negative.
constexpr std::array<int, 256> MakeSymbolValues() {
    std::array<int, 256> values{};
    for (auto& v : values) v = -1;
    for (std::size_t i = 0; i < sp::kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(sp::kAlphabet[i])] = static_cast<int>(i);
    }
    return values;
}
constexpr std::array<int, 256> kSymbolValues = MakeSymbolValues();

// What the game sends is cleaned already: anything cleaning would change
// did not come from it.
bool IsText(std::string_view text) { return sp::CleanText(text) == text; }

// A decimal int32 as the game writes it: an optional '-', no '+', no leading
// zeros, no "-0".
std::optional<std::int32_t> ParseScore(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = negative ? text.substr(1) : text;
    // Ten digits are enough for 2147483647, and the cap keeps the 64-bit sum below from
    // overflowing before the range is tested.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    if (negative && digits == "0") return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (negative) value = -value;
    // The sign is applied first because the range is not symmetric: "-2147483648" passes and
    // "2147483648" does not.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

bool IsToken(std::string_view text) {
    if (text.size() != sp::kTokenLength) return false;
    for (unsigned char c : text) {
        if (kSymbolValues[c] < 0) return false;
    }
    return true;
}

}  // namespace

// Eight symbols of 5 bits make 40 bits, which is five bytes, so the length must be a multiple of
// 8. Symbols with the values 0, 0, 0, 0, 0, 0, 1, 1 give the block 33, so four zero bytes and then
// '!'. Empty input gives an empty string.
std::optional<std::string> DecodeServiceText(std::string_view symbols) {
    if (symbols.size() % 8 != 0) return std::nullopt;
    std::string out;
    out.reserve(symbols.size() / 8 * 5);
    for (std::size_t i = 0; i < symbols.size(); i += 8) {
        std::uint64_t block = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const int v = kSymbolValues[static_cast<unsigned char>(symbols[i + j])];
            if (v < 0) return std::nullopt;
            block = (block << 5) | static_cast<std::uint64_t>(v);
        }
        // The highest byte comes out first, with shifts of 32, 24, 16, 8 and 0.
        for (int b = 4; b >= 0; --b) out += static_cast<char>((block >> (8 * b)) & 0xFF);
    }
    return out;
}

// Wants every field of kFieldNames, in that order, as name=value with one separator between. On
// failure the submission may be partly filled (the table is stored before the name is checked), so
// look at the error first.
ParsedSubmission ParseSubmissionMessage(std::string_view message) {
    ParsedSubmission result;
    auto fail = [&result](SubmissionError e) {
        result.error = e;
        return result;
    };
    std::string_view values[std::size(sp::kFieldNames)];
    std::string_view rest = message;
    for (std::size_t i = 0; i < std::size(sp::kFieldNames); ++i) {
        const std::string_view name = sp::kFieldNames[i];
        // The size test keeps rest[name.size()] in range when the message ends right after the
        // name.
        if (!rest.starts_with(name) || rest.size() == name.size() || rest[name.size()] != '=') {
            return fail(SubmissionError::fields);
        }
        rest.remove_prefix(name.size() + 1);
        const bool last = i + 1 == std::size(sp::kFieldNames);
        const std::size_t bar = rest.find(sp::kFieldSeparator);
        if (last) {
            // A separator in the last value would mean a further field.
            if (bar != std::string_view::npos) return fail(SubmissionError::fields);
            values[i] = rest;
        } else {
            if (bar == std::string_view::npos) return fail(SubmissionError::fields);
            values[i] = rest.substr(0, bar);
            rest.remove_prefix(bar + 1);
        }
    }
    // The names here follow the order of kFieldNames. A change in the number of fields stops the
    // build, but a change in their order would compile and mix up the values.
    const auto [type, name, score, key, token, country, fill] = std::to_array(values);

    if (type.size() != 1 || type[0] < '0' || type[0] >= '0' + sp::kTables) {
        return fail(SubmissionError::table);
    }
    result.submission.table = type[0] - '0';
    if (!IsText(name)) return fail(SubmissionError::name);
    const std::optional<std::int32_t> parsedScore = ParseScore(score);
    if (!parsedScore) return fail(SubmissionError::score);
    if (key.size() != 1 || key[0] != sp::kKeyChar) return fail(SubmissionError::key);
    if (!IsToken(token)) return fail(SubmissionError::token);
    if (!IsText(country)) return fail(SubmissionError::country);
    // The fill makes the whole a multiple of five bytes and is never longer than needed.
    if (fill.size() >= sp::kBlockBytes || fill.find_first_not_of(sp::kFillChar) != std::string_view::npos ||
        message.size() % sp::kBlockBytes != 0) {
        return fail(SubmissionError::fill);
    }
    // Copied into strings because the views point into the message, which ParseSubmission drops
    // when it returns.
    result.submission.name = std::string(name);
    result.submission.score = *parsedScore;
    result.submission.token = std::string(token);
    result.submission.country = std::string(country);
    return result;
}

// The length is tested before decoding, so an oversized text costs no memory. An empty text
// decodes to an empty message and fails as `fields`, not `encoding`.
ParsedSubmission ParseSubmission(std::string_view encoded) {
    if (encoded.size() > sp::kMaxEncodedLength) return {SubmissionError::encoding, {}};
    const std::optional<std::string> message = DecodeServiceText(encoded);
    if (!message) return {SubmissionError::encoding, {}};
    return ParseSubmissionMessage(*message);
}

const char* ErrorName(SubmissionError error) {
    switch (error) {
        case SubmissionError::none: return "none";
        case SubmissionError::encoding: return "encoding";
        case SubmissionError::fields: return "fields";
        case SubmissionError::table: return "table";
        case SubmissionError::score: return "score";
        case SubmissionError::key: return "key";
        case SubmissionError::name: return "name";
        case SubmissionError::country: return "country";
        case SubmissionError::token: return "token";
        case SubmissionError::fill: return "fill";
    }
    return "unknown";
}

// An empty result means the frame holds: the mark, the stored length and the check sum. What lies
// between is not decoded here. The smallest size is tested first, so the reads below stay inside
// the bytes.
std::string ReplayFrameFault(std::string_view bytes) {
    // "BHRP", u16 format, u32 the file's length, ..., u32 CRC-32 of all before it.
    constexpr std::size_t kLengthAt = 6, kSmallest = 4 + 2 + 4 + 4;
    if (bytes.size() < kSmallest || !bytes.starts_with("BHRP")) return "not a Brimhollow replay";
    // Lowest byte first: the bytes 01 02 00 00 read as 513.
    auto u32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (u32(kLengthAt) != bytes.size()) return "the replay's length is not its own";
    const std::size_t body = bytes.size() - 4;
    // The sum covers all but the last four bytes, which hold it. The length has just matched a
    // 32-bit field, so the cast to uInt loses nothing.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(body));
    if (static_cast<std::uint32_t>(crc) != u32(body)) return "the replay's check sum does not match";
    return {};
}

}  // namespace scores
