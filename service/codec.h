// Reading a submission: the encoded text back to the message, and the strict
// check of every field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scores {

// The inverse of the game's encoding for whole 5-byte blocks: every symbol
// must be in the alphabet and their count a multiple of eight.
std::optional<std::string> DecodeServiceText(std::string_view symbols);

struct Submission {
    int table = 0;  // 0..2
    std::string name;
    std::int32_t score = 0;
    std::string token;
    std::string country;
};

enum class SubmissionError {
    none,
    encoding,  // not symbols of the alphabet, or not whole blocks
    fields,    // not exactly the seven fields in their order
    table,
    score,
    key,
    name,
    country,
    token,  // not the form of a token the service issues
    fill,   // the last field is not the '0' fill of the message
};

struct ParsedSubmission {
    SubmissionError error = SubmissionError::none;
    Submission submission;
};

// Checks the decoded message; only the token's issue and use are left to the caller.
ParsedSubmission ParseSubmissionMessage(std::string_view message);
// DecodeServiceText, then ParseSubmissionMessage.
ParsedSubmission ParseSubmission(std::string_view encoded);

const char* ErrorName(SubmissionError error);

// What is plainly wrong with an uploaded replay, seen from its frame alone
// (its mark, its own length, its CRC-32) without decoding it: only a
// checker reads what is inside. Empty when nothing is.
std::string ReplayFrameFault(std::string_view bytes);

}  // namespace scores
