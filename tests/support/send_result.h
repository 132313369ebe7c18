// A result and its replay sent to a running service as the game sends them:
// a version request for a token, the submission, the replay's upload.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/conn_thread.h"

namespace test_support {

// False when the service refused the result or its replay.
inline bool SendResult(const std::string& root, const SubmissionInput& input, const std::vector<std::uint8_t>& replay) {
    using namespace std::chrono_literals;
    WebClient client;
    std::atomic<bool> abort{false};
    const std::string token = ParseVersionReply(client.Get(VersionRequestUrl(root), 5s, 5s, abort).body).value_or("");
    const auto stored =
        client.Get(SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(input, token))), 5s, 5s, abort);
    if (stored.body != "OK") return false;
    return client.Post(ReplayUploadUrl(root, token), replay, 5s, 5s, abort).body.starts_with("OK|");
}

}  // namespace test_support
