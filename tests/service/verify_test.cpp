// Uploaded replays checked by real processes on 127.0.0.1: the service, its
// checker processes and verify workers. A checker built for the tests
// trusts a replay's own summary under logic version 7 and misbehaves when
// the replay's name asks for it ("loop", "grow", "sleep", "open", "slow").
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checker_report.h"
#include "common/game_events.h"
#include "net/conn_thread.h"
#include "support/postgres_server.h"
#include "support/replay_sample.h"
#include "support/sanitizers.h"
#include "support/service_process.h"
#include "score_service.h"
#include "verifier.h"

// POSIX leaves it to the program to declare this; Spawn hands it to posix_spawn so that a worker
// runs in the test's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ServiceProcess;

// One request on its own connection; the whole reply.
std::string Exchange(int port, const std::string& request, std::chrono::milliseconds limit = 5000ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string in;
    // A refused connection leaves the reply empty, so a caller's check for a status or a body
    // fails and nothing is thrown.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        std::size_t sent = 0;
        // send may take just a part of a large upload, so the rest is offered again. MSG_NOSIGNAL
        // turns a peer that has already closed into an error return; without it SIGPIPE would end
        // the whole test process. After such an error the loop stops, but whatever the service had
        // answered is still read below.
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        const auto end = Clock::now() + limit;
        char buffer[65536];
        // The reply ends when the peer closes or the limit passes. Polling in slices of 100 ms
        // lets the loop look at the clock even when nothing arrives. If the service keeps the
        // connection open, the full limit is waited out and what came until then is returned.
        while (Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return in;
}

// Asks for the connection to be closed because Exchange reads until the close; without that header
// a complete reply could still cost the whole five seconds. The target goes into the request line
// as it is, so it has to be encoded already.
std::string Get(int port, const std::string& target) {
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
}

// The body follows the header as raw bytes and its length is counted from the string, so zero
// bytes in a replay get through. The token names the result that the replay belongs to.
std::string Post(int port, const std::string& token, const std::string& body) {
    return Exchange(port, "POST /cgi/replay.pl?p=" + token + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// A reply without the blank line that ends the header gives an empty string, the same as a reply
// with an empty body.
std::string BodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// An empty string stands for any reply that does not parse, including none at all, so tests can
// use it as a sign that the service did not answer.
std::string TokenOf(int port) {
    return ParseVersionReply(BodyOf(Get(port, "/cgi/version.pl?version&prg=Brimhollow"))).value_or("");
}

// Submits the result and uploads `replay` for it (none when empty).
bool Send(int port, const SubmissionInput& input, const std::string& replay) {
    // One token ties the two requests together: it is part of the submitted message and then names
    // the result in the upload. The result has to be stored before its replay is sent.
    const std::string token = TokenOf(port);
    const std::string stored =
        BodyOf(Get(port, "/cgi/version.pl?hs&prg=Brimhollow&inf=" + EncodeForService(ComposeServiceMessage(input, token))));
    // False can mean that the result was refused or, further down, that the upload was; a result
    // whose upload was refused is still in the store.
    if (stored != "OK") return false;
    return replay.empty() || BodyOf(Post(port, token, replay)).starts_with("OK|");
}

// A replay of the test checker's logic version whose summary claims `score`.
std::string ReplayOf(const std::string& name, std::uint32_t score, int difficulty = 1, std::uint32_t logic = 7) {
    // The recording is made by the same call each time, so two replays from here differ just in
    // the fields set below. Tests that need separate games therefore give them separate scores.
    Replay replay = test_support::SampleReplay(150, 3);
    replay.logicVersion = logic;
    replay.difficulty = static_cast<std::uint8_t>(difficulty);
    replay.name = name;
    replay.country = "";
    replay.summary.score = score;
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    return std::string(bytes.begin(), bytes.end());
}

// `type` counts tables from 0 while results are submitted with difficulties from 1, so a result
// for difficulty 1 is found on page 0.
std::string Page(int port, int table = 0) {
    return BodyOf(Get(port, "/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(table)));
}

// Waits (bounded) until `done` holds.
template <typename F>
bool Within(std::chrono::milliseconds limit, F done) {
    // `done` is asked again on every round and must bear that. The last call after the deadline
    // catches a condition that came true during the final sleep. The limit does not cut a call
    // short, so a slow request inside `done` can overrun it.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// The defaults tell what was missing: an empty status means that no such result was found, while a
// status with attempts -1 and an empty jobState means a result that has no job.
struct Row {
    std::string status, reason;
    int attempts = -1;
    std::string jobState;
};

// A result's status and its job, read from the SQLite file.
Row RowOf(const std::string& db, const std::string& name) {
    Row row;
    sqlite3* conn = nullptr;
    // Read-only, so looking at the store can neither create nor change it; a file that does not
    // exist yet gives the default Row, and a caller in Within simply asks again.
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The service writes to the same file from another process. Waiting up to five seconds for
        // its locks keeps a read from failing as busy.
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_stmt* stmt = nullptr;
        // The left join keeps a result that has no job, and coalesce gives it -1 and an empty
        // state.
        sqlite3_prepare_v2(conn,
                           "SELECT status, reason, coalesce(attempts, -1), coalesce(state, '') FROM results "
                           "LEFT JOIN jobs ON jobs.result_id = results.id WHERE name = ?1",
                           -1, &stmt, nullptr);
        // Bound as a blob because the name column holds blobs: SQLite does not count a text value
        // equal to a blob, even with the same bytes, so a text binding would find nothing.
        sqlite3_bind_blob(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // Just one row is read. When several results share a name, which of them comes back is not
        // fixed, so such tests count through the admin listing instead.
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            row.status = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            row.reason = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            row.attempts = sqlite3_column_int(stmt, 2);
            row.jobState = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
        }
        sqlite3_finalize(stmt);
    }
    // Closed even when opening failed, since SQLite may hand out a handle with the error; closing
    // a null handle does nothing.
    sqlite3_close(conn);
    return row;
}

// What `sql` reads from the SQLite file: each row's columns as text, a
// space between them, a line each.
std::string Rows(const std::string& db, const char* sql) {
    std::string rows;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr);
        // SQL that does not compile leaves `stmt` null and gives an empty string, which then
        // differs from what the test expects. A NULL column becomes empty text but keeps its
        // space: 1, NULL, 3 reads as "1  3".
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                rows += std::string(c ? " " : "") + (text ? text : "");
            }
            rows += "\n";
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(conn);
    return rows;
}

// The children of `parent` now.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    // Linux has one directory under /proc for each process, named by its number; the other entries
    // there are skipped by name. A child that has exited but was not waited for still has its
    // directory and is counted too.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or a ')', so the
        // fields are counted from the last one. In "42 (a) b) S 7 ..." the text after it gives
        // state S and parent 7. A process that ended since the directory was listed leaves no line
        // and is skipped.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

// Starts args[0], which must be a path because PATH is not searched, and returns its pid or -1.
// The argument pointers reach into `args`, which has to live until the call returns. Standard
// output is dropped; standard error stays the test's.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The error comes as the return value, and the pid is then unspecified, so it is set back to
    // -1 for the callers' checks.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The guard matters: kill with 0 or -1 would signal the test's own process group or every process
// it may signal. SIGKILL leaves a worker no chance to hand its job back, and waiting for it means
// that it is gone when this returns.
void Kill(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Gives each test its own SQLite path, built from the process id and the test's name, so tests run
// side by side do not share a store. The files are removed before the body, in case an earlier run
// left some, and after it, once the body's local services have been destroyed.
class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = (std::filesystem::temp_directory_path() /
               ("brim_verify_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
                  .string();
        Remove();
    }
    void TearDown() override { Remove(); }
    void Remove() {
        // The write-ahead log and its shared-memory index lie beside the database. A log left
        // behind without its database must not meet a new database of the same name.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_ + suffix);
    }
    // `more` goes last on purpose: a test can give an option again, as one does with `--checker
    // /bin/false`, and counts on the later value being used.
    std::vector<std::string> Checking(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"--verified-only", "--checker", BRIM_CHECKER_FAULTS_EXE};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string db_;
};

// Sends one honest result and six that fail to prove themselves in different ways, then compares
// status and reason in the store, the public page and the download.
TEST_F(VerifyTest, OnlyAResultItsReplayProvesIsListed) {
    ServiceProcess service(db_, Checking({"--verifiers", "2"}));
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    struct Case {
        SubmissionInput input;
        std::string replay;
        std::string status, reason;  // the reason's beginning
        bool taken = true;           // the upload answered OK
    };
    // Honest has to stay first: as the first result it gets id 1, which the download's file name
    // below contains, and its replay is compared as cases[0]. Damaged is the one whose upload is
    // refused at once, so Send returns false for it although its result is stored.
    const Case cases[] = {
        {{1, "Honest", 4200, ""}, ReplayOf("Honest", 4200), "verified", ""},
        {{1, "Forged", 99'999'999, ""}, ReplayOf("Forged", 1000), "rejected", "different score"},
        {{1, "NoReplay", 99'999'999, ""}, "", "pending", ""},
        {{1, "Damaged", 5000, ""}, "BHRP not really a replay", "rejected", "damaged file", false},
        {{1, "OtherTable", 5000, ""}, ReplayOf("OtherTable", 5000, 3), "rejected", "another table"},
        {{1, "Newer", 5000, ""}, ReplayOf("Newer", 5000, 1, 8), "pending", "needs logic version 8"},
        {{1, "Stolen", 5000, ""}, ReplayOf("Honest", 5000), "rejected", "another name"},
    };
    for (const Case& c : cases) ASSERT_EQ(Send(port, c.input, c.replay), c.taken) << c.input.name;
    // Pending is also the state before any check, so the wait for Newer in the loop below would
    // hold at once. Waiting first for the result sent last gives the checkers time to reach Newer
    // and set its reason.
    ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, "Stolen").status == "rejected"; }));
    for (const Case& c : cases) {
        ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, c.input.name).status == c.status; })) << c.input.name;
        EXPECT_TRUE(RowOf(db_, c.input.name).reason.starts_with(c.reason))
            << c.input.name << ": " << RowOf(db_, c.input.name).reason;
    }
    const std::string page = Page(port);
    EXPECT_NE(page.find("Honest"), std::string::npos) << page;
    for (const char* name : {"Forged", "NoReplay", "Damaged", "OtherTable", "Newer", "Stolen"}) {
        EXPECT_EQ(page.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(page.find("99999999"), std::string::npos);
    // Its replay downloads from the page as it was sent.
    const std::size_t link = page.find("href=\"/cgi/replay.pl?id=");
    ASSERT_NE(link, std::string::npos);
    // Six characters, the length of `href="`, are skipped so that the target starts at its slash;
    // it runs up to the closing quote.
    const std::size_t from = link + 6;
    const std::string download = Get(port, page.substr(from, page.find('"', from) - from));
    EXPECT_NE(download.find("\r\nContent-Type: application/x-brimhollow-replay\r\n"), std::string::npos);
    EXPECT_NE(download.find("\r\nContent-Disposition: attachment; filename=\"brimhollow-1.bhreplay\"\r\n"),
              std::string::npos);
    // The download has to match the upload byte for byte, not just decode to the same game.
    EXPECT_EQ(BodyOf(download), cases[0].replay);
}

// A recorded game of the game's own, as a file's bytes.
std::string Bytes(const Replay& replay) {
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    return std::string(bytes.begin(), bytes.end());
}

// All replays here derive from one recorded game: one just renamed, one with a single input
// changed, one with a raised score. Each carries the name it is submitted under, so none is
// refused for its name.
TEST_F(VerifyTest, TheRealCheckerReRunsTheGameAndTheDefaultListingShowsOnlyWhatItProves) {
    std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/d1-levels.bhreplay", std::ios::binary);
    const std::vector<std::uint8_t> golden{std::istreambuf_iterator<char>(file), {}};
    std::string error;
    const std::optional<Replay> decoded = DecodeReplay(golden, error);
    ASSERT_TRUE(decoded) << error;
    auto named = [&](const std::string& name) {
        Replay r = *decoded;
        r.name = name;
        return r;
    };
    Replay flipped = named("Flipped");
    // One input bit: a step to the right that was not taken.
    const auto step = std::find_if(flipped.frames.begin() + flipped.frames.size() / 2, flipped.frames.end(),
                                   [](const ReplayFrame& f) { return (f.heroButtons & 2) != 0; });
    ASSERT_NE(step, flipped.frames.end());
    step->heroButtons &= ~2;
    Replay edited = named("Edited");
    // The submitted score is raised by the same 1000, so the result and the replay's claim agree
    // with each other and the refusal has to come from the replay itself.
    edited.summary.score += 1000;
    const std::uint32_t score = decoded->summary.score;
    const int table = decoded->difficulty;
    const std::string country = decoded->country;

    ServiceProcess service(db_, {"--checker", BRIM_CHECKER_EXE});  // the defaults otherwise
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    struct Case {
        SubmissionInput input;
        std::string replay;
        std::string status, reason;  // the reason's beginning
    };
    const Case cases[] = {
        {{table, "Played", static_cast<std::int32_t>(score), country}, Bytes(named("Played")), "verified", ""},
        {{table, "Forged", 99'999'999, country}, "", "pending", ""},
        {{table, "Flipped", static_cast<std::int32_t>(score), country}, Bytes(flipped), "rejected",
         "the game does not replay as recorded"},
        {{table, "Edited", static_cast<std::int32_t>(score + 1000), country}, Bytes(edited), "rejected",
         "damaged file: the replay's summary"},
    };
    for (const Case& c : cases) ASSERT_TRUE(Send(port, c.input, c.replay)) << c.input.name;
    for (const Case& c : cases) {
        ASSERT_TRUE(Within(20s, [&] { return RowOf(db_, c.input.name).status == c.status; }))
            << c.input.name << ": " << RowOf(db_, c.input.name).status << " " << RowOf(db_, c.input.name).reason;
        EXPECT_TRUE(RowOf(db_, c.input.name).reason.starts_with(c.reason))
            << c.input.name << ": " << RowOf(db_, c.input.name).reason;
    }
    // The wait is for the page, which may follow the store's status with a delay. Tables count
    // from 0 here, difficulties from 1.
    ASSERT_TRUE(Within(5s, [&] { return Page(port, table - 1).find("Played") != std::string::npos; }));
    const std::string page = Page(port, table - 1);
    for (const char* name : {"Forged", "Flipped", "Edited"}) EXPECT_EQ(page.find(name), std::string::npos) << name;
    EXPECT_EQ(page.find("99999999"), std::string::npos);
    // The verified row shows the level the game reached and how long it lasted.
    const std::uint32_t seconds = decoded->summary.frames / 75;
    // Even the largest 32-bit number of seconds divided this way stays within eight digits of
    // minutes, so the text and its final zero fit.
    char time[16];
    std::snprintf(time, sizeof time, "%u:%02u", seconds / 60, seconds % 60);
    EXPECT_NE(page.find("<td class=\"n\">" + std::to_string(score) + "</td><td class=\"n\">" +
                        std::to_string(decoded->summary.level) + "</td><td class=\"n\">" + time + "</td>"),
              std::string::npos)
        << page;
}

// Sends replays whose names make the checker misbehave, with tight limits and a worker to spare
// for most of them, and asks for tokens while the checks run. Afterwards each result must be
// rejected with the right kind of reason.
TEST_F(VerifyTest, RunawayChecksHitTheirLimitsWhileTheServiceKeepsServing) {
    ServiceProcess service(db_, Checking({"--verifiers", "4", "--check-deadline", "3", "--check-cpu", "1",
                                          "--check-memory", "128"}));
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    std::vector<std::pair<const char*, const char*>> cases = {
        {"loop", "limits hit"}, {"sleep", "limits hit"}, {"open", "checker crashed"}, {"crash", "checker crashed"},
    };
#ifndef BRIM_SANITIZED  // the sanitizer's shadow leaves the checker no address-space limit
    cases.push_back({"grow", "limits hit"});
#endif
    for (const auto& [name, reason] : cases) ASSERT_TRUE(Send(port, {1, name, 10, ""}, ReplayOf(name, 10)));
    // Meanwhile every request is answered at once.
    const auto end = Clock::now() + 2s;
    // These two seconds are shorter than the three-second deadline, so a check that just sleeps
    // can still be running while the requests are answered.
    while (Clock::now() < end) {
        const auto asked = Clock::now();
        ASSERT_FALSE(TokenOf(port).empty());
        EXPECT_LT(Clock::now() - asked, 2s);  // not held up until a check ends
        std::this_thread::sleep_for(100ms);
    }
    for (const auto& [name, reason] : cases) {
        ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, name).status == "rejected"; })) << name;
        EXPECT_TRUE(RowOf(db_, name).reason.starts_with(reason)) << name << ": " << RowOf(db_, name).reason;
    }
    // ChildrenOf also counts exited children that nobody waited for, so an empty list shows that
    // the service has collected its checkers as well as ended them.
    EXPECT_TRUE(ChildrenOf(service.Pid()).empty());
    EXPECT_EQ(service.Stop(), 0);
}

// brimhollow-scores admin with `args`: its exit status and standard output.
std::pair<int, std::string> Admin(const std::string& db, const std::string& args) {
    // The line goes through a shell, so `args` is written with shell quoting, as in --reason 'a
    // b'. The database path stands in single quotes and must not contain one. Standard error is
    // dropped, so just the status tells why a command failed.
    const std::string command = std::string(BRIM_SCORES_EXE) + " admin --db '" + db + "' " + args + " 2>/dev/null";
    std::FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (out && std::fgets(buffer, sizeof buffer, out)) text += buffer;
    // pclose returns a wait status, not an exit status. For -1 WIFEXITED is false, so a command
    // that could not be started and one that did not exit normally both give -1.
    const int status = out ? ::pclose(out) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A golden replay of the game's own.
Replay Golden(const std::string& name) {
    // Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The caller then gets an empty Replay and has to check for it, for instance by its
    // frames.
    std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::string error;
    const std::optional<Replay> decoded = DecodeReplay(bytes, error);
    EXPECT_TRUE(decoded) << name << ": " << error;
    return decoded.value_or(Replay{});
}

// The first upload must be verified before any copy is sent: it is then the one that holds the
// game, and the copies' reason can be compared with "result 1" word for word.
TEST_F(VerifyTest, AGameIsListedOnceWhateverNameOrFileItComesUnder) {
    Replay played = Golden("d1-pause-boss-key.bhreplay");
    ASSERT_FALSE(played.frames.empty());
    played.name = "Played";
    const int table = played.difficulty;
    const auto score = static_cast<std::int32_t>(played.summary.score);
    Replay renamed = played;
    renamed.name = "Thief";
    // Other buttons held while the game stands paused: the game ignores
    // them, so its course is the same.
    Replay paused = played;
    paused.name = "Pauser";
    std::size_t changed = 0;
    bool inPause = false;
    // Only frames strictly inside a pause are changed. With Pause on frame 10 and Resume on frame
    // 20, frames 11 to 19 get new buttons: the Pause frame is excluded by the second test, and the
    // Resume frame has already cleared inPause.
    for (ReplayFrame& f : paused.frames) {
        if (f.events & game_event::Pause) inPause = true;
        if (f.events & game_event::Resume) inPause = false;
        if (inPause && !(f.events & game_event::Pause)) {
            f.heroButtons = 2 | 8;  // right and jump
            ++changed;
        }
    }
    // Without a changed frame this replay would differ from the renamed one just by its name, and
    // the case would show nothing new.
    ASSERT_GT(changed, 0u);

    ServiceProcess service(db_, {"--checker", BRIM_CHECKER_EXE});
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    ASSERT_TRUE(Send(port, {table, played.name, score, played.country}, Bytes(played)));
    ASSERT_TRUE(Within(20s, [&] { return RowOf(db_, played.name).status == "verified"; }))
        << RowOf(db_, played.name).reason;
    // The same file again with new tokens, and copies under other names.
    for (int copy = 0; copy < 3; ++copy) {
        // These share the first result's name, so RowOf cannot tell them apart; they are counted
        // in the listing below.
        ASSERT_TRUE(Send(port, {table, played.name, score, played.country}, Bytes(played)));
    }
    ASSERT_TRUE(Send(port, {table, "Thief", score, played.country}, Bytes(renamed)));
    ASSERT_TRUE(Send(port, {table, "Pauser", score, played.country}, Bytes(paused)));
    for (const char* name : {"Thief", "Pauser"}) {
        ASSERT_TRUE(Within(20s, [&] { return RowOf(db_, name).status == "rejected"; }))
            << name << ": " << RowOf(db_, name).status << " " << RowOf(db_, name).reason;
        EXPECT_EQ(RowOf(db_, name).reason, "the same game as result 1") << name;
    }
    const auto [status, listing] = Admin(db_, "list");
    EXPECT_EQ(status, 0);
    std::size_t verified = 0, same = 0;
    // `at` stands on each newline in turn and `start` on the one before it. In "a\nbc\n" the
    // second line has start 1 and at 4, so three characters from 2 on are taken, its newline
    // included. For the first line start is npos, and the unsigned subtraction wraps round to at +
    // 1.
    for (std::size_t at = 0; (at = listing.find('\n', at)) != std::string::npos; ++at) {
        const std::size_t start = listing.rfind('\n', at - 1);
        const std::string line = listing.substr(start == std::string::npos ? 0 : start + 1, at - start);
        verified += line.find("\tverified\t") != std::string::npos;
        same += line.find("the same game as result 1") != std::string::npos;
    }
    EXPECT_EQ(verified, 1u) << listing;
    // Five: the three uploads of the same file and the two under other names.
    EXPECT_EQ(same, 5u) << listing;
    ASSERT_TRUE(Within(5s, [&] { return Page(port, table - 1).find(played.name) != std::string::npos; }));
    const std::string page = Page(port, table - 1);
    // The first and the last occurrence are the same position exactly when the name stands there
    // once.
    EXPECT_EQ(page.find(played.name), page.rfind(played.name)) << "listed more than once";
    for (const char* name : {"Thief", "Pauser"}) EXPECT_EQ(page.find(name), std::string::npos) << name;
}

TEST_F(VerifyTest, ACheckerThatCannotRunHereLeavesResultsPendingUntilReverified) {
    // The log lies beside the database but is not among the files the fixture removes, so the test
    // deletes it before and after.
    const std::string log = db_ + ".log";
    std::filesystem::remove(log);
    {
        // Exits at once without a word, as a checker without its assets or
        // its confinement does.
        ServiceProcess service(db_, Checking({"--checker", "/bin/false", "--verifiers", "2"}),
                               {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>'" + log + "'"});
        ASSERT_GT(service.Port(), 0);
        std::uint32_t score = 10;  // three games, not one
        for (const char* name : {"Mira", "Ren", "Tova"}) {
            ASSERT_TRUE(Send(service.Port(), {1, name, static_cast<std::int32_t>(score), ""}, ReplayOf(name, score)));
            ++score;
        }
        for (const char* name : {"Mira", "Ren", "Tova"}) {
            // The job is set to waiting and not back to queued, which is why the second service
            // below leaves it alone although its checker can run.
            ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, name).jobState == "waiting"; })) << name;
            EXPECT_EQ(RowOf(db_, name).status, "pending");
            EXPECT_TRUE(RowOf(db_, name).reason.starts_with("the checker could not run here")) << RowOf(db_, name).reason;
        }
        // Stopped before the log is read, so all that the service had to say is in it.
        EXPECT_EQ(service.Stop(), 0);
    }
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::size_t said = 0;
    // Three results stay pending, yet the message must appear once, not once for each. Stepping
    // `at` past a match's first character lets the search find the next one.
    for (std::size_t at = 0; (at = text.find("stays pending", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << text;
    std::filesystem::remove(log);

    // A checker that can run does not take them by itself; a moderator has
    // them checked again.
    ServiceProcess service(db_, Checking({"--verifiers", "2"}));
    ASSERT_GT(service.Port(), 0);
    // That nothing happens can only be shown by waiting: this leaves the workers time to take a
    // job if they were going to.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(RowOf(db_, "Mira").status, "pending");
    const auto [status, text2] = Admin(db_, "reverify --pending");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text2, "3 pending results to check again\n");
    for (const char* name : {"Mira", "Ren", "Tova"}) {
        EXPECT_TRUE(Within(10s, [&] { return RowOf(db_, name).status == "verified"; })) << name;
    }
}

// Uploads 120 bodies of 200 KiB, 24,576,000 bytes in all, and allows the store to grow by
// 4,000,000. Keeping the rejected bodies would go far past that.
TEST_F(VerifyTest, JunkUploadsLeaveTheStoreAsLargeAsItWas) {
    ServiceProcess service(db_, Checking({"--verifiers", "2"}));
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    ASSERT_TRUE(Send(port, {1, "Honest", 4200, ""}, ReplayOf("Honest", 4200)));
    ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, "Honest").status == "verified"; }));
    // The log is counted with the database because pages written lately may be in it alone. A file
    // that is not there adds nothing, thanks to the error code that keeps file_size from throwing.
    auto size = [&] {
        std::uintmax_t bytes = 0;
        for (const char* suffix : {"", "-wal"}) {
            std::error_code ec;
            const auto n = std::filesystem::file_size(db_ + suffix, ec);
            if (!ec) bytes += n;
        }
        return bytes;
    };
    // Taken after the honest replay was verified, so its own share of the store is not counted as
    // growth.
    const std::uintmax_t before = size();
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 120; ++i) {
        // Half of it noise, half of it in a replay's frame, which only a
        // checker finds out.
        std::string junk(200 * 1024, '\0');
        for (char& c : junk) c = static_cast<char>(random());
        if (i % 2) {
            Replay r = test_support::SampleReplay(150, 3);
            r.logicVersion = 7;
            r.name = "J" + std::to_string(i);
            std::vector<std::uint8_t> bytes = EncodeReplay(r);
            // A broken column block, its CRC made good again.
            bytes.resize(bytes.size() - 4);
            std::string framed(bytes.begin(), bytes.end());
            // Fills up to four bytes short of 200 KiB, which leaves room for the CRC. The upload
            // stays below the size that is refused with 413.
            framed += junk.substr(0, 200 * 1024 - framed.size() - 4);
            const std::uint32_t length = static_cast<std::uint32_t>(framed.size() + 4);
            // The length counts the CRC that is still to come: 204,796 + 4 = 204,800, written from
            // byte 6 on, lowest byte first, as 00 20 03 00. It has to be in place before the CRC
            // is computed, which covers it.
            for (int b = 0; b < 4; ++b) framed[6 + b] = static_cast<char>((length >> (8 * b)) & 0xff);
            const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(framed.data()), static_cast<uInt>(framed.size()));
            for (int b = 0; b < 4; ++b) framed += static_cast<char>((crc >> (8 * b)) & 0xff);
            junk = framed;
        }
        const std::string token = TokenOf(port);
        const std::string name = "J" + std::to_string(i);
        ASSERT_EQ(BodyOf(Get(port, "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
                                       EncodeForService(ComposeServiceMessage({1, name, 10, ""}, token)))),
                  "OK");
        // Some of these are refused right at the upload and others are taken, so the status is not
        // fixed; what is ruled out is a failure of the server.
        ASSERT_EQ(Post(port, token, junk).find("HTTP/1.1 500"), std::string::npos);
    }
    // J119 is the last upload and, being odd, one of the framed ones, so its rejection comes from
    // a checker and shows that the workers have got to the end of the uploads.
    ASSERT_TRUE(Within(20s, [&] { return RowOf(db_, "J119").status == "rejected"; })) << RowOf(db_, "J119").reason;
    ASSERT_TRUE(Within(20s, [&] { return RowOf(db_, "J1").status == "rejected"; }));
    EXPECT_TRUE(RowOf(db_, "J1").reason.starts_with("damaged file")) << RowOf(db_, "J1").reason;
    EXPECT_LE(size(), before + 4'000'000) << "from " << before;
    EXPECT_NE(Page(port).find("Honest"), std::string::npos);
}

TEST_F(VerifyTest, AStoreOfThePreviousSchemaUpgradesAndLearnsItsVerifiedGames) {
    // As the previous release left it: a verified result with its replay, a
    // copy of its game also verified, and a rejected one's body kept.
    const std::string replay = ReplayOf("Old", 77), copy = ReplayOf("Copy", 77), bad = ReplayOf("Bad", 1);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        // The tables are written out here and not made by the store's own code, which would create
        // them in the current form. The version number 1 marks the file as one to upgrade.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE results(id INTEGER PRIMARY KEY, tbl INTEGER NOT NULL CHECK(tbl BETWEEN 0 AND 2),"
                               " name BLOB NOT NULL, score INTEGER NOT NULL, country BLOB NOT NULL,"
                               " token TEXT NOT NULL UNIQUE, received INTEGER NOT NULL,"
                               " status TEXT NOT NULL DEFAULT 'pending'"
                               " CHECK(status IN ('pending','verified','rejected','hidden')),"
                               " reason TEXT NOT NULL DEFAULT '');"
                               "CREATE INDEX results_rank ON results(tbl, score DESC, id);"
                               "CREATE INDEX results_listed ON results(tbl, status, score DESC, id);"
                               "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
                               "CREATE TABLE replays(result_id INTEGER PRIMARY KEY REFERENCES results(id), bytes BLOB NOT NULL);"
                               "CREATE TABLE jobs(id INTEGER PRIMARY KEY, result_id INTEGER NOT NULL UNIQUE REFERENCES results(id),"
                               " state TEXT NOT NULL DEFAULT 'queued' CHECK(state IN ('queued','running','waiting','done')),"
                               " needs_logic INTEGER NOT NULL DEFAULT 0, worker TEXT NOT NULL DEFAULT '',"
                               " lease_until INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0);"
                               "CREATE INDEX jobs_open ON jobs(state, needs_logic);"
                               "CREATE TABLE audit(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, result_id INTEGER,"
                               " action TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '');"
                               "INSERT INTO results VALUES(1, 0, CAST('Old' AS BLOB), 77, x'', 't1', 1700000000, 'verified', '');"
                               "INSERT INTO results VALUES(2, 0, CAST('Copy' AS BLOB), 77, x'', 't2', 1700000001, 'verified', '');"
                               "INSERT INTO results VALUES(3, 0, CAST('Bad' AS BLOB), 1, x'', 't3', 1700000002, 'rejected', 'another name');"
                               "INSERT INTO jobs(result_id, state, attempts) VALUES(1, 'done', 1), (2, 'done', 1), (3, 'done', 1);"
                               "PRAGMA user_version = 1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO replays VALUES(?1, ?2)", -1, &insert, nullptr);
        int id = 1;
        for (const std::string* bytes : {&replay, &copy, &bad}) {
            // The ids follow the order of the three results inserted above, so each body lands
            // with its own result.
            sqlite3_bind_int(insert, 1, id++);
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call.
            sqlite3_bind_blob(insert, 2, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    ServiceProcess service(db_, Checking({"--verifiers", "1"}));
    ASSERT_GT(service.Port(), 0);
    // Listed all along; checked again, the first keeps the game.
    EXPECT_NE(Page(service.Port()).find("Old"), std::string::npos);
    // One verifier checks the jobs one at a time, so the two verified results of the same game do
    // not race for it.
    ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, "Copy").status == "rejected"; }))
        << RowOf(db_, "Copy").status << " " << RowOf(db_, "Copy").reason << " " << RowOf(db_, "Copy").jobState;
    EXPECT_EQ(RowOf(db_, "Copy").reason, "the same game as result 1");
    EXPECT_EQ(RowOf(db_, "Old").status, "verified");
    EXPECT_EQ(RowOf(db_, "Old").jobState, "done");
    // The reason is the one inserted above: the upgrade leaves a result that was already rejected
    // as it was.
    EXPECT_EQ(RowOf(db_, "Bad").reason, "another name");
    const std::string rows = Rows(db_, "SELECT result_id, length(bytes), size, kept FROM replays ORDER BY result_id");
    const std::string n = std::to_string(replay.size());
    // The columns are result, bytes stored, original size and kept. The verified game still has
    // its whole body; the other two are emptied to length 0 but keep the size they once had.
    EXPECT_EQ(rows, "1 " + n + " " + n + " 1\n2 0 " + std::to_string(copy.size()) + " 0\n3 0 " +
                        std::to_string(bad.size()) + " 0\n");
}

TEST_F(VerifyTest, UploadsWithoutALengthOverTheCapOrTwiceAreRefused) {
    ServiceProcess service(db_, Checking());
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    const std::string token = TokenOf(port);
    // The result is stored first, so the refusals below are about the uploads themselves and not
    // about a token without a result.
    ASSERT_EQ(BodyOf(Get(port, "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
                                   EncodeForService(ComposeServiceMessage({1, "Mira", 10, ""}, token)))),
              "OK");
    const std::string target = "POST /cgi/replay.pl?p=" + token + " HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        std::string request, status;
    };
    // 262145 is one byte more than 256 KiB. Its body is not sent, so the 413 has to come from the
    // announced length alone.
    const Case cases[] = {
        {target + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "411"},
        {target + "Connection: close\r\n\r\n", "411"},
        {target + "Content-Length: 262145\r\n\r\n", "413"},
        // A body anywhere else is still refused.
        {"POST /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx", "400"},
        {"GET /cgi/version.pl?version&prg=Brimhollow HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx", "400"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Exchange(port, c.request).starts_with("HTTP/1.1 " + c.status)) << c.request;
    }
    // A body that trickles in holds nobody else up.
    const int slow = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Announces 100,000 bytes and sends seven of them, which leaves the service waiting for the
    // rest while another connection asks for a token.
    const std::string head = target + "Content-Length: 100000\r\n\r\npartial";
    ASSERT_EQ(::send(slow, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const auto asked = Clock::now();
    EXPECT_FALSE(TokenOf(port).empty());
    EXPECT_LT(Clock::now() - asked, 2s);  // not held up until the body comes
    ::close(slow);
    // A client that waits to be told to go on is told at once.
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Only the header is sent. A client like this holds its five bytes back until the interim
    // answer comes, so a service that waited for the body first would leave both sides waiting.
    const std::string expecting = target + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n";
    ASSERT_EQ(::send(waiting, expecting.data(), expecting.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(expecting.size()));
    pollfd p{waiting, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    // Zeroed, and filled to one less than its size, so the received text always ends in a zero for
    // the string comparison below.
    char interim[64] = "";
    EXPECT_GT(::recv(waiting, interim, sizeof interim - 1, 0), 0);
    EXPECT_STREQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ::close(waiting);
    // The whole replay goes once.
    EXPECT_TRUE(Post(port, token, ReplayOf("Mira", 10)).starts_with("HTTP/1.1 200"));
    // The same token was good for one complete upload, even after the refused, unfinished and
    // abandoned ones above; just this second complete one is a conflict.
    EXPECT_TRUE(Post(port, token, ReplayOf("Mira", 10)).starts_with("HTTP/1.1 409"));
}

TEST_F(VerifyTest, AKilledCheckerLeavesItsJobToTheNextTry) {
    ServiceProcess service(db_, Checking({"--verifiers", "1"}));
    ASSERT_GT(service.Port(), 0);
    ASSERT_TRUE(Send(service.Port(), {1, "slow", 10, ""}, ReplayOf("slow", 10)));
    std::vector<pid_t> checkers;
    // Keeps the pids of the first non-empty look. The replay's name makes the check last long
    // enough for the kill to hit it midway.
    ASSERT_TRUE(Within(5s, [&] { return !(checkers = ChildrenOf(service.Pid())).empty(); }));
    for (pid_t pid : checkers) ::kill(pid, SIGKILL);
    ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, "slow").status == "verified"; }));
    const Row row = RowOf(db_, "slow");
    // Both tries count: the one that was killed and the one that verified the result.
    EXPECT_EQ(row.attempts, 2);
    EXPECT_EQ(row.jobState, "done");
    EXPECT_NE(Page(service.Port()).find("slow"), std::string::npos);
}

TEST_F(VerifyTest, AServiceStoppedMidCheckHandsTheJobBack) {
    {
        ServiceProcess service(db_, Checking({"--verifiers", "1"}));
        ASSERT_GT(service.Port(), 0);
        ASSERT_TRUE(Send(service.Port(), {1, "slow", 10, ""}, ReplayOf("slow", 10)));
        ASSERT_TRUE(Within(5s, [&] { return !ChildrenOf(service.Pid()).empty(); }));
        // The service has to end cleanly although a check is running; the job's state is read
        // after it has gone.
        EXPECT_EQ(service.Stop(), 0);
    }
    EXPECT_EQ(RowOf(db_, "slow").jobState, "queued");
    // The next start takes it at once, not after the lease.
    ServiceProcess again(db_, Checking({"--verifiers", "1"}));
    ASSERT_GT(again.Port(), 0);
    ASSERT_TRUE(Within(10s, [&] { return RowOf(db_, "slow").status == "verified"; }));
    // The interrupted try is counted although the job was handed back.
    EXPECT_EQ(RowOf(db_, "slow").attempts, 2);
}

TEST_F(VerifyTest, AModeratorHidesAndRestoresAResultAndTheRunningServiceFollows) {
    ServiceProcess service(db_, Checking({"--verifiers", "1"}));
    ASSERT_GT(service.Port(), 0);
    const int port = service.Port();
    // Sent first, so it is result 1, the number the admin commands below use; Ren is result 2.
    ASSERT_TRUE(Send(port, {1, "Mira", 4200, ""}, ReplayOf("Mira", 4200)));
    ASSERT_TRUE(Send(port, {1, "Ren", 10, ""}, ""));
    ASSERT_TRUE(Within(10s, [&] { return Page(port).find("Mira") != std::string::npos; }));

    EXPECT_EQ(Admin(db_, "hide 1 --reason 'a shared account'").first, 0);
    // The command runs in a process of its own, so the service learns of the change through the
    // store, and the page is given time to follow.
    EXPECT_TRUE(Within(5s, [&] { return Page(port).find("Mira") == std::string::npos; })) << Page(port);
    EXPECT_EQ(Admin(db_, "hide 1 --reason again").first, 1);  // already hidden
    EXPECT_EQ(Admin(db_, "reverify 1").first, 1);             // a hidden one stays hidden
    EXPECT_EQ(Admin(db_, "hide 7 --reason none").first, 1);   // no such result
    EXPECT_EQ(Admin(db_, "hide 1").first, 2);                 // a reason is required
    const auto [listed, hidden] = Admin(db_, "list --status hidden");
    EXPECT_EQ(listed, 0);
    EXPECT_NE(hidden.find("1\t0\thidden\t4200\tMira\t\t"), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("\tyes\ta shared account\n"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("Ren"), std::string::npos);

    // Unhidden, it is checked again and listed again.
    EXPECT_EQ(Admin(db_, "unhide 1 --reason 'cleared'").first, 0);
    EXPECT_TRUE(Within(10s, [&] { return Page(port).find("Mira") != std::string::npos; }));
    EXPECT_EQ(RowOf(db_, "Mira").status, "verified");
    // This command concerns no single result, so its audit row has no result id and is read as 0
    // below. It is recorded even though it finds nothing to check, while the four refused commands
    // above leave no row.
    const auto [pendingStatus, pendingText] = Admin(db_, "reverify --pending --reason 'new checker'");
    EXPECT_EQ(pendingStatus, 0);
    EXPECT_EQ(pendingText, "0 pending results to check again\n");  // Ren has no replay

    // Every action, with its time and reason.
    EXPECT_EQ(Rows(db_, "SELECT coalesce(result_id, 0), action, reason, at > 0 FROM audit ORDER BY id"),
              "1 hide a shared account 1\n1 unhide cleared 1\n0 reverify pending new checker 1\n");
}

TEST(VerifyWorkers, AKilledWorkersJobIsTakenByAnotherWhenItsLeaseEnds) {
    auto& pg = test_support::PostgresServer::Shared();
    ASSERT_TRUE(pg.Ok()) << pg.Error();
    const std::string db = pg.NewDatabase();
    ASSERT_FALSE(db.empty());
    const std::string keyFile = (std::filesystem::temp_directory_path() /
                                 ("brim_verify_key_" + std::to_string(::getpid()))).string();
    std::filesystem::remove(keyFile);
    // With no verifiers of its own the service just stores and lists, so the job can be taken by
    // the spawned workers alone.
    ServiceProcess service(db, {"--verified-only", "--verifiers", "0", "--token-key-file", keyFile});
    ASSERT_GT(service.Port(), 0);
    const std::vector<std::string> worker = {BRIM_SCORES_EXE, "verify",         "--db",    db,
                                             "--checker",     BRIM_CHECKER_FAULTS_EXE, "--check-deadline", "4",
                                             "--lease",       "1"};
    const pid_t first = Spawn(worker);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Send(service.Port(), {1, "slow", 10, ""}, ReplayOf("slow", 10)));
    // A checker running under the worker shows that it has taken the job, so the kill cannot come
    // too early.
    ASSERT_TRUE(Within(5s, [&] { return !ChildrenOf(first).empty(); }));
    Kill(first);  // mid-job; its checker ends with it
    const pid_t second = Spawn(worker);
    ASSERT_GT(second, 0);
    // Its lease was not renewed: the second takes the job when it runs out.
    EXPECT_TRUE(Within(15s, [&] { return Page(service.Port()).find("slow") != std::string::npos; }));
    // The store is in PostgreSQL here, so the page was watched instead of the SQLite file; with
    // --verified-only, being listed means being verified.
    Kill(second);
    std::filesystem::remove(keyFile);
}

// brimhollow-scores verify workers on the test's SQLite file.
std::vector<std::string> Worker(const std::string& db, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {BRIM_SCORES_EXE, "verify", "--db", db, "--checker", BRIM_CHECKER_FAULTS_EXE};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(VerifyTest, ACheckLongerThanItsLeaseKeepsItByRenewingIt) {
    // No verifiers in the service: the two workers below are the only ones that can take the job.
    ServiceProcess service(db_, Checking({"--verifiers", "0"}));
    ASSERT_GT(service.Port(), 0);
    // Two workers with a lease of a second; the check takes two.
    const pid_t first = Spawn(Worker(db_, {"--lease", "1"})), second = Spawn(Worker(db_, {"--lease", "1"}));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(Send(service.Port(), {1, "slow", 10, ""}, ReplayOf("slow", 10)));
    EXPECT_TRUE(Within(15s, [&] { return RowOf(db_, "slow").status == "verified"; }));
    // Had the second worker taken the job over when the first second ran out, this would be 2.
    EXPECT_EQ(RowOf(db_, "slow").attempts, 1);  // never taken from under its worker
    Kill(first);
    Kill(second);
}

TEST_F(VerifyTest, ACheckCutShortIsTakenUpAgainWithinHalfAMinute) {
    ServiceProcess service(db_, Checking({"--verifiers", "0"}));
    ASSERT_GT(service.Port(), 0);
    const pid_t first = Spawn(Worker(db_));  // the default lease
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Send(service.Port(), {1, "slow", 10, ""}, ReplayOf("slow", 10)));
    ASSERT_TRUE(Within(5s, [&] { return !ChildrenOf(first).empty(); }));
    Kill(first);  // mid-check; its checker ends with it
    const auto died = Clock::now();
    const pid_t second = Spawn(Worker(db_));
    ASSERT_GT(second, 0);
    // The wait is longer than the 30 seconds allowed, so a takeover that comes slightly late is
    // reported with its measured time.
    EXPECT_TRUE(Within(35s, [&] { return RowOf(db_, "slow").status == "verified"; }));
    EXPECT_LT(Clock::now() - died, 30s);
    EXPECT_EQ(RowOf(db_, "slow").attempts, 2);
    Kill(second);
}

TEST(VerifyFullDisk, NoJobIsHandedOutWhileItsTakeFailsAndTheWorkersBackOff) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brim_full_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Mounting needs privileges that a test run may lack; the test is then skipped, not failed. A
    // file system of 2 MB can be filled quickly without touching the real disk.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") != 0) {
        std::filesystem::remove(dir);
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    // Unmounts on every way out, including a failed assertion. It is declared before the service,
    // so it is destroyed after it, when the service's store is closed.
    struct Unmount {
        std::filesystem::path dir;
        ~Unmount() {
            ::umount2(dir.c_str(), MNT_DETACH);
            std::filesystem::remove_all(dir);
        }
    } unmount{dir};
    const std::string db = (dir / "scores.db").string();
    std::vector<std::string> log;
    // Guards `log`, which the pool's threads append to while the test reads it. Both are declared
    // outside the pool's block and so outlive its threads.
    std::mutex logMutex;
    scores::ServiceOptions options;
    options.dbPath = db;
    scores::ScoreService service(options);
    scores::ScoreStore& store = service.Store();
    // The end of the test counts what Top returns as verified, so results that are still pending
    // must not be in it.
    store.ListPending(false);
    for (const char* name : {"Mira", "Ren"}) {
        // Here the service runs inside the test, without a process or a socket, so the test and
        // the pool below work on the same store object.
        const auto token = ParseVersionReply(service.Handle("/cgi/version.pl?version&prg=Brimhollow").body);
        ASSERT_TRUE(token);
        ASSERT_EQ(service.Handle("/cgi/version.pl?hs&prg=Brimhollow&inf=" +
                                 EncodeForService(ComposeServiceMessage({1, name, 10 + (name[0] == 'R'), ""}, *token)))
                      .status,
                  200);
        // The comparison adds 0 for Mira and 1 for Ren, so the scores are 10 and 11 and the
        // replays are two games; the second of two equal games would be rejected as a copy.
        const std::string replay = ReplayOf(name, 10 + (name[0] == 'R'));
        ASSERT_EQ(service.Handle(scores::Request{"POST", "/cgi/replay.pl?p=" + *token, "", ""}, replay).status, 200);
    }
    // The log emptied, then every block of the disk taken.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        // A log that keeps its blocks could take the next write without new space, and the take
        // would succeed on the full disk. Truncating it first means that a write needs a block
        // that is not there.
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    {
        std::ofstream filler(dir / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // The stream turns false at the first write the disk refuses, which ends the loop.
        while (filler.write(block.data(), block.size())) {
        }
    }
    std::string why;
    EXPECT_FALSE(store.TakeJob(7, "w", 60s, &why));
    EXPECT_FALSE(why.empty());

    scores::VerifierOptions verifier;
    verifier.checker.path = BRIM_CHECKER_FAULTS_EXE;
    // Without the back-off each of the two workers would try about fifty times in the 2.5 seconds
    // below, at a poll of 50 ms.
    verifier.workers = 2;
    verifier.poll = 50ms;
    verifier.backOff = 1s;
    std::atomic<int> changes{0};
    {
        scores::VerifierPool pool(store, verifier, [&](int) { ++changes; }, [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        });
        std::this_thread::sleep_for(2500ms);
        {
            std::lock_guard lock(logMutex);
            // One line for both workers and all their tries: the pause covers more than two
            // back-offs, so repeating the message at each would show here. The lock is held for
            // this block only, as a worker with something to log would have to wait for it.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("cannot take a replay to check"), std::string::npos) << log[0];
        }
        EXPECT_EQ(changes.load(), 0);
        // Room again: the jobs are taken within the back-off, each once.
        std::filesystem::remove(dir / "filler");
        EXPECT_TRUE(Within(5s, [&] { return store.Top(0, 10).size() == 2; }));
    }
    // The takes that failed on the full disk left no trace in the count of attempts.
    EXPECT_EQ(Rows(db, "SELECT attempts FROM jobs ORDER BY id"), "1\n1\n");
}

// Runs no checker: it makes up the ways a check can end and asks Judge for the verdict on each,
// starting from one job and one report that agree in everything.
TEST(CheckerReport, VerdictsOnEveryWayACheckEnds) {
    scores::VerifyJob job;
    job.table = 1;
    // The space and the '=' also separate the fields of a report, and the byte e9 alone is not
    // UTF-8, so the name has to survive being written and read back.
    job.name = "Mira \xe9=x";
    job.country = "Gr\xfcn land";
    job.score = 4200;
    job.attempts = 1;
    scores::CheckerReport good;
    good.outcome = "ok";
    good.logic = 7;
    // Difficulty 2 belongs to table 1, since tables count from 0.
    good.difficulty = 2;
    good.score = 4200;
    good.name = job.name;
    good.country = job.country;
    auto exited = [](const scores::CheckerReport& r, int status = 0) {
        scores::CheckerRun run;
        run.end = scores::CheckerRun::End::exited;
        run.status = status;
        // The text comes from FormatReport, so what a checker writes is tested together with how
        // Judge reads it.
        run.output = scores::FormatReport(r);
        return run;
    };
    auto only = [](std::string outcome, std::uint32_t logic, std::uint32_t checkpoint, std::string why) {
        scores::CheckerReport r;
        r.outcome = std::move(outcome);
        r.logic = logic;
        r.checkpoint = checkpoint;
        r.why = std::move(why);
        return r;
    };
    // Starts from the matching report and applies one change, so the verdict can be put down to
    // that change.
    auto with = [&](auto change) {
        scores::CheckerReport r = good;
        change(r);
        return exited(r);
    };
    auto signalled = [](int signal) {
        scores::CheckerRun run;
        run.end = scores::CheckerRun::End::signalled;
        run.signal = signal;
        return run;
    };
    scores::CheckerRun overran;
    overran.end = scores::CheckerRun::End::overran;
    scores::CheckerRun stopped;
    stopped.end = scores::CheckerRun::End::stopped;
    scores::CheckerRun garbage;
    garbage.end = scores::CheckerRun::End::exited;
    // It exits with status 0 and looks like a report, but it is not a complete one; a clean exit
    // alone must not verify anything.
    garbage.output = "outcome=ok score=1 name=zz\n";
    // The same after the checker said it was ready to read the replay.
    auto ready = [](scores::CheckerRun run) {
        // The mark goes ahead of the output and moves the blame: a crash after it is put down to
        // the replay, a crash before it to this machine. The run is a copy, so the unmarked one
        // can be used in the table as well.
        run.output = std::string(scores::kCheckerReady) + run.output;
        return run;
    };
    scores::CheckerRun cannotRun;
    cannotRun.end = scores::CheckerRun::End::exited;
    cannotRun.status = scores::kCheckerCannotRun;
    using scores::JobOutcome;
    struct Case {
        scores::CheckerRun run;
        JobOutcome outcome;
        std::string reason;
    };
    // SIGSYS and the garbage appear both with and without the ready mark, and just the mark turns
    // unchecked into rejected. Running out of time or CPU is rejected without it, and the status
    // for a checker that cannot run stays unchecked even with it.
    const Case cases[] = {
        {exited(good), JobOutcome::verified, ""},
        {with([](auto& r) { r.score = 99'999'999; }), JobOutcome::rejected, "different score: the game scores 99999999"},
        {with([](auto& r) { r.difficulty = 1; }), JobOutcome::rejected, "another table"},
        {with([](auto& r) { r.name = "Mira"; }), JobOutcome::rejected, "another name"},
        {with([](auto& r) { r.country = ""; }), JobOutcome::rejected, "another country"},
        {with([](auto& r) { r.logic = 9; }), JobOutcome::waiting, "needs logic version 9"},
        {with([&](auto& r) { r = only("logic", 9, 0, ""); }), JobOutcome::waiting, "needs logic version 9"},
        {with([&](auto& r) { r = only("damaged", 0, 0, "the replay was cut short"); }), JobOutcome::rejected,
         "damaged file: the replay was cut short"},
        {with([&](auto& r) { r = only("differs", 0, 4, ""); }), JobOutcome::rejected,
         "the game does not replay as recorded (checkpoint 4)"},
        {overran, JobOutcome::rejected, "limits hit: the checker ran past its time"},
        {signalled(SIGXCPU), JobOutcome::rejected, "limits hit: the checker ran out of CPU time"},
        {signalled(SIGKILL), JobOutcome::retry, "the checker was killed"},
        {ready(signalled(SIGSYS)), JobOutcome::rejected, "checker crashed (signal 31)"},
        {ready(garbage), JobOutcome::rejected, "checker crashed (exit status 0)"},
        {ready(exited(good)), JobOutcome::verified, ""},
        // Failures of this machine, before the replay was read: pending.
        {signalled(SIGSYS), JobOutcome::unchecked, "the checker could not run here (signal 31 before it read the replay)"},
        {garbage, JobOutcome::unchecked, "the checker could not run here (exit status 0)"},
        {cannotRun, JobOutcome::unchecked, "the checker could not run here (exit status 70)"},
        {ready(cannotRun), JobOutcome::unchecked, "the checker could not run here (exit status 70)"},
        {scores::CheckerRun{}, JobOutcome::unchecked, "the checker could not be started"},
        {stopped, JobOutcome::retry, "the check was stopped with its worker"},
        // What the game cleans out before it sends is cleaned here too.
        {with([](auto& r) { r.name = "Mira \x01\xe9=x"; }), JobOutcome::verified, ""},
        {with([](auto& r) { r.country = "Gr\xfcn|\x7f land"; }), JobOutcome::verified, ""},
    };
    for (const Case& c : cases) {
        // The 7 is the checker's logic version. A report under version 9 has to wait even when its
        // outcome is "ok" and all else matches.
        const scores::Verdict v = scores::Judge(job, c.run, 7);
        EXPECT_EQ(v.outcome, c.outcome) << c.run.output << c.reason;
        EXPECT_EQ(v.reason, c.reason) << c.run.output;
    }
    // Without a logic version of its own a checker verifies nothing.
    EXPECT_EQ(scores::Judge(job, exited(good), 0).outcome, JobOutcome::waiting);
    // A checker killed again and again is not tried for ever.
    job.attempts = 3;
    // The same run gave a retry in the table above, where the job was at its first attempt; at the
    // third it is rejected.
    EXPECT_EQ(scores::Judge(job, signalled(SIGKILL), 7).outcome, JobOutcome::rejected);
}

}  // namespace
