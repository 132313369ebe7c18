// The service over HTTP/1.1: a few event loops (one per core by default)
// own the connections, each its own share, and a few request threads run
// the service, so a connection that is idle, slow or greedy holds no
// thread. Each request's head must arrive whole within a deadline and
// within caps on its size, its lines and its target; a client address gets
// a bounded number of connections and of page requests a second; Stop()
// ends it within a second or so whatever the clients and the store do. GET
// and HEAD are served without bodies or ranges; the one upload, a replay,
// is a POST whose body has a length, a cap and a deadline like a head's,
// and whose token is checked before its body is read. Operators get
// /metrics (to the addresses they name) and /healthz.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rate_limit.h"  // AddressHolder: what the per-address cap counts

namespace scores {

class Metrics;
class ScoreService;

struct HttpOptions {
    std::string listen = "127.0.0.1";
    int port = 8642;  // 0: any free port
    int threads = 8;  // request threads
    int loops = 0;    // event loops; 0: one per core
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
    int maxBodiesPerAddress = 2;  // the same address (an IPv6 /64) at once
    // Pages and replay downloads a client may ask for a second on average,
    // and at once; 0: no limit.
    double pageRate = 20;
    double pageBurst = 120;
    // Who may read /metrics: addresses and prefixes (127.0.0.0/8, ::1);
    // anyone else is answered 404.
    std::vector<std::string> metricsFrom{"127.0.0.0/8", "::1"};
    // Counted into when given: requests, connections, refusals.
    Metrics* metrics = nullptr;
    // Events as key=value lines (no target, token or body ever in them).
    std::function<void(const std::string&)> log{};
    // Without a service (a verify worker's front end) only /metrics and
    // /healthz are served, this saying "" when healthy, else why not
    // ("part: words"; only the part is shown beyond --metrics-from).
    std::function<std::string()> health{};
    // After Stop(): how long answers under way may take before what is
    // still with the store is answered 503.
    std::chrono::milliseconds stopGrace{1000};
};

// Whether `address` is one of `allowed` (an address, or a prefix a/n).
bool AddressAllowed(const std::string& address, const std::vector<std::string>& allowed);

class HttpFrontEnd {
public:
    HttpFrontEnd(ScoreService& service, const HttpOptions& options);
    // No service: /metrics and /healthz only.
    explicit HttpFrontEnd(const HttpOptions& options);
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
    struct Server;

private:
    ScoreService* service_;
    HttpOptions options_;
    int listenFd_ = -1;
    std::vector<int> wakeFds_;  // one per event loop, made by Bind()
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandoned_{false};
};

}  // namespace scores
