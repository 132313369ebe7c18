// The protocol between the game and the online score service. Both sides
// include this header, so a change here changes both; a service already
// deployed must be rebuilt with the game that talks to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace score_protocol {

// 32 symbols: the digits, then the capitals without I, L, O and U, which are
// easily misread. Symbol number v (from 0) carries the five bits of v.
inline constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
static_assert(kAlphabet.size() == 32);

// The fixed value of the message's "key" field.
inline constexpr char kKeyChar = 'K';

// Every request goes to one path under the service root; the query says what
// is asked.
inline constexpr std::string_view kPath = "/cgi/version.pl";
inline constexpr std::string_view kVersionQuery = "version&prg=Brimhollow";
inline constexpr std::string_view kSubmitQueryPrefix = "hs&prg=Brimhollow&inf=";
inline constexpr std::string_view kPageQueryPrefix = "prg=Brimhollow&show&type=";
// After a stored result, its game's replay goes up once with the same token:
// POST kReplayPath?p=TOKEN, the body the replay file's bytes, its length
// given.
inline constexpr std::string_view kReplayPath = "/cgi/replay.pl";
inline constexpr std::string_view kReplayQueryPrefix = "p=";
inline constexpr std::size_t kMaxReplayBytes = 256 * 1024;

// The message's fields, in this order; the last one carries only the '0'
// characters that fill the message to a multiple of five bytes.
inline constexpr std::string_view kFieldNames[] = {"type", "name", "score", "key",
                                                   "p",    "add",  "z"};
inline constexpr char kFieldSeparator = '|';
inline constexpr char kFillChar = '0';
inline constexpr std::size_t kBlockBytes = 5;  // 5 message bytes give 8 symbols

inline constexpr int kTables = 3;                 // table numbers 0..2, difficulty - 1
inline constexpr std::size_t kMaxTextBytes = 10;  // name and country
// Symbols of kAlphabet. The game takes the token from the version reply
// whatever its length and sends it back unchanged.
inline constexpr std::size_t kTokenLength = 32;
inline constexpr std::size_t kMaxReplyBytes = 4096;
// Longest encoded message the service accepts: the longest valid message is
// 100 bytes, 160 symbols.
inline constexpr std::size_t kMaxEncodedLength = 256;

// The version reply: "OK|<program>|<protocol version>|<token lifetime s>|<token>|".
inline constexpr std::string_view kReplyOk = "OK";

// A byte that may stand in a name or a country: printable 8-bit text (Latin-1),
// no separator, no C0/C1 control and no DEL.
constexpr bool IsTextByte(unsigned char c) {
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) &&
           c != static_cast<unsigned char>(kFieldSeparator);
}

// A name or a country as it is sent, stored and recorded in the replay:
// the bytes that may stand there, at most kMaxTextBytes of them. The game
// cleans what the player typed with this before it sends or records it;
// the service cleans a replay's text the same way before it compares.
inline std::string CleanText(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == kMaxTextBytes) break;
        if (IsTextByte(c)) out += static_cast<char>(c);
    }
    return out;
}

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex): safe in
// any part of a URL.
inline std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace score_protocol
