// Sending a result to the online score service: the message's encoding and
// the worker thread that makes the two requests.
//
// The worker gets its own copy of what it sends, so nothing the main thread
// does while it runs can change the message. Its outcome is published through
// an atomic; the main thread reads it with Poll() and acts on it itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Each byte as eight bits (most significant first), '0' bits put in front
// until the count is a multiple of five, then every five bits as one symbol of
// the service's alphabet.
std::string EncodeForService(std::string_view text);

struct SubmissionInput {
    int difficulty = 1;  // 1..3
    std::string name;
    std::int32_t score = 0;
    std::string country;
};

// Keeps the bytes the service accepts in a name or country (no '|', no control
// characters) and at most the first ten of them.
std::string CleanServiceText(std::string_view text);

// The message before encoding, filled with '0' to a multiple of five bytes.
std::string ComposeServiceMessage(const SubmissionInput& input, std::string_view token);

// The token of a version reply: the fifth '|'-separated field when the reply
// has at least five '|', else empty. No value when the reply does not begin
// with "OK" (the request failed).
std::optional<std::string> ParseVersionReply(std::string_view reply);

std::string VersionRequestUrl(std::string_view root);
std::string SubmissionRequestUrl(std::string_view root, std::string_view encoded);

// One request the worker made, for the state dump and the tests.
struct SubmissionRequest {
    std::string kind;    // "version" or "submission"
    std::string url;
    long status = 0;     // HTTP status, 0 when no reply came
    std::string result;  // "ok" or why the request counts as failed
};

// A libcurl easy handle with the worker's settings: GET only, http(s) only,
// no redirects, the two time-outs, at most 4 KiB of reply.
class WebClient {
public:
    WebClient();  // the handle is made on first use
    ~WebClient();
    // libcurl's one-time set-up; call it on the main thread before the first Get.
    static void GlobalInit();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    struct Reply {
        bool ok = false;  // a 2xx reply of at most 4 KiB arrived
        long status = 0;
        std::string body;
        std::string error;  // why not ok
    };
    // Blocks until the reply, a failure, a time-out or `abort` becoming true.
    Reply Get(const std::string& url, std::chrono::milliseconds connectTimeout,
              std::chrono::milliseconds wholeTimeout, const std::atomic<bool>& abort);
    // Closes the connection kept for the next Get, so the service does not
    // hold it open for a client that has nothing more to ask.
    void Close();

private:
    void* handle_;  // CURL*
};

class ConnThrd {
public:
    enum class Outcome { none, running, failed, done };

    ConnThrd() = default;
    ~ConnThrd();  // stops and joins a running worker
    ConnThrd(const ConnThrd&) = delete;
    ConnThrd& operator=(const ConnThrd&) = delete;

    // Starts a worker that sends `input` to the service at `root` (default:
    // the current service root). A finished earlier worker is joined first; a
    // running one is stopped and joined. Poll() is `running` on return.
    void Start(const SubmissionInput& input);
    void Start(const SubmissionInput& input, std::string root);

    // none before the first Start; running; then failed or done until the next Start.
    Outcome Poll() const { return outcome_.load(std::memory_order_acquire); }

    // Waits at most `limit` for a running worker to finish; true when it is not running.
    bool WaitFor(std::chrono::milliseconds limit) const;

    // Aborts a transfer in progress (within about a second) and joins the
    // thread. An aborted submission ends as failed. Safe to call at any time.
    void StopAndJoin();

    // Time-outs of each request: connecting, and the whole request.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole);

    // Every request made since the program started, oldest first.
    std::vector<SubmissionRequest> RequestsMade() const;

private:
    void Execute(SubmissionInput input, std::string root, std::chrono::milliseconds connect,
                 std::chrono::milliseconds whole);
    void Record(SubmissionRequest request);
    void Finish(Outcome outcome);

    std::thread thread_;
    std::atomic<Outcome> outcome_{Outcome::none};
    std::atomic<bool> stop_{false};
    std::chrono::milliseconds connectTimeout_{10000};
    std::chrono::milliseconds wholeTimeout_{20000};
    mutable std::mutex mutex_;  // guards requests_ and the finish signal
    mutable std::condition_variable finished_;
    std::vector<SubmissionRequest> requests_;
    WebClient webClient_;  // used only by the worker thread
};

const char* OutcomeName(ConnThrd::Outcome outcome);

// The program's one worker slot.
extern ConnThrd connThread;
