// The service over HTTP/1.1: one event loop owns every connection and a few
// request threads run the service, so a connection that is idle, slow or
// greedy holds no thread. Each request's head must arrive whole within a
// deadline and within caps on its size, its lines and its target; a client
// address gets a bounded number of connections; Stop() ends it within a
// second or so whatever the clients and the store do. GET and HEAD are
// served without bodies or ranges; the one upload, a replay, is a POST whose
// body has a length, a cap and a deadline like a head's.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "rate_limit.h"  // AddressHolder: what the per-address cap counts

namespace scores {

class ScoreService;

struct HttpOptions {
    std::string listen = "127.0.0.1";
    int port = 8642;  // 0: any free port
    int threads = 8;  // request threads
    int maxConnections = 4096;
    int maxPerAddress = 32;
    // Peers whose X-Forwarded-For names the client (a load balancer): the
    // rate limit counts that client, and the per-address cap is the proxy's.
    std::vector<std::string> trustedProxies{};
    std::chrono::milliseconds headerDeadline{10000};  // from the first byte a request may use
    std::chrono::milliseconds idleTimeout{5000};      // a kept-alive connection with nothing sent
    std::chrono::milliseconds writeTimeout{10000};    // a reply the client does not read
    std::size_t maxHeaderBytes = 8192;
    std::size_t maxHeaderLines = 64;
    std::size_t maxTargetBytes = 1024;
    int maxRequestsPerConnection = 1000;
    // A replay's body: whole within this time from the end of its head; at
    // most this many connections sending one at once (each may hold up to
    // the replay cap in memory).
    std::chrono::milliseconds bodyDeadline{10000};
    int maxBodies = 64;
    // After Stop(): how long answers under way may take before what is
    // still with the store is answered 503.
    std::chrono::milliseconds stopGrace{1000};
};

class HttpFrontEnd {
public:
    HttpFrontEnd(ScoreService& service, const HttpOptions& options);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Binds and listens; the port bound, or -1.
    int Bind();
    // Serves until Stop(); false when it could not serve.
    bool Run();
    // From any thread; Run() returns soon after.
    void Stop();
    // After Run(): request threads were left stuck in the store, and still
    // use the service; the process should end without tearing it down.
    bool Abandoned() const { return abandoned_.load(); }

    struct Loop;

private:
    ScoreService& service_;
    HttpOptions options_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandoned_{false};
};

}  // namespace scores
