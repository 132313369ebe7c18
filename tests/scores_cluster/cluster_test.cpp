// The service scaled out as the cluster script sets it up: PostgreSQL, two
// instances sharing it and the token key, two verify workers, nginx in front. Tokens and pages
// across instances, a load with one instance killed midway, and the game
// itself through the load balancer.
#include <curl/curl.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/conn_thread.h"
#include "support/cluster_process.h"
#include "support/postgres_server.h"
#include "support/replay_sample.h"
#include "support/sanitizers.h"
#include "support/scratch.h"
#include "support/send_scenario.h"


namespace {

using namespace std::chrono_literals;
using test_support::ClusterProcess;

// One client lives for the whole process and is shared by every call, and a client serves one
// thread, so this may only be called from the test's main thread. The threads started further down
// create their own clients instead.
WebClient::Reply Get(const std::string& url) {
    static WebClient client;
    std::atomic<bool> abort{false};
    return client.Get(url, 5s, 10s, abort);
}

// Fetches a fresh token with a version request. A failed request is recorded but does not stop the
// test: a reply that doesn't parse yields an empty string, which the caller then sends on.
std::string TokenFrom(const std::string& root) {
    const auto reply = Get(VersionRequestUrl(root));
    EXPECT_TRUE(reply.ok) << reply.error;
    return ParseVersionReply(reply.body).value_or("");
}

WebClient::Reply SubmitTo(const std::string& root, const SubmissionInput& input, const std::string& token) {
    return Get(SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(input, token))));
}

// The page number runs one behind the first field of a submission: the tests look for results sent
// with 2 there on the page with type=1.
std::string PageAt(const std::string& root, int table) {
    return Get(root + "/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(table)).body;
}

TEST(ScoresCluster, TokensAndPagesHoldAcrossInstances) {
    // Results without replays: listed while pending.
    ClusterProcess cluster({"--rate", "0", "--accept-unverified"});
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    ASSERT_EQ(cluster.Instances().size(), 2u);
    const std::string a = cluster.Instances()[0].Root(), b = cluster.Instances()[1].Root();

    // A token from A is good at B, once: a replay is refused at both.
    const std::string token = TokenFrom(a);
    // The same input and token are used for all three sends, so the 403s below can't come from a
    // change in the data. B's OK comes first, and after it both A, which issued the token, and B
    // must refuse.
    const SubmissionInput input{1, "Across", 300, "Chile"};
    const auto first = SubmitTo(b, input, token);
    EXPECT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.body, "OK");
    for (const std::string& root : {a, b}) {
        const auto replay = SubmitTo(root, input, token);
        EXPECT_EQ(replay.status, 403) << root;
    }

    // B's cached page shows what A stored within a second.
    EXPECT_EQ(PageAt(b, 1).find("Quick"), std::string::npos);
    // The fetch just above already made B build this page without the name. The result goes in
    // through A, so B can only show it by noticing a change it did not make itself.
    ASSERT_EQ(SubmitTo(a, {2, "Quick", 5000, "Peru"}, TokenFrom(a)).body, "OK");
    const auto stored = std::chrono::steady_clock::now();
    bool shown = false;
    // Polls every 20 ms. The limit is checked before each fetch, so a fetch begun just inside the
    // second still counts even if its reply comes later.
    while (!shown && std::chrono::steady_clock::now() - stored < 1s) {
        shown = PageAt(b, 1).find("<td>Quick</td>") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(shown);
}

// One submission of the load: its version request, then the submission.
struct Job {
    int index = 0;
    // False while the version request is under way, true once the submission itself has been
    // started. RunLoad uses it to tell which of the two replies a finished transfer brings.
    bool submitting = false;
    std::string url, body;
    long status = 0;
    // What the reply lets the test conclude about the database: ok means exactly one row, refused
    // means none, unknown means none or one. A job still pending at the end is a failure.
    enum { pending, ok, refused, unknown } outcome = pending;
};

// The libcurl write callback. A body may arrive in several pieces, so each is appended, and
// returning anything but the full byte count would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Job*>(user)->body.append(data, size * count);
    return size * count;
}

// Builds the same input from the same index every time, so the check after the load can work out
// the name again instead of storing it. The name is "L" plus the index in base 26, lowest digit
// first: 0 gives "L", 1 gives "Lb", 26 gives "Lab", 27 gives "Lbb". No two indexes share a name,
// which counting rows by name depends on. Index 5 gets first field 3 and score 1005.
SubmissionInput InputFor(int i) {
    std::string name = "L";
    for (int v = i; v > 0; v /= 26) name += static_cast<char>('a' + v % 26);
    return {1 + i % 3, name, 1000 + i, "X"};
}

// Used for both requests of a job. The easy handle must be out of the multi handle when this is
// called, as it is reset and added again. The job's address is handed to libcurl, so the vector
// holding the jobs must not grow or move while transfers run.
void Start(CURLM* multi, CURL* easy, Job& job, const std::string& url) {
    job.url = url;
    // The version reply was gathered in the same string; left there, it would stand in front of
    // the submission's "OK" and spoil the comparison.
    job.body.clear();
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    // Lets RunLoad get from a finished handle back to its job.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_multi_add_handle(multi, easy);
}

// Runs every job through `root`, `parallel` at a time; `midway` is called
// once when half of them are answered.
void RunLoad(const std::string& root, std::vector<Job>& jobs, int parallel, const std::function<void()>& midway) {
    // Everything runs on the calling thread. Each handle carries one job through its version
    // request and its submission and then picks up the next job, so at most `parallel` transfers
    // are open at once.
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::size_t next = 0, finished = 0;
    bool calledMidway = false;
    for (int i = 0; i < parallel && next < jobs.size(); ++i, ++next) {
        handles.push_back(curl_easy_init());
        Start(multi, handles.back(), jobs[next], VersionRequestUrl(root));
    }
    // Jobs not finished by then keep the outcome pending, which the caller reports.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    int running = 1;
    while (finished < jobs.size() && std::chrono::steady_clock::now() < deadline) {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            Job* job = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &job);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &job->status);
            // Read before the handle is removed below, because removing it invalidates the
            // message.
            const bool answered = msg->data.result == CURLE_OK;
            curl_multi_remove_handle(multi, easy);
            if (!job->submitting) {
                const auto token = answered && job->status == 200 ? ParseVersionReply(job->body) : std::nullopt;
                if (token) {
                    // The job goes on with its submission on the same handle. The continue skips
                    // the counting below, so a job is counted once, after its second reply or when
                    // it got no token.
                    job->submitting = true;
                    Start(multi, easy, *job,
                          SubmissionRequestUrl(root, EncodeForService(ComposeServiceMessage(InputFor(job->index), *token))));
                    continue;
                }
                job->outcome = Job::refused;  // never sent
            } else if (answered && job->status == 200 && job->body == "OK") {
                job->outcome = Job::ok;
            } else if (answered && job->status >= 400 && job->status < 500 && job->body.starts_with("ERR|")) {
                // Only a 4xx with an "ERR|" body counts as the service's own refusal and so as
                // proof that nothing was stored.
                job->outcome = Job::refused;
            } else {
                job->outcome = Job::unknown;  // no answer, or the balancer's own error
            }
            ++finished;
            // With 5000 jobs this fires when the 2500th is finished, whatever its outcome. The
            // callback runs inside the loop, so with 48 handles up to 47 other transfers are still
            // open when it is called.
            if (!calledMidway && finished * 2 >= jobs.size()) {
                calledMidway = true;
                midway();
            }
            if (next < jobs.size()) Start(multi, easy, jobs[next++], VersionRequestUrl(root));
        }
        // Waits up to 100 ms for network activity, which keeps the loop from spinning.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : handles) {
        // Handles that ran out of jobs are already removed, and removing them again does no harm;
        // those cut off by the deadline must come out before their cleanup.
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
}

TEST(ScoresCluster, ASubmissionAnsweredOkIsStoredOnceWhenAnInstanceDies) {
#ifdef BRIM_SANITIZED
    // The skip returns from the test body, so no cluster is started in a sanitized build.
    GTEST_SKIP() << "5,000 submissions through the cluster run only in the normal build "
                    "(the sanitized service is too slow for them)";
#endif
    ClusterProcess cluster({"--rate", "0"});
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    ASSERT_EQ(cluster.Instances().size(), 2u);
    std::vector<Job> jobs(5000);
    for (int i = 0; i < 5000; ++i) jobs[static_cast<std::size_t>(i)].index = i;
    const auto victim = cluster.Instances()[0], survivor = cluster.Instances()[1];
    // SIGKILL leaves the instance no chance to finish its open requests. Some submissions may thus
    // be stored without their reply getting out, which is the case the unknown outcome covers.
    RunLoad(cluster.Root(), jobs, 48, [&] { ::kill(victim.pid, SIGKILL); });

    std::map<std::string, int> stored;
    PGconn* conn = PQconnectdb(cluster.Database().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // Counting per name shows duplicates as a count above one. The load's names are plain letters,
    // which the escape encoding leaves unchanged, so they can be looked up as InputFor builds
    // them.
    PGresult* r = PQexec(conn, "SELECT encode(name, 'escape'), count(*) FROM results GROUP BY name");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    for (int i = 0; i < PQntuples(r); ++i) stored[PQgetvalue(r, i, 0)] = std::atoi(PQgetvalue(r, i, 1));
    PQclear(r);
    PQfinish(conn);

    int ok = 0, refused = 0, unknown = 0;
    for (const Job& job : jobs) {
        const auto it = stored.find(InputFor(job.index).name);
        const int copies = it == stored.end() ? 0 : it->second;
        switch (job.outcome) {
            case Job::ok: ++ok; EXPECT_EQ(copies, 1) << job.index; break;
            case Job::refused: ++refused; EXPECT_EQ(copies, 0) << job.index; break;
            // Without a clear answer the row may or may not be there; only a second copy is wrong.
            case Job::unknown: ++unknown; EXPECT_LE(copies, 1) << job.index; break;
            case Job::pending: ADD_FAILURE() << "submission " << job.index << " never finished"; break;
        }
    }
    std::printf("5000 submissions: %d OK, %d refused, %d unanswered\n", ok, refused, unknown);
    EXPECT_GT(ok, 4500);

    // The survivor goes on, directly and through the balancer.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(SubmitTo(survivor.Root(), {1, "After" + std::to_string(i), 1, ""}, TokenFrom(survivor.Root())).body, "OK");
    }
    int throughBalancer = 0;
    for (int i = 0; i < 20; ++i) {
        throughBalancer += SubmitTo(cluster.Root(), {1, "Later" + std::to_string(i), 1, ""},
                                    TokenFrom(cluster.Root())).body == "OK";
    }
    EXPECT_GE(throughBalancer, 18);
}

// The balancer passes on what it must not retry and retries what it may:
// with the database paused an instance's 503 (a submission's, a page's)
// marks nobody down, so version requests keep coming through; with an instance dead, a submission sent to
// it is refused at connect and goes to the other.
TEST(ScoresCluster, TheBalancerRetriesOnlyWhatIsSafe) {
    ClusterProcess cluster({"--rate", "0"});
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    ASSERT_EQ(cluster.Instances().size(), 2u);
    // PostgreSQL writes the process id of its main process on the first line of this file, so
    // reading one number is enough.
    std::ifstream pidFile(cluster.Folder() + "/pg/data/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    const std::vector<pid_t> pg = test_support::ProcessAndChildren(postmaster);
    ASSERT_GE(pg.size(), 2u);

    const std::string token = TokenFrom(cluster.Root());
    // A stop signal reaches only the process it is sent to, so the main process and each child are
    // stopped one by one. With the main process stopped, no new database connection can be served
    // either.
    for (pid_t pid : pg) ::kill(pid, SIGSTOP);
    std::vector<std::thread> submitters;
    std::vector<long> stalled(4);
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        // The index is captured by value because the loop moves on while the thread runs. Each
        // thread writes only its own element of `stalled`, which is already at full size and is
        // read after the join.
        submitters.emplace_back([&, i] {
            WebClient own;  // one each: a client serves one thread
            std::atomic<bool> abort{false};
            const std::string url = SubmissionRequestUrl(
                cluster.Root(), EncodeForService(ComposeServiceMessage({1, "Stalled" + std::to_string(i), 5, ""}, token)));
            stalled[i] = own.Get(url, 5s, 10s, abort).status;
        });
    }
    // A page never made before needs the database too.
    long unmadePage = 0;
    submitters.emplace_back([&] {
        WebClient own;
        std::atomic<bool> abort{false};
        unmadePage = own.Get(cluster.Root() + "/cgi/version.pl?prg=Brimhollow&show&type=2", 5s, 10s, abort).status;
    });
    int versions = 0, failed = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 5s) {
        // The conditional picks which of the two counters is incremented. With a pause of 100 ms a
        // round, five seconds leave room for about 50 requests, of which more than 20 must
        // succeed.
        ++(Get(VersionRequestUrl(cluster.Root())).status == 200 ? versions : failed);
        std::this_thread::sleep_for(100ms);
    }
    // Joined before the database is resumed, so the statuses checked below were all given while it
    // was stopped.
    for (auto& t : submitters) t.join();
    for (pid_t pid : pg) ::kill(pid, SIGCONT);
    EXPECT_EQ(failed, 0) << "of " << versions + failed << " version requests while the database was paused";
    EXPECT_GT(versions, 20);
    for (long status : stalled) EXPECT_EQ(status, 503);
    EXPECT_EQ(unmadePage, 503);

    // Gone once its port refuses: until then a connection may still be
    // taken, and lost with the submission on it, which nobody may retry.
    ::kill(cluster.Instances()[0].pid, SIGKILL);
    bool refused = false;
    // Up to 200 tries with 10 ms between them, about two seconds, each with a new socket.
    for (int i = 0; i < 200 && !refused; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(cluster.Instances()[0].port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        refused = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0;
        ::close(fd);
        if (!refused) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(refused);
    int ok = 0;
    for (int i = 0; i < 40; ++i) {
        const auto reply = SubmitTo(cluster.Root(), {1, "Past" + std::to_string(i), 1, ""}, TokenFrom(cluster.Root()));
        ok += reply.body == "OK";
        EXPECT_EQ(reply.body, "OK") << i << ": " << reply.status << " " << reply.error;
        // Past the balancer's fail_timeout now and then, so it tries the dead one again.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(ok, 40);
}

// A replay upload through the balancer; the HTTP status, or 0.
long PostReplay(const std::string& root, const std::string& token, const std::string& body) {
    CURL* curl = curl_easy_init();
    const std::string url = root + "/cgi/replay.pl?p=" + token;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl does not copy this data, so the body must stay alive until the transfer is done. The
    // size is set separately because a replay is binary and may contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-brimhollow-replay");
    // An empty value removes the header, so libcurl doesn't hold the body back waiting for a "100
    // Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Discards the reply body, which libcurl would otherwise print to standard output. The plus
    // sign turns the lambda into the plain function pointer that this variadic call needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

TEST(ScoresCluster, AResultSentThroughTheBalancerIsVerifiedByAWorker) {
    // The workers run a checker that trusts the file: the point here is the
    // way from the balancer through the job table to a worker and back.
    ClusterProcess cluster({"--rate", "0", "--checker", BRIM_CHECKER_FAULTS_EXE});
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    const std::string root = cluster.Root();
    Replay replay = test_support::SampleReplay(150, 3);
    // The difficulty, name, country and score set here are the same as in the submission below.
    replay.logicVersion = 7;
    replay.difficulty = 2;
    replay.name = "Mira";
    replay.country = "";
    replay.summary.score = 4200;
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    const std::string token = TokenFrom(root);
    ASSERT_EQ(SubmitTo(root, {2, "Mira", 4200, ""}, token).body, "OK");
    // The result goes in first and its replay follows under the same token. The first upload is
    // taken; the same one again is answered with 409, a conflict.
    EXPECT_EQ(PostReplay(root, token, std::string(bytes.begin(), bytes.end())), 200);
    EXPECT_EQ(PostReplay(root, token, std::string(bytes.begin(), bytes.end())), 409);
    std::string json;
    // Verification happens after the upload has been answered, so the page is polled for up to
    // about 15 seconds. The check after the loop then looks at the whole entry, not just the
    // status.
    for (int i = 0; i < 150; ++i) {
        json = Get(root + "/cgi/version.pl?prg=Brimhollow&show&type=1&format=json").body;
        if (json.find("\"status\":\"verified\"") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(json.find("{\"rank\":1,\"name\":\"Mira\",\"country\":\"\",\"score\":4200,\"status\":\"verified\""),
              std::string::npos)
        << json;
}

TEST(ScoresCluster, UploadsGoOnToTheOtherInstanceWhenOneIsKilled) {
    ClusterProcess cluster({"--rate", "0", "--checker", BRIM_CHECKER_FAULTS_EXE});
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    ASSERT_EQ(cluster.Instances().size(), 2u);
    const std::string root = cluster.Root();
    const auto victim = cluster.Instances()[0];
    int taken = 0;
    for (int i = 0; i < 60; ++i) {
        // Twenty uploads go through with both instances up, the other forty with only one.
        if (i == 20) {
            ::kill(victim.pid, SIGKILL);
            // Once its port refuses: a connection the dying process still
            // took would carry the upload with it, which nobody may resend.
            bool refused = false;
            for (int tries = 0; tries < 200 && !refused; ++tries) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(static_cast<std::uint16_t>(victim.port));
                sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                refused = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0;
                ::close(fd);
                if (!refused) std::this_thread::sleep_for(10ms);
            }
            ASSERT_TRUE(refused);
        }
        Replay replay = test_support::SampleReplay(150, 3);
        replay.logicVersion = 7;
        replay.difficulty = 1;
        // A name and score for each round, sent again in the submission below: round 20 is "Up20"
        // with 120.
        replay.name = "Up" + std::to_string(i);
        replay.country = "";
        replay.summary.score = static_cast<std::uint32_t>(100 + i);
        const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
        const std::string token = TokenFrom(root);
        ASSERT_EQ(SubmitTo(root, {1, replay.name, 100 + i, ""}, token).body, "OK") << i;
        const long status = PostReplay(root, token, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(status, 200) << "upload " << i;
        taken += status == 200;
        // Past the balancer's fail_timeout now and then, so it tries the dead one again.
        std::this_thread::sleep_for(60ms);
    }
    EXPECT_EQ(taken, 60);
}

TEST(ScoresCluster, TheGameSendsThroughTheBalancer) {
    ClusterProcess cluster;
    ASSERT_TRUE(cluster.Ready()) << "the cluster did not start (see its messages above)";
    const auto work = test_support::ScratchFolder("brim-cluster-send");
    test_support::SendRecordAndFindItOnThePage(work, cluster.Root());
    // The folder is kept when the test failed, so what the run left there can be looked at.
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(work);
}

}  // namespace
