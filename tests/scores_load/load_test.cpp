// The real service under load on 127.0.0.1: thousands of submissions in
// flight at once, then a stop and a restart. Every row must be there exactly once.
#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "net/conn_thread.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// brimhollow-scores as a child process on a free port.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::string& db) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string exe = BRIM_SCORES_EXE;
        std::vector<std::string> args = {exe, "--db", db, "--port", "0", "--listen", "127.0.0.1",
                                         "--max-tokens", "20000"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The first line is the port; wait for it at most ten seconds.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // SIGTERM, then the exit status (-1 when it did not end within ten seconds).
    int Stop() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

using Row = std::tuple<int, std::string, int, std::string>;

SubmissionInput InputFor(int i) {
    std::string name = "L";
    for (int v = i; v > 0; v /= 26) name += static_cast<char>('a' + v % 26);
    return {1 + i % 3, name, 1000 + i, std::string(1, static_cast<char>('A' + i % 7))};
}

// Every submission as its version request, then its submission request, all
// of them in flight together through one curl multi handle.
struct Transfer {
    int index = 0;
    bool submitting = false;
    std::string body;
    std::string url;
    bool done = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

void Prepare(CURL* easy, Transfer& t, const std::string& url) {
    t.url = url;
    t.body.clear();
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// The number of submissions answered "OK".
int SubmitAll(const std::string& root, int count) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(count));
    std::vector<Transfer> transfers(static_cast<std::size_t>(count));
    std::vector<CURL*> handles;
    for (int i = 0; i < count; ++i) {
        transfers[static_cast<std::size_t>(i)].index = i;
        CURL* easy = curl_easy_init();
        Prepare(easy, transfers[static_cast<std::size_t>(i)], VersionRequestUrl(root));
        curl_multi_add_handle(multi, easy);
        handles.push_back(easy);
    }
    int ok = 0;
    int running = 1;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((running > 0 || ok < count) && std::chrono::steady_clock::now() < deadline) {
        curl_multi_perform(multi, &running);
        int left = 0;
        bool readded = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            const bool good = msg->data.result == CURLE_OK && status == 200;
            CURL* easy = msg->easy_handle;
            curl_multi_remove_handle(multi, easy);
            if (!t->submitting && good) {
                const auto token = ParseVersionReply(t->body);
                if (token) {
                    t->submitting = true;
                    Prepare(easy, *t,
                            SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(
                                                           InputFor(t->index), *token))));
                    curl_multi_add_handle(multi, easy);
                    readded = true;
                    continue;
                }
            }
            if (t->submitting && good && t->body == "OK") ++ok;
            t->done = true;
        }
        if (!readded && running == 0) break;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return ok;
}

std::multiset<Row> RowsIn(const std::string& db) {
    std::multiset<Row> rows;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(conn, "SELECT tbl, name, score, country FROM results", -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            rows.emplace(sqlite3_column_int(stmt, 0),
                         reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                         sqlite3_column_int(stmt, 2),
                         reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(conn);
    return rows;
}

TEST(ScoreServiceLoad, ThousandsOfConcurrentSubmissionsAllStoredOnceAndKeptOverARestart) {
    // Both the service and this test hold one socket per submission in flight.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int count = static_cast<int>(std::min<rlim_t>(3000, files.rlim_cur - 200));
    ASSERT_GE(count, 500) << "too few file descriptors for a load test";

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string db = (std::filesystem::temp_directory_path() /
                            ("brim_load_" + std::to_string(::getpid()) + ".db")).string();
    std::multiset<Row> expected;
    for (int i = 0; i < count; ++i) {
        const SubmissionInput in = InputFor(i);
        expected.emplace(in.difficulty - 1, in.name, in.score, in.country);
    }
    {
        ServiceProcess service(db);
        ASSERT_GT(service.Port(), 0);
        EXPECT_EQ(SubmitAll(service.Root(), count), count);
        EXPECT_EQ(service.Stop(), 0);
    }
    EXPECT_EQ(RowsIn(db), expected);
    {
        ServiceProcess again(db);
        ASSERT_GT(again.Port(), 0);
        EXPECT_EQ(RowsIn(db), expected);  // read while it runs: WAL readers see every row
        EXPECT_EQ(SubmitAll(again.Root(), 1), 1);
        EXPECT_EQ(again.Stop(), 0);
    }
    EXPECT_EQ(RowsIn(db).size(), expected.size() + 1);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
    curl_global_cleanup();
}

}  // namespace
