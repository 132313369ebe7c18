#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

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
        case 414: return "URI Too Long";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
    }
    return "Error";
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether a comma-separated header value holds `token`.
bool HasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (SameText(Trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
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
    const std::string last(Trim(comma == std::string_view::npos ? value : value.substr(comma + 1)));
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
    if (!reply.location.empty()) {
        out += "\r\nLocation: ";
        out += reply.location;
    }
    if (reply.status == 405) out += "\r\nAllow: GET, HEAD";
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
        std::string method, target, client, acceptEncoding;
        bool head = false;
        bool keepAlive = true;
    };
    struct Done {
        std::uint64_t id;
        std::string bytes;
        bool keepAlive;
    };
    struct Conn {
        int fd = -1;
        std::string address;
        bool trusted = false;
        std::string in;
        std::string out;
        std::size_t sent = 0;
        bool busy = false;         // a request is with a request thread
        bool closeAfter = false;   // close once `out` is sent
        bool readDone = false;     // the peer has finished sending
        bool dead = false;         // the connection broke while busy
        bool parsing = false;      // Parse is on the stack
        bool paused = false;       // the buffer is full: nothing is read until it drains
        std::uint32_t events = EPOLLIN | EPOLLRDHUP;  // what epoll watches for
        int served = 0;
        Clock::time_point waitingSince;  // for the next request's head
        Clock::time_point writingSince;
    };

    HttpFrontEnd& self;
    const HttpOptions& options;
    int epoll = -1;
    std::unordered_map<std::uint64_t, Conn> conns;
    std::unordered_map<std::string, int> perAddress;
    std::uint64_t nextId = 2;  // 0: the listening socket, 1: the wake-up
    bool acceptPaused = false;
    Clock::time_point acceptResumes;

    std::mutex mutex;
    std::condition_variable work;
    std::deque<Job> jobs;
    std::deque<Done> done;
    bool stopping = false;
    std::vector<std::thread> threads;

    Loop(HttpFrontEnd& s) : self(s), options(s.options_) {}

    void Worker() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const Reply reply =
                self.service_.Handle(Request{job.method, job.target, job.client, job.acceptEncoding});
            Done d{job.id, Serialize(reply, job.head, job.keepAlive), job.keepAlive};
            {
                std::lock_guard lock(mutex);
                done.push_back(std::move(d));
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(self.wakeFd_, &one, sizeof one);
        }
    }

    // EPOLLRDHUP is level-triggered: once the peer has finished sending it
    // is no longer asked for.
    // Only a change of the mask costs a system call.
    void Watch(std::uint64_t id, Conn& c, std::uint32_t events) {
        events |= c.readDone || c.paused ? 0u : static_cast<std::uint32_t>(EPOLLRDHUP);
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
        if (!c.trusted) {
            auto a = perAddress.find(c.address);
            if (a != perAddress.end() && --a->second <= 0) perAddress.erase(a);
        }
        conns.erase(it);
    }

    // Closes a connection that has nothing more to do: its peer finished
    // sending and every request it sent is answered.
    void CloseIfDone(std::uint64_t id) {
        auto it = conns.find(id);
        if (it != conns.end() && it->second.readDone && !it->second.busy && it->second.out.empty()) {
            Close(id);
        }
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
            if (static_cast<int>(conns.size()) >= options.maxConnections ||
                (!trusted && perAddress.contains(address) && perAddress[address] >= options.maxPerAddress)) {
                ::close(fd);
                continue;
            }
            if (!trusted) ++perAddress[address];
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::uint64_t id = nextId++;
            Conn& c = conns[id];
            c.fd = fd;
            c.address = std::move(address);
            c.trusted = trusted;
            c.waitingSince = Clock::now();
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = id;
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        }
    }

    // Sends what is pending; the connection may be closed on return.
    void Flush(std::uint64_t id, Conn& c) {
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                Watch(id, c, EPOLLOUT);
                return;
            }
            Close(id);
            return;
        }
        c.out.clear();
        c.sent = 0;
        if (c.closeAfter) {
            Close(id);
            return;
        }
        c.waitingSince = Clock::now();
        if (c.paused && c.in.size() <= options.maxHeaderBytes) c.paused = false;
        Watch(id, c, c.readDone || c.paused ? 0u : static_cast<std::uint32_t>(EPOLLIN));
        if (c.parsing) return;  // the loop in Parse takes the next request
        Parse(id, c);           // a pipelined request may be waiting already
        CloseIfDone(id);
    }

    void Answer(std::uint64_t id, Conn& c, std::string bytes, bool keepAlive) {
        c.out = std::move(bytes);
        c.sent = 0;
        c.closeAfter = !keepAlive;
        c.writingSince = Clock::now();
        Flush(id, c);
    }

    void Refuse(std::uint64_t id, Conn& c, int status, std::string_view why) {
        c.in.clear();
        Answer(id, c, ErrorReply(status, why), false);
    }

    void Read(std::uint64_t id, Conn& c) {
        char buffer[4096];
        while (c.in.size() <= options.maxHeaderBytes + 4) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                if (static_cast<std::size_t>(n) < sizeof buffer) break;  // nothing more for now
                continue;
            }
            if (n == 0) {
                c.readDone = true;
                Watch(id, c, 0);
                break;
            }
            if (errno == EAGAIN || errno == EINTR) break;
            Close(id);
            return;
        }
        if (c.in.size() > options.maxHeaderBytes + 4 && !c.readDone) {
            // Pipelined requests beyond this wait in the socket, not in
            // memory (and a head this long is refused when its turn comes).
            c.paused = true;
            Watch(id, c, 0);
        }
        Parse(id, c);
        CloseIfDone(id);
    }

    // Answers every whole request waiting in the buffer that needs no store,
    // in order, and hands the first that does to a request thread. A loop,
    // not a recursion through Flush, however many requests are pipelined.
    void Parse(std::uint64_t id, Conn& c) {
        if (c.parsing) return;
        Conn* conn = &c;
        conn->parsing = true;
        while (ParseOne(id, *conn)) {
            auto it = conns.find(id);
            if (it == conns.end()) return;
            conn = &it->second;
        }
        auto it = conns.find(id);
        if (it != conns.end()) it->second.parsing = false;
    }

    // Takes the next whole request head from the buffer; true when it was
    // answered at once and the next may follow.
    bool ParseOne(std::uint64_t id, Conn& c) {
        if (c.busy || !c.out.empty()) return false;
        const std::size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.in.size() > options.maxHeaderBytes) Refuse(id, c, 431, "header");
            return false;
        }
        if (end + 4 > options.maxHeaderBytes) {
            Refuse(id, c, 431, "header");
            return false;
        }
        const std::string head = c.in.substr(0, end);
        c.in.erase(0, end + 4);

        std::string_view rest = head;
        const std::size_t lineEnd = rest.find("\r\n");
        const std::string_view line = rest.substr(0, lineEnd);
        rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
            Refuse(id, c, 400, "request");
            return false;
        }
        Job job;
        job.id = id;
        job.method = line.substr(0, sp1);
        const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string_view version = line.substr(sp2 + 1);
        if (target.size() > options.maxTargetBytes) {
            Refuse(id, c, 414, "target");
            return false;
        }
        if (target.empty() || target[0] != '/') {
            Refuse(id, c, 400, "target");
            return false;
        }
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            Refuse(id, c, 505, "version");
            return false;
        }
        job.target = target;
        job.client = c.address;
        job.keepAlive = version == "HTTP/1.1";
        job.head = job.method == "HEAD";
        std::size_t lines = 0;
        while (!rest.empty()) {
            const std::size_t e = rest.find("\r\n");
            const std::string_view h = rest.substr(0, e);
            rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
            if (++lines > options.maxHeaderLines) {
                Refuse(id, c, 431, "header");
                return false;
            }
            const std::size_t colon = h.find(':');
            if (colon == std::string_view::npos || colon == 0 || h[0] == ' ' || h[0] == '\t') {
                Refuse(id, c, 400, "header");
                return false;
            }
            const std::string_view name = h.substr(0, colon);
            const std::string_view value = Trim(h.substr(colon + 1));
            if (SameText(name, "Connection")) {
                if (HasToken(value, "close")) job.keepAlive = false;
                if (HasToken(value, "keep-alive")) job.keepAlive = true;
            } else if (SameText(name, "Accept-Encoding")) {
                job.acceptEncoding = value;
            } else if (SameText(name, "Transfer-Encoding") ||
                       (SameText(name, "Content-Length") && value != "0")) {
                // Nothing here takes a body, and one left unread would be
                // taken for the next request.
                Refuse(id, c, 400, "body");
                return false;
            } else if (c.trusted && SameText(name, "X-Forwarded-For")) {
                if (auto client = ForwardedClient(value)) job.client = *client;
            }
        }
        if (++c.served >= options.maxRequestsPerConnection) job.keepAlive = false;
        // Most requests need no store: answered here, without a hand-over.
        if (std::optional<Reply> quick = self.service_.HandleWithoutStore(
                Request{job.method, job.target, job.client, job.acceptEncoding})) {
            Answer(id, c, Serialize(*quick, job.head, job.keepAlive), job.keepAlive);
            return true;
        }
        c.busy = true;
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
            it->second.busy = false;
            if (it->second.dead) {
                Close(d.id);
                continue;
            }
            Answer(d.id, it->second, std::move(d.bytes), d.keepAlive);
        }
    }

    // Closes connections past their deadline: a head too slow, an idle
    // keep-alive, a reply the client does not take.
    void Expire() {
        const auto now = Clock::now();
        std::vector<std::uint64_t> late;
        for (auto& [id, c] : conns) {
            if (c.busy) continue;
            if (!c.out.empty()) {
                if (now - c.writingSince > options.writeTimeout) late.push_back(id);
            } else if (c.in.empty() ? now - c.waitingSince > options.idleTimeout
                                    : now - c.waitingSince > options.headerDeadline) {
                late.push_back(id);
            }
        }
        for (std::uint64_t id : late) Close(id);
    }

    bool Run() {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        epoll_ctl(epoll, EPOLL_CTL_ADD, self.listenFd_, &ev);
        ev.data.u64 = 1;
        epoll_ctl(epoll, EPOLL_CTL_ADD, self.wakeFd_, &ev);
        const int workers = options.threads < 1 ? 1 : options.threads;
        for (int i = 0; i < workers; ++i) threads.emplace_back(&Loop::Worker, this);

        epoll_event events[256];
        auto lastSweep = Clock::now();
        while (!self.stop_.load()) {
            const int n = epoll_wait(epoll, events, 256, 100);
            for (int i = 0; i < n && !self.stop_.load(); ++i) {
                const std::uint64_t id = events[i].data.u64;
                if (id == 0) {
                    Accept();
                    continue;
                }
                if (id == 1) {
                    Finished();
                    continue;
                }
                auto it = conns.find(id);
                if (it == conns.end()) continue;
                Conn& c = it->second;
                const std::uint32_t e = events[i].events;
                if (e & (EPOLLERR | EPOLLHUP)) {
                    if (c.busy) {
                        // Its answer has nowhere to go; reported whatever the
                        // mask, so it leaves the set until then.
                        c.dead = true;
                        epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
                    } else {
                        Close(id);
                    }
                    continue;
                }
                if (e & EPOLLOUT) {
                    Flush(id, c);
                } else if (e & (EPOLLIN | EPOLLRDHUP)) {
                    Read(id, c);  // while busy: pipelined requests, up to the cap
                }
            }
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
        {
            std::lock_guard lock(mutex);
            stopping = true;
            jobs.clear();
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        std::vector<std::uint64_t> ids;
        for (auto& [id, c] : conns) ids.push_back(id);
        for (std::uint64_t id : ids) Close(id);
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
    Loop loop(*this);
    return loop.Run();
}

void HttpFrontEnd::Stop() {
    stop_.store(true);
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

}  // namespace scores
