// The results in PostgreSQL, shared by every instance: a pool of
// connections (one per request thread), prepared statements only, and a
// listener that hears of results other instances add (LISTEN/NOTIFY).
// Nothing waits on the server past a deadline: a server that is stopped or
// unreachable makes requests fail as unavailable, never hang.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "store.h"

struct pg_result;

namespace scores {

class PgStore : public ScoreStore {
public:
    // Connects, creates or upgrades the schema; throws std::runtime_error
    // with the reason when the database cannot be reached or written.
    // Each operation waits `timeout` at most (the server is told the same
    // for its statements), then fails as unavailable.
    PgStore(const std::string& address, int connections, std::chrono::milliseconds timeout);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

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
    void WatchChanges(std::function<void(int table)> changed,
                      std::function<void(bool watching)> watching) override;
    bool Ping(std::string* why = nullptr) override;
    AttachResult ReplayWanted(const std::string& token, std::string* why = nullptr) override;
    bool CountJobs(JobCounts& counts, std::string* why = nullptr) override;
    PoolUse Pool() override;

    struct Connection;

private:
    class Lease;
    // Runs a prepared statement on a pooled connection, trying a lost
    // connection again once only when `retry` (the statement is safe to
    // repeat); the result (to PQclear) or null and `why`.
    pg_result* RunOnce(const char* name, int count, const char* const* values, const int* lengths,
                              const int* formats, bool retry, std::string& why);
    void Listen();
    std::chrono::steady_clock::time_point Deadline() const;

    std::string address_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<Connection*> idle_;
    std::vector<std::unique_ptr<Connection>> all_;

    std::function<void(int)> changed_;
    std::function<void(bool)> watching_;
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

}  // namespace scores
