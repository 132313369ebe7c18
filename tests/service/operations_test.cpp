// What operators run the service with: /metrics for their monitors (and a
// real Prometheus scraping it), /healthz for a load balancer, and upload
// slots that slow bodies from a few addresses cannot take from everyone.
// Everything on 127.0.0.0/8; every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "metrics.h"
#include "net/conn_thread.h"
#include "support/loopback.h"
#include "support/replay_sample.h"
#include "support/service_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ConnectFrom;
using test_support::ReadUntilClosed;
using test_support::ServiceProcess;

// One request on a connection of its own from `source`: the whole reply.
std::string Exchange(int port, const std::string& request, const std::string& source = "127.0.0.1") {
    // Failure shows up as an empty reply, which StatusOf turns into 0 and BodyOf into an empty
    // string, so a refused connection fails the caller's comparison. The result of send is not
    // checked because the service may answer from the head and close while the body is still going
    // out; MSG_NOSIGNAL keeps that from killing the test process with SIGPIPE.
    const int fd = ConnectFrom(source, port);
    if (fd < 0) return {};
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply = ReadUntilClosed(fd);
    ::close(fd);
    return reply;
}

std::string Get(int port, const std::string& target, const std::string& source = "127.0.0.1") {
    // Connection: close is needed because Exchange takes the end of the connection as the end of
    // the reply.
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", source);
}

std::string BodyOf(const std::string& reply) {
    // The blank line ends the head, and its four bytes are skipped. A reply cut off inside the
    // head gives the same empty string as a reply with no body.
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// "HTTP/1.1 " is nine characters, so the code starts at offset 9 and atoi stops at the space after
// it: "HTTP/1.1 403 Forbidden" gives 403. A reply too short to hold three digits gives 0, which is
// no valid status.
int StatusOf(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

// Only the head, with the length it promises. Callers append the whole replay, a part of it or
// nothing, which is how the tests tell a refusal from the head apart from one that needed the
// body.
std::string UploadHead(const std::string& token, std::size_t length) {
    return "POST /cgi/replay.pl?p=" + token + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

// A replay the test checker verifies: its summary claims `score`.
std::string ReplayOf(const std::string& name, std::uint32_t score) {
    Replay replay = test_support::SampleReplay(150, 3);
    replay.logicVersion = 7;
    // Difficulty 1 matches what Submitted sends. Name and score must also agree with the stored
    // result when the upload is meant to be verified, so callers pass the same pair to both
    // functions.
    replay.difficulty = 1;
    replay.name = name;
    replay.country = "";
    replay.summary.score = score;
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    return std::string(bytes.begin(), bytes.end());
}

// A stored result of difficulty 1; its token, which still takes a replay.
std::string Submitted(int port, const std::string& name, int score) {
    // Two requests: the first fetches a token, the second sends the result composed with that
    // token. The token comes back only if the service answered exactly OK, so an empty string
    // covers every kind of failure and callers need just one check.
    const auto token = ParseVersionReply(BodyOf(Get(port, "/cgi/version.pl?version&prg=Brimhollow")));
    if (!token) return {};
    SubmissionInput input{1, name, score, ""};
    const std::string stored = BodyOf(
        Get(port, "/cgi/version.pl?hs&prg=Brimhollow&inf=" + EncodeForService(ComposeServiceMessage(input, *token))));
    return stored == "OK" ? *token : std::string();
}

// The value of one series in an exposition ("" when absent).
std::string SeriesValue(const std::string& text, const std::string& series) {
    // The newline in front ties the match to the start of a line and the space behind it ends the
    // name, so neither a longer series name nor a comment line can match. With series "up" in
    // "\nup 1\n" the match is at 0, the value starts at 0 + 2 + 2 = 4 and ends before the newline
    // at 5, giving "1".
    const std::size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + series.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// Polls about ten times a second. The condition may have side effects: callers refresh captured
// strings in it, so a failure message shows the last state seen. A slow condition can run past the
// limit, since the clock is read only between calls.
template <typename F>
bool Within(std::chrono::milliseconds limit, F done) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    // One last try after the deadline, so a condition that came true during the final sleep still
    // counts, and a limit of zero still tests once.
    return done();
}

// A child process whose standard output is read line by line.
class Child {
public:
    explicit Child(const std::vector<std::string>& args, const std::string& errorFile = "/dev/null") {
        // If the pipe cannot be made, both members keep -1 and the destructor has nothing to
        // release.
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Errors go to a file of their own, so the pipe carries only what LineStartingWith is to
        // parse.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv;
        // posix_spawn wants writable char pointers, so the arguments are copied. The pointers in
        // argv lead into these strings, which must stay unchanged until the spawn returns.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument has to be a path to the program.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent has closed its write end by now. If it stayed open, read would not report the
        // end of output when the child exits, and a dead child would cost the full ten seconds.
        out_ = out[0];
    }
    ~Child() {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // The next line that starts with `prefix` (its rest), within ten seconds.
    std::string LineStartingWith(const std::string& prefix) {
        // Lines that do not match are dropped, so prefixes must be asked for in the order the
        // child prints them. Whatever follows the matching line stays in buffer_ for the next
        // call, as does a line that has only partly arrived.
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            for (std::size_t lf; (lf = buffer_.find('\n')) != std::string::npos;) {
                const std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                if (line.starts_with(prefix)) return line.substr(prefix.size());
            }
            pollfd p{out_, POLLIN, 0};
            // The short poll brings control back to the deadline check while the child is silent.
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            // End of output or an error ends the wait early with an empty result.
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return {};
    }
    int Stop() { return test_support::StopProcess(pid_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The port is left at zero in the bind, so the kernel picks an unused one and getsockname reads it
// back. Prometheus needs this because its address is fixed on its command line before it starts.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

// Runs `command`; its exit status and what it printed (both streams).
int Shell(const std::string& command, std::string& output) {
    output.clear();
    // A command the shell cannot find gives status 127 with the shell's own message in the output;
    // a failed popen or a command ended by a signal gives -1.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test gets a directory and database path of its own. Process id and test name keep parallel
// runs apart, and removing the directory first clears what an earlier run with the same id may
// have left.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("brim_ops_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "scores.db").string();
    }
    // Services and children are locals of the test body, so their destructors have run before the
    // directory goes.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string db_;
};

TEST_F(OperationsTest, MetricsCountAGameThroughTheServiceAndItsVerifyWorker) {
    // With no verifiers in the service, the check has to be done by the worker, which shares
    // nothing with it here but the database file.
    ServiceProcess service(db_, {"--verifiers", "0", "--metrics-from", "127.0.0.1"});
    ASSERT_GT(service.Port(), 0);
    Child worker({BRIM_SCORES_EXE, "verify", "--db", db_, "--checker", BRIM_CHECKER_FAULTS_EXE, "--port", "0",
                  "--listen", "127.0.0.1"});
    // The worker is given port 0 and prints the one it got. If no such line comes, atoi of the
    // empty string is 0 and the assertion below stops the test.
    const int workerPort = std::atoi(worker.LineStartingWith("port ").c_str());
    ASSERT_GT(workerPort, 0);

    const int port = service.Port();
    const std::string token = Submitted(port, "Mira", 4200);
    ASSERT_FALSE(token.empty());
    const std::string replay = ReplayOf("Mira", 4200);
    EXPECT_TRUE(BodyOf(Exchange(port, UploadHead(token, replay.size()) + replay)).starts_with("OK|"));
    // A made-up token and a second replay are refused from the head.
    EXPECT_EQ(StatusOf(Exchange(port, UploadHead(std::string(token.size(), 'A'), 10))), 403);
    // The head promises a body that is not sent, so a reply at all shows that the refusal did not
    // wait for it.
    EXPECT_EQ(StatusOf(Exchange(port, UploadHead(token, replay.size()))), 409);
    EXPECT_EQ(StatusOf(Get(port, "/cgi/version.pl?hs&prg=Brimhollow&inf=junk")), 400);

    std::string workerMetrics;
    // The check runs after the upload has been answered, so its result is polled for. The later
    // checks read the same scrape that satisfied this condition.
    EXPECT_TRUE(Within(10s, [&] {
        workerMetrics = BodyOf(Get(workerPort, "/metrics"));
        return SeriesValue(workerMetrics, R"(brimhollow_scores_checks_total{verdict="verified",reason="ok"})") == "1";
    })) << workerMetrics;
    EXPECT_EQ(SeriesValue(workerMetrics, "brimhollow_scores_check_duration_seconds_count"), "1");
    EXPECT_EQ(SeriesValue(workerMetrics, R"(brimhollow_scores_checks_waiting{for="checker"})"), "0");

    const std::string reply = Get(port, "/metrics");
    EXPECT_NE(reply.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << reply;
    const std::string text = BodyOf(reply);
    // One accepted upload and the two refused ones make three timed uploads; the submission with
    // junk must not raise the count of those that went well.
    const struct {
        const char* series;
        const char* value;
    } expected[] = {
        {R"(brimhollow_scores_submissions_total{outcome="ok"})", "1"},
        {R"(brimhollow_scores_uploads_total{outcome="ok"})", "1"},
        {R"(brimhollow_scores_uploads_total{outcome="token"})", "1"},
        {R"(brimhollow_scores_uploads_total{outcome="replay"})", "1"},
        {R"(brimhollow_scores_request_duration_seconds_count{kind="upload"})", "3"},
        {R"(brimhollow_scores_connections_open)", "1"},  // the scrape's own
    };
    for (const auto& e : expected) EXPECT_EQ(SeriesValue(text, e.series), e.value) << e.series << "\n" << text;
    EXPECT_NE(SeriesValue(text, R"(brimhollow_scores_store_connections{state="idle"})"), "") << text;

    // Both expositions as Prometheus's own checker reads them.
    for (const std::string& exposition : {text, workerMetrics}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before promtool reads it.
        std::ofstream((dir_ / "metrics.txt").string()) << exposition;
        std::string lint;
        EXPECT_EQ(Shell("promtool check metrics < " + (dir_ / "metrics.txt").string(), lint), 0) << lint;
        EXPECT_EQ(lint, "") << exposition;
    }

    // Health for anyone; metrics only for the addresses named.
    EXPECT_EQ(BodyOf(Get(port, "/healthz", "127.0.0.2")), "ok\n");
    EXPECT_EQ(BodyOf(Get(workerPort, "/healthz", "127.0.0.2")), "ok\n");
    EXPECT_EQ(StatusOf(Get(port, "/metrics", "127.0.0.2")), 404);
    EXPECT_EQ(StatusOf(Exchange(port, "POST /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 405);
    EXPECT_EQ(worker.Stop(), 0);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(OperationsTest, HealthSaysWhyWhenTheStoreFails) {
    ServiceProcess service(db_, {"--verifiers", "0", "--metrics-from", "127.0.0.1"});
    ASSERT_GT(service.Port(), 0);
    // A good answer first, so that the 503 below can only be put down to the dropped table.
    EXPECT_EQ(StatusOf(Get(service.Port(), "/healthz")), 200);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    // The table goes through a second connection while the service keeps running on the same file.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE meta", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string reply = Get(service.Port(), "/healthz");
    EXPECT_EQ(StatusOf(reply), 503);
    EXPECT_NE(BodyOf(reply).find("meta"), std::string::npos) << reply;
    // Others learn only that the store is the cause: its words may name hosts.
    EXPECT_EQ(BodyOf(Get(service.Port(), "/healthz", "127.0.0.2")), "unavailable: storage\n");
    EXPECT_NE(BodyOf(Get(service.Port(), "/metrics")).find(R"(brimhollow_scores_storage_errors_total{operation="health"})"),
              std::string::npos);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(OperationsTest, SlowBodiesFromTwoAddressesLeaveTheUploadSlotsToOthers) {
    ServiceProcess service(db_, {"--verifiers", "0"});
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    const std::string replay = ReplayOf("Honest", 100);
    // One address with made-up tokens, one with tokens of real results:
    // 32 slow bodies each, every one a few bytes and then nothing.
    std::vector<std::string> real;
    // All tokens are fetched before the first slow body starts, so getting them cannot be held up
    // by the load under test.
    for (int i = 0; i < 32; ++i) real.push_back(Submitted(port, "Slow" + std::to_string(i), 100));
    std::vector<std::string> honest;
    for (int i = 0; i < 40; ++i) honest.push_back(Submitted(port, "Honest", 100));
    for (const std::string& t : real) ASSERT_FALSE(t.empty());
    for (const std::string& t : honest) ASSERT_FALSE(t.empty());
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        const bool madeUp = i % 2 == 0;
        // Even entries are made up, odd ones real: i = 5 uses real[2], i = 63 uses real[31]. The
        // made-up tokens have the length of a real one, so length alone does not give them away.
        const std::string token = madeUp ? std::string(real[0].size(), 'A' + i % 20) : real[i / 2];
        const int fd = ConnectFrom(madeUp ? "127.0.0.2" : "127.0.0.3", port);
        ASSERT_GE(fd, 0);
        const std::string start = UploadHead(token, replay.size()) + replay.substr(0, 16);
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::this_thread::sleep_for(500ms);
    // The real tokens' address reads two bodies; the rest were told at once.
    int held = 0;
    // Odd entries are the real tokens' connections. A poll without waiting that returns 0 means
    // neither a reply nor a close has arrived, so the service is still waiting for that body.
    for (std::size_t i = 1; i < slow.size(); i += 2) {
        pollfd p{slow[i], POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) ++held;
    }
    EXPECT_EQ(held, 2);

    std::atomic<int> taken{0};
    std::vector<std::thread> players;
    for (int i = 0; i < 40; ++i) {
        players.emplace_back([&, i] {
            const std::string source = "127.0.1." + std::to_string(10 + i);
            if (BodyOf(Exchange(port, UploadHead(honest[static_cast<std::size_t>(i)], replay.size()) + replay,
                                source)).starts_with("OK|")) {
                ++taken;
            }
        });
    }
    for (auto& t : players) t.join();
    EXPECT_GE(taken.load(), 38);
    // Closed only after every player has finished, so the slow connections stay open on this side
    // throughout.
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(OperationsTest, AHeadThatTricklesInIsStillAnsweredOnceWhole) {
    ServiceProcess service(db_, {"--verifiers", "0"});
    ASSERT_GT(service.Port(), 0);
    // A byte every 2 ms: past a few reads the connection is read on a timer.
    const std::string head = "GET /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const int fd = ConnectFrom("127.0.0.2", service.Port());
    ASSERT_GE(fd, 0);
    // The head is 83 bytes, so sending it takes at least 166 ms. A connection dropped on the way
    // fails the send or the status check.
    for (char c : head) {
        ASSERT_EQ(::send(fd, &c, 1, MSG_NOSIGNAL), 1);
        std::this_thread::sleep_for(2ms);
    }
    // Timing starts once the head is whole. The read may last two seconds while the limit is one,
    // so a late reply is still received and is reported as late, not as missing.
    const auto sent = Clock::now();
    const std::string reply = ReadUntilClosed(fd, 2000ms);
    ::close(fd);
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    EXPECT_LT(Clock::now() - sent, 1s);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(OperationsTest, PagesFromOneAddressAreBounded) {
    ServiceProcess service(db_, {"--verifiers", "0", "--page-rate", "1"});
    ASSERT_GT(service.Port(), 0);
    const std::string page = "/cgi/version.pl?prg=Brimhollow&show&type=0";
    std::vector<int> statuses;
    for (int i = 0; i < 8; ++i) statuses.push_back(StatusOf(Get(service.Port(), page, "127.0.0.2")));
    // A burst of six, then "busy"; another address has its own.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 6);
    EXPECT_EQ(statuses.back(), 429);
    EXPECT_EQ(StatusOf(Get(service.Port(), page, "127.0.0.3")), 200);
    EXPECT_EQ(service.Stop(), 0);
}

TEST_F(OperationsTest, PrometheusScrapesAnInstanceAndSeesAVerifiedGame) {
    std::string version;
    ASSERT_EQ(Shell("prometheus --version", version), 0) << "Prometheus (Debian's prometheus) is needed: " << version;
    ServiceProcess service(db_, {"--checker", BRIM_CHECKER_FAULTS_EXE, "--verified-only"});
    ASSERT_GT(service.Port(), 0);
    const int promPort = FreePort();
    std::ofstream((dir_ / "prometheus.yml").string())
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
        << "scrape_configs:\n  - job_name: brimhollow\n    static_configs:\n      - targets: ['127.0.0.1:"
        << service.Port() << "']\n";
    // The full path is needed here, unlike in the version check above, where the shell searches
    // PATH.
    Child prometheus({"/usr/bin/prometheus", "--config.file=" + (dir_ / "prometheus.yml").string(),
                      "--storage.tsdb.path=" + (dir_ / "tsdb").string(),
                      "--web.listen-address=127.0.0.1:" + std::to_string(promPort)},
                     (dir_ / "prometheus.log").string());

    const std::string token = Submitted(service.Port(), "Mira", 4200);
    ASSERT_FALSE(token.empty());
    const std::string replay = ReplayOf("Mira", 4200);
    ASSERT_TRUE(BodyOf(Exchange(service.Port(), UploadHead(token, replay.size()) + replay)).starts_with("OK|"));

    auto query = [&](const std::string& expression) {
        std::string encoded;
        // Everything but letters and digits is percent-encoded, so an opening brace becomes %7B.
        // The unsigned type keeps isalnum defined for bytes above 127, and four chars hold the
        // three written plus the terminator.
        for (unsigned char c : expression) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        return BodyOf(Get(promPort, "/api/v1/query?query=" + encoded));
    };
    std::string up, verified;
    EXPECT_TRUE(Within(30s, [&] {
        up = query("up{job=\"brimhollow\"}");
        verified = query("brimhollow_scores_checks_total{verdict=\"verified\"}");
        // The query API writes a sample as a time and a quoted value, so the text "1"] matches a
        // value of exactly 1, not 10 or 21. Both series must hold in the same round.
        return up.find("\"1\"]") != std::string::npos && verified.find("\"1\"]") != std::string::npos;
    })) << up << "\n" << verified;
    EXPECT_EQ(prometheus.Stop(), 0);
    EXPECT_EQ(service.Stop(), 0);
}

TEST(Metrics, TheExpositionEscapesLabelsAndKeepsHistogramsCumulative) {
    scores::Metrics m;
    m.Declare("t_total", scores::Metrics::Type::counter, "A count\nof things.");
    m.Declare("t_seconds", scores::Metrics::Type::histogram, "Times.", {0.1, 1});
    m.Add("t_total", scores::Labels({{"why", "a \"quoted\\ line\n"}}), 2);
    m.Add("undeclared_total");  // nothing, and no crash
    // One value for each bucket. Buckets are cumulative: 0.05 is within 0.1, 0.05 and 0.5 are
    // within 1, and all three are within +Inf, giving 1, 2 and 3, with a sum of 5.55.
    for (double v : {0.05, 0.5, 5.0}) m.Observe("t_seconds", "", v);
    const std::string text = m.Render();
    EXPECT_NE(text.find("# HELP t_total A count\\nof things.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("t_total{why=\"a \\\"quoted\\\\ line\\n\"} 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("t_seconds_bucket{le=\"0.1\"} 1\nt_seconds_bucket{le=\"1\"} 2\n"
                        "t_seconds_bucket{le=\"+Inf\"} 3\nt_seconds_sum 5.55\nt_seconds_count 3\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("undeclared"), std::string::npos);
}

TEST(LogLine, FieldsStayOnOneLineAndParse) {
    // A plain word stays bare; a value with spaces or an empty one is quoted, so that the fields
    // can still be told apart.
    EXPECT_EQ(scores::LogLine("check", {{"verdict", "verified"}, {"why", "score 5 != 6"}, {"name", ""}}),
              "event=check verdict=verified why=\"score 5 != 6\" name=\"\"");
    // The newline becomes the four characters \x0a, and the b after them is the input's own
    // letter. Quotes and backslashes each get a backslash in front.
    EXPECT_EQ(scores::LogValue("a\nb=\"c\"\\"), "\"a\\x0ab=\\\"c\\\"\\\\\"");
}

}  // namespace
