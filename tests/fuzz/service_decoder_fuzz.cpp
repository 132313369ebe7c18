// libFuzzer target: the score service's reading of a submission. Any bytes
// after "inf=" reach it, so it must never crash, read out of bounds or accept
// a message that breaks the rules the store relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec.h"
#include "net/score_protocol.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckAccepted(const scores::ParsedSubmission& parsed) {
    if (parsed.error != scores::SubmissionError::none) return;
    const scores::Submission& s = parsed.submission;
    Check(s.table >= 0 && s.table < score_protocol::kTables);
    Check(s.name.size() <= score_protocol::kMaxTextBytes);
    Check(s.country.size() <= score_protocol::kMaxTextBytes);
    Check(s.token.size() == score_protocol::kTokenLength);
    for (unsigned char c : s.name) Check(score_protocol::IsTextByte(c));
    for (unsigned char c : s.country) Check(score_protocol::IsTextByte(c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // As the encoded query value, and as a message already decoded.
    CheckAccepted(scores::ParseSubmission(input));
    CheckAccepted(scores::ParseSubmissionMessage(input));
    if (const auto decoded = scores::DecodeServiceText(input)) {
        Check(decoded->size() * 8 == input.size() * 5);
    }
    return 0;
}
