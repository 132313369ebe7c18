/*
 * Submits a game's result to the score service over HTTP on a worker thread. Execute asks for a
 * token, sends the result and token as one encoded query, then posts the replay if that succeeded;
 * Resend posts only a replay left from earlier. The requests share a WebClient that keeps its curl
 * handle between them. The main thread starts a run, polls its outcome and then takes any unsent
 * replay; atomics carry the state, while mutex_ guards the request list and that replay. A start
 * first stops and joins the previous run, so one object never has two workers.
 */
#include "net/conn_thread.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "net/score_protocol.h"
#include "net/service_settings.h"

namespace sp = score_protocol;

ConnThrd connThread;

// Regroups the bytes, high bit first, into 5-bit indexes into kAlphabet. The zero bits that round
// the length up to a multiple of 5 go in front. The byte 0x41 is 01000001; two zeros in front make
// 00010 00001, so the output is kAlphabet[2], kAlphabet[1].
std::string EncodeForService(std::string_view text) {
    std::string bits;
    bits.reserve(text.size() * 8 + 4);
    for (unsigned char c : text) {
        for (int b = 7; b >= 0; --b) bits += ((c >> b) & 1) ? '1' : '0';
    }
    if (bits.size() % 5 != 0) bits.insert(0, 5 - bits.size() % 5, '0');
    std::string out;
    out.reserve(bits.size() / 5);
    for (std::size_t i = 0; i < bits.size(); i += 5) {
        int value = 0;
        for (std::size_t j = 0; j < 5; ++j) value = value * 2 + (bits[i + j] - '0');
        out += sp::kAlphabet[static_cast<std::size_t>(value)];
    }
    return out;
}

std::string ComposeServiceMessage(const SubmissionInput& input, std::string_view token) {
    // Difficulty counts from 1 here but from 0 in the message: difficulty 1 is sent as type=0.
    std::string message = "type=" + std::to_string(input.difficulty - 1);
    message += "|name=" + sp::CleanText(input.name);
    message += "|score=" + std::to_string(input.score);
    message += "|key=";
    message += sp::kKeyChar;
    message += "|p=";
    message += token;
    message += "|add=" + sp::CleanText(input.country);
    // This field comes last because it takes the fill that rounds the message up to a multiple of
    // kBlockBytes.
    message += "|z=";
    while (message.size() % sp::kBlockBytes != 0) message += sp::kFillChar;
    return message;
}

// Returns nullopt only for a wrong beginning. With fewer than five bars the result is an empty
// string, which Execute still accepts as a token. Fields a|b|c|d|tok|e give tok.
std::optional<std::string> ParseVersionReply(std::string_view reply) {
    if (!reply.starts_with(sp::kReplyOk)) return std::nullopt;
    // F5 lies between the fourth and the fifth '|'.
    std::size_t start = 0;
    for (int bar = 0; bar < 4; ++bar) {
        start = reply.find('|', start);
        if (start == std::string_view::npos) return std::string();
        ++start;
    }
    const std::size_t end = reply.find('|', start);
    if (end == std::string_view::npos) return std::string();
    return std::string(reply.substr(start, end - start));
}

std::optional<long long> ParseUploadReply(std::string_view reply) {
    // The shortest reply that can pass is kReplyOk, a separator, one digit and a separator, hence
    // the 3. Testing the size first keeps the index below in range.
    if (!reply.starts_with(sp::kReplyOk) || reply.size() < sp::kReplyOk.size() + 3 ||
        reply[sp::kReplyOk.size()] != sp::kFieldSeparator) {
        return std::nullopt;
    }
    long long id = 0;
    std::size_t i = sp::kReplyOk.size() + 1;
    // The bound is tested before a digit is added, so id stays below 10^16 and cannot overflow. A
    // longer number leaves the loop on a digit, which the separator test then rejects.
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && id < 1'000'000'000'000'000LL; ++i) {
        id = id * 10 + (reply[i] - '0');
    }
    // Refuses a field without digits, a number that runs to the end of the reply, one followed by
    // anything but a separator, and zero.
    if (i == sp::kReplyOk.size() + 1 || i >= reply.size() || reply[i] != sp::kFieldSeparator || id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::string VersionRequestUrl(std::string_view root) {
    std::string url(root);
    url += sp::kPath;
    url += '?';
    url += sp::kVersionQuery;
    return url;
}

std::string SubmissionRequestUrl(std::string_view root, std::string_view encoded) {
    std::string url(root);
    url += sp::kPath;
    url += '?';
    url += sp::kSubmitQueryPrefix;
    url += encoded;
    return url;
}

std::string ReplayUploadUrl(std::string_view root, std::string_view token) {
    std::string url(root);
    url += sp::kReplayPath;
    url += '?';
    url += sp::kReplayQueryPrefix;
    // The token is the service's text: escaped, so that whatever it holds it
    // stays one query value.
    url += sp::PercentEncode(token);
    return url;
}

// The address as Upload records it, with a fixed word where the token goes.
std::string ReplayUploadUrlShown(std::string_view root) { return ReplayUploadUrl(root, "(token)"); }

// ---------------------------------------------------------------- WebClient

namespace {

struct Transfer {
    std::string body;
    bool oversize = false;
    const std::atomic<bool>* abort = nullptr;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A reply of exactly kMaxReplyBytes still fits. The flag lets Perform tell this case from
    // other write errors.
    if (t->body.size() + n > sp::kMaxReplyBytes) {
        t->oversize = true;
        return 0;  // makes curl end the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK. This is how
// StopAndJoin cuts a transfer short instead of waiting for its timeout.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transfer*>(user);
    return t->abort->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

void WebClient::GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

WebClient::WebClient() : handle_(nullptr) {}

WebClient::~WebClient() { Close(); }

void WebClient::Close() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
    // A null handle makes a second Close harmless and has the next Perform create a new one.
    handle_ = nullptr;
}

WebClient::Reply WebClient::Get(const std::string& url, std::chrono::milliseconds connectTimeout,
                                std::chrono::milliseconds wholeTimeout,
                                const std::atomic<bool>& abort) {
    return Perform(url, nullptr, connectTimeout, wholeTimeout, abort);
}

WebClient::Reply WebClient::Post(const std::string& url, const std::vector<std::uint8_t>& body,
                                 std::chrono::milliseconds connectTimeout,
                                 std::chrono::milliseconds wholeTimeout, const std::atomic<bool>& abort) {
    return Perform(url, &body, connectTimeout, wholeTimeout, abort);
}

WebClient::Reply WebClient::Perform(const std::string& url, const std::vector<std::uint8_t>* body,
                                    std::chrono::milliseconds connectTimeout,
                                    std::chrono::milliseconds wholeTimeout,
                                    const std::atomic<bool>& abort) {
    Reply reply;
    GlobalInit();
    if (!handle_) handle_ = curl_easy_init();
    auto* curl = static_cast<CURL*>(handle_);
    if (!curl) {
        reply.error = "no HTTP client";
        return reply;
    }
    Transfer transfer;
    transfer.abort = &abort;
    // Clears the previous request's options, among them pointers to a Transfer that is gone, but
    // keeps open connections for reuse.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_slist* headers = nullptr;
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl does not copy this data, so the body must stay alive and unchanged until
        // curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body->data()));
        // Without an explicit size curl would measure the body as a C string and stop at its first
        // zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        // The whole body at once: no 100-continue round trip.
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so a 3xx answer ends below as a status error.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // a worker thread must not get alarms
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(wholeTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brimhollow");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; without this line OnProgress would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // Read after failures too, since Upload looks at the status of an answer that is not ok.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The handle outlives the list, so it must let go of the pointer before the list is freed.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (transfer.oversize) {
        reply.error = "reply larger than 4 KiB";
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        reply.error = "stopped";
    } else if (code != CURLE_OK) {
        reply.error = curl_easy_strerror(code);
    } else if (reply.status < 200 || reply.status > 299) {
        reply.error = "status " + std::to_string(reply.status);
    } else {
        reply.ok = true;
        reply.body = std::move(transfer.body);
    }
    return reply;
}

// ----------------------------------------------------------------- ConnThrd

const char* OutcomeName(ConnThrd::Outcome outcome) {
    switch (outcome) {
        case ConnThrd::Outcome::none: return "none";
        case ConnThrd::Outcome::running: return "running";
        case ConnThrd::Outcome::failed: return "failed";
        case ConnThrd::Outcome::done: return "done";
    }
    return "none";
}

// Destroying a std::thread that is still joinable terminates the program, and the worker uses this
// object's members.
ConnThrd::~ConnThrd() { StopAndJoin(); }

void ConnThrd::Start(const SubmissionInput& input, std::vector<std::uint8_t> replay) {
    Start(input, CurrentServiceSettings().serviceRoot, std::move(replay));
}

void ConnThrd::Start(const SubmissionInput& input, std::string root, std::vector<std::uint8_t> replay) {
    // Must come first: the old worker has to be gone before its state is reset, and assigning over
    // a joinable thread terminates the program.
    StopAndJoin();
    WebClient::GlobalInit();  // here, on the main thread, before any worker uses curl
    stop_.store(false);
    // Discards a replay left by the previous run, so a caller who wants it must take it before
    // starting again.
    TakeUnsent();
    replayOutcome_.store(ReplayOutcome::none, std::memory_order_release);
    // Set before the thread exists; set afterwards, it could overwrite the outcome of a worker
    // that had already finished.
    outcome_.store(Outcome::running, std::memory_order_release);
    thread_ = std::thread(&ConnThrd::Execute, this, input, std::move(replay), std::move(root),
                          connectTimeout_, wholeTimeout_);
}

// Same order of steps as Start, but here the outcome done means that the replay itself was
// delivered.
void ConnThrd::StartResend(PendingReplay pending, std::string root) {
    StopAndJoin();
    WebClient::GlobalInit();
    stop_.store(false);
    TakeUnsent();
    replayOutcome_.store(ReplayOutcome::none, std::memory_order_release);
    outcome_.store(Outcome::running, std::memory_order_release);
    thread_ = std::thread(&ConnThrd::Resend, this, std::move(pending), std::move(root), connectTimeout_,
                          wholeTimeout_);
}

std::optional<PendingReplay> ConnThrd::TakeUnsent() {
    std::lock_guard lock(mutex_);
    std::optional<PendingReplay> out = std::move(unsent_);
    // A moved-from optional still holds a value, so without the reset a second call would return
    // an empty shell.
    unsent_.reset();
    return out;
}

// Returns true at once when no run is in progress, and false if the run outlasts the limit.
bool ConnThrd::WaitFor(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, limit, [this] { return Poll() != Outcome::running; });
}

void ConnThrd::StopAndJoin() {
    // A worker that has finished by itself is still joinable and is joined here as well.
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
}

// Applies from the next start: a running worker has its own copies of both values.
void ConnThrd::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole) {
    connectTimeout_ = connect;
    wholeTimeout_ = whole;
}

// Returns a copy, as the worker may be adding to the list. Neither start clears it, so it grows
// from run to run.
std::vector<SubmissionRequest> ConnThrd::RequestsMade() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ConnThrd::Record(SubmissionRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

void ConnThrd::Finish(Outcome outcome) {
    {
        // Storing under the mutex keeps the change from falling between WaitFor's test and its
        // sleep, where the notification would be lost.
        std::lock_guard lock(mutex_);
        outcome_.store(outcome, std::memory_order_release);
    }
    finished_.notify_all();
}

void ConnThrd::Execute(SubmissionInput input, std::vector<std::uint8_t> replay, std::string root,
                       std::chrono::milliseconds connect, std::chrono::milliseconds whole) {
    // Below the main thread, so a slow transfer never takes time from the frames.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 2);
    const std::string versionUrl = VersionRequestUrl(root);
    WebClient::Reply version = webClient_.Get(versionUrl, connect, whole, stop_);
    std::optional<std::string> token;
    if (version.ok) token = ParseVersionReply(version.body);
    Record({"version", versionUrl, version.status,
            !version.ok ? version.error : token ? "ok" : "reply does not begin with OK"});
    if (!token) {
        webClient_.Close();
        Finish(Outcome::failed);
        return;
    }

    const std::string submitUrl =
        SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(input, *token)));
    WebClient::Reply submit = webClient_.Get(submitUrl, connect, whole, stop_);
    Record({"submission", submitUrl, submit.status, submit.ok ? "ok" : submit.error});
    if (submit.ok && !replay.empty()) {
        // The result is stored whatever becomes of its replay.
        PendingReplay pending{*token, std::move(replay)};
        std::optional<long long> id;
        Upload(pending, root, connect, whole, &id);
        // After a 409 there is no id, because Upload parses only a successful reply, so nothing is
        // remembered.
        if (id) RememberSentResult(input.difficulty, *id);
    }
    webClient_.Close();
    // The replay's fate does not count here. If the submission fails, no upload is tried and
    // replayOutcome_ stays none.
    Finish(submit.ok ? Outcome::done : Outcome::failed);
}

void ConnThrd::Resend(PendingReplay pending, std::string root, std::chrono::milliseconds connect,
                      std::chrono::milliseconds whole) {
    // Linux keeps the nice value per thread, so passing gettid lowers this worker alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 2);
    const bool sent = Upload(pending, root, connect, whole);
    webClient_.Close();
    Finish(sent ? Outcome::done : Outcome::failed);
}

// On failure the replay is moved out of pending into unsent_, so the caller must not use pending
// afterwards.
bool ConnThrd::Upload(PendingReplay& pending, const std::string& root, std::chrono::milliseconds connect,
                      std::chrono::milliseconds whole, std::optional<long long>* resultId) {
    WebClient::Reply reply = webClient_.Post(ReplayUploadUrl(root, pending.token), pending.bytes, connect, whole, stop_);
    if (resultId && reply.ok) *resultId = ParseUploadReply(reply.body);
    // 409: the service has this result's replay already (an earlier try
    // that reached it though its reply did not come back).
    const bool sent = reply.ok || reply.status == 409;
    Record({"replay", ReplayUploadUrlShown(root), reply.status, sent ? "ok" : reply.error});
    if (sent) {
        replayOutcome_.store(ReplayOutcome::sent, std::memory_order_release);
    } else {
        {
            std::lock_guard lock(mutex_);
            unsent_ = std::move(pending);
        }
        // Set after unsent_ is filled, so whoever reads unsent can already take the replay.
        replayOutcome_.store(ReplayOutcome::unsent, std::memory_order_release);
    }
    return sent;
}
