/*
 * Keeps results, their replays, the checking jobs and the moderators' audit trail in one SQLite
 * file. The constructor creates or upgrades the schema first and prepares the long-lived
 * statements after it, because they name columns and tables that the upgrade steps add. New
 * results and replays go through WriteInGroup, where one thread commits the writes of several
 * callers in a single transaction; the other writes take mutex_ and run a transaction or a lone
 * statement of their own. A job moves from TakeJob through RenewLease to FinishJob, which sets the
 * verdict on its result. mutex_ guards db_ and its statements, while two lookups by token use a
 * second, read-only connection under readMutex_, so they need not wait for a commit's sync.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace scores {

namespace {

// The start is a write (the meta row), so a database that cannot be written
// fails at start rather than at the first player's submission.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    // A result answered OK must survive a power cut, not only a crash: every
    // commit is synced. Group commit keeps that at one sync for many writes.
    "PRAGMA synchronous=FULL;"
    // A burst of large replays (junk on its way to its verdict among them)
    // must not leave the log large for good.
    "PRAGMA wal_autocheckpoint=256;"
    "PRAGMA journal_size_limit=1048576;"
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS results("
    " id INTEGER PRIMARY KEY,"
    " tbl INTEGER NOT NULL CHECK(tbl BETWEEN 0 AND 2),"
    " name BLOB NOT NULL,"
    " score INTEGER NOT NULL,"
    " country BLOB NOT NULL,"
    " token TEXT NOT NULL UNIQUE,"
    " received INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS results_rank ON results(tbl, score DESC, id);"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value);"
    "INSERT OR REPLACE INTO meta(key, value) VALUES('started', strftime('%s','now'));"
    "COMMIT;";

// Schema steps after the first, by PRAGMA user_version: each takes the file
// from the version before it to its own number. Rows already there stay,
// pending.
constexpr const char* kMigrations[] = {
    // 1: a status per result, its replay, the checking jobs and the
    // moderators' audit trail.
    "ALTER TABLE results ADD COLUMN status TEXT NOT NULL DEFAULT 'pending'"
    " CHECK(status IN ('pending','verified','rejected','hidden'));"
    "ALTER TABLE results ADD COLUMN reason TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX results_listed ON results(tbl, status, score DESC, id);"
    "CREATE TABLE replays(result_id INTEGER PRIMARY KEY REFERENCES results(id), bytes BLOB NOT NULL);"
    // state: queued (never tried or to try again), running (leased),
    // waiting (for a checker of needs_logic), done.
    "CREATE TABLE jobs("
    " id INTEGER PRIMARY KEY,"
    " result_id INTEGER NOT NULL UNIQUE REFERENCES results(id),"
    " state TEXT NOT NULL DEFAULT 'queued' CHECK(state IN ('queued','running','waiting','done')),"
    " needs_logic INTEGER NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until INTEGER NOT NULL DEFAULT 0,"
    " attempts INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX jobs_open ON jobs(state, needs_logic);"
    "CREATE TABLE audit("
    " id INTEGER PRIMARY KEY,"
    " at INTEGER NOT NULL,"
    " result_id INTEGER,"
    " action TEXT NOT NULL,"
    " reason TEXT NOT NULL DEFAULT '');",
    // 2: what the check of a result's replay found (none until verified).
    "ALTER TABLE results ADD COLUMN level INTEGER;"
    "ALTER TABLE results ADD COLUMN frames INTEGER;",
    // 3: what is kept of a rejected replay (its digest and size, not its
    // body), and each verified game's identity, held by the first result
    // verified with it. Verified results from before are checked again to
    // learn their games; they stay listed meanwhile.
    "ALTER TABLE replays ADD COLUMN size INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE replays ADD COLUMN digest TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE replays ADD COLUMN kept INTEGER NOT NULL DEFAULT 1;"
    "UPDATE replays SET size = length(bytes);"
    "UPDATE replays SET bytes = x'', kept = 0 WHERE result_id IN (SELECT id FROM results WHERE status = 'rejected');"
    "CREATE INDEX replays_kept ON replays(kept, size);"
    "CREATE TABLE games(identity BLOB PRIMARY KEY, result_id INTEGER NOT NULL REFERENCES results(id));"
    "UPDATE jobs SET state = 'queued', attempts = 0 WHERE state = 'done' AND result_id IN "
    "(SELECT id FROM results WHERE status = 'verified');",
    // 4: the bytes of kept replays as a running total, kept by triggers
    // whichever process writes, so the budget's check at every upload reads
    // one row instead of summing every replay under the writer's lock.
    "CREATE TABLE replay_bytes(id INTEGER PRIMARY KEY CHECK(id = 1), kept INTEGER NOT NULL);"
    "INSERT INTO replay_bytes VALUES(1, (SELECT coalesce(sum(size), 0) FROM replays WHERE kept = 1));"
    "CREATE TRIGGER replay_bytes_in AFTER INSERT ON replays WHEN NEW.kept = 1 BEGIN"
    " UPDATE replay_bytes SET kept = kept + NEW.size; END;"
    "CREATE TRIGGER replay_bytes_out AFTER DELETE ON replays WHEN OLD.kept = 1 BEGIN"
    " UPDATE replay_bytes SET kept = kept - OLD.size; END;"
    "CREATE TRIGGER replay_bytes_change AFTER UPDATE OF kept, size ON replays BEGIN"
    " UPDATE replay_bytes SET kept = kept - (CASE WHEN OLD.kept = 1 THEN OLD.size ELSE 0 END)"
    " + (CASE WHEN NEW.kept = 1 THEN NEW.size ELSE 0 END); END;",
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the text may go away before the
// statement is stepped. The length is passed along, so the view needs no terminating zero.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Reads a text or blob by pointer and length, so zero bytes inside a name or a replay survive.
// SQLite gives a null pointer for NULL and for a zero-length blob; both become an empty string.
// The copy is needed because the pointer dies with the next step or reset.
std::string Column(sqlite3_stmt* stmt, int col) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const int size = sqlite3_column_bytes(stmt, col);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The columns every listing begins with: name, score, country, id,
// status, received, whether it has a replay.
ResultRow ListedRow(sqlite3_stmt* stmt) {
    // The columns are read by position: a query that uses this must select these seven first and
    // in this order, and put its own from column 7 on, as ListResults and ReadListing do.
    ResultRow row;
    row.name = Column(stmt, 0);
    row.score = sqlite3_column_int(stmt, 1);
    row.country = Column(stmt, 2);
    row.id = sqlite3_column_int64(stmt, 3);
    ParseStatus(Column(stmt, 4), row.status);
    row.received = sqlite3_column_int64(stmt, 5);
    row.hasReplay = sqlite3_column_int(stmt, 6) != 0;
    return row;
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use db_ at
    // once; the methods take mutex_ for that.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed. The message is copied first, since Close frees it. The destructor does not run
        // when a constructor throws, so each failure here calls Close itself.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        Close();
        throw std::runtime_error("cannot open " + path + ": " + why);
    }
    // Add and AttachReplay tell a duplicate from other failures by SQLITE_CONSTRAINT_UNIQUE and
    // SQLITE_CONSTRAINT_PRIMARYKEY. Those are extended codes; without this call a step returns the
    // plain SQLITE_CONSTRAINT and a duplicate would be taken for a failure.
    sqlite3_extended_result_codes(db_, 1);
    // Another process may hold the file's write lock, for instance a checker: a statement then
    // retries for up to 5000 ms before it fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite opens a write-protected file read-only even when asked for read and write, so the
    // successful open above does not prove that writing works.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        Close();
        throw std::runtime_error("cannot write " + path + ": the file is read-only");
    }
    char* error = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        Close();
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
    // Has to come before the statements below: on a new file the first schema has no status column
    // and no replays, jobs or games tables, and preparing a statement that names them would fail.
    Migrate();
    insert_ = Prepare(
        "INSERT INTO results(tbl, name, score, country, token, received) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    // Equal scores are ordered by id, so the result stored first stands higher. The last column
    // counts a replay only while its body is still kept.
    top_ = Prepare(
        "SELECT name, score, country, id, status, received, EXISTS(SELECT 1 FROM replays WHERE result_id = id AND kept = 1) "
        "FROM results WHERE tbl = ?1 AND status = 'verified' ORDER BY score DESC, id ASC LIMIT ?2");
    topPending_ = Prepare(
        "SELECT name, score, country, id, status, received, EXISTS(SELECT 1 FROM replays WHERE result_id = id AND kept = 1) "
        "FROM results WHERE tbl = ?1 AND status IN ('verified', 'pending') ORDER BY score DESC, id ASC LIMIT ?2");
    count_ = Prepare("SELECT COUNT(*) FROM results");
    resultOfToken_ = Prepare("SELECT id FROM results WHERE token = ?1");
    insertReplay_ = Prepare("INSERT INTO replays(result_id, bytes, size, digest, kept) VALUES(?1, ?2, ?3, ?4, ?5)");
    keptBytes_ = Prepare("SELECT kept FROM replay_bytes");
    // Only the body goes; the row stays with its size and digest, and so still counts as the
    // result's one replay. Setting kept to 0 also fires the trigger that takes the size off the
    // running total.
    dropReplay_ = Prepare("UPDATE replays SET bytes = x'', kept = 0 WHERE result_id = ?1");
    // A game that is already claimed is left with its holder and the statement still succeeds, so
    // FinishJob asks gameOwner_ afterwards who holds it.
    claimGame_ = Prepare("INSERT INTO games(identity, result_id) VALUES(?1, ?2) ON CONFLICT(identity) DO NOTHING");
    gameOwner_ = Prepare("SELECT result_id FROM games WHERE identity = ?1");
    releaseGames_ = Prepare("DELETE FROM games WHERE result_id = ?1");
    // The worker's name is part of the condition, so a job that another worker has taken over is
    // not renewed. An expired lease that nobody else took can still be renewed, because
    // lease_until is not compared.
    renew_ = Prepare("UPDATE jobs SET lease_until = ?3 + ?4 WHERE id = ?1 AND state = 'running' AND worker = ?2");
    insertJob_ = Prepare("INSERT INTO jobs(result_id) VALUES(?1)");
    // Picks and leases a job in one statement, so two checkers cannot get the same one. ?1 is the
    // checker's logic version, ?2 its name, ?3 the time now and ?4 the lease in seconds. The
    // lowest id wins among queued jobs, running ones past their lease and those waiting for
    // exactly this version. A job taken at 1000 for 60 seconds can be taken again from 1061 on, as
    // 1060 is not below 1060.
    takeJob_ = Prepare(
        "UPDATE jobs SET state = 'running', worker = ?2, lease_until = ?3 + ?4, attempts = attempts + 1 "
        "WHERE id = (SELECT id FROM jobs WHERE state = 'queued' OR (state = 'running' AND lease_until < ?3)"
        " OR (state = 'waiting' AND needs_logic = ?1 AND ?1 <> 0) ORDER BY id LIMIT 1) "
        "RETURNING id, result_id, attempts, "
        "(SELECT tbl FROM results WHERE results.id = jobs.result_id), "
        "(SELECT name FROM results WHERE results.id = jobs.result_id), "
        "(SELECT country FROM results WHERE results.id = jobs.result_id), "
        "(SELECT score FROM results WHERE results.id = jobs.result_id), "
        "(SELECT bytes FROM replays WHERE replays.result_id = jobs.result_id)");
    // Matches only while the job is running under this worker, so a checker that lost its lease
    // changes no row and its late verdict is dropped by FinishJob.
    jobDone_ = Prepare(
        "UPDATE jobs SET state = ?3, needs_logic = ?4, worker = '', lease_until = 0 "
        "WHERE id = ?1 AND state = 'running' AND worker = ?2");
    // A hidden result keeps its status whatever a check finds. The update then touches no row,
    // which callers can see from sqlite3_changes.
    setStatus_ = Prepare("UPDATE results SET status = ?2, reason = ?3 WHERE id = ?1 AND status <> 'hidden'");
    // ?2 says whether pending results are shown. Replays of rejected and hidden results match
    // neither branch, so they are not handed out.
    readReplay_ = Prepare(
        "SELECT bytes FROM replays JOIN results ON results.id = replays.result_id WHERE result_id = ?1 AND "
        "(status = 'verified' OR (?2 AND status = 'pending'))");
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
    // where a transaction that has already read can fail as busy if another process wrote in
    // between.
    begin_ = Prepare("BEGIN IMMEDIATE");
    commit_ = Prepare("COMMIT");
    rollback_ = Prepare("ROLLBACK");
    dataVersion_ = Prepare("PRAGMA data_version");
    savepoint_ = Prepare("SAVEPOINT one_write");
    release_ = Prepare("RELEASE one_write");
    rollbackTo_ = Prepare("ROLLBACK TO one_write");
    // Opened last because a read-only connection cannot create the file or its tables. In WAL mode
    // it reads the last committed state while db_ is writing.
    if (sqlite3_open_v2(path.c_str(), &reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string why = reader_ ? sqlite3_errmsg(reader_) : "out of memory";
        Close();
        throw std::runtime_error("cannot open " + path + " to read: " + why);
    }
    sqlite3_busy_timeout(reader_, 5000);
    const char* reads[] = {"SELECT id FROM results WHERE token = ?1",
                           "SELECT EXISTS(SELECT 1 FROM replays WHERE result_id = id) FROM results WHERE token = ?1"};
    // Same order as the texts in reads: prepared[i] receives the statement of reads[i]. Prepare
    // cannot be used here, since it works on db_.
    sqlite3_stmt** prepared[] = {&readResultOfToken_, &readReplayWanted_};
    for (int i = 0; i < 2; ++i) {
        if (sqlite3_prepare_v2(reader_, reads[i], -1, prepared[i], nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(reader_);
            Close();
            throw std::runtime_error("cannot prepare a statement on " + path + ": " + why);
        }
    }
}

// Brings the file up to the number of steps in kMigrations, one transaction per step. A new file
// has user_version 0 and runs all of them; a file at 2 runs kMigrations[2] and kMigrations[3] and
// ends at 4. Steps must therefore only be appended: changing one that has run would not reach
// files already past it.
void SqliteStore::Migrate() {
    sqlite3_stmt* version = Prepare("PRAGMA user_version");
    const int at = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : 0;
    // This statement is not a member, so Close would not finalize it, and sqlite3_close refuses to
    // close a connection that still has statements.
    sqlite3_finalize(version);
    const int known = static_cast<int>(std::size(kMigrations));
    // Columns and rules of a later schema are unknown here, so the file is left as it is and the
    // start fails.
    if (at > known) {
        Close();
        throw std::runtime_error(path_ + " has a newer schema (" + std::to_string(at) + ") than this program (" +
                                 std::to_string(known) + ")");
    }
    for (int v = at; v < known; ++v) {
        // The new version number is written in the same transaction as the step. A crash in
        // between thus leaves either the old schema with the old number or the new one with the
        // new.
        const std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                                 "PRAGMA user_version = " + std::to_string(v + 1) + ";COMMIT;";
        char* error = nullptr;
        if (sqlite3_exec(db_, step.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            // sqlite3_exec stops at the first failing statement and leaves the transaction open,
            // so it is undone here. The error text was copied before, as this call would replace
            // the connection's message.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            Close();
            throw std::runtime_error("cannot upgrade " + path_ + " to schema " + std::to_string(v + 1) + ": " + why);
        }
    }
}

// Runs a statement to its first result and resets it, so it can be bound again at once. The row
// itself is gone after the reset: statements whose columns are needed are stepped by hand instead.
// The message is taken before the reset, and `why` stays untouched on success.
bool SqliteStore::Step(sqlite3_stmt* stmt, std::string* why) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW && why) *why = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

SqliteStore::~SqliteStore() {
    // The watcher reads through db_ and dataVersion_, so it must have ended before Close frees
    // them.
    if (watcher_.joinable()) {
        {
            // Set under the lock the watcher waits with; otherwise the change could fall between
            // its look at stop_ and its sleep, and the wake-up would be lost.
            std::lock_guard lock(watchMutex_);
            stop_ = true;
        }
        stopWatching_.notify_all();
        watcher_.join();
    }
    Close();
}

// Starts a thread that looks every half second whether another connection has committed to the
// file, and calls `changed` from that thread. A second call keeps the first watcher and its
// callback.
void SqliteStore::WatchChanges(std::function<void(int table)> changed, std::function<void(bool watching)>) {
    if (watcher_.joinable()) return;
    // Taken now: a write that comes before the first look is a change too.
    auto version = [this] {
        std::lock_guard lock(mutex_);
        const std::int64_t v = sqlite3_step(dataVersion_) == SQLITE_ROW ? sqlite3_column_int64(dataVersion_, 0) : -1;
        sqlite3_reset(dataVersion_);
        return v;
    };
    // `seen = version()` runs in the calling thread while the lambda is built, before the new
    // thread exists; that fixes the starting point at the time of the call.
    watcher_ = std::thread([this, changed = std::move(changed), version, seen = version()]() mutable {
        std::unique_lock wait(watchMutex_);
        // Returns true, and so ends the loop, as soon as stop_ is set; a time-out gives false and
        // leads to the next look. The wait releases watchMutex_, but the callback runs with it
        // held, so the destructor waits for a running callback.
        while (!stopWatching_.wait_for(wait, std::chrono::milliseconds(500), [this] { return stop_; })) {
            const std::int64_t now = version();
            // Another connection committed: which table is not known.
            if (now != seen) changed(-1);
            seen = now;
        }
    });
}

// Can run more than once and on a half-built store: finalizing or closing a null pointer does
// nothing, and each pointer is cleared afterwards. A statement added to the class must be
// finalized here too, or sqlite3_close fails and the connection stays open.
void SqliteStore::Close() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(top_);
    sqlite3_finalize(count_);
    insert_ = top_ = count_ = nullptr;
    for (sqlite3_stmt** stmt : {&topPending_, &resultOfToken_, &insertReplay_, &insertJob_, &takeJob_, &jobDone_,
                                &setStatus_, &readReplay_, &begin_, &commit_, &rollback_, &dataVersion_,
                                &keptBytes_, &dropReplay_, &claimGame_, &gameOwner_, &releaseGames_, &renew_,
                                &savepoint_, &release_, &rollbackTo_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_finalize(readResultOfToken_);
    sqlite3_finalize(readReplayWanted_);
    readResultOfToken_ = readReplayWanted_ = nullptr;
    // The reader goes first so that db_ is this store's last connection and its close can fold the
    // log back into the file.
    sqlite3_close(reader_);
    reader_ = nullptr;
    sqlite3_close(db_);  // the last connection's close checkpoints the WAL
    db_ = nullptr;
}

// For statements prepared while the store is being built: on failure it closes the whole store and
// throws, so a caller gets a usable statement or none at all.
sqlite3_stmt* SqliteStore::Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(db_);
        Close();
        throw std::runtime_error("cannot prepare a statement on " + path_ + ": " + why);
    }
    return stmt;
}

// Stores one result and tells apart a new token, one already used and a failure. The UNIQUE
// constraint on the token decides, so no lookup is needed before the insert and two equal
// submissions cannot both get in.
ScoreStore::AddResult SqliteStore::Add(int table, const std::string& name, std::int32_t score,
                                       const std::string& country, const std::string& token,
                                       std::string* why) {
    AddResult result = AddResult::failed;
    GroupWrite write;
    // One statement: a duplicate token undoes only itself.
    write.run = [&](std::string* failure) {
        sqlite3_reset(insert_);
        sqlite3_bind_int(insert_, 1, table);
        sqlite3_bind_blob(insert_, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert_, 3, score);
        sqlite3_bind_blob(insert_, 4, country.data(), static_cast<int>(country.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert_, 5, token.data(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_, 6, static_cast<sqlite3_int64>(std::time(nullptr)));
        const int rc = sqlite3_step(insert_);
        // A duplicate is an answer and not a storage failure, so it leaves no message.
        if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT_UNIQUE) *failure = sqlite3_errmsg(db_);
        sqlite3_reset(insert_);
        result = rc == SQLITE_DONE ? AddResult::added
                 : rc == SQLITE_CONSTRAINT_UNIQUE ? AddResult::duplicate
                                                  : AddResult::failed;
        return result == AddResult::added;
    };
    WriteInGroup(write);
    // The insert can succeed and the commit of the group still fail; then the row is not there and
    // the caller must not hear that it was added.
    if (result == AddResult::added && !write.committed) result = AddResult::failed;
    if (result == AddResult::failed && why) *why = write.why;
    return result;
}

// Lets one thread write for all that are waiting. If A arrives alone it writes alone; B, C and D
// arriving meanwhile queue up, and when A is finished one of them commits all three together. The
// caller's write must live until this returns, since the queue holds only its address.
void SqliteStore::WriteInGroup(GroupWrite& write) {
    std::unique_lock lock(groupMutex_);
    waiting_.push_back(&write);
    while (!write.done) {
        // Somebody else is writing. This write is either in that group and will be done on waking,
        // or still queued, and then a woken thread takes the next turn.
        if (writing_) {
            groupDone_.wait(lock);
            continue;
        }
        writing_ = true;
        std::vector<GroupWrite*> group;
        // Takes the whole queue, this thread's own write included: a write leaves the queue only
        // here, and is marked done before writing_ falls again.
        group.swap(waiting_);
        // Released during the database work so that others can queue up meanwhile; without this no
        // group would grow beyond one write.
        lock.unlock();
        WriteGroup(group);
        lock.lock();
        for (GroupWrite* w : group) w->done = true;
        writing_ = false;
        // All are woken because the waiters are of two kinds: those whose write is now done, and
        // those still queued, one of whom must write next.
        groupDone_.notify_all();
    }
}

// Runs the group's writes in order inside one transaction and commits once. A write that fails
// alone is undone alone; a failure of the transaction itself fails the whole group, including
// writes whose run had reported success.
void SqliteStore::WriteGroup(const std::vector<GroupWrite*>& group) {
    std::lock_guard lock(mutex_);
    std::string why;
    // A write with a message of its own keeps it; the others get the cause that took the group
    // down.
    auto failAll = [&](const std::string& cause) {
        for (GroupWrite* w : group) {
            w->committed = false;
            if (w->why.empty()) w->why = cause;
        }
    };
    if (!Step(begin_, &why)) return failAll(why);
    for (GroupWrite* w : group) {
        // A write of several statements asks for a savepoint, so its first statements can be
        // undone when a later one fails. A single statement needs none: SQLite undoes a failed
        // insert by itself and keeps the transaction open.
        bool keep = !w->savepoint || Step(savepoint_, &w->why);
        if (keep) keep = w->run(&w->why);
        // Autocommit is back on only when no transaction is open, and this loop has not ended it.
        // Without the check the remaining writes would each commit on their own.
        if (sqlite3_get_autocommit(db_)) {
            // SQLite rolled the whole transaction back (a full disk, an I/O
            // error): nothing of the group is written, the rest not tried.
            return failAll(w->why.empty() ? std::string(sqlite3_errmsg(db_)) : w->why);
        }
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE follows whether
        // the write is kept or not.
        if (w->savepoint && ((!keep && !Step(rollbackTo_, &why)) || !Step(release_, &why))) {
            Step(rollback_, nullptr);
            return failAll(why);
        }
    }
    if (!Step(commit_, &why)) {
        Step(rollback_, nullptr);
        return failAll(why);
    }
    // Says only that the transaction was committed. A write whose run returned false gets it too,
    // which is why Add and AttachReplay look at their own result first.
    for (GroupWrite* w : group) w->committed = true;
}

// Fills the best `limit` rows of a table. When it returns false, `rows` may hold those read before
// the failure.
bool SqliteStore::ReadTop(int table, int limit, std::vector<ResultRow>& rows, std::string* why) {
    std::lock_guard lock(mutex_);
    rows.clear();
    sqlite3_stmt* top = listPending_ ? topPending_ : top_;
    sqlite3_reset(top);
    sqlite3_bind_int(top, 1, table);
    sqlite3_bind_int(top, 2, limit);
    int rc;
    while ((rc = sqlite3_step(top)) == SQLITE_ROW) rows.push_back(ListedRow(top));
    if (rc != SQLITE_DONE && why) *why = sqlite3_errmsg(db_);
    sqlite3_reset(top);
    return rc == SQLITE_DONE;
}

std::int64_t SqliteStore::Count() {
    std::lock_guard lock(mutex_);
    sqlite3_reset(count_);
    // -1 stands for a failed read, as 0 is a valid count.
    std::int64_t n = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
    sqlite3_reset(count_);
    return n;
}

// Stores a result's replay and queues its check. With a reason in `rejectedFor` it instead records
// only size and digest, queues nothing and rejects the result at once.
ScoreStore::AttachResult SqliteStore::AttachReplay(const std::string& token, std::string_view replay,
                                                   std::string* why, std::string_view rejectedFor) {
    // Worked out before joining the group, so the time it takes for a large replay is not spent
    // under the database lock.
    const std::string digest = ReplayDigest(replay);
    const bool keep = rejectedFor.empty();
    AttachResult result = AttachResult::failed;
    GroupWrite write;
    // Up to two rows are written, the replay and then its job or verdict. If the second fails, the
    // savepoint takes the first back; otherwise a replay could stay behind without a job to check
    // it.
    write.savepoint = true;
    write.run = [&](std::string* whyNot) {
        sqlite3_reset(resultOfToken_);
        sqlite3_bind_text(resultOfToken_, 1, token.data(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(resultOfToken_);
        const sqlite3_int64 id = rc == SQLITE_ROW ? sqlite3_column_int64(resultOfToken_, 0) : 0;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && whyNot) *whyNot = sqlite3_errmsg(db_);
        sqlite3_reset(resultOfToken_);
        // Starts from success; each check below replaces it with the reason why not, and the later
        // steps run only while it still says attached.
        result = AttachResult::attached;
        if (rc == SQLITE_DONE) {
            result = AttachResult::noResult;
        } else if (rc != SQLITE_ROW) {
            result = AttachResult::failed;
        } else {
            // The total comes from replay_bytes, which the triggers update within the transaction,
            // so replays earlier in the same group already count. With a budget of 1000 and 900
            // kept, a replay of 100 bytes fits and one of 101 is refused as full. A budget of 0 or
            // less means no limit, and rejected replays are not measured because their bodies are
            // not stored.
            if (keep && replayBudget_ > 0) {
                rc = sqlite3_step(keptBytes_);
                const double kept = rc == SQLITE_ROW ? sqlite3_column_double(keptBytes_, 0) : 0;
                if (rc != SQLITE_ROW && whyNot) *whyNot = sqlite3_errmsg(db_);
                sqlite3_reset(keptBytes_);
                if (rc != SQLITE_ROW) {
                    result = AttachResult::failed;
                } else if (kept + static_cast<double>(replay.size()) > static_cast<double>(replayBudget_)) {
                    result = AttachResult::full;
                }
            }
        }
        if (result == AttachResult::attached) {
            sqlite3_bind_int64(insertReplay_, 1, id);
            if (keep) {
                sqlite3_bind_blob(insertReplay_, 2, replay.data(), static_cast<int>(replay.size()), SQLITE_TRANSIENT);
            } else {
                // The column is NOT NULL, so a body that is not kept is stored as a blob of length
                // zero; the size bound next is still that of the replay received.
                sqlite3_bind_zeroblob(insertReplay_, 2, 0);
            }
            sqlite3_bind_int64(insertReplay_, 3, static_cast<sqlite3_int64>(replay.size()));
            BindText(insertReplay_, 4, digest);
            sqlite3_bind_int(insertReplay_, 5, keep ? 1 : 0);
            rc = sqlite3_step(insertReplay_);
            // result_id is the primary key of replays, so a second replay for the same result
            // fails here and the first one stays.
            if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
                result = AttachResult::already;
            } else if (rc != SQLITE_DONE) {
                if (whyNot) *whyNot = sqlite3_errmsg(db_);
                result = AttachResult::failed;
            }
            sqlite3_reset(insertReplay_);
        }
        if (result == AttachResult::attached) {
            if (keep) {
                sqlite3_bind_int64(insertJob_, 1, id);
                if (!Step(insertJob_, whyNot)) result = AttachResult::failed;
            } else {
                sqlite3_bind_int64(setStatus_, 1, id);
                sqlite3_bind_text(setStatus_, 2, "rejected", -1, SQLITE_STATIC);
                sqlite3_bind_text(setStatus_, 3, rejectedFor.data(), static_cast<int>(rejectedFor.size()),
                                  SQLITE_TRANSIENT);
                if (!Step(setStatus_, whyNot)) result = AttachResult::failed;
            }
        }
        return result == AttachResult::attached;
    };
    WriteInGroup(write);
    // As in Add, success counts only once the group's commit went through.
    if (result == AttachResult::attached && !write.committed) result = AttachResult::failed;
    if (result == AttachResult::failed && why) *why = write.why;
    return result;
}

// Leases the next job to `worker`. No job with `why` untouched means there is nothing to do; no
// job with a message means the store failed. The attempts returned already include this one.
std::optional<VerifyJob> SqliteStore::TakeJob(std::uint32_t logicVersion, const std::string& worker,
                                              std::chrono::seconds lease, std::string* why) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(takeJob_);
    sqlite3_bind_int64(takeJob_, 1, logicVersion);
    sqlite3_bind_text(takeJob_, 2, worker.data(), static_cast<int>(worker.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(takeJob_, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
    sqlite3_bind_int64(takeJob_, 4, lease.count());
    std::optional<VerifyJob> job;
    const int rc = sqlite3_step(takeJob_);
    if (rc == SQLITE_ROW) {
        job.emplace();
        job->id = sqlite3_column_int64(takeJob_, 0);
        job->resultId = sqlite3_column_int64(takeJob_, 1);
        job->attempts = sqlite3_column_int(takeJob_, 2);
        job->table = sqlite3_column_int(takeJob_, 3);
        // The strings are copied out before the statement is stepped again below, which makes the
        // column pointers invalid.
        job->name = Column(takeJob_, 4);
        job->country = Column(takeJob_, 5);
        job->score = sqlite3_column_int(takeJob_, 6);
        job->replay = Column(takeJob_, 7);
    }
    // RETURNING rows are written when the statement runs to its end: a job
    // whose take failed there (a full disk) was never taken.
    int end = rc;
    while (end == SQLITE_ROW) end = sqlite3_step(takeJob_);
    if (end != SQLITE_DONE) {
        job.reset();
        if (why) *why = sqlite3_errmsg(db_);
    }
    sqlite3_reset(takeJob_);
    return job;
}

// Extends the lease from now, not from its old end. False with `why` untouched means that the job
// is no longer this worker's.
bool SqliteStore::RenewLease(const VerifyJob& job, const std::string& worker, std::chrono::seconds lease,
                             std::string* why) {
    std::lock_guard lock(mutex_);
    sqlite3_bind_int64(renew_, 1, job.id);
    BindText(renew_, 2, worker);
    sqlite3_bind_int64(renew_, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
    sqlite3_bind_int64(renew_, 4, lease.count());
    // sqlite3_changes tells the rows of the last update on this connection; mutex_ keeps other
    // writes from coming between the two calls.
    return Step(renew_, why) && sqlite3_changes(db_) == 1;
}

// Ends a lease and applies its outcome in one transaction. Returns the result's table when its row
// was updated, -1 when nothing was to change there (a lost lease, a retry, a hidden result) and -2
// when the store failed and everything was undone.
int SqliteStore::FinishJob(const VerifyJob& job, const std::string& worker, JobOutcome outcome,
                           std::uint32_t needsLogic, const std::string& reason, const std::string& game,
                           std::string* why) {
    std::lock_guard lock(mutex_);
    if (!Step(begin_, why)) return -2;
    sqlite3_bind_int64(jobDone_, 1, job.id);
    BindText(jobDone_, 2, worker);
    sqlite3_bind_text(jobDone_, 3, JobStateOf(outcome), -1, SQLITE_STATIC);
    sqlite3_bind_int64(jobDone_, 4, needsLogic);
    bool ok = Step(jobDone_, why);
    const bool held = ok && sqlite3_changes(db_) == 1;
    bool changed = false;
    // A retry only moves the job; the result keeps its status until a check reaches a verdict.
    if (ok && held && outcome != JobOutcome::retry) {
        std::string status = ResultStatusOf(outcome), verdict = reason;
        if (outcome == JobOutcome::verified && !game.empty()) {
            // The first result verified with a game keeps it.
            sqlite3_bind_blob(claimGame_, 1, game.data(), static_cast<int>(game.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(claimGame_, 2, job.resultId);
            // Claim first, then ask who owns it. If result 3 holds the game and result 7 is
            // verified with it, the claim changes nothing, the owner read is 3, and 7 is rejected
            // as "the same game as result 3". Checking 3 again finds 3 as owner and it stays
            // verified.
            ok = Step(claimGame_, why);
            sqlite3_bind_blob(gameOwner_, 1, game.data(), static_cast<int>(game.size()), SQLITE_TRANSIENT);
            const int rc = ok ? sqlite3_step(gameOwner_) : SQLITE_ERROR;
            const sqlite3_int64 owner = rc == SQLITE_ROW ? sqlite3_column_int64(gameOwner_, 0) : 0;
            if (ok && rc != SQLITE_ROW && why) *why = sqlite3_errmsg(db_);
            sqlite3_reset(gameOwner_);
            ok = ok && rc == SQLITE_ROW;
            if (ok && owner != job.resultId) {
                status = "rejected";
                verdict = "the same game as result " + std::to_string(owner);
            }
        }
        if (ok) {
            sqlite3_bind_int64(setStatus_, 1, job.resultId);
            BindText(setStatus_, 2, status);
            BindText(setStatus_, 3, verdict);
            ok = Step(setStatus_, why);
            // SQLite counts a matched row even if its values stay the same, so this is false only
            // when the result is hidden or gone, or the update failed.
            changed = ok && sqlite3_changes(db_) == 1;
        }
        if (ok && changed && status == "rejected") {
            // Its body is of no more use; what it was stays (digest, size).
            sqlite3_bind_int64(dropReplay_, 1, job.resultId);
            ok = Step(dropReplay_, why);
            // A result verified earlier can be rejected by a later check. Giving up its games lets
            // another result be verified with them.
            sqlite3_bind_int64(releaseGames_, 1, job.resultId);
            ok = ok && Step(releaseGames_, why);
        }
    }
    if (!ok || !Step(commit_, why)) {
        // Its own failure is ignored: SQLite may already have ended the transaction, and `why`
        // should keep the first cause.
        Step(rollback_, nullptr);
        return -2;
    }
    return changed ? job.table : -1;
}

// Gives the body only where the listing would show the result. None covers an unknown id, a status
// that is not shown and a failed read alike.
std::optional<std::string> SqliteStore::ReadReplay(std::int64_t resultId) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(readReplay_);
    sqlite3_bind_int64(readReplay_, 1, resultId);
    sqlite3_bind_int(readReplay_, 2, listPending_ ? 1 : 0);
    std::optional<std::string> bytes;
    if (sqlite3_step(readReplay_) == SQLITE_ROW) bytes = Column(readReplay_, 0);
    sqlite3_reset(readReplay_);
    return bytes;
}

namespace {

// A statement prepared for one use; finalized when it goes.
struct OneShot {
    // Null when preparing failed, so users test it before binding. Each one is declared after the
    // lock on mutex_ and therefore finalized before the lock is released.
    sqlite3_stmt* stmt = nullptr;
    OneShot(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~OneShot() { sqlite3_finalize(stmt); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;
};

}  // namespace

// A listing across statuses, hidden and rejected ones included, with the reason of each. A
// negative table means any table, and no status means any status.
bool SqliteStore::ListResults(int table, std::optional<ResultStatus> status, int limit, std::vector<ResultRow>& rows,
                              std::string* why) {
    std::lock_guard lock(mutex_);
    rows.clear();
    OneShot list(db_,
                 "SELECT name, score, country, id, status, received, EXISTS(SELECT 1 FROM replays WHERE result_id = id AND kept = 1),"
                 " tbl, reason FROM results WHERE (?1 < 0 OR tbl = ?1) AND (?2 = '' OR status = ?2) "
                 "ORDER BY tbl, score DESC, id LIMIT ?3");
    if (!list.stmt) {
        if (why) *why = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int(list.stmt, 1, table);
    // SQLITE_STATIC makes no copy: the name has to stay valid until the statement has run.
    sqlite3_bind_text(list.stmt, 2, status ? StatusName(*status) : "", -1, SQLITE_STATIC);
    sqlite3_bind_int(list.stmt, 3, limit);
    int rc;
    while ((rc = sqlite3_step(list.stmt)) == SQLITE_ROW) {
        ResultRow row = ListedRow(list.stmt);
        row.table = sqlite3_column_int(list.stmt, 7);
        row.reason = Column(list.stmt, 8);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE && why) *why = sqlite3_errmsg(db_);
    return rc == SQLITE_DONE;
}

// Hides, unhides or requeues one result, with its audit entry, in one transaction. Returns the
// result's table, -1 when the action does not apply to it and -2 when the store failed.
int SqliteStore::Moderate(std::int64_t id, Moderation action, const std::string& reason, std::string* why) {
    std::lock_guard lock(mutex_);
    // Each text checks the current status itself, so hiding twice or unhiding a visible result
    // matches no row. Unhide goes back to pending, not to the status before. Reverify leaves out
    // results whose replay body was dropped, as nothing is left to check. `?2 = ?2` is true for
    // any reason given and keeps the parameter in the texts that do not store it, so one pair of
    // binds serves all three.
    const char* change = action == Moderation::hide
                             ? "UPDATE results SET status = 'hidden', reason = ?2 WHERE id = ?1 AND status <> 'hidden' "
                               "RETURNING tbl"
                         : action == Moderation::unhide
                             ? "UPDATE results SET status = 'pending', reason = '' WHERE id = ?1 AND status = 'hidden' "
                               "AND ?2 = ?2 RETURNING tbl"
                             : "UPDATE results SET status = 'pending', reason = '' WHERE id = ?1 AND status <> 'hidden' "
                               "AND NOT EXISTS(SELECT 1 FROM replays WHERE result_id = ?1 AND kept = 0) "
                               "AND ?2 = ?2 RETURNING tbl";
    const char* name = action == Moderation::hide ? "hide" : action == Moderation::unhide ? "unhide" : "reverify";
    if (!Step(begin_, why)) return -2;
    int table = -1;
    bool ok = true;
    {
        OneShot update(db_, change);
        ok = update.stmt != nullptr;
        if (ok) {
            sqlite3_bind_int64(update.stmt, 1, id);
            BindText(update.stmt, 2, reason);
            const int rc = sqlite3_step(update.stmt);
            if (rc == SQLITE_ROW) table = sqlite3_column_int(update.stmt, 0);
            // Steps on to the end after the row has been read, so that the update is complete
            // before the next statement and the commit.
            while (sqlite3_step(update.stmt) == SQLITE_ROW) {
            }
            ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        }
    }
    // Clearing the worker also takes the job from a checker still busy with it: its FinishJob then
    // matches no row and an old verdict cannot overwrite the new state. A result without a job
    // updates nothing here, which is no error.
    if (ok && table >= 0 && action != Moderation::hide) {
        OneShot requeue(db_,
                        "UPDATE jobs SET state = 'queued', attempts = 0, worker = '', lease_until = 0 "
                        "WHERE result_id = ?1");
        ok = requeue.stmt && (sqlite3_bind_int64(requeue.stmt, 1, id), sqlite3_step(requeue.stmt) == SQLITE_DONE);
    }
    // Written in the same transaction as the change, so neither exists without the other. An
    // action that matched no result leaves no entry.
    if (ok && table >= 0) {
        OneShot audit(db_, "INSERT INTO audit(at, result_id, action, reason) VALUES(?1, ?2, ?3, ?4)");
        ok = audit.stmt != nullptr;
        if (ok) {
            sqlite3_bind_int64(audit.stmt, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
            sqlite3_bind_int64(audit.stmt, 2, id);
            sqlite3_bind_text(audit.stmt, 3, name, -1, SQLITE_STATIC);
            BindText(audit.stmt, 4, reason);
            ok = sqlite3_step(audit.stmt) == SQLITE_DONE;
        }
    }
    if (!ok || !Step(commit_, why)) {
        // A failed commit has set its own message through Step; the other failures are read here,
        // before the rollback replaces the connection's message.
        if (!ok && why) *why = sqlite3_errmsg(db_);
        Step(rollback_, nullptr);
        return -2;
    }
    return table;
}

// Queues the open jobs of pending results again with a fresh count of attempts and returns how
// many, or -1 on failure. Waiting jobs thereby become open to a checker of any version; running
// ones are left to their holder.
std::int64_t SqliteStore::ReverifyPending(const std::string& reason, std::string* why) {
    std::lock_guard lock(mutex_);
    if (!Step(begin_, why)) return -1;
    std::int64_t count = -1;
    {
        OneShot requeue(db_,
                        "UPDATE jobs SET state = 'queued', attempts = 0, worker = '', lease_until = 0 "
                        "WHERE state IN ('queued', 'waiting') AND result_id IN "
                        "(SELECT id FROM results WHERE status = 'pending')");
        // Read before the audit insert, which would replace the number with its own. A count of 0
        // is a success and still gets its audit entry.
        if (requeue.stmt && sqlite3_step(requeue.stmt) == SQLITE_DONE) count = sqlite3_changes(db_);
    }
    if (count >= 0) {
        OneShot audit(db_, "INSERT INTO audit(at, result_id, action, reason) VALUES(?1, NULL, 'reverify pending', ?2)");
        if (audit.stmt) {
            sqlite3_bind_int64(audit.stmt, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
            BindText(audit.stmt, 2, reason);
        }
        if (!audit.stmt || sqlite3_step(audit.stmt) != SQLITE_DONE) count = -1;
    }
    if (count < 0 || !Step(commit_, why)) {
        if (count < 0 && why) *why = sqlite3_errmsg(db_);
        Step(rollback_, nullptr);
        return -1;
    }
    return count;
}

namespace {

// The rows of table ?1 a listing shows: verified ones, pending ones when ?2,
// and of country ?3 (NULL: any) in either case of its ASCII letters.
#define BRIM_LISTED(t)                                                                   \
    t "tbl = ?1 AND (" t "status = 'verified' OR (?2 AND " t "status = 'pending')) AND " \
      "(?3 IS NULL OR lower(" t "country) = lower(?3))"

// Fills ?1 to ?3 of BRIM_LISTED; a query's own parameters therefore start at ?4. Pending rows need
// both the store's setting and a filter that does not ask for verified ones only.
void BindFilter(sqlite3_stmt* stmt, int table, const ListingFilter& filter, bool pending) {
    sqlite3_bind_int(stmt, 1, table);
    sqlite3_bind_int(stmt, 2, pending && !filter.verifiedOnly ? 1 : 0);
    if (filter.country.empty()) {
        sqlite3_bind_null(stmt, 3);
    } else {
        sqlite3_bind_blob(stmt, 3, filter.country.data(), static_cast<int>(filter.country.size()), SQLITE_TRANSIENT);
    }
}

}  // namespace

// Reads one page of a filtered listing, the number of rows the filter has in all, and the rank of
// the page's first row. The lock is held over the three queries, so no other call on this
// connection writes between them.
bool SqliteStore::ReadListing(int table, const ListingFilter& filter, std::int64_t offset, int limit,
                              ListingPage& page, std::string* why) {
    std::lock_guard lock(mutex_);
    page = ListingPage{};
    OneShot total(db_, "SELECT count(*) FROM results WHERE " BRIM_LISTED(""));
    OneShot rows(db_,
                 "SELECT name, score, country, id, status, received, EXISTS(SELECT 1 FROM replays WHERE result_id = id),"
                 " coalesce(level, 0), coalesce(frames, 0) FROM results WHERE " BRIM_LISTED("")
                 " ORDER BY score DESC, id ASC LIMIT ?4 OFFSET ?5");
    OneShot above(db_, "SELECT count(*) FROM results WHERE " BRIM_LISTED("") " AND score > ?4");
    bool ok = total.stmt && rows.stmt && above.stmt;
    if (ok) {
        BindFilter(total.stmt, table, filter, listPending_);
        ok = sqlite3_step(total.stmt) == SQLITE_ROW;
        if (ok) page.total = sqlite3_column_int64(total.stmt, 0);
    }
    if (ok) {
        BindFilter(rows.stmt, table, filter, listPending_);
        sqlite3_bind_int(rows.stmt, 4, limit);
        sqlite3_bind_int64(rows.stmt, 5, offset);
        int rc;
        while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
            ResultRow row = ListedRow(rows.stmt);
            row.table = table;
            // Negative numbers become 0 before the conversion, which would turn -1 into a very
            // large value. Results without a recorded play show 0 through coalesce.
            row.level = static_cast<std::uint32_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(rows.stmt, 7)));
            row.frames = static_cast<std::uint32_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(rows.stmt, 8)));
            page.rows.push_back(std::move(row));
        }
        ok = rc == SQLITE_DONE;
    }
    // The rank is one more than the count of better scores, so ties share it. With scores 500,
    // 400, 400, 300 and offset 2 the first row has 400, one score is above it, and its rank is 2.
    // An empty page has no first row, and firstRank keeps its initial value.
    if (ok && !page.rows.empty()) {
        BindFilter(above.stmt, table, filter, listPending_);
        sqlite3_bind_int(above.stmt, 4, page.rows.front().score);
        ok = sqlite3_step(above.stmt) == SQLITE_ROW;
        if (ok) page.firstRank = 1 + sqlite3_column_int64(above.stmt, 0);
    }
    if (!ok && why) *why = sqlite3_errmsg(db_);
    return ok;
}

// Finds where a result stands in a filtered listing. An id that does not exist, or belongs to
// another table, is a success with `exists` false; only a storage failure returns false.
bool SqliteStore::Locate(int table, const ListingFilter& filter, std::int64_t id, ResultPlace& place,
                         std::string* why) {
    std::lock_guard lock(mutex_);
    place = ResultPlace{};
    // Counts the listed rows that come before this one in ReadListing's order: a higher score, or
    // the same score and a lower id. With id 4 at 500 and ids 2 and 9 at 400, id 9 gets position
    // 2, which can serve directly as an offset. The two orders must change together.
    OneShot locate(db_,
                   "SELECT r.status, (" BRIM_LISTED("r.") "), (SELECT count(*) FROM results o WHERE " BRIM_LISTED("o.")
                   " AND (o.score > r.score OR (o.score = r.score AND o.id < r.id))) "
                   "FROM results r WHERE r.id = ?4 AND r.tbl = ?1");
    if (!locate.stmt) {
        if (why) *why = sqlite3_errmsg(db_);
        return false;
    }
    BindFilter(locate.stmt, table, filter, listPending_);
    sqlite3_bind_int64(locate.stmt, 4, id);
    const int rc = sqlite3_step(locate.stmt);
    if (rc == SQLITE_ROW) {
        place.exists = true;
        ParseStatus(Column(locate.stmt, 0), place.status);
        // Set only when the filter shows the result itself; a hidden one has a status but no
        // position.
        if (sqlite3_column_int(locate.stmt, 1) != 0) place.position = sqlite3_column_int64(locate.stmt, 2);
    } else if (rc != SQLITE_DONE) {
        if (why) *why = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// Counts scores strictly above the given one, which need not belong to a stored result. `above` is
// left alone on failure.
bool SqliteStore::CountAbove(int table, const ListingFilter& filter, std::int32_t score, std::int64_t& above,
                             std::string* why) {
    std::lock_guard lock(mutex_);
    OneShot count(db_, "SELECT count(*) FROM results WHERE " BRIM_LISTED("") " AND score > ?4");
    const bool ok = count.stmt && (BindFilter(count.stmt, table, filter, listPending_),
                                   sqlite3_bind_int(count.stmt, 4, score), sqlite3_step(count.stmt) == SQLITE_ROW);
    if (ok) above = sqlite3_column_int64(count.stmt, 0);
    if (!ok && why) *why = sqlite3_errmsg(db_);
    return ok;
}

#undef BRIM_LISTED

// Reads through the second connection, so it sees what is committed and does not wait behind a
// group being written. None means an unknown token or a failed read.
std::optional<std::int64_t> SqliteStore::ResultOfToken(const std::string& token) {
    std::lock_guard lock(readMutex_);
    sqlite3_reset(readResultOfToken_);
    BindText(readResultOfToken_, 1, token);
    std::optional<std::int64_t> id;
    if (sqlite3_step(readResultOfToken_) == SQLITE_ROW) id = sqlite3_column_int64(readResultOfToken_, 0);
    sqlite3_reset(readResultOfToken_);
    return id;
}

// Stores what a check found out about the play, apart from the verdict. An id without a result
// updates no row and still returns true.
bool SqliteStore::RecordPlay(std::int64_t resultId, std::uint32_t level, std::uint32_t frames, std::string* why) {
    std::lock_guard lock(mutex_);
    OneShot update(db_, "UPDATE results SET level = ?2, frames = ?3 WHERE id = ?1");
    const bool ok = update.stmt && (sqlite3_bind_int64(update.stmt, 1, resultId),
                                    sqlite3_bind_int64(update.stmt, 2, level),
                                    sqlite3_bind_int64(update.stmt, 3, frames),
                                    sqlite3_step(update.stmt) == SQLITE_DONE);
    if (!ok && why) *why = sqlite3_errmsg(db_);
    return ok;
}

bool SqliteStore::Ping(std::string* why) {
    std::lock_guard lock(mutex_);
    // An aggregate gives one row even for an empty table, so a row here proves that the file can
    // be read and nothing about its contents.
    OneShot q(db_, "SELECT count(*) FROM meta");
    if (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) return true;
    if (why) *why = sqlite3_errmsg(db_);
    return false;
}

// Answers before an upload what AttachReplay would find, without writing: attached here means that
// the result exists and has no replay yet. A rejected replay whose body was dropped still has its
// row and so counts as already. The budget is not looked at.
ScoreStore::AttachResult SqliteStore::ReplayWanted(const std::string& token, std::string* why) {
    std::lock_guard lock(readMutex_);
    sqlite3_reset(readReplayWanted_);
    BindText(readReplayWanted_, 1, token);
    const int rc = sqlite3_step(readReplayWanted_);
    const bool wanted = rc == SQLITE_ROW && sqlite3_column_int(readReplayWanted_, 0) == 0;
    // The statement belongs to reader_, so its message is there and not on db_.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && why) *why = sqlite3_errmsg(reader_);
    sqlite3_reset(readReplayWanted_);
    if (rc == SQLITE_DONE) return AttachResult::noResult;
    if (rc != SQLITE_ROW) return AttachResult::failed;
    return wanted ? AttachResult::attached : AttachResult::already;
}

// Sorts the unfinished jobs as a checker would meet them. A running job whose lease has run out
// counts as queued, by the same comparison that takeJob_ uses to hand it out again.
bool SqliteStore::CountJobs(JobCounts& counts, std::string* why) {
    std::lock_guard lock(mutex_);
    OneShot q(db_,
             "SELECT count(CASE WHEN state = 'queued' OR (state = 'running' AND lease_until < ?1) THEN 1 END),"
             " count(CASE WHEN state = 'running' AND lease_until >= ?1 THEN 1 END),"
             " count(CASE WHEN state = 'waiting' THEN 1 END) FROM jobs WHERE state <> 'done'");
    if (!q.stmt) {
        if (why) *why = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int64(q.stmt, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
    if (sqlite3_step(q.stmt) != SQLITE_ROW) {
        if (why) *why = sqlite3_errmsg(db_);
        return false;
    }
    counts.queued = sqlite3_column_int64(q.stmt, 0);
    counts.running = sqlite3_column_int64(q.stmt, 1);
    counts.waiting = sqlite3_column_int64(q.stmt, 2);
    return true;
}

ScoreStore::PoolUse SqliteStore::Pool() {
    // One connection, busy while its lock is held.
    const bool idle = mutex_.try_lock();
    // Only a probe: the lock is given back at once, so the answer describes that moment and may be
    // outdated when the caller reads it.
    if (idle) mutex_.unlock();
    return PoolUse{1, idle ? 0 : 1};
}

}  // namespace scores
