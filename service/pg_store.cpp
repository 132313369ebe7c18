/*
 * Keeps the score tables, replays and checking jobs in PostgreSQL over libpq. Requests lease a
 * connection from a fixed pool, make it ready (reconnecting and preparing the statements if
 * needed) and run one prepared statement at a time against a deadline; a connection that fails is
 * dropped and reopened on its next use. The constructor must bring the schema up to date before
 * the pool opens, because the statements are prepared against the finished tables. A separate
 * thread with its own connection listens for change notices and passes them to callbacks. Steps
 * that belong together are written as one SQL statement, so they succeed or fail as a whole.
 */
#include "pg_store.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace scores {

namespace {

// The trigger function in the first migration spells this same name in its pg_notify call. The two
// must stay equal, or the listener hears nothing.
constexpr const char* kChannel = "brim_results";

// Each step takes the schema from the version before it to its own number.
// All of them run in one transaction under an advisory lock, so instances
// starting together wait for the first and then find nothing to do.
constexpr const char* kMigrations[] = {
    // 1: the results, their ranking, and a notice to every listener.
    "CREATE TABLE results("
    " id BIGSERIAL PRIMARY KEY,"
    " tbl SMALLINT NOT NULL CHECK (tbl BETWEEN 0 AND 2),"
    " name BYTEA NOT NULL,"
    " score INTEGER NOT NULL,"
    " country BYTEA NOT NULL,"
    " token TEXT NOT NULL UNIQUE,"
    " received TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE INDEX results_rank ON results(tbl, score DESC, id);"
    "CREATE FUNCTION brim_results_changed() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN PERFORM pg_notify('brim_results', NEW.tbl::text); RETURN NULL; END $$;"
    "CREATE TRIGGER results_changed AFTER INSERT ON results"
    " FOR EACH ROW EXECUTE FUNCTION brim_results_changed();",
    // 2: a status per result (rows already there: pending), its replay, the
    // checking jobs, the moderators' audit trail; a status change is a
    // notice too.
    "ALTER TABLE results ADD COLUMN status TEXT NOT NULL DEFAULT 'pending'"
    " CHECK (status IN ('pending','verified','rejected','hidden'));"
    "ALTER TABLE results ADD COLUMN reason TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX results_listed ON results(tbl, status, score DESC, id);"
    "CREATE TABLE replays(result_id BIGINT PRIMARY KEY REFERENCES results(id), bytes BYTEA NOT NULL);"
    "CREATE TABLE jobs("
    " id BIGSERIAL PRIMARY KEY,"
    " result_id BIGINT NOT NULL UNIQUE REFERENCES results(id),"
    " state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued','running','waiting','done')),"
    " needs_logic BIGINT NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until TIMESTAMPTZ NOT NULL DEFAULT 'epoch',"
    " attempts INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX jobs_open ON jobs(state, needs_logic);"
    "CREATE TABLE audit("
    " id BIGSERIAL PRIMARY KEY,"
    " at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " result_id BIGINT,"
    " action TEXT NOT NULL,"
    " reason TEXT NOT NULL DEFAULT '');"
    "DROP TRIGGER results_changed ON results;"
    "CREATE TRIGGER results_changed AFTER INSERT OR UPDATE OF status ON results"
    " FOR EACH ROW EXECUTE FUNCTION brim_results_changed();",
    // 3: what the check of a result's replay found (none until verified).
    "ALTER TABLE results ADD COLUMN level INTEGER;"
    "ALTER TABLE results ADD COLUMN frames INTEGER;",
    // 4: what is kept of a rejected replay (its digest and size, not its
    // body), and each verified game's identity, held by the first result
    // verified with it. Verified results from before are checked again to
    // learn their games; they stay listed meanwhile.
    "ALTER TABLE replays ADD COLUMN size INTEGER NOT NULL DEFAULT 0,"
    " ADD COLUMN digest TEXT NOT NULL DEFAULT '', ADD COLUMN kept BOOLEAN NOT NULL DEFAULT true;"
    "UPDATE replays SET size = length(bytes), digest = encode(sha256(bytes), 'hex');"
    "UPDATE replays SET bytes = '', kept = false WHERE result_id IN (SELECT id FROM results WHERE status = 'rejected');"
    "CREATE INDEX replays_kept ON replays(kept, size);"
    "CREATE TABLE games(identity BYTEA PRIMARY KEY, result_id BIGINT NOT NULL REFERENCES results(id));"
    "UPDATE jobs SET state = 'queued', attempts = 0 WHERE state = 'done' AND result_id IN"
    " (SELECT id FROM results WHERE status = 'verified');",
};
// Only instances that ask for the same number wait for each other, so changing it would let an old
// and a new program upgrade the schema at the same time.
constexpr long long kSchemaLock = 0x6272696d686f6cLL;  // any number the instances agree on

using Clock = std::chrono::steady_clock;

// libpq ends its messages with a newline, which would otherwise split the lines these reasons are
// put into.
std::string Trimmed(std::string why) {
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // Each pass works out the remaining time afresh, so a signal or an early wake-up does not
    // extend the wait beyond the deadline.
    for (;;) {
        // The cast drops fractions: with 0.7 ms left this is 0 and counts as passed, which also
        // keeps poll from being called with 0 and spinning.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // PQsocket gives -1 for a connection that is gone. poll ignores negative descriptors and
        // would sleep out the whole time, so this returns at once.
        if (left <= 0 || fd < 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // An error or a hang-up on the socket also lands here. It counts as ready, and the
        // caller's next libpq call then finds and reports the failure.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Connects without ever blocking past the deadline (a server that is
// stopped still completes the TCP handshake, then never answers). The
// server gives up a statement after `timeout` itself; keepalives and the
// TCP user time-out notice a peer that is gone.
PGconn* Connect(const std::string& address, std::chrono::milliseconds timeout, Clock::time_point deadline,
                std::string& why) {
    // The server reads these numbers as milliseconds: a timeout of 3 seconds becomes
    // statement_timeout=3000. The second setting ends a session that sits in an open transaction,
    // so its locks do not outlive a stalled program.
    const std::string options = "-c statement_timeout=" + std::to_string(timeout.count()) +
                                " -c idle_in_transaction_session_timeout=" + std::to_string(timeout.count());
    const std::string userTimeout = std::to_string(timeout.count());
    // The arrays run in parallel and end with a null. With the last argument of
    // PQconnectStartParams at 1, a dbname that is a connection string is expanded in place, and
    // later entries win. As dbname comes last, the address can override the settings before it; an
    // address with its own options replaces both time-outs above.
    const char* keys[] = {"application_name", "options", "keepalives", "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
    // A silent peer is probed after 5 idle seconds, then every 2 seconds up to 3 times, so an idle
    // connection to a vanished host is given up after about 11 seconds.
    const char* values[] = {"brimhollow-scores", options.c_str(), "1", "5", "2", "3", userTimeout.c_str(),
                            address.c_str(), nullptr};
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    // Null means libpq could not even allocate the connection object, so there is no object to ask
    // for a message and nothing to finish.
    if (!conn) {
        why = "out of memory";
        return nullptr;
    }
    // libpq's protocol for an asynchronous connect: before the first PQconnectPoll, act as if it
    // had asked to write.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // The socket is asked for anew on each pass, since libpq may close it and open another
        // while it goes through the host's addresses.
        if (!WaitFor(PQsocket(conn), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            why = "timed out connecting to PostgreSQL";
            PQfinish(conn);
            return nullptr;
        }
        state = PQconnectPoll(conn);
    }
    // The reason must be copied before PQfinish, which frees the message along with the
    // connection.
    if (PQstatus(conn) != CONNECTION_OK) {
        why = Trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    // From here on, sending only queues what the socket does not take at once. Finish flushes the
    // rest under the deadline.
    PQsetnonblocking(conn, 1);
    // The server's notices ("terminating connection" on a restart) are not
    // for the log: a failure they foretell is reported when it happens.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// Prefers the result's own message and falls back to the connection's, which holds the reason when
// no result came. Neither argument is freed, so it has to be called before PQclear or Drop. The
// answer is not empty, even when libpq has nothing to say.
std::string ErrorOf(PGconn* conn, PGresult* result) {
    std::string why = result ? PQresultErrorMessage(result) : "";
    if (why.empty() && conn) why = PQerrorMessage(conn);
    why = Trimmed(why);
    return why.empty() ? "unknown error" : why;
}

// An error that says the server is unavailable or gave up (time-out,
// cancel, shutdown, too many connections) rather than that the statement
// is wrong.
bool Unavailable(PGresult* result) {
    // Errors that libpq makes up itself, such as a connection closed midway, carry no SQLSTATE.
    // They count as the server being unavailable.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return true;
    // The first two characters are the error's class. 57014, a statement cancelled by its
    // time-out, gives true. 23514, a broken CHECK such as a table number of 5, gives false, and
    // Add then answers failed instead of unavailable.
    return std::strncmp(state, "57", 2) == 0 || std::strncmp(state, "08", 2) == 0 ||
           std::strncmp(state, "53", 2) == 0;
}

// Runs a statement without parameters; throws with the reason.
void Exec(PGconn* conn, const std::string& sql, const std::string& what) {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    // Both statuses are successes: commands give the first, and the SELECT that takes the advisory
    // lock returns a row and gives the second.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string why = ErrorOf(conn, r);
        PQclear(r);
        throw std::runtime_error(what + ": " + why);
    }
    PQclear(r);
}

// A statement's name on the server and its text. Run finds it by the name, so the names must be
// unique, and the number and order of the parameters must match what the calling method passes.
struct Statement {
    const char* name;
    const char* sql;
};
// Every connection prepares the whole list when it opens. A statement the server refuses therefore
// makes Ready fail, and with it the constructor. The parameters' types are left to the server to
// work out, which is why some need a cast in the text.
constexpr Statement kStatements[] = {
    {"add",
     "INSERT INTO results(tbl, name, score, country, token) VALUES($1, $2, $3, $4, $5) "
     "ON CONFLICT (token) DO NOTHING"},
    {"top",
     "SELECT name, score, country, id, status, extract(epoch FROM received)::bigint,"
     " EXISTS(SELECT 1 FROM replays WHERE result_id = id AND kept) "
     "FROM results WHERE tbl = $1 AND (status = 'verified' OR ($3 AND status = 'pending')) "
     "ORDER BY score DESC, id LIMIT $2"},
    // A result takes one replay: the insert does nothing for a second one.
    // $5 false: junk, of which the digest and size are kept and whose result
    // is rejected for $7; $6 the budget of kept bytes (0: none).
    {"attach",
     "WITH r AS (SELECT id FROM results WHERE token = $1),"
     " room AS (SELECT NOT $5::boolean OR $6::bigint <= 0 OR"
     " (SELECT coalesce(sum(size), 0) FROM replays WHERE kept) + $3::integer <= $6::bigint AS ok),"
     " k AS (INSERT INTO replays(result_id, bytes, size, digest, kept)"
     " SELECT id, CASE WHEN $5::boolean THEN $2::bytea ELSE ''::bytea END, $3::integer, $4::text, $5::boolean"
     " FROM r, room WHERE room.ok ON CONFLICT DO NOTHING RETURNING result_id),"
     " j AS (INSERT INTO jobs(result_id) SELECT result_id FROM k WHERE $5::boolean RETURNING result_id),"
     " x AS (UPDATE results SET status = 'rejected', reason = $7::text FROM k"
     " WHERE NOT $5::boolean AND results.id = k.result_id AND results.status <> 'hidden') "
     "SELECT (SELECT count(*) FROM r), (SELECT count(*) FROM k),"
     " (SELECT count(*) FROM replays, r WHERE replays.result_id = r.id), (SELECT ok FROM room)"},
    {"renew",
     "UPDATE jobs SET lease_until = now() + make_interval(secs => $3) WHERE id = $1 AND state = 'running'"
     " AND worker = $2"},
    // Workers on other machines never wait for each other's rows.
    {"take",
     "UPDATE jobs SET state = 'running', worker = $2, lease_until = now() + make_interval(secs => $3),"
     " attempts = attempts + 1 "
     "WHERE id = (SELECT id FROM jobs WHERE state = 'queued' OR (state = 'running' AND lease_until < now())"
     " OR (state = 'waiting' AND needs_logic = $1 AND $1 <> 0) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
     "RETURNING id, result_id, attempts,"
     " (SELECT tbl FROM results WHERE results.id = jobs.result_id),"
     " (SELECT name FROM results WHERE results.id = jobs.result_id),"
     " (SELECT country FROM results WHERE results.id = jobs.result_id),"
     " (SELECT score FROM results WHERE results.id = jobs.result_id),"
     " (SELECT bytes FROM replays WHERE replays.result_id = jobs.result_id)"},
    // Only the lease's holder reports; the status changes with the job. A
    // verified game ($7, its identity) goes to the first result verified
    // with it; a later one is rejected, and a rejected one's body goes.
    {"finish",
     "WITH j AS (UPDATE jobs SET state = $3, needs_logic = $4, worker = '', lease_until = 'epoch'"
     " WHERE id = $1 AND state = 'running' AND worker = $2 RETURNING result_id),"
     " g AS (INSERT INTO games(identity, result_id) SELECT $7::bytea, result_id FROM j"
     " WHERE $5::text = 'verified' AND length($7::bytea) > 0 ON CONFLICT (identity) DO NOTHING RETURNING result_id),"
     " o AS (SELECT min(result_id) AS owner FROM games WHERE identity = $7::bytea),"
     " d AS (SELECT $5::text = 'verified' AND length($7::bytea) > 0 AND NOT EXISTS(SELECT 1 FROM g) AND"
     " (SELECT owner FROM o) IS DISTINCT FROM (SELECT result_id FROM j) AS same),"
     " r AS (UPDATE results SET status = CASE WHEN d.same THEN 'rejected' ELSE $5::text END,"
     " reason = CASE WHEN d.same THEN 'the same game as ' ||"
     " coalesce('result ' || (SELECT owner FROM o)::text, 'another result') ELSE $6::text END FROM j, d"
     " WHERE results.id = j.result_id AND $5::text <> '' AND results.status <> 'hidden'"
     " RETURNING results.tbl, results.status),"
     " x AS (UPDATE replays SET bytes = '', kept = false FROM r, j"
     " WHERE replays.result_id = j.result_id AND r.status = 'rejected'),"
     " y AS (DELETE FROM games USING r, j WHERE games.result_id = j.result_id AND r.status = 'rejected') "
     "SELECT (SELECT count(*) FROM j), (SELECT min(tbl) FROM r)"},
    {"list",
     "SELECT name, score, country, id, status, extract(epoch FROM received)::bigint,"
     " EXISTS(SELECT 1 FROM replays WHERE result_id = id AND kept), tbl, reason "
     "FROM results WHERE ($1 < 0 OR tbl = $1) AND ($2 = '' OR status = $2) ORDER BY tbl, score DESC, id LIMIT $3"},
    // A moderator's action, its requeued job and its audit row together.
    {"hide",
     "WITH r AS (UPDATE results SET status = 'hidden', reason = $2 WHERE id = $1 AND status <> 'hidden'"
     " RETURNING id, tbl),"
     " a AS (INSERT INTO audit(result_id, action, reason) SELECT id, 'hide', $2 FROM r) "
     "SELECT tbl FROM r"},
    {"unhide",
     "WITH r AS (UPDATE results SET status = 'pending', reason = '' WHERE id = $1 AND status = 'hidden'"
     " RETURNING id, tbl),"
     " j AS (UPDATE jobs SET state = 'queued', attempts = 0, worker = '', lease_until = 'epoch'"
     " WHERE result_id IN (SELECT id FROM r)),"
     " a AS (INSERT INTO audit(result_id, action, reason) SELECT id, 'unhide', $2 FROM r) "
     "SELECT tbl FROM r"},
    // Not of a result whose replay's body went with its rejection.
    {"reverify",
     "WITH r AS (UPDATE results SET status = 'pending', reason = '' WHERE id = $1 AND status <> 'hidden'"
     " AND NOT EXISTS(SELECT 1 FROM replays WHERE result_id = $1 AND NOT kept) RETURNING id, tbl),"
     " j AS (UPDATE jobs SET state = 'queued', attempts = 0, worker = '', lease_until = 'epoch'"
     " WHERE result_id IN (SELECT id FROM r)),"
     " a AS (INSERT INTO audit(result_id, action, reason) SELECT id, 'reverify', $2 FROM r) "
     "SELECT tbl FROM r"},
    {"reverify_pending",
     "WITH j AS (UPDATE jobs SET state = 'queued', attempts = 0, worker = '', lease_until = 'epoch'"
     " WHERE state IN ('queued', 'waiting') AND result_id IN (SELECT id FROM results WHERE status = 'pending')"
     " RETURNING result_id),"
     " a AS (INSERT INTO audit(result_id, action, reason) VALUES(NULL, 'reverify pending', $1)) "
     "SELECT count(*) FROM j"},
    {"replay",
     "SELECT bytes FROM replays JOIN results ON results.id = replays.result_id WHERE result_id = $1 AND kept AND"
     " (status = 'verified' OR ($2 AND status = 'pending'))"},
    {"count", "SELECT count(*) FROM results"},
    // A page of a listing: table $1, pending rows too when $2, country $3
    // (its bytes in hex; '': any) in either case of its ASCII letters.
#define BRIM_LISTED(t)                                                                               \
    t "tbl = $1 AND (" t "status = 'verified' OR ($2::boolean AND " t "status = 'pending')) AND ($3 = '' OR " \
      "lower(encode(" t "country, 'escape')) = lower(encode(decode($3, 'hex'), 'escape')))"
    {"listing_total", "SELECT count(*) FROM results WHERE " BRIM_LISTED("")},
    {"listing",
     "SELECT name, score, country, id, status, extract(epoch FROM received)::bigint,"
     " EXISTS(SELECT 1 FROM replays WHERE result_id = id), coalesce(level, 0)::bigint, coalesce(frames, 0)::bigint "
     "FROM results WHERE " BRIM_LISTED("") " ORDER BY score DESC, id LIMIT $4 OFFSET $5"},
    {"listing_above", "SELECT count(*) FROM results WHERE " BRIM_LISTED("") " AND score > $4"},
    {"locate",
     "SELECT r.status, (" BRIM_LISTED("r.") "), (SELECT count(*) FROM results o WHERE " BRIM_LISTED("o.")
     " AND (o.score > r.score OR (o.score = r.score AND o.id < r.id))) FROM results r WHERE r.id = $4 AND r.tbl = $1"},
#undef BRIM_LISTED
    {"token_result", "SELECT id FROM results WHERE token = $1"},
    {"record_play", "UPDATE results SET level = $2, frames = $3 WHERE id = $1"},
    // Whether the row a token brought is this result: after a lost
    // connection, a retry finding the token used asks whether it was ours.
    {"same", "SELECT 1 FROM results WHERE token = $5 AND tbl = $1 AND name = $2 AND score = $3 AND country = $4"},
    {"ping", "SELECT 1"},
    {"wanted", "SELECT EXISTS(SELECT 1 FROM replays WHERE result_id = id) FROM results WHERE token = $1"},
    {"jobs",
     "SELECT count(*) FILTER (WHERE state = 'queued' OR (state = 'running' AND lease_until < now())),"
     " count(*) FILTER (WHERE state = 'running' AND lease_until >= now()),"
     " count(*) FILTER (WHERE state = 'waiting') FROM jobs WHERE state <> 'done'"},
};

}  // namespace

// One place in the pool, which outlives the server connection in it. conn is null before the first
// Ready and after any failure; the next Ready fills it again, so the pool does not shrink when
// connections are lost.
struct PgStore::Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }

    // Works on a place that is already empty too, as PQfinish accepts null. Results read earlier
    // are not freed with the connection and still need their own PQclear.
    void Drop() {
        PQfinish(conn);  // in non-blocking mode: never waits for the server
        conn = nullptr;
    }

    // Connected with every statement prepared, reconnecting when the
    // connection was lost (a restarted server closes it while it is idle:
    // that shows as input before anything is sent); false and `why` when
    // that fails.
    bool Ready(const std::string& address, std::chrono::milliseconds timeout, Clock::time_point deadline,
               std::string& why) {
        // PQstatus only knows what libpq has read so far, so a connection the server has closed
        // can still look fine here. The poll below is what finds out.
        if (conn && PQstatus(conn) == CONNECTION_OK) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            // A time-out of 0 asks without waiting. No input means neither a message nor a close
            // has arrived, and the connection can be used.
            if (::poll(&p, 1, 0) == 0) return true;
            // Input can be a harmless message or the end of the stream. Reading it tells which:
            // after a close this fails or the status turns bad, and the code goes on to reconnect.
            if (PQconsumeInput(conn) && PQstatus(conn) == CONNECTION_OK) return true;
        }
        Drop();
        conn = Connect(address, timeout, deadline, why);
        if (!conn) return false;
        // Prepared statements belong to the server session, so a new connection has none of them
        // and needs the full list again. All of these share the caller's deadline with the
        // statement that follows.
        for (const Statement& s : kStatements) {
            if (!PQsendPrepare(conn, s.name, s.sql, 0, nullptr)) {
                why = ErrorOf(conn, nullptr);
                Drop();
                return false;
            }
            PGresult* r = nullptr;
            // Finish has already dropped the connection and filled in the reason, unlike the
            // failures above and below, which have to do so themselves.
            if (Finish(deadline, r, why) != Outcome::done) return false;
            // The server answered, but the answer may be a refusal, for example when a column the
            // statement names is not there.
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok) why = ErrorOf(conn, r);
            PQclear(r);
            if (!ok) {
                Drop();
                return false;
            }
        }
        return true;
    }

    // Only done leaves a result for the caller to clear and a connection that can be used again.
    // After the other two, result and conn are both null and `why` has the reason, so a second try
    // must go through Ready first.
    enum class Outcome {
        done,     // `result` holds the server's answer (which may be an error)
        notSent,  // the connection was lost before the statement went out: nothing was done
        lost,     // lost or timed out after it went out: it may have been done
    };

    // Runs a prepared statement, waiting no longer than the deadline.
    Outcome Run(const char* name, int count, const char* const* values, const int* lengths, const int* formats,
                int resultFormat, Clock::time_point deadline, PGresult*& result, std::string& why) {
        result = nullptr;
        // Null lengths and formats mean that all the parameters are text. resultFormat is 0 for
        // text columns and 1 for binary ones, and holds for the whole answer.
        if (!PQsendQueryPrepared(conn, name, count, values, lengths, formats, resultFormat)) {
            why = ErrorOf(conn, nullptr);
            Drop();
            return Outcome::notSent;
        }
        return Finish(deadline, result, why);
    }

    // Sends what is queued and reads the answer; the first result is kept.
    Outcome Finish(Clock::time_point deadline, PGresult*& result, std::string& why) {
        // PQflush gives 1 while something is still queued, 0 when all is sent and -1 on failure.
        // Some of the statement may already have left, so a failure here counts as lost and not as
        // notSent.
        for (int flushed; (flushed = PQflush(conn)) != 0;) {
            if (flushed < 0 || !WaitFor(PQsocket(conn), POLLOUT, deadline)) return Lost(deadline, result, why);
        }
        for (;;) {
            // PQgetResult would block without regard to the deadline if it were called while libpq
            // is still busy, so the input is collected here first.
            while (PQisBusy(conn)) {
                if (!WaitFor(PQsocket(conn), POLLIN, deadline) || !PQconsumeInput(conn)) {
                    return Lost(deadline, result, why);
                }
            }
            // The answer has to be read until null comes back, even though one result is wanted.
            // Until then libpq regards the command as running and refuses the next one on this
            // connection.
            PGresult* r = PQgetResult(conn);
            if (!r) break;
            if (result) {
                PQclear(r);
            } else {
                result = r;
            }
        }
        // When the connection breaks midway, libpq can hand out an error result of its own making.
        // The status check keeps that from passing as the server's answer.
        if (!result || PQstatus(conn) != CONNECTION_OK) return Lost(deadline, result, why);
        return Outcome::done;
    }

    // The common end of every failure in Finish. The reason is taken first because it is read from
    // the result and the connection, both of which are gone a few lines later. A passed deadline
    // is named as such, since libpq has no error to report for it.
    Outcome Lost(Clock::time_point deadline, PGresult*& result, std::string& why) {
        why = Clock::now() >= deadline ? "PostgreSQL did not answer in time" : ErrorOf(conn, result);
        PQclear(result);
        result = nullptr;
        Drop();
        return Outcome::lost;
    }
};

// A connection of the pool for one request; none when none became free
// before the deadline.
class PgStore::Lease {
public:
    // The wait releases the mutex, so other requests can return their connections meanwhile. If
    // the deadline passes with none idle, c_ stays null and the caller must test the lease before
    // using it.
    Lease(PgStore& store, Clock::time_point deadline) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        if (!store_.available_.wait_until(lock, deadline, [this] { return !store_.idle_.empty(); })) return;
        // Takes the connection returned last, so a lightly used pool keeps working on the same
        // few. It may have lost its server connection, which is why each user calls Ready first.
        c_ = store_.idle_.back();
        store_.idle_.pop_back();
    }
    // The place goes back in whatever state it is, dropped or not. The mutex is released before
    // the notice, so the woken request does not run straight into it.
    ~Lease() {
        if (!c_) return;
        {
            std::lock_guard lock(store_.mutex_);
            store_.idle_.push_back(c_);
        }
        store_.available_.notify_one();
    }
    explicit operator bool() const { return c_ != nullptr; }
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_; }

private:
    // The lease returns its connection through this reference, so it must end before the store
    // does.
    PgStore& store_;
    // Owned by the store's all_; the lease only borrows it.
    Connection* c_ = nullptr;
};

// Tells a PostgreSQL address by its URI scheme, in lower case only. libpq's other form, such as
// "host=db dbname=scores", gives false.
bool IsPostgresAddress(const std::string& db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// Upgrades the schema, then fills the pool, and throws with a reason if either fails. At least one
// connection is opened even when fewer are asked for. All of them connect here, so a wrong address
// or a refused statement stops the start and not the first request.
PgStore::PgStore(const std::string& address, int connections, std::chrono::milliseconds timeout)
    : address_(address), timeout_(timeout) {
    std::string why;
    // The schema may wait for another instance's upgrade: a longer time-out.
    PGconn* conn = Connect(address_, std::chrono::seconds(30), Clock::now() + std::chrono::seconds(10), why);
    if (!conn) throw std::runtime_error("cannot connect to PostgreSQL: " + why);
    // "already exists, skipping" from every instance after the first says nothing.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    try {
        Exec(conn, "BEGIN", "cannot start the schema transaction");
        // The lock belongs to the transaction and ends with its commit or rollback. It comes
        // before the CREATE TABLE, as two sessions creating the same table at once can collide
        // even with IF NOT EXISTS.
        Exec(conn, "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")",
             "cannot take the schema lock");
        Exec(conn, "CREATE TABLE IF NOT EXISTS brim_schema(version INTEGER NOT NULL, started TIMESTAMPTZ)",
             "cannot write the database");
        PGresult* r = PQexec(conn, "SELECT version FROM brim_schema");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            why = ErrorOf(conn, r);
            PQclear(r);
            throw std::runtime_error("cannot read the schema version: " + why);
        }
        // The table holds one row once the first start has committed. No row means a new database,
        // which counts as version 0 and later gets an INSERT instead of an UPDATE.
        const bool fresh = PQntuples(r) == 0;
        // The version is the number of migrations already applied, and so also the index of the
        // next. A database at 2 with 4 known runs kMigrations[2] and kMigrations[3], the steps to
        // 3 and 4. New steps must be added at the end, and applied ones left as they are.
        const int version = fresh ? 0 : std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        const int known = static_cast<int>(std::size(kMigrations));
        // The statements here were written for the schema this program knows, so it refuses to run
        // on a later one and leaves the row as it is.
        if (version > known) {
            throw std::runtime_error("the database's schema (" + std::to_string(version) +
                                     ") is newer than this program's (" + std::to_string(known) + ")");
        }
        for (int v = version; v < known; ++v) {
            Exec(conn, kMigrations[v], "cannot upgrade the schema to " + std::to_string(v + 1));
        }
        // Always a write, so a database this role cannot write fails the start.
        Exec(conn,
             fresh ? "INSERT INTO brim_schema VALUES(" + std::to_string(known) + ", now())"
                   : "UPDATE brim_schema SET version = " + std::to_string(known) + ", started = now()",
             "cannot write the database");
        Exec(conn, "COMMIT", "cannot commit the schema");
    } catch (...) {
        // Closing without a COMMIT makes the server roll everything back and release the lock, so
        // a failed upgrade leaves the schema as it was.
        PQfinish(conn);
        throw;
    }
    // This connection carries the longer time-out and has no prepared statements, so it is not put
    // into the pool.
    PQfinish(conn);

    for (int i = 0; i < (connections < 1 ? 1 : connections); ++i) {
        auto c = std::make_unique<Connection>();
        // Preparing needs the tables and columns of the newest schema, so this can only come after
        // the commit above.
        if (!c->Ready(address_, timeout_, Clock::now() + std::chrono::seconds(10), why)) throw std::runtime_error("cannot connect to PostgreSQL: " + why);
        // idle_ lends out plain pointers while all_ owns the objects. Moving the unique_ptr leaves
        // the object where it is, so the pointer stays good.
        idle_.push_back(c.get());
        all_.push_back(std::move(c));
    }
}

// The listener uses the callbacks and this object's members, so it must have ended before they are
// destroyed. It looks at stop_ between its short waits; while it is connecting, the join can take
// as long as that connect's deadline.
PgStore::~PgStore() {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
}

// One such moment covers a whole request: the wait for a free connection, any reconnect and every
// try. With a timeout of 2000 ms a request ends after about 2250 ms, retries included.
Clock::time_point PgStore::Deadline() const {
    // A little past the server's own statement time-out, so a server that
    // answers gives its reason first.
    return Clock::now() + timeout_ + std::chrono::milliseconds(250);
}

// Stores a result and says whether it was added, had a token already in use, was refused by the
// server, or could not be settled because the database was out of reach. `why` is written only for
// the last two.
ScoreStore::AddResult PgStore::Add(int table, const std::string& name, std::int32_t score,
                                   const std::string& country, const std::string& token,
                                   std::string* why) {
    const auto deadline = Deadline();
    std::string reason = "no database connection became free in time";
    Lease c(*this, deadline);
    const std::string tbl = std::to_string(table), points = std::to_string(score);
    // The order serves both "add" and "same", which number their parameters alike, so a change to
    // one statement has to be made to the other.
    const char* values[] = {tbl.c_str(), name.data(), points.c_str(), country.data(), token.c_str()};
    // libpq reads a length only for a binary parameter, so the text ones are left at 0.
    const int lengths[] = {0, static_cast<int>(name.size()), 0, static_cast<int>(country.size()), 0};
    const int formats[] = {0, 1, 0, 1, 0};  // names and countries are bytes, sent as they are
    AddResult result = AddResult::unavailable;
    // A lost connection is tried again once on a new one: when the insert
    // never went out nothing was done; when it may have been, the token's
    // uniqueness keeps a second copy out, and finding our own row says it
    // was stored.
    bool mayBeStored = false;
    for (int attempt = 0; c && attempt < 2; ++attempt) {
        if (!c->Ready(address_, timeout_, deadline, reason)) break;
        PGresult* r = nullptr;
        const auto outcome = c->Run("add", 5, values, lengths, formats, 0, deadline, r, reason);
        if (outcome == Connection::Outcome::done) {
            if (PQresultStatus(r) == PGRES_COMMAND_OK) {
                // An insert that meets a used token is no error, because of ON CONFLICT DO
                // NOTHING. It reports 0 rows, and that is how a duplicate is told from a new
                // result.
                result = std::strcmp(PQcmdTuples(r), "1") == 0 ? AddResult::added : AddResult::duplicate;
            } else {
                reason = ErrorOf(c->conn, r);
                result = Unavailable(r) ? AddResult::unavailable : AddResult::failed;
            }
            PQclear(r);
            break;
        }
        // Stays set once any try was lost. If the second try never went out, the first may still
        // have stored the row.
        mayBeStored = mayBeStored || outcome == Connection::Outcome::lost;
        if (Clock::now() >= deadline) break;
    }
    // Example: the first insert is stored but its answer is lost, and the second finds the token
    // used. That duplicate is this call's own row, and the check below turns it into added.
    // Without a lost try, a duplicate is left as it is.
    if (result == AddResult::duplicate && mayBeStored) {
        PGresult* r = nullptr;
        if (c->Ready(address_, timeout_, deadline, reason) &&
            c->Run("same", 5, values, lengths, formats, 0, deadline, r, reason) == Connection::Outcome::done) {
            // No matching row means the token belongs to a result with other values, so the answer
            // remains duplicate.
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) result = AddResult::added;
        } else {
            result = AddResult::unavailable;  // stored, by us or not: unknown
        }
        PQclear(r);
    }
    if (why && (result == AddResult::failed || result == AddResult::unavailable)) *why = reason;
    return result;
}

namespace {

// Decodes an integer column of a binary result, which PostgreSQL sends highest byte first. The
// casts by length restore the sign: FF FE in 2 bytes gives -2 and not 65534. A boolean's single
// byte gives 0 or 1, and no bytes give 0.
std::int64_t BigEndian(const char* bytes, int length) {
    std::uint64_t v = 0;
    for (int i = 0; i < length; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    if (length == 4) return static_cast<std::int32_t>(v);
    if (length == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int64_t>(v);
}

// Null becomes -1, so a caller can tell a missing value only in columns that hold no negative
// numbers, such as ids, table numbers and counts.
std::int64_t Number(PGresult* r, int row, int col) {
    return PQgetisnull(r, row, col) ? -1 : BigEndian(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

// Takes the length from libpq and not from a terminating zero, since names, countries and replays
// are bytes and may contain zeros. A null column gives an empty string.
std::string Bytes(PGresult* r, int row, int col) {
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}

// The columns every listing begins with: name, score, country, id,
// status, received, whether it has a replay.
ResultRow ListedRow(PGresult* r, int i) {
    ResultRow row;
    row.name = Bytes(r, i, 0);
    row.score = static_cast<std::int32_t>(Number(r, i, 1));
    row.country = Bytes(r, i, 2);
    row.id = Number(r, i, 3);
    ParseStatus(Bytes(r, i, 4), row.status);
    row.received = Number(r, i, 5);
    // A binary boolean is one byte, 0 or 1, and not the letter t or f that the text format uses.
    row.hasReplay = PQgetvalue(r, i, 6)[0] != 0;
    return row;
}

}  // namespace

// Reads the highest `limit` results of a table, with the earlier id first among equal scores.
// Pending ones are included only when the store is set to list them. rows is cleared first, so it
// is empty after a failure.
bool PgStore::ReadTop(int table, int limit, std::vector<ResultRow>& rows, std::string* why) {
    rows.clear();
    const auto deadline = Deadline();
    std::string reason = "no database connection became free in time";
    Lease c(*this, deadline);
    const std::string tbl = std::to_string(table), count = std::to_string(limit);
    const char* values[] = {tbl.c_str(), count.c_str(), listPending_ ? "t" : "f"};
    PGresult* r = nullptr;
    bool ok = false;
    // A read is safe to try again on a new connection.
    for (int attempt = 0; c && attempt < 2 && Clock::now() < deadline; ++attempt) {
        if (!c->Ready(address_, timeout_, deadline, reason)) break;
        if (c->Run("top", 3, values, nullptr, nullptr, 1, deadline, r, reason) == Connection::Outcome::done) {
            // The widths are checked once for the whole answer, before the loop copies fixed
            // numbers of bytes from each row. They must follow any change to the column types in
            // "top".
            ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == 7 && PQfsize(r, 1) == 4 &&
                 PQfsize(r, 3) == 8 && PQfsize(r, 5) == 8 && PQfsize(r, 6) == 1;
            if (!ok) reason = ErrorOf(c->conn, r);
            break;
        }
    }
    if (ok) {
        for (int i = 0; i < PQntuples(r); ++i) {
            std::uint32_t be = 0;
            // libpq gives no promise about the alignment of a value, so the 4 bytes are copied out
            // instead of being read through an integer pointer.
            std::memcpy(&be, PQgetvalue(r, i, 1), 4);
            ResultRow row;
            row.name = std::string(PQgetvalue(r, i, 0), static_cast<std::size_t>(PQgetlength(r, i, 0)));
            row.score = static_cast<std::int32_t>(ntohl(be));
            row.country = std::string(PQgetvalue(r, i, 2), static_cast<std::size_t>(PQgetlength(r, i, 2)));
            row.id = Number(r, i, 3);
            ParseStatus(std::string_view(PQgetvalue(r, i, 4), static_cast<std::size_t>(PQgetlength(r, i, 4))),
                        row.status);
            row.received = Number(r, i, 5);
            row.hasReplay = PQgetvalue(r, i, 6)[0] != 0;
            rows.push_back(std::move(row));
        }
    } else if (why) {
        *why = reason;
    }
    PQclear(r);
    return ok;
}

// Counts the results of all tables whatever their status, in a single try. -1 stands for every
// kind of failure, so it cannot be mistaken for an empty database.
std::int64_t PgStore::Count() {
    const auto deadline = Deadline();
    std::string why;
    Lease c(*this, deadline);
    PGresult* r = nullptr;
    if (!c || !c->Ready(address_, timeout_, deadline, why) ||
        c->Run("count", 0, nullptr, nullptr, nullptr, 0, deadline, r, why) != Connection::Outcome::done) {
        return -1;
    }
    // This statement is run with text results, hence the decimal parse where most of the other
    // methods use Number.
    const std::int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                               ? std::atoll(PQgetvalue(r, 0, 0))
                               : -1;
    PQclear(r);
    return n;
}

// The shared path of the methods below. Returns a successful result, with binary columns, which
// the caller must clear, or null with `why` filled in. With `retry` a lost connection gets a
// second try, so it may be set only for statements that can run twice without harm. An error from
// the server is final either way.
PGresult* PgStore::RunOnce(const char* name, int count, const char* const* values, const int* lengths,
                           const int* formats, bool retry, std::string& why) {
    const auto deadline = Deadline();
    why = "no database connection became free in time";
    Lease c(*this, deadline);
    for (int attempt = 0; c && attempt < (retry ? 2 : 1) && Clock::now() < deadline; ++attempt) {
        if (!c->Ready(address_, timeout_, deadline, why)) break;
        PGresult* r = nullptr;
        // The 1 asks for binary columns, which is what Number and Bytes expect.
        const auto outcome = c->Run(name, count, values, lengths, formats, 1, deadline, r, why);
        if (outcome == Connection::Outcome::done) {
            const ExecStatusType status = PQresultStatus(r);
            // A result does not depend on its connection, so the lease can give that back to the
            // pool while the caller is still reading.
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return r;
            why = ErrorOf(c->conn, r);
            PQclear(r);
            return nullptr;
        }
        if (outcome == Connection::Outcome::lost && !retry) break;
    }
    return nullptr;
}


// Stores a result's one replay and queues its check. When rejectedFor is not empty, only the
// digest and size are recorded and the result is rejected for that reason, unless it is hidden.
ScoreStore::AttachResult PgStore::AttachReplay(const std::string& token, std::string_view replay,
                                               std::string* why, std::string_view rejectedFor) {
    // The size and digest are of the replay as received, also when its body is not kept.
    // rejectedFor is copied because a string_view need not end in the zero that a text parameter
    // needs.
    const std::string size = std::to_string(replay.size()), digest = ReplayDigest(replay),
                      budget = std::to_string(replayBudget_), reject(rejectedFor);
    const bool keep = rejectedFor.empty();
    const char* values[] = {token.c_str(), replay.data(), size.c_str(), digest.c_str(), keep ? "t" : "f",
                            budget.c_str(), reject.c_str()};
    const int lengths[] = {0, static_cast<int>(replay.size()), 0, 0, 0, 0, 0};
    // The replay goes as binary, so its bytes need no escaping and may include zeros.
    const int formats[] = {0, 1, 0, 0, 0, 0, 0};
    std::string reason;
    // Not repeated on a lost connection: a second try would find its own
    // replay and call it a second one.
    PGresult* r = RunOnce("attach", 7, values, lengths, formats, false, reason);
    if (!r) {
        if (why) *why = reason;
        return AttachResult::unavailable;
    }
    // The statement selects four values without a FROM, so there is exactly one row. `before`
    // counts by the snapshot taken at the statement's start and does not include the row this very
    // statement inserted.
    const std::int64_t results = Number(r, 0, 0), kept = Number(r, 0, 1), before = Number(r, 0, 2),
                       room = Number(r, 0, 3);
    PQclear(r);
    if (results == 0) return AttachResult::noResult;
    if (kept == 1) return AttachResult::attached;
    // With a budget of 1000 bytes and 900 kept, a replay of 200 finds no room: full. If the result
    // already has a replay, the answer is already, whatever the room. 0 before with room left
    // means another request inserted one at the same moment, which is also already.
    return before == 0 && room == 0 ? AttachResult::full : AttachResult::already;
}

// Leases the oldest open job to the worker: a queued one, a running one whose lease ran out, or
// one waiting for exactly this logic version. A version of 0 takes no waiting jobs. nullopt with
// `why` untouched means there is no work; with `why` set, the database failed.
std::optional<VerifyJob> PgStore::TakeJob(std::uint32_t logicVersion, const std::string& worker,
                                          std::chrono::seconds lease, std::string* why) {
    const std::string version = std::to_string(logicVersion), seconds = std::to_string(lease.count());
    const char* values[] = {version.c_str(), worker.c_str(), seconds.c_str()};
    std::string reason;
    // A take lost on the way is not repeated: its lease runs out instead.
    PGresult* r = RunOnce("take", 3, values, nullptr, nullptr, false, reason);
    if (!r) {
        if (why) *why = reason;
        return std::nullopt;
    }
    std::optional<VerifyJob> job;
    // The statement returns a row only when it took a job. The lease is already running by then,
    // and the attempt is counted.
    if (PQntuples(r) == 1 && PQnfields(r) == 8) {
        job.emplace();
        job->id = Number(r, 0, 0);
        job->resultId = Number(r, 0, 1);
        job->attempts = static_cast<int>(Number(r, 0, 2));
        job->table = static_cast<int>(Number(r, 0, 3));
        job->name = Bytes(r, 0, 4);
        job->country = Bytes(r, 0, 5);
        job->score = static_cast<std::int32_t>(Number(r, 0, 6));
        job->replay = Bytes(r, 0, 7);
    }
    PQclear(r);
    return job;
}

// Extends the lease from now, not from its old end, so a repeated run does no harm. False with
// `why` untouched means the job is no longer this worker's. A lease that ran out can still be
// renewed as long as nobody else has taken the job.
bool PgStore::RenewLease(const VerifyJob& job, const std::string& worker, std::chrono::seconds lease,
                         std::string* why) {
    const std::string id = std::to_string(job.id), seconds = std::to_string(lease.count());
    const char* values[] = {id.c_str(), worker.c_str(), seconds.c_str()};
    std::string failure;
    PGresult* r = RunOnce("renew", 3, values, nullptr, nullptr, true, failure);
    if (!r) {
        if (why) *why = failure;
        return false;
    }
    // The update matches on the job, its running state and the worker's name, so the row count
    // tells whether the lease is still held.
    const bool held = std::strcmp(PQcmdTuples(r), "1") == 0;
    PQclear(r);
    return held;
}

// Reports a check and releases the job. Returns the table of the result whose status was written,
// -1 when none was, and -2 when the database failed. -1 covers a lease held by someone else, an
// outcome that sets no status, a hidden result, and a repeat after a first report whose answer was
// lost.
int PgStore::FinishJob(const VerifyJob& job, const std::string& worker, JobOutcome outcome,
                       std::uint32_t needsLogic, const std::string& reason, const std::string& game,
                       std::string* why) {
    const std::string id = std::to_string(job.id), logic = std::to_string(needsLogic);
    const char* values[] = {id.c_str(), worker.c_str(), JobStateOf(outcome), logic.c_str(), ResultStatusOf(outcome),
                            reason.c_str(), game.data()};
    // Only the game's identity is binary and needs its length. An empty one skips the test for a
    // game that was already verified.
    const int lengths[] = {0, 0, 0, 0, 0, 0, static_cast<int>(game.size())};
    const int formats[] = {0, 0, 0, 0, 0, 0, 1};
    std::string failure;
    // Safe to repeat: a report that went through leaves the lease released,
    // so the second finds nothing to change.
    PGresult* r = RunOnce("finish", 7, values, lengths, formats, true, failure);
    if (!r) {
        if (why) *why = failure;
        return -2;
    }
    // The row is there even when nothing changed. Its second column is then null, which Number
    // turns into -1.
    const std::int64_t table = PQntuples(r) == 1 ? Number(r, 0, 1) : -1;
    PQclear(r);
    return table >= 0 ? static_cast<int>(table) : -1;
}

// Gives the body of a replay that is still kept, for a verified result, or for a pending one when
// the store lists those. Hidden and rejected results give nullopt, as do an unknown id and a
// failed database.
std::optional<std::string> PgStore::ReadReplay(std::int64_t resultId) {
    const std::string id = std::to_string(resultId);
    const char* values[] = {id.c_str(), listPending_ ? "t" : "f"};
    std::string why;
    PGresult* r = RunOnce("replay", 2, values, nullptr, nullptr, true, why);
    if (!r) return std::nullopt;
    std::optional<std::string> bytes;
    if (PQntuples(r) == 1) bytes = Bytes(r, 0, 0);
    PQclear(r);
    return bytes;
}

// Lists results of any status, hidden and rejected ones included, with their reasons. A negative
// table means all tables. The limit counts over all of them together, so with several tables the
// first in order can use it up.
bool PgStore::ListResults(int table, std::optional<ResultStatus> status, int limit, std::vector<ResultRow>& rows,
                          std::string* why) {
    rows.clear();
    const std::string tbl = std::to_string(table), count = std::to_string(limit);
    // An empty status matches every row in the statement, so it stands for no filter.
    const char* values[] = {tbl.c_str(), status ? StatusName(*status) : "", count.c_str()};
    std::string reason;
    PGresult* r = RunOnce("list", 3, values, nullptr, nullptr, true, reason);
    if (!r || PQnfields(r) != 9) {
        if (why) *why = r ? "unexpected answer" : reason;
        // r may be null here, which PQclear accepts.
        PQclear(r);
        return false;
    }
    for (int i = 0; i < PQntuples(r); ++i) {
        ResultRow row = ListedRow(r, i);
        row.table = static_cast<int>(Number(r, i, 7));
        row.reason = Bytes(r, i, 8);
        rows.push_back(std::move(row));
    }
    PQclear(r);
    return true;
}

// Hides, restores or requeues one result and writes the audit row in the same statement. Returns
// its table, -1 when the action did not apply (an unknown id, or hiding what is hidden already),
// and -2 when the database failed.
int PgStore::Moderate(std::int64_t id, Moderation action, const std::string& reason, std::string* why) {
    const std::string number = std::to_string(id);
    const char* values[] = {number.c_str(), reason.c_str()};
    const char* name = action == Moderation::hide ? "hide" : action == Moderation::unhide ? "unhide" : "reverify";
    std::string failure;
    // Without a retry: a second reverify would write a second audit row, and a second hide would
    // find the result hidden and answer -1 although the first had worked.
    PGresult* r = RunOnce(name, 2, values, nullptr, nullptr, false, failure);
    if (!r) {
        if (why) *why = failure;
        return -2;
    }
    const int table = PQntuples(r) == 1 ? static_cast<int>(Number(r, 0, 0)) : -1;
    PQclear(r);
    return table;
}

// Puts the unfinished jobs of all pending results back in the queue with their attempts cleared;
// running and done jobs are left alone. Returns how many, or -1 on failure. The audit row is
// written even when the count is 0, so this too is not repeated after a lost connection.
std::int64_t PgStore::ReverifyPending(const std::string& reason, std::string* why) {
    const char* values[] = {reason.c_str()};
    std::string failure;
    PGresult* r = RunOnce("reverify_pending", 1, values, nullptr, nullptr, false, failure);
    if (!r) {
        if (why) *why = failure;
        return -1;
    }
    const std::int64_t count = PQntuples(r) == 1 ? Number(r, 0, 0) : -1;
    PQclear(r);
    return count;
}

// Starts the listener thread. A later call does nothing and keeps the first callbacks. Both
// callbacks run on that thread, so they have to be ready for it and must not destroy the store,
// whose destructor waits for it.
void PgStore::WatchChanges(std::function<void(int table)> changed,
                           std::function<void(bool watching)> watching) {
    if (listener_.joinable()) return;
    // Both must be in place before the thread starts, because it reads them without a lock.
    changed_ = std::move(changed);
    watching_ = std::move(watching);
    listener_ = std::thread(&PgStore::Listen, this);
}

// Runs until stop_ is set: connect, LISTEN, report, then wait for notices, and start over when the
// connection is lost. Every wait inside the loop is short, so that a stop is noticed soon.
void PgStore::Listen() {
    using namespace std::chrono_literals;
    // Outside the pool, since it is held for good and would otherwise take a place from the
    // requests. It is opened with Connect and not Ready, as it needs none of the prepared
    // statements.
    Connection listener;
    while (!stop_) {
        if (!listener.conn) {
            std::string why;
            const auto deadline = Deadline();
            listener.conn = Connect(address_, timeout_, deadline, why);
            PGresult* r = nullptr;
            // LISTEN lasts only as long as the session, so each new connection has to ask again.
            // The conditions stop at the first that fails, and r is then null or an error that the
            // PQclear below frees.
            const bool ok = listener.conn && PQsendQuery(listener.conn, (std::string("LISTEN ") + kChannel).c_str()) &&
                            listener.Finish(deadline, r, why) == Connection::Outcome::done &&
                            PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) {
                listener.Drop();
                // A pause of a second between tries, cut into tenths so that the destructor does
                // not wait for all of it.
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(100ms);
                continue;
            }
            // Whatever changed while nobody listened.
            watching_(true);
            // Sent only after LISTEN has taken effect, so that no change falls between the two. -1
            // stands for any table: what was missed is unknown, and everything may be out of date.
            changed_(-1);
        }
        pollfd p{PQsocket(listener.conn), POLLIN, 0};
        // Looks at stop_ at least every 200 ms. A negative answer, such as from a signal, goes
        // back to that test. A time-out goes on, and reading with no input there does nothing.
        if (::poll(&p, 1, 200) < 0) continue;
        if (!PQconsumeInput(listener.conn) || PQstatus(listener.conn) != CONNECTION_OK) {
            watching_(false);
            listener.Drop();
            continue;
        }
        // One read can bring several notices, and poll will not report those libpq already holds,
        // so all of them are taken now.
        while (PGnotify* n = PQnotifies(listener.conn)) {
            // The trigger sends the table number as text. "1" gives 1, while an empty or longer
            // text such as "12" gives -1, any table. The range matches the CHECK on tbl, so a
            // fourth table needs a change here too.
            const int table = n->extra && n->extra[0] >= '0' && n->extra[0] <= '2' && !n->extra[1]
                                  ? n->extra[0] - '0'
                                  : -1;
            // The notice is the caller's to free, and its text goes with it, so the table is
            // worked out first.
            PQfreemem(n);
            changed_(table);
        }
    }
}

namespace {

// The first three parameters of a listing's statements.
struct FilterValues {
    // The parameter arrays point into these strings, so the FilterValues object has to live until
    // the statement has run.
    std::string table, country;
    const char* pending;
    FilterValues(int t, const ListingFilter& filter, bool listPending)
        : table(std::to_string(t)), pending(listPending && !filter.verifiedOnly ? "t" : "f") {
        static constexpr char kHex[] = "0123456789abcdef";
        // Hex lets any byte travel in a text parameter: "De" becomes "4465", which the statement
        // decodes and compares without regard to ASCII case. The unsigned type matters, as a
        // negative char would give an index outside kHex. An empty country stays empty and matches
        // every row.
        for (const unsigned char c : filter.country) {
            country += kHex[c >> 4];
            country += kHex[c & 15];
        }
    }
};

}  // namespace

// Fills one page in three steps: the number of rows the filter lists, the rows from `offset` on,
// and the rank of the first. An offset past the end succeeds with a total and no rows. After a
// failure the page may be partly filled.
bool PgStore::ReadListing(int table, const ListingFilter& filter, std::int64_t offset, int limit, ListingPage& page,
                          std::string* why) {
    page = ListingPage{};
    const FilterValues f(table, filter, listPending_);
    const std::string count = std::to_string(limit), from = std::to_string(offset);
    std::string reason;
    const char* totalValues[] = {f.table.c_str(), f.pending, f.country.c_str()};
    PGresult* r = RunOnce("listing_total", 3, totalValues, nullptr, nullptr, true, reason);
    bool ok = r && PQntuples(r) == 1 && PQnfields(r) == 1;
    if (ok) page.total = Number(r, 0, 0);
    PQclear(r);
    r = nullptr;
    if (ok) {
        const char* values[] = {f.table.c_str(), f.pending, f.country.c_str(), count.c_str(), from.c_str()};
        r = RunOnce("listing", 5, values, nullptr, nullptr, true, reason);
        ok = r && PQnfields(r) == 9;
        for (int i = 0; ok && i < PQntuples(r); ++i) {
            ResultRow row = ListedRow(r, i);
            row.table = table;
            // Number gives -1 for null, which would turn into a huge value as an unsigned one. The
            // floor of 0 stands for no level known.
            row.level = static_cast<std::uint32_t>(std::max<std::int64_t>(0, Number(r, i, 7)));
            row.frames = static_cast<std::uint32_t>(std::max<std::int64_t>(0, Number(r, i, 8)));
            page.rows.push_back(std::move(row));
        }
        PQclear(r);
        r = nullptr;
    }
    // Without rows there is no score to rank, so the third query is left out and firstRank keeps
    // its default.
    if (ok && !page.rows.empty()) {
        std::int64_t above = 0;
        ok = CountAbove(table, filter, page.rows.front().score, above, &reason);
        // Equal scores share a rank, so this is not offset + 1. With 900, 800, 800, 700 and a page
        // that starts at the second 800, the offset is 2, but one score is higher and the rank is
        // 2.
        page.firstRank = above + 1;
    }
    if (!ok && why) *why = reason.empty() ? "unexpected answer" : reason;
    return ok;
}

// Finds where a result stands under the same filter as the listing. True means the question was
// answered, even if the table has no such result; place.exists tells that.
bool PgStore::Locate(int table, const ListingFilter& filter, std::int64_t id, ResultPlace& place, std::string* why) {
    place = ResultPlace{};
    const FilterValues f(table, filter, listPending_);
    const std::string number = std::to_string(id);
    const char* values[] = {f.table.c_str(), f.pending, f.country.c_str(), number.c_str()};
    std::string reason;
    PGresult* r = RunOnce("locate", 4, values, nullptr, nullptr, true, reason);
    const bool ok = r && PQnfields(r) == 3;
    if (ok && PQntuples(r) == 1) {
        place.exists = true;
        ParseStatus(Bytes(r, 0, 0), place.status);
        // The position is the number of listed rows before this one, counted from 0, with ties
        // settled by id as in the listing. For 900 (id 1), 800 (id 3) and 800 (id 5), id 5 is at
        // 2. A result the filter leaves out exists but gets no position.
        if (PQgetvalue(r, 0, 1)[0] != 0) place.position = Number(r, 0, 2);
    }
    PQclear(r);
    if (!ok && why) *why = reason.empty() ? "unexpected answer" : reason;
    return ok;
}

// Counts the listed results with a strictly higher score, so the rank a score takes is one more
// than this, and ties do not push it down. `above` is left as it was on failure.
bool PgStore::CountAbove(int table, const ListingFilter& filter, std::int32_t score, std::int64_t& above,
                         std::string* why) {
    const FilterValues f(table, filter, listPending_);
    const std::string least = std::to_string(score);
    const char* values[] = {f.table.c_str(), f.pending, f.country.c_str(), least.c_str()};
    std::string reason;
    PGresult* r = RunOnce("listing_above", 4, values, nullptr, nullptr, true, reason);
    const bool ok = r && PQntuples(r) == 1 && PQnfields(r) == 1;
    if (ok) above = Number(r, 0, 0);
    PQclear(r);
    if (!ok && why) *why = reason.empty() ? "unexpected answer" : reason;
    return ok;
}

// nullopt stands both for a token no result has and for a database that did not answer; the reason
// is not passed on.
std::optional<std::int64_t> PgStore::ResultOfToken(const std::string& token) {
    const char* values[] = {token.c_str()};
    std::string why;
    PGresult* r = RunOnce("token_result", 1, values, nullptr, nullptr, true, why);
    std::optional<std::int64_t> id;
    if (r && PQntuples(r) == 1 && PQnfields(r) == 1) id = Number(r, 0, 0);
    PQclear(r);
    return id;
}

// Stores what a check found. True means the statement ran, not that a result with this id exists.
// The columns are signed 32-bit integers, so a value such as 3000000000 is refused by the server
// and gives false.
bool PgStore::RecordPlay(std::int64_t resultId, std::uint32_t level, std::uint32_t frames, std::string* why) {
    const std::string id = std::to_string(resultId), lv = std::to_string(level), fr = std::to_string(frames);
    const char* values[] = {id.c_str(), lv.c_str(), fr.c_str()};
    std::string failure;
    // Writing the same two values again changes nothing, so a lost connection may be retried.
    PGresult* r = RunOnce("record_play", 3, values, nullptr, nullptr, true, failure);
    PQclear(r);
    if (!r && why) *why = failure;
    return r != nullptr;
}

// Goes through the pool like any request, so it also gives false when all connections stay busy
// until the deadline, even though the server itself is up.
bool PgStore::Ping(std::string* why) {
    std::string reason;
    PGresult* r = RunOnce("ping", 0, nullptr, nullptr, nullptr, true, reason);
    if (!r) {
        if (why) *why = reason;
        return false;
    }
    PQclear(r);
    return true;
}

ScoreStore::AttachResult PgStore::ReplayWanted(const std::string& token, std::string* why) {
    const char* values[] = {token.c_str()};
    std::string reason;
    PGresult* r = RunOnce("wanted", 1, values, nullptr, nullptr, true, reason);
    if (!r) {
        if (why) *why = reason;
        return AttachResult::unavailable;
    }
    // Stands when the statement returns no row, which means that no result has this token.
    AttachResult result = AttachResult::noResult;
    if (PQntuples(r) == 1) result = PQgetvalue(r, 0, 0)[0] == 't' ? AttachResult::already : AttachResult::attached;
    PQclear(r);
    return result;
}

// Counts the jobs that are not done. One whose lease ran out counts as queued and not as running,
// since TakeJob would hand it out again. On failure counts is left untouched.
bool PgStore::CountJobs(JobCounts& counts, std::string* why) {
    std::string reason;
    PGresult* r = RunOnce("jobs", 0, nullptr, nullptr, nullptr, true, reason);
    if (!r) {
        if (why) *why = reason;
        return false;
    }
    // Counts without grouping come as exactly one row, with zeros when there are no jobs, so the
    // row needs no check.
    counts.queued = Number(r, 0, 0);
    counts.running = Number(r, 0, 1);
    counts.waiting = Number(r, 0, 2);
    PQclear(r);
    return true;
}

// The size of the pool and how many of its connections are out on a lease: with 8 in all and 3
// idle, 5 are in use. The lock is needed because leases change idle_ from other threads; all_ is
// filled by the constructor alone.
ScoreStore::PoolUse PgStore::Pool() {
    std::lock_guard lock(mutex_);
    return PoolUse{static_cast<int>(all_.size()), static_cast<int>(all_.size() - idle_.size())};
}

}  // namespace scores
