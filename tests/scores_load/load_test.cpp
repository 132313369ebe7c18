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

#include "support/service_process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "net/conn_thread.h"


namespace {

using namespace std::chrono_literals;

using test_support::ServiceProcess;

using Row = std::tuple<int, std::string, int, std::string>;

// The name spells i in base 26 after an "L", lowest digit first, so no two indexes share a name: 0
// gives "L", 1 gives "Lb", 26 gives "Lab". For i = 30 the result is difficulty 1, "Leb", score
// 1030 and country "C". SubmitAll and the expected rows both call this, so a row can be compared
// field by field.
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

// A body may arrive in several pieces, so each is appended. Returning anything but the full byte
// count would make curl fail the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

// Runs twice on the same handle, once per stage. Clearing the body drops the version reply, so the
// later comparison with "OK" sees the submission's reply alone. Forbidding reuse gives each
// request a connection of its own.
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
    // Sized in full before any handle is set up: curl keeps raw pointers to the elements, which a
    // growing vector would move.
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
    // Having no running transfer is not yet the end: the last version replies may just have been
    // read and their submissions not yet started. The deadline bounds the whole run, whatever the
    // single time-outs add up to.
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
            // Result and handle are read out before the removal below, after which curl no longer
            // guarantees that msg is valid.
            const bool good = msg->data.result == CURLE_OK && status == 200;
            CURL* easy = msg->easy_handle;
            curl_multi_remove_handle(multi, easy);
            // First stage: a usable token turns this same handle into the submission. A failed
            // request or a reply without a token falls through and is never counted, so the total
            // returned comes out below count.
            if (!t->submitting && good) {
                const auto token = ParseVersionReply(t->body);
                if (token) {
                    t->submitting = true;
                    Prepare(easy, *t,
                            SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(
                                                           InputFor(t->index), *token))));
                    curl_multi_add_handle(multi, easy);
                    readded = true;
                    // The submission has only been queued, so there is no answer to count yet.
                    continue;
                }
            }
            if (t->submitting && good && t->body == "OK") ++ok;
            t->done = true;
        }
        // Nothing runs and nothing was queued in this pass, so no further reply can come, even if
        // some submissions failed.
        if (!readded && running == 0) break;
        // Waits for socket activity, at most 100 ms, so that the loop does not spin.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Handles still attached after the deadline must leave the multi handle before they are freed;
    // for those already removed, the call does nothing.
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return ok;
}

// A multiset keeps duplicates, so a row stored twice shows up as a difference, and the query needs
// no ORDER BY. A database that cannot be opened or queried yields an empty set, which fails the
// comparison with the expected rows.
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
    // Raised before the service starts, since a child process inherits the limit.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    // 200 descriptors are left for everything else: a limit of 1024 gives 824 submissions, 4096
    // gives the full 3000.
    const int count = static_cast<int>(std::min<rlim_t>(3000, files.rlim_cur - 200));
    ASSERT_GE(count, 500) << "too few file descriptors for a load test";

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string db = (std::filesystem::temp_directory_path() /
                            ("brim_load_" + std::to_string(::getpid()) + ".db")).string();
    std::multiset<Row> expected;
    for (int i = 0; i < count; ++i) {
        const SubmissionInput in = InputFor(i);
        // The table number is stored from 0 while difficulty counts from 1: index 5 is sent with
        // difficulty 3 and expected as (2, "Lf", 1005, "F").
        expected.emplace(in.difficulty - 1, in.name, in.score, in.country);
    }
    {
        // Every connection comes from 127.0.0.1 here, past the per-address cap.
        ServiceProcess service(db, {"--max-per-address", "10000"});
        ASSERT_GT(service.Port(), 0);
        EXPECT_EQ(SubmitAll(service.Root(), count), count);
        EXPECT_EQ(service.Stop(), 0);
    }
    EXPECT_EQ(RowsIn(db), expected);
    {
        ServiceProcess again(db);
        ASSERT_GT(again.Port(), 0);
        EXPECT_EQ(RowsIn(db), expected);  // read while it runs: WAL readers see every row
        // Sends index 0 again, a row that is already there. It must be stored as a row of its own,
        // hence the size plus one below.
        EXPECT_EQ(SubmitAll(again.Root(), 1), 1);
        EXPECT_EQ(again.Stop(), 0);
    }
    EXPECT_EQ(RowsIn(db).size(), expected.size() + 1);
    // SQLite may leave the -wal and -shm files beside the database; removing one that does not
    // exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
    curl_global_cleanup();
}

}  // namespace
