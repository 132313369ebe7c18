// Sending a result to the online score service: the message's encoding and
// the worker thread that makes the two requests, then uploads the game's
// replay.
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

// A replay the service has not taken yet, with the token of its result. The
// token lets anyone upload for that result while it lives: kept out of logs.
struct PendingReplay {
    std::string token;
    std::vector<std::uint8_t> bytes;
};

// The message before encoding, filled with '0' to a multiple of five bytes.
std::string ComposeServiceMessage(const SubmissionInput& input, std::string_view token);

// The token of a version reply: the fifth '|'-separated field when the reply
// has at least five '|', else empty. No value when the reply does not begin
// with "OK" (the request failed).
std::optional<std::string> ParseVersionReply(std::string_view reply);

// The result's number in the answer to a replay upload ("OK|<number>|");
// none in an older service's plain "OK".
std::optional<long long> ParseUploadReply(std::string_view reply);

std::string VersionRequestUrl(std::string_view root);
std::string SubmissionRequestUrl(std::string_view root, std::string_view encoded);
std::string ReplayUploadUrl(std::string_view root, std::string_view token);
// The upload's URL as the state dump and the request list show it.
std::string ReplayUploadUrlShown(std::string_view root);

// One request the worker made, for the state dump and the tests.
struct SubmissionRequest {
    std::string kind;    // "version", "submission" or "replay"
    std::string url;
    long status = 0;     // HTTP status, 0 when no reply came
    std::string result;  // "ok" or why the request counts as failed
};

// A libcurl easy handle with the worker's settings: GET (or the replay's
// POST), http(s) only, no redirects, the two time-outs, at most 4 KiB of
// reply.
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
    // The same as a POST of `body` (application/octet-stream, with its length).
    Reply Post(const std::string& url, const std::vector<std::uint8_t>& body,
               std::chrono::milliseconds connectTimeout, std::chrono::milliseconds wholeTimeout,
               const std::atomic<bool>& abort);
    // Closes the connection kept for the next Get, so the service does not
    // hold it open for a client that has nothing more to ask.
    void Close();

private:
    Reply Perform(const std::string& url, const std::vector<std::uint8_t>* body,
                  std::chrono::milliseconds connectTimeout, std::chrono::milliseconds wholeTimeout,
                  const std::atomic<bool>& abort);
    void* handle_;  // CURL*
};

class ConnThrd {
public:
    enum class Outcome { none, running, failed, done };
    // What became of the replay of a done submission (or of a resend).
    enum class ReplayOutcome { none, sent, unsent };

    ConnThrd() = default;
    ~ConnThrd();  // stops and joins a running worker
    ConnThrd(const ConnThrd&) = delete;
    ConnThrd& operator=(const ConnThrd&) = delete;

    // Starts a worker that sends `input` to the service at `root` (default:
    // the current service root). A finished earlier worker is joined first; a
    // running one is stopped and joined. Poll() is `running` on return.
    // `replay`: the game's replay file, uploaded after a stored result (none
    // when empty).
    void Start(const SubmissionInput& input, std::vector<std::uint8_t> replay = {});
    void Start(const SubmissionInput& input, std::string root, std::vector<std::uint8_t> replay = {});

    // Starts a worker that only uploads a replay the service did not take
    // before: done when it is taken now (or was already), failed otherwise.
    void StartResend(PendingReplay pending, std::string root);

    // none before the first Start; running; then failed or done until the next Start.
    Outcome Poll() const { return outcome_.load(std::memory_order_acquire); }
    // Once the worker finished: whether the replay went up. A 409 (the
    // service has it already) counts as sent.
    ReplayOutcome ReplayState() const { return replayOutcome_.load(std::memory_order_acquire); }
    // The replay that was not sent, for keeping until the next start; once.
    std::optional<PendingReplay> TakeUnsent();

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
    void Execute(SubmissionInput input, std::vector<std::uint8_t> replay, std::string root,
                 std::chrono::milliseconds connect, std::chrono::milliseconds whole);
    void Resend(PendingReplay pending, std::string root, std::chrono::milliseconds connect,
                std::chrono::milliseconds whole);
    // The third request; true when the service has the replay.
    bool Upload(PendingReplay& pending, const std::string& root, std::chrono::milliseconds connect,
                std::chrono::milliseconds whole, std::optional<long long>* resultId = nullptr);
    void Record(SubmissionRequest request);
    void Finish(Outcome outcome);

    std::thread thread_;
    std::atomic<Outcome> outcome_{Outcome::none};
    std::atomic<ReplayOutcome> replayOutcome_{ReplayOutcome::none};
    std::optional<PendingReplay> unsent_;  // guarded by mutex_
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
