// Where results are kept. One small interface, two back ends: SQLite, the
// embedded default of a single instance, and PostgreSQL, which several
// instances share. Adding a result is also what marks its token used: the
// token is stored with the row under a unique constraint, so a token brings
// one row at most, on every instance and across restarts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// A result is pending until a checker has re-run its replay; hidden is a
// moderator's doing. Only verified and (when accepted) pending are listed.
enum class ResultStatus { pending, verified, rejected, hidden };
const char* StatusName(ResultStatus status);
// False for a name that is none of them.
bool ParseStatus(std::string_view name, ResultStatus& status);

struct ResultRow {
    std::string name;
    std::int32_t score = 0;
    std::string country;
    std::int64_t id = 0;
    ResultStatus status = ResultStatus::pending;
    std::int64_t received = 0;  // Unix time
    bool hasReplay = false;
    int table = 0;
    std::string reason;  // why it is rejected, hidden or still pending
    // What the verified replay showed; 0 while nobody re-ran it.
    std::uint32_t level = 0;
    std::uint32_t frames = 0;  // steps of 1/75 s
};

// Which of a table's listed rows a page shows.
struct ListingFilter {
    bool verifiedOnly = false;
    std::string country;  // empty: any; else the same bytes, ASCII letters in either case
};

// One page of a listing: the rows from `offset` in rank order, how many
// rows the listing has, and the rank of the first row shown (1 + the rows
// that score more: tied scores share a rank).
struct ListingPage {
    std::vector<ResultRow> rows;
    std::int64_t total = 0;
    std::int64_t firstRank = 1;
};

// Where one result stands.
struct ResultPlace {
    bool exists = false;  // in the table asked about
    ResultStatus status = ResultStatus::pending;
    std::int64_t position = -1;  // from 0 in the listing; -1 when not in it
};

// What a moderator does to one result; each is written to the audit table
// with its time and reason.
enum class Moderation {
    hide,      // never listed, whatever its check says
    unhide,    // back to pending, and its replay checked again
    reverify,  // pending, and its replay checked again (not a hidden one)
};

// A replay waiting to be checked, with the result it must prove.
struct VerifyJob {
    std::int64_t id = 0;
    std::int64_t resultId = 0;
    int table = 0;
    std::string name, country;
    std::int32_t score = 0;
    std::string replay;
    int attempts = 0;  // this one included
};

enum class JobOutcome {
    verified,
    rejected,
    waiting,  // needs a checker of another logic version
    retry,    // the checker was lost (killed from outside): another try
    unchecked,  // the checker could not run on this machine: pending until
                // a moderator has it checked again (reverify --pending)
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;

    // unavailable: the store did not answer in time or the connection to it
    // was lost, so the result may or may not be stored; failed: it is not.
    enum class AddResult { added, duplicate, failed, unavailable };
    // On failure `why` (when given) says what went wrong.
    virtual AddResult Add(int table, const std::string& name, std::int32_t score,
                          const std::string& country, const std::string& token,
                          std::string* why = nullptr) = 0;

    // Whether the listing takes pending results beside verified ones
    // (rejected and hidden never). Set before serving.
    void ListPending(bool pending) { listPending_ = pending; }

    // The best `limit` listed rows of a table, a tie ranking the older row
    // first; false (and `why`) when they could not be read.
    virtual bool ReadTop(int table, int limit, std::vector<ResultRow>& rows,
                         std::string* why = nullptr) = 0;
    std::vector<ResultRow> Top(int table, int limit) {
        std::vector<ResultRow> rows;
        ReadTop(table, limit, rows);
        return rows;
    }
    // A page of a table's listing (as ListPending and `filter` say); false
    // (and `why`) when it could not be read.
    virtual bool ReadListing(int table, const ListingFilter& filter, std::int64_t offset, int limit,
                             ListingPage& page, std::string* why = nullptr) = 0;
    // Where result `id` of `table` stands in that listing.
    virtual bool Locate(int table, const ListingFilter& filter, std::int64_t id, ResultPlace& place,
                        std::string* why = nullptr) = 0;
    // How many rows of that listing score more than `score`.
    virtual bool CountAbove(int table, const ListingFilter& filter, std::int32_t score, std::int64_t& above,
                            std::string* why = nullptr) = 0;
    // The result a token brought; none when there is none or it cannot be read.
    virtual std::optional<std::int64_t> ResultOfToken(const std::string& token) = 0;
    // Keeps what the check of a result's replay found: the level the game
    // reached and the steps it lasted.
    virtual bool RecordPlay(std::int64_t resultId, std::uint32_t level, std::uint32_t frames,
                            std::string* why = nullptr) = 0;

    // Every row of every table; -1 when it cannot be read.
    virtual std::int64_t Count() = 0;

    // The replay of the result stored with `token`: kept with a job to check
    // it. A result takes one replay, ever. With `rejectedFor` (a replay
    // already known to be junk) only its digest and size are kept and the
    // result is rejected with that reason. full: the stored replays would
    // pass the budget (ReplayBudget); nothing was kept.
    enum class AttachResult { attached, noResult, already, full, failed, unavailable };
    virtual AttachResult AttachReplay(const std::string& token, std::string_view replay, std::string* why = nullptr,
                                      std::string_view rejectedFor = {}) = 0;
    // The most bytes of replays kept for checking and watching; 0: no limit.
    // Rejected replays' bodies are dropped and count for nothing. Set before
    // serving.
    void ReplayBudget(std::int64_t bytes) { replayBudget_ = bytes; }

    // Leases the next job a checker of `logicVersion` may run to `worker`
    // until `lease` from now: one never tried, one whose lease ran out (its
    // worker died), or one waiting for this logic version. None when there
    // is none or the store failed (then `why`).
    virtual std::optional<VerifyJob> TakeJob(std::uint32_t logicVersion, const std::string& worker,
                                             std::chrono::seconds lease, std::string* why = nullptr) = 0;
    // The job stays with `worker` until `lease` from now: a check in progress
    // says so now and then, so a short lease still covers a long check.
    // False when the worker no longer holds it or the store failed.
    virtual bool RenewLease(const VerifyJob& job, const std::string& worker, std::chrono::seconds lease,
                            std::string* why = nullptr) = 0;
    // Records a job's outcome and its result's status, in one transaction,
    // if `worker` still holds its lease (a worker that lost it reports
    // nothing: the job's new holder does). A verified result's `game` (its
    // identity, when known) is kept; when another result already holds that
    // game, this one is rejected as "the same game as result N" instead. A
    // rejected result's replay body goes (its digest and size stay). The
    // result's table when its status changed, -1 when nothing changed, -2
    // on a store failure.
    virtual int FinishJob(const VerifyJob& job, const std::string& worker, JobOutcome outcome,
                          std::uint32_t needsLogic, const std::string& reason, const std::string& game = {},
                          std::string* why = nullptr) = 0;
    // Every result of a table (-1: all) with a status (none: any), the best
    // first, for moderators; false (and `why`) on failure.
    virtual bool ListResults(int table, std::optional<ResultStatus> status, int limit, std::vector<ResultRow>& rows,
                             std::string* why = nullptr) = 0;
    // The result's table when the action changed it, -1 when there is no
    // such result or nothing to change, -2 on failure (then `why`).
    virtual int Moderate(std::int64_t id, Moderation action, const std::string& reason,
                         std::string* why = nullptr) = 0;
    // Puts every pending result's replay up for checking again (after a
    // checker of a new logic version arrived, say); how many, -1 on failure.
    virtual std::int64_t ReverifyPending(const std::string& reason, std::string* why = nullptr) = 0;

    // The stored replay of a listed result (as ListPending says); none when
    // it has none, is not listed or cannot be read.
    virtual std::optional<std::string> ReadReplay(std::int64_t resultId) = 0;

    // Tells `changed` about results other processes add: the table number,
    // or -1 when changes may have been missed. `watching` says whether
    // changes are seen at all now; while it is false a cached page must not
    // be trusted for long. A store that hears of no other writers never
    // calls either.
    virtual void WatchChanges(std::function<void(int table)> changed,
                              std::function<void(bool watching)> watching) {
        (void)changed;
        (void)watching;
    }

    // What an operator watches. Each is one quick read, never a scan of the
    // results.
    // Whether the store answers (within its time-out); false and `why` if not.
    virtual bool Ping(std::string* why = nullptr) = 0;
    // Before an upload's body is read: attached when `token` brought a
    // stored result that has no replay yet (nothing is written).
    virtual AttachResult ReplayWanted(const std::string& token, std::string* why = nullptr) = 0;
    struct JobCounts {
        std::int64_t queued = 0;   // waiting for a checker (never taken, or handed back)
        std::int64_t running = 0;  // under a lease
        std::int64_t waiting = 0;  // waiting for a checker of another logic version
    };
    virtual bool CountJobs(JobCounts& counts, std::string* why = nullptr) = 0;
    struct PoolUse {
        int size = 0;
        int busy = 0;
    };
    virtual PoolUse Pool() = 0;

protected:
    bool listPending_ = true;
    std::int64_t replayBudget_ = 0;
};

// The SHA-256 of a replay's bytes in hexadecimal: what is kept of one whose
// body is not.
std::string ReplayDigest(std::string_view bytes);
// The job's state and the result's status for an outcome ("" status: the
// result's stays).
const char* JobStateOf(JobOutcome outcome);
const char* ResultStatusOf(JobOutcome outcome);

// SQLite for a path, PostgreSQL for a postgresql:// or postgres:// address,
// with `connections` connections for the request threads, each operation
// given up after `timeout`. The schema is created or upgraded, and a write
// proves the database can be written. Throws std::runtime_error with the
// reason when the store cannot be used.
std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

bool IsPostgresAddress(const std::string& db);

}  // namespace scores
