// The real service process on a PostgreSQL that stalls or restarts under it:
// while the database is paused (SIGSTOP) version requests and pages already
// made are answered at once, a submission gets its 503 within the time-out,
// and SIGTERM still ends the process; after a restart no submission fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/conn_thread.h"
#include "support/postgres_server.h"
#include "support/service_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::PostgresServer;
using test_support::ServiceProcess;

const std::string kPage = "/cgi/version.pl?prg=Brimhollow&show&type=1";
const std::string kVersion = "/cgi/version.pl?version&prg=Brimhollow";

// One request on its own connection; the whole reply, or what came before
// `limit`.
std::string Get(int port, const std::string& target, std::chrono::milliseconds limit = 10000ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string in;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            const auto end = Clock::now() + limit;
            char buffer[65536];
            while (Clock::now() < end) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return in;
}

std::string Body(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string SubmitTarget(int port, const std::string& name) {
    const auto token = ParseVersionReply(Body(Get(port, kVersion)));
    EXPECT_TRUE(token.has_value());
    return "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
           EncodeForService(ComposeServiceMessage({2, name, 700, "Chile"}, token.value_or("")));
}

// Pauses every process of the server; resumes them when it goes, whatever
// the test did.
class Pause {
public:
    // A backend forked while the list is read would escape one pass and
    // answer on: stop what is listed until a listing shows nothing new.
    explicit Pause(const PostgresServer& server) {
        for (int round = 0; round < 50; ++round) {
            bool added = false;
            for (pid_t pid : server.Processes()) {
                if (std::find(pids_.begin(), pids_.end(), pid) != pids_.end()) continue;
                ::kill(pid, SIGSTOP);
                pids_.push_back(pid);
                added = true;
            }
            if (!added && round > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Pause() { Resume(); }
    void Resume() {
        for (pid_t pid : pids_) ::kill(pid, SIGCONT);
        pids_.clear();
    }
    std::size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

class OutageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pg().Ok()) << pg().Error();
        db_ = pg().NewDatabase();
        ASSERT_FALSE(db_.empty());
        key_ = (std::filesystem::temp_directory_path() / ("brim_outage_key_" + std::to_string(::getpid()))).string();
        std::filesystem::remove(key_);
    }
    void TearDown() override { std::filesystem::remove(key_); }
    static PostgresServer& pg() { return PostgresServer::Shared(); }
    std::string db_, key_;
};

TEST_F(OutageTest, APausedDatabaseHoldsUpNoVersionNoPageAndNoStop) {
    // Results without replays: listed while pending.
    ServiceProcess service(db_, {"--token-key-file", key_, "--db-timeout", "1500", "--accept-unverified"});
    const int port = service.Port();
    ASSERT_GT(port, 0);
    ASSERT_EQ(Body(Get(port, SubmitTarget(port, "Before"))), "OK");
    ASSERT_NE(Get(port, kPage).find("<td>Before</td>"), std::string::npos);  // the page is made
    const std::string late = SubmitTarget(port, "During");

    Pause pause(pg());
    ASSERT_GE(pause.Count(), 2u);  // the postmaster and at least one backend
    // A submission waits for the time-out, then is told the store is
    // unavailable; meanwhile versions and the page come at once.
    std::string submitted;
    Clock::duration submitTook{};
    std::thread submitter([&] {
        const auto start = Clock::now();
        submitted = Get(port, late);
        submitTook = Clock::now() - start;
    });
    Clock::duration slowest{};
    int answered = 0;
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
        for (const std::string& target : {kVersion, kPage}) {
            const auto start = Clock::now();
            const std::string reply = Get(port, target, 1000ms);
            slowest = std::max(slowest, Clock::now() - start);
            answered += reply.starts_with("HTTP/1.1 200");
        }
        std::this_thread::sleep_for(100ms);
    }
    submitter.join();
    EXPECT_GE(answered, 40);
    EXPECT_LT(slowest, 100ms) << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
    EXPECT_TRUE(submitted.starts_with("HTTP/1.1 503")) << submitted.substr(0, 60);
    EXPECT_EQ(Body(submitted), "ERR|storage|");
    EXPECT_LT(submitTook, 3s);

    // SIGTERM with a submission stuck in the store: the process ends within
    // two seconds and the submission is not answered OK.
    std::string stuck;
    std::thread last([&] { stuck = Get(port, SubmitTarget(port, "AtTheEnd"), 5000ms); });
    std::this_thread::sleep_for(300ms);
    const auto stop = Clock::now();
    EXPECT_EQ(service.Stop(), 0);
    const auto stopTook = Clock::now() - stop;
    EXPECT_LT(stopTook, 2s);
    auto ms = [](Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::printf("paused database: %d answers, the slowest in %ld ms; a submission's 503 after %ld ms; SIGTERM took %ld ms\n",
                answered, ms(slowest), ms(submitTook), ms(stopTook));
    last.join();
    EXPECT_EQ(Body(stuck).find("OK"), std::string::npos) << stuck;
    if (!stuck.empty()) {
        EXPECT_TRUE(stuck.starts_with("HTTP/1.1 503")) << stuck.substr(0, 60);
    }
}

TEST_F(OutageTest, AfterARestartOfTheDatabaseNoSubmissionFails) {
    ServiceProcess service(db_, {"--token-key-file", key_, "--threads", "8", "--accept-unverified"});
    const int port = service.Port();
    ASSERT_GT(port, 0);
    // Every pooled connection used once, so each is left over from before.
    std::vector<std::thread> warm;
    for (int i = 0; i < 16; ++i) {
        warm.emplace_back([&, i] { EXPECT_EQ(Body(Get(port, SubmitTarget(port, "Warm" + std::to_string(i)))), "OK"); });
    }
    for (auto& t : warm) t.join();
    ASSERT_TRUE(pg().Restart());
    std::vector<std::string> targets;
    for (int i = 0; i < 16; ++i) targets.push_back(SubmitTarget(port, "After" + std::to_string(i)));
    std::vector<std::string> replies(targets.size());
    std::vector<std::thread> after;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        after.emplace_back([&, i] { replies[i] = Get(port, targets[i]); });
    }
    for (auto& t : after) t.join();
    for (std::size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(Body(replies[i]), "OK") << i << ": " << replies[i];
    // The page shows them within a moment (it is made again a few times a second).
    bool shown = false;
    for (const auto start = Clock::now(); !shown && Clock::now() - start < 2s;) {
        shown = Get(port, kPage).find("<td>After15</td>") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
