#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "http_head.h"
#include "metrics.h"
#include "net/score_protocol.h"
#include "rate_limit.h"
#include "score_service.h"

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMetricsPath = "/metrics";
constexpr std::string_view kHealthPath = "/healthz";

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        case 507: return "Insufficient Storage";
    }
    return "Error";
}

std::string AddressOf(const sockaddr_storage& sa) {
    char text[INET6_ADDRSTRLEN] = "";
    if (sa.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, text, sizeof text);
    } else if (sa.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, text, sizeof text);
    }
    return text;
}

// The client a trusted proxy names: the last address it appended.
std::optional<std::string> ForwardedClient(std::string_view value) {
    const std::size_t comma = value.rfind(',');
    std::string_view item = comma == std::string_view::npos ? value : value.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    const std::string last(item);
    unsigned char buffer[sizeof(in6_addr)];
    if (inet_pton(AF_INET, last.c_str(), buffer) == 1 || inet_pton(AF_INET6, last.c_str(), buffer) == 1) {
        return last;
    }
    return std::nullopt;
}

std::string Serialize(const Reply& reply, bool head, bool keepAlive) {
    std::string out;
    out.reserve(320 + reply.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(reply.status);
    out += ' ';
    out += StatusText(reply.status);
    if (reply.status != 304) {
        // A 304 has no body: its headers speak for the copy the client has.
        out += "\r\nContent-Type: ";
        out += reply.contentType;
        out += "\r\nContent-Length: ";
        out += std::to_string(reply.body.size());
    }
    if (!reply.contentEncoding.empty()) {
        out += "\r\nContent-Encoding: ";
        out += reply.contentEncoding;
    }
    if (reply.varies) out += "\r\nVary: Accept-Encoding";
    if (!reply.fileName.empty()) {
        // The name is the service's own (digits and a fixed text).
        out += "\r\nContent-Disposition: attachment; filename=\"";
        out += reply.fileName;
        out += '"';
    }
    if (!reply.location.empty()) {
        out += "\r\nLocation: ";
        out += reply.location;
    }
    if (reply.status == 405) out += "\r\nAllow: GET, HEAD, POST";
    if (reply.status == 429) out += "\r\nRetry-After: 1";
    if (!reply.etag.empty()) {
        out += "\r\nETag: ";
        out += reply.etag;
    }
    if (reply.anyOrigin) out += "\r\nAccess-Control-Allow-Origin: *";
    out += "\r\nCache-Control: ";
    out += reply.cacheControl;
    // No script anywhere, forms only to this service, and no other site
    // may frame a page (X-Frame-Options for browsers that predate
    // frame-ancestors).
    out += "\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nContent-Security-Policy: ";
    out += reply.securityPolicy.empty()
               ? "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; "
                 "base-uri 'none'"
               : reply.securityPolicy;
    out += "\r\nConnection: ";
    out += keepAlive ? "keep-alive" : "close";
    out += "\r\n\r\n";
    if (!head) out += reply.body;
    return out;
}

std::string ErrorReply(int status, std::string_view why) {
    Reply reply;
    reply.status = status;
    reply.body = "ERR|" + std::string(why) + "|";
    return Serialize(reply, false, false);
}

// What a request is, for its metrics and its log line.
std::string_view KindOf(std::string_view method, std::string_view target) {
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    if (path == score_protocol::kReplayPath) return method == "POST" ? "upload" : "download";
    if (path == kMetricsPath) return "metrics";
    if (path == kHealthPath) return "health";
    if (path != score_protocol::kPath) return "other";
    if (query.starts_with(score_protocol::kPageQueryPrefix)) return "page";
    if (query == score_protocol::kVersionQuery) return "version";
    if (query.starts_with(score_protocol::kSubmitQueryPrefix)) return "submission";
    return "other";
}

// "ok", or the reason an error answer gives ("ERR|why|").
std::string_view OutcomeOf(int status, std::string_view body) {
    if (status < 400) return "ok";
    if (!body.starts_with("ERR|")) return "error";
    body.remove_prefix(4);
    return body.substr(0, body.find('|'));
}

}  // namespace

// What every event loop shares: the listening socket's connections handed
// out by the first loop, the request threads, the per-address counts, the
// body slots and the page limit.
struct HttpFrontEnd::Server {
    struct Job {
        enum class Work { handle, precheck, metrics, health };
        Work work = Work::handle;
        Loop* loop = nullptr;
        std::uint64_t id = 0;
        std::string method, target, client, acceptEncoding, accept, ifNoneMatch, body;
        std::string_view kind;
        bool head = false;
        bool keepAlive = true;
        bool operatorPeer = false;  // may read /metrics and health's causes
        Clock::time_point since;
    };
    struct Done {
        std::uint64_t id;
        std::string bytes;
        bool keepAlive;
        bool precheck = false;  // an upload's head checked: bytes empty when it may go on
    };

    HttpFrontEnd& self;
    const HttpOptions& options;
    std::vector<std::unique_ptr<Loop>> loops;
    RateLimiter pageLimiter;

    std::mutex mutex;  // the per-address counts
    std::unordered_map<std::string, int> perAddress;
    std::unordered_map<std::string, int> bodiesPerAddress;
    std::atomic<int> bodies{0};
    std::atomic<int> open{0};
    std::atomic<bool> healthy{true};  // as the last look at /healthz found it

    std::mutex jobsMutex;
    std::condition_variable work;
    std::condition_variable workersGone;
    std::deque<Job> jobs;
    bool stopping = false;
    int workersRunning = 0;
    std::vector<std::thread> threads;

    // Refusals are logged once a second per cause, with their count.
    std::mutex logMutex;
    std::unordered_map<std::string, std::pair<Clock::time_point, long>> refusalsLogged;

    // Each kind's request durations, found once: counted into without a lock.
    std::unordered_map<std::string_view, Metrics::Series*> durations;

    Server(HttpFrontEnd& s)
        : self(s), options(s.options_), pageLimiter(s.options_.pageRate, s.options_.pageBurst) {
        if (!options.metrics) return;
        for (std::string_view kind :
             {"upload", "download", "metrics", "health", "other", "page", "version", "submission"}) {
            durations[kind] = options.metrics->Find("brimhollow_scores_request_duration_seconds",
                                                    Labels({{"kind", kind}}), Metrics::Type::histogram);
        }
    }

    void Log(const std::string& line) {
        if (options.log) options.log(line);
    }

    void Refused(std::string_view cause, long n = 1) {
        if (options.metrics) {
            options.metrics->Add("brimhollow_scores_connections_refused_total", Labels({{"cause", cause}}),
                                 static_cast<double>(n));
        }
        if (!options.log) return;
        const auto now = Clock::now();
        long count = 0;
        {
            std::lock_guard lock(logMutex);
            auto& [last, suppressed] = refusalsLogged[std::string(cause)];
            suppressed += n;
            if (now - last < std::chrono::seconds(1)) return;
            last = now;
            count = suppressed;
            suppressed = 0;
        }
        Log(LogLine("refused", {{"cause", cause}, {"count", std::to_string(count)}}));
    }

    // A request answered: its duration, and what submissions and uploads
    // came to.
    void Account(std::string_view kind, int status, std::string_view body, Clock::time_point since,
                 std::string_view client) {
        const std::string_view outcome = OutcomeOf(status, body);
        Metrics* m = options.metrics;
        if (m) {
            const auto series = durations.find(kind);
            if (series != durations.end()) {
                Metrics::Observe(series->second, std::chrono::duration<double>(Clock::now() - since).count());
            }
            if (outcome == "storage") m->Add("brimhollow_scores_storage_errors_total", Labels({{"operation", kind}}));
        }
        if (kind != "submission" && kind != "upload") return;
        if (m) {
            m->Add(kind == "upload" ? "brimhollow_scores_uploads_total" : "brimhollow_scores_submissions_total",
                   Labels({{"outcome", outcome}}));
        }
        Log(LogLine(kind, {{"outcome", outcome}, {"status", std::to_string(status)}, {"client", client}}));
    }

    void Worker();
    void Push(Job job) {
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
        }
        work.notify_one();
    }

    // A body slot for `holder` ("": not counted per address); false when
    // every slot, or the address's share, is taken.
    bool TakeBodySlot(const std::string& holder) {
        int n = bodies.load();
        do {
            if (n >= options.maxBodies) return false;
        } while (!bodies.compare_exchange_weak(n, n + 1));
        if (holder.empty()) return true;
        std::lock_guard lock(mutex);
        int& mine = bodiesPerAddress[holder];
        if (mine >= options.maxBodiesPerAddress) {
            if (mine == 0) bodiesPerAddress.erase(holder);
            --bodies;
            return false;
        }
        ++mine;
        return true;
    }
    void GiveBodySlot(const std::string& holder) {
        --bodies;
        if (holder.empty()) return;
        std::lock_guard lock(mutex);
        auto it = bodiesPerAddress.find(holder);
        if (it != bodiesPerAddress.end() && --it->second <= 0) bodiesPerAddress.erase(it);
    }

    bool Run(bool& abandoned);
};

struct HttpFrontEnd::Loop {
    using Job = Server::Job;
    using Done = Server::Done;
    // Where a connection is in its exchange.
    enum class State {
        reading,   // waiting for (the rest of) a request head
        checking,  // an upload's token is being looked up; its body waits in the socket
        body,      // waiting for the rest of a replay's body
        working,   // its request is with a request thread
        orphaned,  // working, but the connection broke: the answer goes nowhere
        writing,   // sending an answer; then the next request
        closing,   // sending its last answer; then it is closed
    };
    struct Conn {
        int fd = -1;
        std::string address;
        std::string holder;  // what the per-address cap counts: the address, or an IPv6 /64
        bool trusted = false;
        State state = State::reading;
        bool peerDone = false;  // the peer has finished sending
        std::string in;
        HeadParser parser;
        std::string out;
        std::size_t sent = 0;
        std::uint32_t events = EPOLLIN | EPOLLRDHUP;  // what epoll watches for
        int served = 0;
        Clock::time_point waitingSince;  // for the next request's head
        Clock::time_point writingSince;
        Job pending;  // while checking or taking a body: its request
        bool expectContinue = false;
        std::string bodyHolder;  // whose body slot it holds ("": none per address)
        bool bodySlot = false;
        std::size_t bodyWanted = 0;
        Clock::time_point bodySince;
        Clock::time_point deadline = Clock::time_point::max();  // when it is closed unless it moves on
        // A head or body that comes in many small pieces is read on a timer
        // rather than at every arrival: a byte a millisecond must not wake
        // the loop a thousand times a second.
        int reads = 0;  // for the head or body under way
        bool trickling = false;
        Clock::time_point pollAt = Clock::time_point::max();
    };
    static constexpr int kTrickleReads = 8;
    static constexpr std::chrono::milliseconds kTricklePoll{100};
    struct Timer {
        Clock::time_point at;
        std::uint64_t id;
        bool operator>(const Timer& o) const { return at > o.at; }
    };

    Server& server;
    HttpFrontEnd& self;
    const HttpOptions& options;
    const int index;
    const int wakeFd;
    const int cap;  // this loop's share of the connections
    int epoll = -1;
    std::unordered_map<std::uint64_t, Conn> conns;
    std::uint64_t nextId = 2;  // 0: the listening socket, 1: the wake-up
    bool acceptPaused = false;
    Clock::time_point acceptResumes;
    bool draining = false;  // stopping: answers are finished, nothing new is taken
    // Deadlines, the next first; an entry whose connection has moved on to
    // another deadline (or is gone) is dropped when it comes up.
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;

    std::mutex mutex;  // what request threads and the first loop hand over
    std::deque<Done> done;
    std::deque<std::pair<int, sockaddr_storage>> incoming;
    std::atomic<int> count{0};  // connections: read by the first loop to share them out

    Loop(Server& s, int i, int fd, int share)
        : server(s), self(s.self), options(s.options), index(i), wakeFd(fd), cap(share) {}

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    bool Full(const Conn& c) const {
        if (c.state == State::checking) return true;
        if (c.state == State::body) return c.in.size() >= c.bodyWanted;
        return c.in.size() > options.maxHeaderBytes + 4;
    }

    // What epoll should report for the connection: room to write while an
    // answer is pending, input while more is wanted and there is room for
    // it. EPOLLRDHUP is level-triggered: once the peer has finished sending
    // it is no longer asked for. Only a change of the mask costs a system
    // call.
    void Watch(std::uint64_t id, Conn& c, bool blockedOnWrite = false) {
        std::uint32_t events = blockedOnWrite ? static_cast<std::uint32_t>(EPOLLOUT) : 0u;
        if (!c.peerDone && !Full(c)) {
            events |= EPOLLRDHUP;
            if (!blockedOnWrite && !c.trickling) events |= EPOLLIN;
        }
        if (events == c.events) return;
        c.events = events;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = id;
        epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &ev);
    }

    // The connection's deadline as its state says, kept in the timers.
    void Arm(std::uint64_t id, Conn& c) {
        Clock::time_point at = Clock::time_point::max();
        switch (c.state) {
            case State::reading:
                at = c.waitingSince + (c.in.empty() ? options.idleTimeout : options.headerDeadline);
                break;
            case State::body: at = c.bodySince + options.bodyDeadline; break;
            case State::writing:
            case State::closing: at = c.writingSince + options.writeTimeout; break;
            default: break;
        }
        if (at == c.deadline) return;
        c.deadline = at;
        if (at != Clock::time_point::max()) timers.push(Timer{at, id});
    }

    void Close(std::uint64_t id) {
        auto it = conns.find(id);
        if (it == conns.end()) return;
        Conn& c = it->second;
        ::close(c.fd);  // also leaves the epoll set
        if (c.bodySlot) server.GiveBodySlot(c.bodyHolder);
        if (!c.trusted) {
            std::lock_guard lock(server.mutex);
            auto a = server.perAddress.find(c.holder);
            if (a != server.perAddress.end() && --a->second <= 0) server.perAddress.erase(a);
        }
        conns.erase(it);
        --count;
        --server.open;
    }

    // At the limit: closes the oldest connections that are idle or still
    // sending their head (a sixteenth of the limit at once, so a flood of
    // new connections costs one scan per batch), never one whose request
    // is under way. Whoever sends a whole request promptly is served.
    void MakeRoom() {
        std::vector<std::pair<Clock::time_point, std::uint64_t>> waiting;
        for (const auto& [id, c] : conns) {
            if (c.state == State::reading) waiting.emplace_back(c.waitingSince, id);
        }
        const std::size_t batch = std::min(waiting.size(), static_cast<std::size_t>(std::max(1, cap / 16)));
        std::nth_element(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(batch), waiting.end());
        for (std::size_t i = 0; i < batch; ++i) Close(waiting[i].second);
        if (batch > 0) server.Refused("evicted", static_cast<long>(batch));
    }

    // The first loop's: takes new connections and gives each to the loop
    // with the fewest.
    void Accept() {
        for (;;) {
            sockaddr_storage sa{};
            socklen_t len = sizeof sa;
            const int fd = ::accept4(self.listenFd_, reinterpret_cast<sockaddr*>(&sa), &len,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors (or memory): the listening socket stays
                // readable, so stop watching it for a moment rather than spin.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    epoll_ctl(epoll, EPOLL_CTL_DEL, self.listenFd_, nullptr);
                    acceptResumes = Clock::now() + std::chrono::milliseconds(100);
                    acceptPaused = true;
                    server.Refused("descriptors");
                }
                return;
            }
            Loop* to = this;
            for (auto& l : server.loops) {
                if (l->count.load() < to->count.load()) to = l.get();
            }
            if (to == this) {
                Adopt(fd, sa);
                continue;
            }
            ++to->count;  // counted at once, so the next goes elsewhere
            {
                std::lock_guard lock(to->mutex);
                to->incoming.emplace_back(fd, sa);
            }
            to->Wake();
        }
    }

    // A new connection for this loop (counted already when `counted`).
    void Adopt(int fd, const sockaddr_storage& sa, bool counted = false) {
        if (!counted) ++count;
        std::string address = AddressOf(sa);
        bool trusted = false;
        for (const std::string& p : options.trustedProxies) trusted = trusted || p == address;
        std::string holder = trusted ? std::string() : AddressHolder(address);
        if (!trusted) {
            std::lock_guard lock(server.mutex);
            int& n = server.perAddress[holder];
            if (n >= options.maxPerAddress) {
                ::close(fd);
                --count;
                server.Refused("per_address");
                return;
            }
            ++n;
        }
        ++server.open;
        if (static_cast<int>(conns.size()) >= cap) MakeRoom();
        const std::uint64_t id = nextId++;
        Conn& c = conns[id];
        c.fd = fd;
        c.address = std::move(address);
        c.holder = std::move(holder);
        c.trusted = trusted;
        c.parser = HeadParser(Limits());
        if (static_cast<int>(conns.size()) > cap) {
            server.Refused("full");
            Close(id);
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c.waitingSince = Clock::now();
        Arm(id, c);
        epoll_event ev{};
        ev.events = c.events;
        ev.data.u64 = id;
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
    }

    HeadLimits Limits() const {
        HeadLimits limits;
        limits.maxHeaderBytes = options.maxHeaderBytes;
        limits.maxHeaderLines = options.maxHeaderLines;
        limits.maxTargetBytes = options.maxTargetBytes;
        return limits;
    }

    // Sends what is pending: true when all of it went, false when the
    // socket is full (the rest goes on EPOLLOUT) or the connection was closed.
    bool Flush(std::uint64_t id, Conn& c) {
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                Watch(id, c, true);
                return false;
            }
            Close(id);
            return false;
        }
        c.out.clear();
        c.sent = 0;
        return true;
    }

    // Takes the connection as far as it goes without waiting: sends what is
    // pending, then answers the requests waiting in the buffer that need no
    // store, in order, and hands the first that does to a request thread.
    // A loop, however many requests are pipelined. It may be closed on return.
    void Advance(std::uint64_t id) {
        for (;;) {
            auto it = conns.find(id);
            if (it == conns.end()) return;
            Conn& c = it->second;
            if (c.state == State::writing || c.state == State::closing) {
                if (!Flush(id, c)) return;
                if (c.state == State::closing || draining) {
                    Close(id);
                    return;
                }
                c.state = State::reading;
                c.waitingSince = Clock::now();
                Watch(id, c);
                Arm(id, c);
            }
            if (c.state == State::body) {
                if (!TakeBody(id, c)) {
                    if (c.peerDone) Close(id);  // the body was cut short
                    return;
                }
                continue;
            }
            if (c.state != State::reading) return;
            if (!ParseOne(id, c)) {
                // Nothing more will come to complete a head.
                if (c.state == State::reading && c.peerDone) Close(id);
                return;
            }
        }
    }

    void Answer(std::uint64_t id, Conn& c, std::string bytes, bool keepAlive) {
        c.out = std::move(bytes);
        c.sent = 0;
        c.state = keepAlive ? State::writing : State::closing;
        c.writingSince = Clock::now();
        Arm(id, c);
    }

    void Refuse(std::uint64_t id, Conn& c, int status, std::string_view why) {
        c.in.clear();
        c.parser.Reset();
        Answer(id, c, ErrorReply(status, why), false);
    }

    void Read(std::uint64_t id, Conn& c) {
        char buffer[4096];
        const bool wasEmpty = c.in.empty();
        while (!Full(c)) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                if (static_cast<std::size_t>(n) < sizeof buffer) break;  // nothing more for now
                continue;
            }
            if (n == 0) {
                c.peerDone = true;
                break;
            }
            if (errno == EAGAIN || errno == EINTR) break;
            Close(id);
            return;
        }
        // The first byte of a head: from idle to the head's deadline.
        if (wasEmpty && c.state == State::reading) Arm(id, c);
        if (c.state == State::reading || c.state == State::body) ++c.reads;
        // Pipelined requests beyond the cap wait in the socket, not in
        // memory (and a head this long is refused when its turn comes).
        Watch(id, c);
        Advance(id);
    }

    // Still waiting for more of a head or body after a read: past a few
    // reads the connection is looked at on a timer instead of at each
    // arrival (its deadline is unchanged).
    void Trickle(std::uint64_t id, Conn& c) {
        if (c.reads <= kTrickleReads || c.pollAt != Clock::time_point::max() || c.peerDone) return;
        if (!c.trickling) {
            c.trickling = true;
            Watch(id, c);
        }
        c.pollAt = Clock::now() + kTricklePoll;
        timers.push(Timer{c.pollAt, id});
    }

    // A head or body is whole: the next is read at each arrival again.
    void Untrickle(std::uint64_t id, Conn& c) {
        c.reads = 0;
        c.pollAt = Clock::time_point::max();
        if (!c.trickling) return;
        c.trickling = false;
        Watch(id, c);
    }

    // Takes the next request head from the buffer; true when the connection
    // now has an answer to send (the request's, or a refusal).
    bool ParseOne(std::uint64_t id, Conn& c) {
        HeadParse parsed = c.parser.Resume(c.in);
        if (parsed.outcome == HeadParse::Outcome::incomplete) {
            if (!c.in.empty()) Trickle(id, c);
            return false;
        }
        Untrickle(id, c);
        if (parsed.outcome == HeadParse::Outcome::refused) {
            server.Refused("bad_request");
            Refuse(id, c, parsed.status, parsed.why);
            return true;
        }
        c.in.erase(0, parsed.consumed);
        RequestHead& head = parsed.head;
        const std::string_view path = std::string_view(head.target).substr(0, head.target.find('?'));
        const bool upload = self.service_ && path == score_protocol::kReplayPath && head.method == "POST";
        Job job;
        job.loop = this;
        job.id = id;
        job.since = Clock::now();
        job.kind = KindOf(head.method, head.target);
        job.client = c.address;
        if (c.trusted && !head.forwardedFor.empty()) {
            if (auto client = ForwardedClient(head.forwardedFor)) job.client = *client;
        }
        // Behind a proxy the client is the one it names, not the proxy.
        job.operatorPeer = AddressAllowed(job.client, options.metricsFrom);
        auto refuse = [&](int status, std::string_view why) {
            server.Account(job.kind, status, "ERR|" + std::string(why) + "|", job.since, job.client);
            Refuse(id, c, status, why);
            return true;
        };
        // Only a replay has a body: anywhere else one left unread would be
        // taken for the next request.
        if (!upload && (head.chunked || head.contentLength > 0)) return refuse(400, "body");
        if (upload && (head.chunked || !head.hasContentLength)) return refuse(411, "length");
        if (upload && head.contentLength > score_protocol::kMaxReplayBytes) return refuse(413, "size");
        job.method = std::move(head.method);
        job.target = std::move(head.target);
        job.acceptEncoding = std::move(head.acceptEncoding);
        job.accept = std::move(head.accept);
        job.ifNoneMatch = std::move(head.ifNoneMatch);
        job.keepAlive = head.keepAlive && !draining;
        job.head = job.method == "HEAD";
        if (++c.served >= options.maxRequestsPerConnection) job.keepAlive = false;
        if (upload && head.contentLength > 0) {
            // A token this service never signed, or an expired one, is
            // refused here; one that might bring a result is looked up before
            // any of its body is read.
            if (std::optional<Reply> refusal = self.service_->RefuseUpload(job.target, false)) {
                return refuse(refusal->status, OutcomeOf(refusal->status, refusal->body));
            }
            c.bodyWanted = static_cast<std::size_t>(head.contentLength);
            if (c.in.size() >= c.bodyWanted) {
                // Already here whole (the usual small replay, sent with its
                // head): it holds no slot while it waits, and the store
                // checks its token when it is attached.
                job.body = c.in.substr(0, c.bodyWanted);
                c.in.erase(0, c.bodyWanted);
                c.bodyWanted = 0;
                return Start(id, c, std::move(job));
            }
            c.expectContinue = head.expectContinue;
            c.bodyHolder = c.trusted ? (head.forwardedFor.empty() ? std::string() : AddressHolder(job.client))
                                     : c.holder;
            c.pending = job;
            c.pending.body.clear();
            c.state = State::checking;
            Arm(id, c);
            Watch(id, c);
            job.work = Job::Work::precheck;
            server.Push(std::move(job));
            return false;
        }
        return Start(id, c, std::move(job));
    }

    // An upload's token holds up: its body is read if a slot is free.
    bool BeginBody(std::uint64_t id, Conn& c) {
        if (!server.TakeBodySlot(c.bodyHolder)) {
            const bool everyone = server.bodies.load() >= options.maxBodies;
            server.Refused(everyone ? "bodies" : "bodies_per_address");
            server.Account("upload", 503, "ERR|busy|", c.pending.since, c.pending.client);
            Refuse(id, c, 503, "busy");
            return true;
        }
        c.bodySlot = true;
        c.bodySince = Clock::now();
        c.state = State::body;
        Arm(id, c);
        Watch(id, c);
        if (c.expectContinue && c.in.size() < c.bodyWanted) {
            // The client holds its body back until told to go on (curl
            // does for a second). Best effort: a full socket only costs it
            // that second.
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] const ssize_t n =
                ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        return TakeBody(id, c);
    }

    // A body is complete once its length is in: the request goes on.
    bool TakeBody(std::uint64_t id, Conn& c) {
        if (c.in.size() < c.bodyWanted) {
            Trickle(id, c);
            return false;
        }
        Untrickle(id, c);
        Job job = std::move(c.pending);
        c.pending = Job{};
        job.body = c.in.substr(0, c.bodyWanted);
        job.since = Clock::now();
        c.in.erase(0, c.bodyWanted);
        c.bodyWanted = 0;
        c.bodySlot = false;
        server.GiveBodySlot(c.bodyHolder);
        c.state = State::reading;
        Watch(id, c);
        return Start(id, c, std::move(job));
    }

    // Answers a whole request here when it needs no store, else hands it to
    // a request thread; true when the connection now has an answer to send.
    bool Start(std::uint64_t id, Conn& c, Job job) {
        if (job.kind == "metrics" || job.kind == "health") {
            if ((job.method != "GET" && job.method != "HEAD") ||
                (job.kind == "metrics" && (!job.operatorPeer || !options.metrics))) {
                return Quick(id, c, job, ErrorFor(job.method == "GET" || job.method == "HEAD" ? 404 : 405));
            }
            job.work = job.kind == "metrics" ? Job::Work::metrics : Job::Work::health;
        } else if (!self.service_) {
            return Quick(id, c, job, ErrorFor(404));
        } else if ((job.kind == "page" || job.kind == "download") &&
                   !server.pageLimiter.Allow(job.client, RateLimiter::Clock::now())) {
            server.Refused("page_rate");
            Reply busy;
            busy.status = 429;
            busy.body = "ERR|busy|";
            return Quick(id, c, job, busy);
        } else if (std::optional<Reply> quick = self.service_->HandleWithoutStore(
                       Request{job.method, job.target, job.client, job.acceptEncoding, job.accept, job.ifNoneMatch}, job.body)) {
            // Most requests need no store: answered here, without a hand-over.
            return Quick(id, c, job, *quick);
        }
        c.state = State::working;
        Arm(id, c);
        server.Push(std::move(job));
        return false;
    }

    static Reply ErrorFor(int status) {
        Reply reply;
        reply.status = status;
        reply.body = status == 404 ? "ERR|path|" : "ERR|method|";
        return reply;
    }

    bool Quick(std::uint64_t id, Conn& c, const Job& job, const Reply& reply) {
        server.Account(job.kind, reply.status, reply.body, job.since, job.client);
        Answer(id, c, Serialize(reply, job.head, job.keepAlive), job.keepAlive);
        return true;
    }

    void Finished() {
        std::uint64_t n;
        [[maybe_unused]] const ssize_t r = ::read(wakeFd, &n, sizeof n);
        std::deque<Done> ready;
        std::deque<std::pair<int, sockaddr_storage>> arrived;
        {
            std::lock_guard lock(mutex);
            ready.swap(done);
            arrived.swap(incoming);
        }
        for (auto& [fd, sa] : arrived) {
            if (draining) {
                ::close(fd);
                --count;
            } else {
                Adopt(fd, sa, true);
            }
        }
        for (Done& d : ready) {
            auto it = conns.find(d.id);
            if (it == conns.end()) continue;
            Conn& c = it->second;
            if (c.state == State::orphaned) {
                Close(d.id);
                continue;
            }
            if (d.precheck) {
                if (c.state != State::checking) continue;
                if (!d.bytes.empty()) {
                    c.in.clear();
                    c.parser.Reset();
                    Answer(d.id, c, std::move(d.bytes), false);
                } else if (draining) {
                    Refuse(d.id, c, 503, "busy");
                } else {
                    BeginBody(d.id, c);
                }
            } else {
                Answer(d.id, c, std::move(d.bytes), d.keepAlive);
            }
            Advance(d.id);
        }
    }

    // Closes connections past their deadline: a head too slow, an idle
    // keep-alive, a body too slow, a reply the client does not take.
    void Expire() {
        const auto now = Clock::now();
        while (!timers.empty() && timers.top().at <= now) {
            const Timer t = timers.top();
            timers.pop();
            auto it = conns.find(t.id);
            if (it == conns.end()) continue;
            if (it->second.deadline != t.at) {
                if (it->second.pollAt == t.at) {
                    // A trickling connection's turn: what came meanwhile.
                    it->second.pollAt = Clock::time_point::max();
                    Read(t.id, it->second);
                }
                continue;  // moved on
            }
            const State state = it->second.state;
            const bool idle = state == State::reading && it->second.in.empty();
            if (!idle) {
                server.Refused(state == State::reading ? "head_deadline"
                               : state == State::body  ? "body_deadline"
                                                       : "write_deadline");
            }
            Close(t.id);
        }
    }

    // How long epoll may wait: until the next deadline, a second at most.
    int WaitMs() const {
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        if (!timers.empty()) next = std::min(next, timers.top().at);
        if (acceptPaused) next = std::min(next, acceptResumes);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long>(left, 0, 1000));
    }

    void Dispatch(const epoll_event& event) {
        const std::uint64_t id = event.data.u64;
        if (id == 0) {
            Accept();
            return;
        }
        if (id == 1) {
            Finished();
            return;
        }
        auto it = conns.find(id);
        if (it == conns.end()) return;
        Conn& c = it->second;
        const std::uint32_t e = event.events;
        if (e & (EPOLLERR | EPOLLHUP)) {
            if (c.state == State::working || c.state == State::checking) {
                // Its answer has nowhere to go; reported whatever the mask,
                // so it leaves the set until then.
                c.state = State::orphaned;
                epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
            } else {
                Close(id);
            }
            return;
        }
        if (e & EPOLLOUT) {
            Advance(id);
        } else if (e & (EPOLLIN | EPOLLRDHUP)) {
            Read(id, c);  // while working: pipelined requests, up to the cap
        }
    }

    bool Open() {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        if (index == 0) {
            ev.data.u64 = 0;
            epoll_ctl(epoll, EPOLL_CTL_ADD, self.listenFd_, &ev);
        }
        ev.data.u64 = 1;
        epoll_ctl(epoll, EPOLL_CTL_ADD, wakeFd, &ev);
        return true;
    }

    void Serve() {
        epoll_event events[256];
        while (!self.stop_.load()) {
            const int n = epoll_wait(epoll, events, 256, WaitMs());
            for (int i = 0; i < n && !self.stop_.load(); ++i) Dispatch(events[i]);
            Expire();
            if (acceptPaused && Clock::now() >= acceptResumes) {
                epoll_event listen{};
                listen.events = EPOLLIN;
                listen.data.u64 = 0;
                epoll_ctl(epoll, EPOLL_CTL_ADD, self.listenFd_, &listen);
                acceptPaused = false;
            }
        }
    }

    // Stopping: no new connection or request, and until `end` for the
    // answers under way.
    void Drain(Clock::time_point end) {
        draining = true;
        if (index == 0 && !acceptPaused) epoll_ctl(epoll, EPOLL_CTL_DEL, self.listenFd_, nullptr);
        std::vector<std::uint64_t> idle;
        for (auto& [id, c] : conns) {
            if (c.state == State::reading || c.state == State::body || c.state == State::checking) {
                idle.push_back(id);
            }
        }
        for (std::uint64_t id : idle) Close(id);
        epoll_event events[256];
        while (!conns.empty() && Clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            const int n = epoll_wait(epoll, events, 256, static_cast<int>(std::max<long>(1, left.count())));
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 != 0) Dispatch(events[i]);
            }
        }
    }

    // After the request threads were told to stop: whatever is still with
    // the store is answered 503 (it may or may not be stored; it was never
    // answered OK) and everything is closed.
    void Finish() {
        const std::string unavailable = ErrorReply(503, "storage");
        for (auto& [id, c] : conns) {
            if (c.state == State::working) {
                [[maybe_unused]] const ssize_t n =
                    ::send(c.fd, unavailable.data(), unavailable.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        }
        std::vector<std::uint64_t> ids;
        for (auto& [id, c] : conns) ids.push_back(id);
        for (std::uint64_t id : ids) Close(id);
        std::lock_guard lock(mutex);
        for (auto& [fd, sa] : incoming) ::close(fd);
        incoming.clear();
        ::close(epoll);
    }
};

void HttpFrontEnd::Server::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex);
            work.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        Done d{job.id, {}, job.keepAlive};
        if (job.work == Job::Work::precheck) {
            d.precheck = true;
            if (std::optional<Reply> refusal = self.service_->RefuseUpload(job.target, true)) {
                Account(job.kind, refusal->status, refusal->body, job.since, job.client);
                d.bytes = Serialize(*refusal, false, false);
            }
        } else {
            Reply reply;
            if (job.work == Job::Work::metrics) {
                reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
                reply.body = options.metrics->Render();
            } else if (job.work == Job::Work::health) {
                const std::string why = self.service_ ? self.service_->Health()
                                        : options.health ? options.health()
                                                         : std::string();
                // Said in the log when it changes, not at every monitor's look.
                if (healthy.exchange(why.empty()) != why.empty()) {
                    Log(why.empty() ? LogLine("healthy") : LogLine("unhealthy", {{"why", why}}));
                }
                if (why.empty()) {
                    reply.body = "ok\n";
                } else {
                    // The store's own words only to operators: they may name hosts.
                    reply.status = 503;
                    if (self.service_ && options.metrics) {
                        options.metrics->Add("brimhollow_scores_storage_errors_total",
                                             Labels({{"operation", "health"}}));
                    }
                    // Others get the part at fault only ("store", "checker").
                    const std::string part = self.service_ ? "storage" : why.substr(0, why.find(':'));
                    reply.body = "unavailable: " + (job.operatorPeer ? why : part) + "\n";
                }
            } else {
                reply = self.service_->Handle(Request{job.method, job.target, job.client, job.acceptEncoding, job.accept, job.ifNoneMatch},
                                              job.body);
            }
            Account(job.kind, reply.status, reply.body, job.since, job.client);
            d.bytes = Serialize(reply, job.head, job.keepAlive);
        }
        {
            std::lock_guard lock(job.loop->mutex);
            job.loop->done.push_back(std::move(d));
        }
        job.loop->Wake();
    }
    std::lock_guard lock(jobsMutex);
    if (--workersRunning == 0) workersGone.notify_all();
}

// False when it could not serve; `abandoned` when request threads were
// left in the store (they still use this object and the service).
bool HttpFrontEnd::Server::Run(bool& abandoned) {
    const int n = static_cast<int>(self.wakeFds_.size());
    for (int i = 0; i < n; ++i) {
        const int share = std::max(1, (options.maxConnections + n - 1) / n);
        loops.push_back(std::make_unique<Loop>(*this, i, self.wakeFds_[static_cast<std::size_t>(i)], share));
        if (!loops.back()->Open()) return false;
    }
    if (options.metrics) {
        options.metrics->Read("brimhollow_scores_connections_open", "Connections open now.",
                              [this] { return std::vector<std::pair<std::string, double>>{{"", double(open.load())}}; });
    }
    const int workers = options.threads < 1 ? 1 : options.threads;
    workersRunning = workers;
    for (int i = 0; i < workers; ++i) threads.emplace_back(&Server::Worker, this);

    std::atomic<Clock::time_point> stopAt{Clock::time_point::max()};
    auto serve = [&](Loop& loop) {
        loop.Serve();
        // Every loop drains to the same end, a grace from the stop.
        Clock::time_point expected = Clock::time_point::max();
        stopAt.compare_exchange_strong(expected, Clock::now() + options.stopGrace);
        loop.Drain(stopAt.load());
    };
    std::vector<std::thread> others;
    for (int i = 1; i < n; ++i) others.emplace_back(serve, std::ref(*loops[static_cast<std::size_t>(i)]));
    serve(*loops[0]);
    for (std::thread& t : others) t.join();
    {
        std::lock_guard lock(jobsMutex);
        stopping = true;
        jobs.clear();
    }
    work.notify_all();
    for (auto& loop : loops) loop->Finish();
    {
        std::unique_lock lock(jobsMutex);
        abandoned = !workersGone.wait_for(lock, std::chrono::milliseconds(200), [this] { return workersRunning == 0; });
    }
    if (options.metrics) options.metrics->Read("brimhollow_scores_connections_open", "Connections open now.", nullptr);
    for (std::thread& t : threads) {
        if (abandoned) {
            t.detach();
        } else {
            t.join();
        }
    }
    return true;
}

bool AddressAllowed(const std::string& address, const std::vector<std::string>& allowed) {
    unsigned char mine[16] = {};
    int family = AF_INET6;
    if (inet_pton(AF_INET, address.c_str(), mine) == 1) {
        family = AF_INET;
    } else if (inet_pton(AF_INET6, address.c_str(), mine) != 1) {
        return false;
    } else if (IN6_IS_ADDR_V4MAPPED(reinterpret_cast<in6_addr*>(mine))) {
        std::memmove(mine, mine + 12, 4);
        family = AF_INET;
    }
    for (const std::string& entry : allowed) {
        const std::size_t slash = entry.find('/');
        const std::string base = entry.substr(0, slash);
        unsigned char theirs[16] = {};
        const int theirFamily = base.find(':') == std::string::npos ? AF_INET : AF_INET6;
        if (theirFamily != family || inet_pton(theirFamily, base.c_str(), theirs) != 1) continue;
        const int bits = family == AF_INET ? 32 : 128;
        int prefix = bits;
        if (slash != std::string::npos) {
            const std::string_view digits = std::string_view(entry).substr(slash + 1);
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
            if (ec != std::errc() || end != digits.data() + digits.size() || prefix < 0 || prefix > bits) continue;
        }
        bool same = true;
        for (int b = 0; b < prefix && same; ++b) {
            const int mask = 0x80 >> (b % 8);
            same = (mine[b / 8] & mask) == (theirs[b / 8] & mask);
        }
        if (same) return true;
    }
    return false;
}

HttpFrontEnd::HttpFrontEnd(ScoreService& service, const HttpOptions& options)
    : service_(&service), options_(options) {}

HttpFrontEnd::HttpFrontEnd(const HttpOptions& options) : service_(nullptr), options_(options) {}

HttpFrontEnd::~HttpFrontEnd() {
    if (listenFd_ >= 0) ::close(listenFd_);
    // Abandoned request threads may still wake their loops: theirs stay open.
    if (!abandoned_.load()) {
        for (int fd : wakeFds_) ::close(fd);
    }
}

int HttpFrontEnd::Bind() {
    sockaddr_storage sa{};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
    if (inet_pton(AF_INET, options_.listen.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(options_.port));
        len = sizeof *v4;
    } else if (inet_pton(AF_INET6, options_.listen.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(options_.port));
        len = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return -1;
    }
    listenFd_ = fd;
    const int loops = options_.loops > 0 ? options_.loops : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (int i = 0; i < loops; ++i) {
        const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake < 0) return -1;
        wakeFds_.push_back(wake);
    }
    return ntohs(sa.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

bool HttpFrontEnd::Run() {
    if (listenFd_ < 0 || wakeFds_.empty()) return false;
    // Request threads left in a stalled store still use the server: then it
    // is left to the process's exit.
    auto* server = new Server(*this);
    bool abandoned = false;
    const bool served = server->Run(abandoned);
    abandoned_.store(abandoned);
    if (!abandoned) delete server;
    return served;
}

void HttpFrontEnd::Stop() {
    stop_.store(true);
    const std::uint64_t one = 1;
    for (int fd : wakeFds_) {
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

}  // namespace scores
