#include "pg_store.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace scores {

namespace {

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
};
constexpr long long kSchemaLock = 0x6272696d686f6cLL;  // any number the instances agree on

PGconn* Connect(const std::string& address, std::string& why) {
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "brimhollow-scores", address.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        why = conn ? PQerrorMessage(conn) : "out of memory";
        while (!why.empty() && why.back() == '\n') why.pop_back();
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

std::string ErrorOf(PGconn* conn, PGresult* result) {
    std::string why = result ? PQresultErrorMessage(result) : "";
    if (why.empty()) why = PQerrorMessage(conn);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return why.empty() ? "unknown error" : why;
}

// Runs a statement without parameters; throws with the reason.
void Exec(PGconn* conn, const std::string& sql, const std::string& what) {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string why = ErrorOf(conn, r);
        PQclear(r);
        throw std::runtime_error(what + ": " + why);
    }
    PQclear(r);
}

struct Statement {
    const char* name;
    const char* sql;
};
constexpr Statement kStatements[] = {
    {"add",
     "INSERT INTO results(tbl, name, score, country, token) VALUES($1, $2, $3, $4, $5) "
     "ON CONFLICT (token) DO NOTHING"},
    {"top", "SELECT name, score, country FROM results WHERE tbl = $1 ORDER BY score DESC, id LIMIT $2"},
    {"count", "SELECT count(*) FROM results"},
};

}  // namespace

struct PgStore::Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }

    // Connected with every statement prepared, reconnecting when the
    // connection was lost; false and `why` when that fails.
    bool Ready(const std::string& address, std::string& why) {
        if (conn && PQstatus(conn) == CONNECTION_OK) return true;
        PQfinish(conn);
        conn = Connect(address, why);
        if (!conn) return false;
        for (const Statement& s : kStatements) {
            PGresult* r = PQprepare(conn, s.name, s.sql, 0, nullptr);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok) why = ErrorOf(conn, r);
            PQclear(r);
            if (!ok) {
                PQfinish(conn);
                conn = nullptr;
                return false;
            }
        }
        return true;
    }
};

// A connection of the pool for one request.
class PgStore::Lease {
public:
    explicit Lease(PgStore& store) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        store_.available_.wait(lock, [this] { return !store_.idle_.empty(); });
        c_ = store_.idle_.back();
        store_.idle_.pop_back();
    }
    ~Lease() {
        {
            std::lock_guard lock(store_.mutex_);
            store_.idle_.push_back(c_);
        }
        store_.available_.notify_one();
    }
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_; }

private:
    PgStore& store_;
    Connection* c_;
};

bool IsPostgresAddress(const std::string& db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

PgStore::PgStore(const std::string& address, int connections) : address_(address) {
    std::string why;
    PGconn* conn = Connect(address_, why);
    if (!conn) throw std::runtime_error("cannot connect to PostgreSQL: " + why);
    // "already exists, skipping" from every instance after the first says nothing.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    try {
        Exec(conn, "BEGIN", "cannot start the schema transaction");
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
        const bool fresh = PQntuples(r) == 0;
        const int version = fresh ? 0 : std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        const int known = static_cast<int>(std::size(kMigrations));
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
        PQfinish(conn);
        throw;
    }
    PQfinish(conn);

    for (int i = 0; i < (connections < 1 ? 1 : connections); ++i) {
        auto c = std::make_unique<Connection>();
        if (!c->Ready(address_, why)) throw std::runtime_error("cannot connect to PostgreSQL: " + why);
        idle_.push_back(c.get());
        all_.push_back(std::move(c));
    }
}

PgStore::~PgStore() {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
}

ScoreStore::AddResult PgStore::Add(int table, const std::string& name, std::int32_t score,
                                   const std::string& country, const std::string& token,
                                   std::string* why) {
    Lease c(*this);
    std::string reason;
    if (!c->Ready(address_, reason)) {
        if (why) *why = reason;
        return AddResult::failed;
    }
    const std::string tbl = std::to_string(table), points = std::to_string(score);
    const char* values[] = {tbl.c_str(), name.data(), points.c_str(), country.data(), token.c_str()};
    const int lengths[] = {0, static_cast<int>(name.size()), 0, static_cast<int>(country.size()), 0};
    const int formats[] = {0, 1, 0, 1, 0};  // names and countries are bytes, sent as they are
    PGresult* r = PQexecPrepared(c->conn, "add", 5, values, lengths, formats, 0);
    AddResult result = AddResult::failed;
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        result = std::strcmp(PQcmdTuples(r), "1") == 0 ? AddResult::added : AddResult::duplicate;
    } else if (why) {
        *why = ErrorOf(c->conn, r);
    }
    PQclear(r);
    return result;
}

bool PgStore::ReadTop(int table, int limit, std::vector<ResultRow>& rows, std::string* why) {
    rows.clear();
    Lease c(*this);
    std::string reason;
    if (!c->Ready(address_, reason)) {
        if (why) *why = reason;
        return false;
    }
    const std::string tbl = std::to_string(table), count = std::to_string(limit);
    const char* values[] = {tbl.c_str(), count.c_str()};
    PGresult* r = PQexecPrepared(c->conn, "top", 2, values, nullptr, nullptr, 1);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == 3 &&
                    PQfsize(r, 1) == 4;
    if (ok) {
        for (int i = 0; i < PQntuples(r); ++i) {
            std::uint32_t be = 0;
            std::memcpy(&be, PQgetvalue(r, i, 1), 4);
            rows.push_back({std::string(PQgetvalue(r, i, 0), static_cast<std::size_t>(PQgetlength(r, i, 0))),
                            static_cast<std::int32_t>(ntohl(be)),
                            std::string(PQgetvalue(r, i, 2), static_cast<std::size_t>(PQgetlength(r, i, 2)))});
        }
    } else if (why) {
        *why = ErrorOf(c->conn, r);
    }
    PQclear(r);
    return ok;
}

std::int64_t PgStore::Count() {
    Lease c(*this);
    std::string why;
    if (!c->Ready(address_, why)) return -1;
    PGresult* r = PQexecPrepared(c->conn, "count", 0, nullptr, nullptr, nullptr, 0);
    const std::int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                               ? std::atoll(PQgetvalue(r, 0, 0))
                               : -1;
    PQclear(r);
    return n;
}

void PgStore::WatchChanges(std::function<void(int table)> changed,
                           std::function<void(bool watching)> watching) {
    if (listener_.joinable()) return;
    changed_ = std::move(changed);
    watching_ = std::move(watching);
    listener_ = std::thread(&PgStore::Listen, this);
}

void PgStore::Listen() {
    using namespace std::chrono_literals;
    PGconn* conn = nullptr;
    while (!stop_) {
        if (!conn) {
            std::string why;
            conn = Connect(address_, why);
            PGresult* r = conn ? PQexec(conn, (std::string("LISTEN ") + kChannel).c_str()) : nullptr;
            const bool ok = conn && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) {
                PQfinish(conn);
                conn = nullptr;
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(100ms);
                continue;
            }
            // Whatever changed while nobody listened.
            watching_(true);
            changed_(-1);
        }
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (::poll(&p, 1, 200) < 0) continue;
        if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
            watching_(false);
            PQfinish(conn);
            conn = nullptr;
            continue;
        }
        while (PGnotify* n = PQnotifies(conn)) {
            const int table = n->extra && n->extra[0] >= '0' && n->extra[0] <= '2' && !n->extra[1]
                                  ? n->extra[0] - '0'
                                  : -1;
            PQfreemem(n);
            changed_(table);
        }
    }
    PQfinish(conn);
}

}  // namespace scores
