// The real service process on 127.0.0.1 against hostile clients: slow heads,
// floods of header lines, many ranges, compressing clients, pipelining, too
// many connections, an unwritable database. Each attack is bounded in count
// and time; meanwhile a player's version request must be answered promptly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/conn_thread.h"
#include "support/sanitizers.h"
#include "http_server.h"
#include "support/loopback.h"
#include "support/service_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ConnectFrom;
using test_support::ReadUntilClosed;
using test_support::ServiceProcess;

const std::string kPage = "/cgi/version.pl?prg=Brimhollow&show&type=0";

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One request on its own connection; the whole reply, head and body.
std::string Exchange(int port, const std::string& request) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    SendAll(fd, request);
    std::string reply = ReadUntilClosed(fd);
    ::close(fd);
    return reply;
}

std::string BodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A player's version request through the game's own client, as the game makes it.
bool PlayerServed(const ServiceProcess& service, std::chrono::milliseconds within = 3000ms) {
    WebClient client;
    std::atomic<bool> abort{false};
    const auto reply = client.Get(VersionRequestUrl(service.Root()), within, within, abort);
    return reply.ok && ParseVersionReply(reply.body).has_value();
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = (std::filesystem::temp_directory_path() /
               ("brim_hostile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
                  .string();
        Remove();
    }
    void TearDown() override { Remove(); }
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_ + suffix);
    }
    std::string db_;
};

TEST_F(HostileTest, SlowHeadsHoldNobodyAndSigtermEndsItWithThemConnected) {
    ServiceProcess service(db_);
    ASSERT_GT(service.Port(), 0);
    std::vector<int> slow;
    const std::string head = "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 8; ++i) slow.push_back(Connect(service.Port()));
    // One byte every 3 s from each, twice, while a player asks.
    for (std::size_t byte = 0; byte < 2; ++byte) {
        for (int fd : slow) SendAll(fd, head.substr(byte, 1));
        EXPECT_TRUE(PlayerServed(service)) << "after byte " << byte;
        std::this_thread::sleep_for(3s);
    }
    const auto before = Clock::now();
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_LT(Clock::now() - before, 2s);
    for (int fd : slow) ::close(fd);
}

TEST_F(HostileTest, HeaderFloodsAreCutOffAndMemoryStaysSmall) {
    ServiceProcess service(db_);
    ASSERT_GT(service.Port(), 0);
    // 8 connections, each trying to send 50 MB of header lines.
    std::atomic<long long> accepted{0};
    std::vector<std::thread> floods;
    for (int i = 0; i < 8; ++i) {
        floods.emplace_back([&] {
            const int fd = Connect(service.Port());
            SendAll(fd, "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n");
            const std::string lines = [] {
                std::string s;
                while (s.size() < 64 * 1024) s += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
                return s;
            }();
            const auto end = Clock::now() + 5s;
            for (long long sent = 0; sent < 50'000'000 && Clock::now() < end;) {
                const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno == EAGAIN) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                if (n <= 0) break;  // the server closed it
                sent += n;
                accepted += n;
            }
            ::close(fd);
        });
    }
    EXPECT_TRUE(PlayerServed(service));
    const long during = ResidentKiB(service.Pid());
    for (auto& t : floods) t.join();
    EXPECT_TRUE(PlayerServed(service));
#ifndef BRIM_SANITIZED  // the sanitizer's shadow and quarantine are no figure of the service's
    EXPECT_LT(during, 150 * 1024);
    EXPECT_LT(ResidentKiB(service.Pid()), 150 * 1024);
#else
    (void)during;
#endif
    // What the kernel buffers before the server refuses, not 400 MB.
    EXPECT_LT(accepted.load(), 8LL * 8 * 1024 * 1024);

    // The caps one by one: lines, size, target.
    std::string manyLines = "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 100; ++i) manyLines += "A: b\r\n";
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {manyLines + "\r\n", "HTTP/1.1 431"},
        {"GET " + kPage + " HTTP/1.1\r\nHost: x\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
        {"GET /cgi/version.pl?" + std::string(2000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"GET " + kPage + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 400"},
        {"GET " + kPage + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400"},
        {"GET " + kPage + " HTTP/2.0\r\n\r\n", "HTTP/1.1 505"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Exchange(service.Port(), c.request).starts_with(c.status)) << c.request.substr(0, 80);
    }
    EXPECT_EQ(service.Stop(), 0);
}

// A request that hides a second one where a proxy would see a body: one
// refusal, then the connection closes, so the hidden request is never
// answered. Refusals come at once, not at the head's deadline.
TEST_F(HostileTest, SmuggledRequestsAreRefusedAndNeverAnswered) {
    ServiceProcess service(db_);
    ASSERT_GT(service.Port(), 0);
    const std::string hidden = "GET /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string start = "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n";
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {start + "Content-Length : " + std::to_string(hidden.size()) + "\r\n\r\n" + hidden, "HTTP/1.1 400"},
        {start + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + hidden, "HTTP/1.1 400"},
        {start + "Content-Length: " + std::to_string(hidden.size()) + "\r\n\r\n" + hidden, "HTTP/1.1 400"},
        {start + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + hidden, "HTTP/1.1 400"},
        {start + "Transfer-Encoding: gzip, chunked\r\n\r\n" + hidden, "HTTP/1.1 501"},
        {start + "X-Fold: a\r\n Content-Length: 5\r\n\r\n" + hidden, "HTTP/1.1 400"},
        {"GET " + kPage + " HTTP/1.1\r\n\r\n" + hidden, "HTTP/1.1 400"},  // no Host
        // A bare LF: refused at once, without the blank line or the deadline.
        {"GET " + kPage + " HTTP/1.1\nHost: x\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        const auto before = Clock::now();
        const std::string reply = Exchange(service.Port(), c.request);
        EXPECT_LT(Clock::now() - before, 2s) << c.request;
        EXPECT_TRUE(reply.starts_with(c.status)) << c.request << "\n-> " << reply.substr(0, 60);
        EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << "the hidden request was answered: " << c.request;
        EXPECT_EQ(reply.find("OK|"), std::string::npos) << c.request;
    }

    // Taken as the standard reads them: the absolute form, and close
    // winning over keep-alive (the connection ends after one answer).
    const std::string absolute = Exchange(service.Port(), "GET http://scores.example" + kPage +
                                                              " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(absolute.starts_with("HTTP/1.1 200")) << absolute.substr(0, 60);
    const auto before = Clock::now();
    const std::string both = Exchange(service.Port(), "GET " + kPage +
                                                          " HTTP/1.1\r\nHost: x\r\nConnection: close, keep-alive\r\n\r\n");
    EXPECT_TRUE(both.starts_with("HTTP/1.1 200")) << both.substr(0, 60);
    EXPECT_NE(both.find("Connection: close"), std::string::npos);
    EXPECT_LT(Clock::now() - before, 2s);  // closed, not kept for the idle time-out
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(HostileTest, RangesAreIgnoredAndPipelinedRequestsAllAnswered) {
    ServiceProcess service(db_);
    ASSERT_GT(service.Port(), 0);
    const std::string page = BodyOf(Exchange(service.Port(), "GET " + kPage + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_FALSE(page.empty());
    std::string ranges = "bytes=0-";
    while (ranges.size() < 7000) ranges += ",0-";
    const std::string small = Exchange(service.Port(), "GET " + kPage + " HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                                                           "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(small.starts_with("HTTP/1.1 200")) << small.substr(0, 40);
    EXPECT_EQ(BodyOf(small), page);
    while (ranges.size() < 8200) ranges += ",0-";
    const std::string big = Exchange(service.Port(), "GET " + kPage + " HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                                                         "\r\nConnection: close\r\n\r\n");
    EXPECT_LE(big.size(), page.size() + 512);

    // Three requests in one write: three answers in order; HEAD gives no token.
    const std::string three = Exchange(
        service.Port(),
        "GET /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\n\r\n"
        "HEAD /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /cgi/version.pl?prg=Brimhollow&show&type=7 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::size_t first = three.find("HTTP/1.1 200"), second = three.find("HTTP/1.1 405"),
                      third = three.find("HTTP/1.1 400");
    ASSERT_NE(first, std::string::npos) << three;
    ASSERT_NE(second, std::string::npos) << three;
    ASSERT_NE(third, std::string::npos) << three;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(three.find("OK|", second), std::string::npos);
    EXPECT_EQ(service.Stop(), 0);
}

// What the HTTP layer sends beside a page: its tag, how caches keep it,
// that no site may frame it, and the JSON open to any site's scripts.
TEST_F(HostileTest, PagesCarryTheirTagCachingFramingAndOriginHeaders) {
    ServiceProcess service(db_);
    ASSERT_GT(service.Port(), 0);
    auto get = [&](const std::string& target, const std::string& headers) {
        return Exchange(service.Port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "Connection: close\r\n\r\n");
    };
    auto header = [](const std::string& reply, const std::string& name) {
        const std::size_t at = reply.find("\r\n" + name + ": ");
        if (at == std::string::npos || at > reply.find("\r\n\r\n")) return std::string("(none)");
        const std::size_t from = at + name.size() + 4;
        return reply.substr(from, reply.find("\r\n", from) - from);
    };
    const std::string page = get(kPage, "Accept-Encoding: gzip;q=0.8, br;q=0.1\r\n");
    ASSERT_TRUE(page.starts_with("HTTP/1.1 200")) << page.substr(0, 60);
    EXPECT_EQ(header(page, "Content-Encoding"), "gzip");
    EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
    EXPECT_NE(header(page, "Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), "(none)");
    const std::string tag = header(page, "ETag");
    ASSERT_TRUE(tag.ends_with("-gzip\"")) << tag;
    const std::string again = get(kPage, "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
    EXPECT_TRUE(again.starts_with("HTTP/1.1 304 Not Modified\r\n")) << again;
    EXPECT_EQ(header(again, "ETag"), tag);
    EXPECT_EQ(header(again, "Content-Length"), "(none)");
    EXPECT_TRUE(BodyOf(again).empty());
    const std::string json = get(kPage + "&format=json", "Accept-Encoding: br\r\n");
    EXPECT_EQ(header(json, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(json, "Content-Encoding"), "br");
    EXPECT_EQ(header(get("/cgi/version.pl?version&prg=Brimhollow", ""), "Cache-Control"), "no-store");
    const std::string missing = get("/favicon.ico", "Accept: text/html\r\n");
    EXPECT_TRUE(missing.starts_with("HTTP/1.1 404")) << missing.substr(0, 40);
    EXPECT_EQ(header(missing, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(HostileTest, CompressingClientsAreServedFromTheCache) {
    // Pages as fast as one address can ask: no page limit here.
    ServiceProcess service(db_, {"--page-rate", "0"});
    ASSERT_GT(service.Port(), 0);
    // Pages per second over one kept-alive connection, 900 requests (a
    // connection serves 1000).
    auto rate = [&](const std::string& encoding) {
        const int fd = Connect(service.Port());
        const std::string request = "GET " + kPage + " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: " + encoding + "\r\n\r\n";
        const auto start = Clock::now();
        int answered = 0;
        std::string in;
        char buffer[65536];
        for (int i = 0; i < 900 && SendAll(fd, request); ++i) {
            // Read one whole reply: its head, then Content-Length bytes.
            for (;;) {
                const std::size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos) {
                    const std::size_t at = in.find("Content-Length: ");
                    const std::size_t length = std::stoul(in.substr(at + 16));
                    if (in.size() >= end + 4 + length) {
                        in.erase(0, end + 4 + length);
                        ++answered;
                        break;
                    }
                }
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        EXPECT_EQ(answered, 900) << encoding;
        return answered / std::chrono::duration<double>(Clock::now() - start).count();
    };
    const std::string reply = Exchange(service.Port(), "GET " + kPage +
                                                            " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br\r\nConnection: close\r\n\r\n");
    EXPECT_NE(reply.find("Content-Encoding: br"), std::string::npos);
    // The best of three rounds each, interleaved: other work on the machine
    // must not decide the comparison.
    double plain = 0, brotli = 0;
    for (int round = 0; round < 3; ++round) {
        plain = std::max(plain, rate("identity"));
        brotli = std::max(brotli, rate("gzip, deflate, br"));
    }
    // From the cache a compressed page costs what a plain one does; compressed
    // per request it would be some hundred times slower. The wide margin keeps
    // a busy machine (other tests running beside this one) from deciding it.
    EXPECT_GE(brotli, plain / 20) << "plain " << plain << "/s, brotli " << brotli << "/s";
    // Browsers reading pages as fast as they can hold up no player.
    std::vector<std::thread> browsers;
    for (int i = 0; i < 4; ++i) browsers.emplace_back([&] { rate("br"); });
    EXPECT_TRUE(PlayerServed(service));
    for (auto& t : browsers) t.join();
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(HostileTest, ConnectionsPerAddressAreCapped) {
    ServiceProcess service(db_, {"--max-per-address", "4"});
    ASSERT_GT(service.Port(), 0);
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(Connect(service.Port()));
    std::this_thread::sleep_for(200ms);  // accepted by now
    const int extra = Connect(service.Port());
    SendAll(extra, "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(extra, 2000ms), "");  // closed unanswered
    ::close(extra);
    ::close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(PlayerServed(service));
    for (int fd : held) ::close(fd);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(HostileTest, AFullConnectionTableStillServesAPlayer) {
    ServiceProcess service(db_, {"--max-connections", "256", "--max-per-address", "8"});
    ASSERT_GT(service.Port(), 0);
    // 96 addresses, each with as many slow heads as it may hold: three
    // times what the table takes, and every one of them older than the player.
    std::vector<int> slow;
    for (int a = 0; a < 96; ++a) {
        const std::string source = "127.0." + std::to_string(10 + a / 50) + "." + std::to_string(2 + a % 50);
        for (int i = 0; i < 8; ++i) {
            const int fd = ConnectFrom(source, service.Port());
            ASSERT_GE(fd, 0) << source;
            SendAll(fd, "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n");
            slow.push_back(fd);
        }
    }
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PlayerServed(service)) << i;
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(service.Stop(), 0);
}

TEST(HttpAddressHolder, IPv6IsCountedPerSlash64) {
    const struct {
        const char* address;
        const char* holder;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::1", "::/64"},
    };
    for (const auto& c : cases) EXPECT_EQ(scores::AddressHolder(c.address), c.holder) << c.address;
}

TEST_F(HostileTest, ADatabaseItCannotWriteStopsTheStartWithTheReason) {
    // A file it may read but not write: as root, which may write anything,
    // the service runs as nobody.
    { std::ofstream(db_) << ""; }
    std::filesystem::permissions(db_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
    std::string command = "'" + std::string(BRIM_SCORES_EXE) + "' --db '" + db_ + "' --port 0 2>&1";
    if (::geteuid() == 0) command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + command;
    const auto start = Clock::now();
    FILE* pipe = ::popen(("timeout 10 " + command).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_NE(out.find("cannot write " + db_), std::string::npos) << out;
}

}  // namespace
