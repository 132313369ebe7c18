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
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "http_head.h"
#include "net/score_protocol.h"
#include "score_service.h"

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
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
    out += "\r\nContent-Type: ";
    out += reply.contentType;
    out += "\r\nContent-Length: ";
    out += std::to_string(reply.body.size());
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
    out += "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
           "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\nConnection: ";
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

}  // namespace

struct HttpFrontEnd::Loop {
    struct Job {
        std::uint64_t id;
        std::string method, target, client, acceptEncoding, body;
        bool head = false;
        bool keepAlive = true;
    };
    struct Done {
        std::uint64_t id;
        std::string bytes;
        bool keepAlive;
    };
    // Where a connection is in its exchange.
    enum class State {
        reading,   // waiting for (the rest of) a request head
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
        std::string out;
        std::size_t sent = 0;
        std::uint32_t events = EPOLLIN | EPOLLRDHUP;  // what epoll watches for
        int served = 0;
        Clock::time_point waitingSince;  // for the next request's head
        Clock::time_point writingSince;
        Job pending;  // while taking a body: its request
        std::size_t bodyWanted = 0;
        Clock::time_point bodySince;
    };

    HttpFrontEnd& self;
    const HttpOptions& options;
    int epoll = -1;
    std::unordered_map<std::uint64_t, Conn> conns;
    std::unordered_map<std::string, int> perAddress;
    std::uint64_t nextId = 2;  // 0: the listening socket, 1: the wake-up
    bool acceptPaused = false;
    Clock::time_point acceptResumes;
    bool draining = false;  // stopping: answers are finished, nothing new is taken
    int bodies = 0;         // connections in State::body

    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable workersGone;
    std::deque<Job> jobs;
    std::deque<Done> done;
    bool stopping = false;
    int workersRunning = 0;
    std::vector<std::thread> threads;

    Loop(HttpFrontEnd& s) : self(s), options(s.options_) {}

    void Worker() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const Reply reply =
                self.service_.Handle(Request{job.method, job.target, job.client, job.acceptEncoding}, job.body);
            Done d{job.id, Serialize(reply, job.head, job.keepAlive), job.keepAlive};
            {
                std::lock_guard lock(mutex);
                done.push_back(std::move(d));
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(self.wakeFd_, &one, sizeof one);
        }
        std::lock_guard lock(mutex);
        if (--workersRunning == 0) workersGone.notify_all();
    }

    bool Full(const Conn& c) const {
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
            if (!blockedOnWrite) events |= EPOLLIN;
        }
        if (events == c.events) return;
        c.events = events;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = id;
        epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &ev);
    }

    void Close(std::uint64_t id) {
        auto it = conns.find(id);
        if (it == conns.end()) return;
        Conn& c = it->second;
        ::close(c.fd);  // also leaves the epoll set
        if (c.state == State::body) --bodies;
        if (!c.trusted) {
            auto a = perAddress.find(c.holder);
            if (a != perAddress.end() && --a->second <= 0) perAddress.erase(a);
        }
        conns.erase(it);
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
        const std::size_t batch =
            std::min(waiting.size(), static_cast<std::size_t>(std::max(1, options.maxConnections / 16)));
        std::nth_element(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(batch), waiting.end());
        for (std::size_t i = 0; i < batch; ++i) Close(waiting[i].second);
    }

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
                }
                return;
            }
            std::string address = AddressOf(sa);
            bool trusted = false;
            for (const std::string& p : options.trustedProxies) trusted = trusted || p == address;
            std::string holder = trusted ? std::string() : AddressHolder(address);
            if (!trusted && perAddress.contains(holder) && perAddress[holder] >= options.maxPerAddress) {
                ::close(fd);
                continue;
            }
            if (static_cast<int>(conns.size()) >= options.maxConnections) MakeRoom();
            if (static_cast<int>(conns.size()) >= options.maxConnections) {
                ::close(fd);
                continue;
            }
            if (!trusted) ++perAddress[holder];
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::uint64_t id = nextId++;
            Conn& c = conns[id];
            c.fd = fd;
            c.address = std::move(address);
            c.holder = std::move(holder);
            c.trusted = trusted;
            c.waitingSince = Clock::now();
            epoll_event ev{};
            ev.events = c.events;
            ev.data.u64 = id;
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        }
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

    void Answer(Conn& c, std::string bytes, bool keepAlive) {
        c.out = std::move(bytes);
        c.sent = 0;
        c.state = keepAlive ? State::writing : State::closing;
        c.writingSince = Clock::now();
    }

    void Refuse(Conn& c, int status, std::string_view why) {
        c.in.clear();
        Answer(c, ErrorReply(status, why), false);
    }

    void Read(std::uint64_t id, Conn& c) {
        char buffer[4096];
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
        // Pipelined requests beyond the cap wait in the socket, not in
        // memory (and a head this long is refused when its turn comes).
        Watch(id, c);
        Advance(id);
    }

    // Takes the next request head from the buffer; true when the connection
    // now has an answer to send (the request's, or a refusal).
    bool ParseOne(std::uint64_t id, Conn& c) {
        HeadLimits limits;
        limits.maxHeaderBytes = options.maxHeaderBytes;
        limits.maxHeaderLines = options.maxHeaderLines;
        limits.maxTargetBytes = options.maxTargetBytes;
        HeadParse parsed = ParseRequestHead(c.in, limits);
        if (parsed.outcome == HeadParse::Outcome::refused) {
            Refuse(c, parsed.status, parsed.why);
            return true;
        }
        if (parsed.outcome == HeadParse::Outcome::incomplete) return false;
        c.in.erase(0, parsed.consumed);
        RequestHead& head = parsed.head;
        const std::string_view path = std::string_view(head.target).substr(0, head.target.find('?'));
        const bool upload = path == score_protocol::kReplayPath && head.method == "POST";
        // Only a replay has a body: anywhere else one left unread would be
        // taken for the next request.
        if (!upload && (head.chunked || head.contentLength > 0)) {
            Refuse(c, 400, "body");
            return true;
        }
        if (upload && (head.chunked || !head.hasContentLength)) {
            Refuse(c, 411, "length");
            return true;
        }
        if (upload && head.contentLength > score_protocol::kMaxReplayBytes) {
            Refuse(c, 413, "size");
            return true;
        }
        if (upload && bodies >= options.maxBodies) {
            Refuse(c, 503, "busy");
            return true;
        }
        Job job;
        job.id = id;
        job.method = std::move(head.method);
        job.target = std::move(head.target);
        job.client = c.address;
        if (c.trusted && !head.forwardedFor.empty()) {
            if (auto client = ForwardedClient(head.forwardedFor)) job.client = *client;
        }
        job.acceptEncoding = std::move(head.acceptEncoding);
        job.keepAlive = head.keepAlive && !draining;
        job.head = job.method == "HEAD";
        if (++c.served >= options.maxRequestsPerConnection) job.keepAlive = false;
        if (upload && head.contentLength > 0) {
            c.pending = std::move(job);
            c.bodyWanted = static_cast<std::size_t>(head.contentLength);
            c.bodySince = Clock::now();
            c.state = State::body;
            ++bodies;
            Watch(id, c);
            if (head.expectContinue && c.in.size() < c.bodyWanted) {
                // The client holds its body back until told to go on (curl
                // does for a second). Best effort: a full socket only costs it
                // that second.
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] const ssize_t n =
                    ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            return TakeBody(id, c);
        }
        return Start(c, std::move(job));
    }

    // A body is complete once its length is in: the request goes on.
    bool TakeBody(std::uint64_t id, Conn& c) {
        if (c.in.size() < c.bodyWanted) return false;
        Job job = std::move(c.pending);
        c.pending = Job{};
        job.body = c.in.substr(0, c.bodyWanted);
        c.in.erase(0, c.bodyWanted);
        c.bodyWanted = 0;
        c.state = State::reading;
        --bodies;
        Watch(id, c);
        return Start(c, std::move(job));
    }

    // Answers a whole request here when it needs no store, else hands it to
    // a request thread; true when the connection now has an answer to send.
    bool Start(Conn& c, Job job) {
        // Most requests need no store: answered here, without a hand-over.
        if (std::optional<Reply> quick = self.service_.HandleWithoutStore(
                Request{job.method, job.target, job.client, job.acceptEncoding}, job.body)) {
            Answer(c, Serialize(*quick, job.head, job.keepAlive), job.keepAlive);
            return true;
        }
        c.state = State::working;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        work.notify_one();
        return false;
    }

    void Finished() {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = ::read(self.wakeFd_, &count, sizeof count);
        std::deque<Done> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(done);
        }
        for (Done& d : ready) {
            auto it = conns.find(d.id);
            if (it == conns.end()) continue;
            if (it->second.state == State::orphaned) {
                Close(d.id);
                continue;
            }
            Answer(it->second, std::move(d.bytes), d.keepAlive);
            Advance(d.id);
        }
    }

    // Closes connections past their deadline: a head too slow, an idle
    // keep-alive, a reply the client does not take.
    void Expire() {
        const auto now = Clock::now();
        std::vector<std::uint64_t> late;
        for (auto& [id, c] : conns) {
            if (c.state == State::working || c.state == State::orphaned) continue;
            if (c.state == State::body) {
                if (now - c.bodySince > options.bodyDeadline) late.push_back(id);
            } else if (c.state != State::reading) {
                if (now - c.writingSince > options.writeTimeout) late.push_back(id);
            } else if (c.in.empty() ? now - c.waitingSince > options.idleTimeout
                                    : now - c.waitingSince > options.headerDeadline) {
                late.push_back(id);
            }
        }
        for (std::uint64_t id : late) Close(id);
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
            if (c.state == State::working) {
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

    // Stopping: no new connection or request, a moment for the answers
    // under way, then whatever is still with the store is answered 503 (it
    // may or may not be stored; it was never answered OK) and everything is
    // closed. False when a request thread is still stuck in the store.
    bool Drain() {
        draining = true;
        epoll_ctl(epoll, EPOLL_CTL_DEL, self.listenFd_, nullptr);
        std::vector<std::uint64_t> idle;
        for (auto& [id, c] : conns) {
            if (c.state == State::reading || c.state == State::body) idle.push_back(id);
        }
        for (std::uint64_t id : idle) Close(id);
        const auto end = Clock::now() + options.stopGrace;
        epoll_event events[256];
        while (!conns.empty() && Clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            const int n = epoll_wait(epoll, events, 256, static_cast<int>(std::max<long>(1, left.count())));
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 != 0) Dispatch(events[i]);
            }
        }
        {
            std::lock_guard lock(mutex);
            stopping = true;
            jobs.clear();
        }
        work.notify_all();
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
        std::unique_lock lock(mutex);
        return workersGone.wait_for(lock, std::chrono::milliseconds(200), [this] { return workersRunning == 0; });
    }

    // False when it could not serve; `abandoned` when request threads were
    // left in the store (they still use this object and the service).
    bool Run(bool& abandoned) {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        epoll_ctl(epoll, EPOLL_CTL_ADD, self.listenFd_, &ev);
        ev.data.u64 = 1;
        epoll_ctl(epoll, EPOLL_CTL_ADD, self.wakeFd_, &ev);
        const int workers = options.threads < 1 ? 1 : options.threads;
        workersRunning = workers;
        for (int i = 0; i < workers; ++i) threads.emplace_back(&Loop::Worker, this);

        epoll_event events[256];
        auto lastSweep = Clock::now();
        while (!self.stop_.load()) {
            const int n = epoll_wait(epoll, events, 256, 100);
            for (int i = 0; i < n && !self.stop_.load(); ++i) Dispatch(events[i]);
            if (Clock::now() - lastSweep > std::chrono::milliseconds(100)) {
                lastSweep = Clock::now();
                Expire();
                if (acceptPaused && lastSweep >= acceptResumes) {
                    epoll_event listen{};
                    listen.events = EPOLLIN;
                    listen.data.u64 = 0;
                    epoll_ctl(epoll, EPOLL_CTL_ADD, self.listenFd_, &listen);
                    acceptPaused = false;
                }
            }
        }
        abandoned = !Drain();
        for (std::thread& t : threads) {
            if (abandoned) {
                t.detach();
            } else {
                t.join();
            }
        }
        ::close(epoll);
        return true;
    }
};

HttpFrontEnd::HttpFrontEnd(ScoreService& service, const HttpOptions& options)
    : service_(service), options_(options) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpFrontEnd::~HttpFrontEnd() {
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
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
    return ntohs(sa.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

bool HttpFrontEnd::Run() {
    if (listenFd_ < 0 || wakeFd_ < 0) return false;
    // Request threads left in a stalled store still use the loop: then it
    // is left to the process's exit.
    auto* loop = new Loop(*this);
    bool abandoned = false;
    const bool served = loop->Run(abandoned);
    abandoned_.store(abandoned);
    if (!abandoned) delete loop;
    return served;
}

void HttpFrontEnd::Stop() {
    stop_.store(true);
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

}  // namespace scores
