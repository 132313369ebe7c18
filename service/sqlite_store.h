// The results in one SQLite file (WAL): one connection, every statement
// prepared once and run behind one lock, so there is a single writer.
// Submissions and replays that arrive together are written in one
// transaction (group commit): each is answered only once that transaction
// is on disk, and the disk is synced once for all of them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace scores {

class SqliteStore : public ScoreStore {
public:
    // Opens or creates the database; throws std::runtime_error on failure,
    // also when the file or its folder cannot be written.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    AddResult Add(int table, const std::string& name, std::int32_t score,
                  const std::string& country, const std::string& token,
                  std::string* why = nullptr) override;
    bool ReadTop(int table, int limit, std::vector<ResultRow>& rows,
                 std::string* why = nullptr) override;
    bool ReadListing(int table, const ListingFilter& filter, std::int64_t offset, int limit, ListingPage& page,
                     std::string* why = nullptr) override;
    bool Locate(int table, const ListingFilter& filter, std::int64_t id, ResultPlace& place,
                std::string* why = nullptr) override;
    bool CountAbove(int table, const ListingFilter& filter, std::int32_t score, std::int64_t& above,
                    std::string* why = nullptr) override;
    std::optional<std::int64_t> ResultOfToken(const std::string& token) override;
    bool RecordPlay(std::int64_t resultId, std::uint32_t level, std::uint32_t frames,
                    std::string* why = nullptr) override;
    std::int64_t Count() override;
    AttachResult AttachReplay(const std::string& token, std::string_view replay, std::string* why = nullptr,
                              std::string_view rejectedFor = {}) override;
    std::optional<VerifyJob> TakeJob(std::uint32_t logicVersion, const std::string& worker,
                                     std::chrono::seconds lease, std::string* why = nullptr) override;
    bool RenewLease(const VerifyJob& job, const std::string& worker, std::chrono::seconds lease,
                    std::string* why = nullptr) override;
    int FinishJob(const VerifyJob& job, const std::string& worker, JobOutcome outcome,
                  std::uint32_t needsLogic, const std::string& reason, const std::string& game = {},
                  std::string* why = nullptr) override;
    std::optional<std::string> ReadReplay(std::int64_t resultId) override;
    bool ListResults(int table, std::optional<ResultStatus> status, int limit, std::vector<ResultRow>& rows,
                     std::string* why = nullptr) override;
    int Moderate(std::int64_t id, Moderation action, const std::string& reason, std::string* why = nullptr) override;
    std::int64_t ReverifyPending(const std::string& reason, std::string* why = nullptr) override;
    // Hears of other processes' writes (a verify worker, a moderator) by the
    // file's data version, looked at twice a second.
    void WatchChanges(std::function<void(int table)> changed,
                      std::function<void(bool watching)> watching) override;
    bool Ping(std::string* why = nullptr) override;
    AttachResult ReplayWanted(const std::string& token, std::string* why = nullptr) override;
    bool CountJobs(JobCounts& counts, std::string* why = nullptr) override;
    PoolUse Pool() override;

private:
    sqlite3_stmt* Prepare(const char* sql);
    void Close();
    void Migrate();
    // Runs a statement that returns no rows; false (and `why`) on failure.
    bool Step(sqlite3_stmt* stmt, std::string* why);

    // One caller's write in a group commit. `run` is called under mutex_
    // inside the group's transaction; true keeps its changes, false undoes
    // them (its outcome is its own). `committed` says whether the group's
    // transaction reached the disk; `why` why not.
    struct GroupWrite {
        std::function<bool(std::string* why)> run;
        bool savepoint = false;  // several statements: undone as a whole on false
        bool done = false;
        bool committed = false;
        std::string why;
    };
    // Queues `write` and returns once the transaction holding it has
    // committed or failed. The first caller to find no group being written
    // writes every write waiting by then, itself included.
    void WriteInGroup(GroupWrite& write);
    void WriteGroup(const std::vector<GroupWrite*>& group);

    // A second connection for the token look-ups of every upload: in WAL it
    // reads the last commit without waiting for the writer's sync.
    std::mutex readMutex_;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* readResultOfToken_ = nullptr;
    sqlite3_stmt* readReplayWanted_ = nullptr;

    std::mutex groupMutex_;
    std::condition_variable groupDone_;
    std::vector<GroupWrite*> waiting_;  // under groupMutex_
    bool writing_ = false;               // under groupMutex_

    std::mutex mutex_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* topPending_ = nullptr;
    sqlite3_stmt* resultOfToken_ = nullptr;
    sqlite3_stmt* insertReplay_ = nullptr;
    sqlite3_stmt* insertJob_ = nullptr;
    sqlite3_stmt* takeJob_ = nullptr;
    sqlite3_stmt* jobDone_ = nullptr;
    sqlite3_stmt* setStatus_ = nullptr;
    sqlite3_stmt* readReplay_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
    sqlite3_stmt* keptBytes_ = nullptr;
    sqlite3_stmt* dropReplay_ = nullptr;
    sqlite3_stmt* claimGame_ = nullptr;
    sqlite3_stmt* gameOwner_ = nullptr;
    sqlite3_stmt* releaseGames_ = nullptr;
    sqlite3_stmt* renew_ = nullptr;
    sqlite3_stmt* savepoint_ = nullptr;
    sqlite3_stmt* release_ = nullptr;
    sqlite3_stmt* rollbackTo_ = nullptr;

    std::thread watcher_;
    std::mutex watchMutex_;
    std::condition_variable stopWatching_;
    bool stop_ = false;  // under watchMutex_
};

}  // namespace scores
