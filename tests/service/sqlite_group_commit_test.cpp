// Writes from many threads at once share transactions: each must still get
// its own outcome, and one write's refusal must not undo another's.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sqlite_store.h"

namespace {

std::string FreshDb(const std::string& name) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("brim_group_" + name + "_" + std::to_string(::getpid()) + ".db"))
            .string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return path;
}

void RemoveDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

template <typename F>
void OnThreads(int threads, F each) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back(each, t);
    for (std::thread& t : running) t.join();
}

TEST(SqliteGroupCommit, ConcurrentSubmissionsEachAnsweredForItselfAndKeptOverAReopen) {
    const std::string db = FreshDb("add");
    constexpr int kThreads = 8;
    constexpr int kTokens = 200;
    std::atomic<int> added{0}, duplicates{0}, failed{0};
    {
        scores::SqliteStore store(db);
        // Every thread submits every token: exactly one of each must be
        // stored, the others told they are duplicates, whatever groups they
        // were written in.
        OnThreads(kThreads, [&](int t) {
            for (int i = 0; i < kTokens; ++i) {
                const int n = (i + t * 37) % kTokens;
                switch (store.Add(n % 3, "p" + std::to_string(n), n, "FR", "tok" + std::to_string(n))) {
                    case scores::ScoreStore::AddResult::added: ++added; break;
                    case scores::ScoreStore::AddResult::duplicate: ++duplicates; break;
                    default: ++failed; break;
                }
            }
        });
        EXPECT_EQ(added, kTokens);
        EXPECT_EQ(duplicates, kTokens * (kThreads - 1));
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(store.Count(), kTokens);
    }
    scores::SqliteStore reopened(db);
    EXPECT_EQ(reopened.Count(), kTokens);
    RemoveDb(db);
}

TEST(SqliteGroupCommit, RefusedReplaysUndoOnlyThemselves) {
    const std::string db = FreshDb("attach");
    scores::SqliteStore store(db);
    constexpr int kThreads = 8;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(store.Add(0, "p", t, "FR", "tok" + std::to_string(t)), scores::ScoreStore::AddResult::added);
    }
    // Room for half of the replays: some are refused as full, some as
    // having no result, some as already attached, in the same groups as
    // the ones that are kept.
    const std::string replay(1000, 'r');
    store.ReplayBudget(static_cast<std::int64_t>(replay.size()) * kThreads / 2);
    std::atomic<int> attached{0}, full{0}, noResult{0}, already{0}, other{0};
    OnThreads(kThreads * 3, [&](int t) {
        using R = scores::ScoreStore::AttachResult;
        const std::string token = t < kThreads * 2 ? "tok" + std::to_string(t % kThreads) : "none" + std::to_string(t);
        switch (store.AttachReplay(token, replay)) {
            case R::attached: ++attached; break;
            case R::full: ++full; break;
            case R::noResult: ++noResult; break;
            case R::already: ++already; break;
            default: ++other; break;
        }
    });
    EXPECT_EQ(attached, kThreads / 2);
    EXPECT_EQ(full + already, kThreads * 2 - kThreads / 2);
    EXPECT_EQ(noResult, kThreads);
    EXPECT_EQ(other, 0);
    scores::ScoreStore::JobCounts jobs;
    ASSERT_TRUE(store.CountJobs(jobs));
    EXPECT_EQ(jobs.queued, kThreads / 2);
    EXPECT_EQ(store.Count(), kThreads);
    RemoveDb(db);
}

}  // namespace
