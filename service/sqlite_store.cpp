#include "sqlite_store.h"

#include <sqlite3.h>

#include <ctime>
#include <stdexcept>

namespace scores {

namespace {

// The start is a write (the meta row), so a database that cannot be written
// fails at start rather than at the first player's submission.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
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

std::string Column(sqlite3_stmt* stmt, int col) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const int size = sqlite3_column_bytes(stmt, col);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        Close();
        throw std::runtime_error("cannot open " + path + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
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
    insert_ = Prepare(
        "INSERT INTO results(tbl, name, score, country, token, received) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    top_ = Prepare(
        "SELECT name, score, country FROM results WHERE tbl = ?1 "
        "ORDER BY score DESC, id ASC LIMIT ?2");
    count_ = Prepare("SELECT COUNT(*) FROM results");
}

SqliteStore::~SqliteStore() { Close(); }

void SqliteStore::Close() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(top_);
    sqlite3_finalize(count_);
    insert_ = top_ = count_ = nullptr;
    sqlite3_close(db_);  // the last connection's close checkpoints the WAL
    db_ = nullptr;
}

sqlite3_stmt* SqliteStore::Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(db_);
        Close();
        throw std::runtime_error("cannot prepare a statement on " + path_ + ": " + why);
    }
    return stmt;
}

ScoreStore::AddResult SqliteStore::Add(int table, const std::string& name, std::int32_t score,
                                       const std::string& country, const std::string& token,
                                       std::string* why) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(insert_);
    sqlite3_bind_int(insert_, 1, table);
    sqlite3_bind_blob(insert_, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 3, score);
    sqlite3_bind_blob(insert_, 4, country.data(), static_cast<int>(country.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 5, token.data(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 6, static_cast<sqlite3_int64>(std::time(nullptr)));
    const int rc = sqlite3_step(insert_);
    if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT_UNIQUE && why) *why = sqlite3_errmsg(db_);
    sqlite3_reset(insert_);
    if (rc == SQLITE_DONE) return AddResult::added;
    if (rc == SQLITE_CONSTRAINT_UNIQUE) return AddResult::duplicate;
    return AddResult::failed;
}

bool SqliteStore::ReadTop(int table, int limit, std::vector<ResultRow>& rows, std::string* why) {
    std::lock_guard lock(mutex_);
    rows.clear();
    sqlite3_reset(top_);
    sqlite3_bind_int(top_, 1, table);
    sqlite3_bind_int(top_, 2, limit);
    int rc;
    while ((rc = sqlite3_step(top_)) == SQLITE_ROW) {
        rows.push_back({Column(top_, 0), sqlite3_column_int(top_, 1), Column(top_, 2)});
    }
    if (rc != SQLITE_DONE && why) *why = sqlite3_errmsg(db_);
    sqlite3_reset(top_);
    return rc == SQLITE_DONE;
}

std::int64_t SqliteStore::Count() {
    std::lock_guard lock(mutex_);
    sqlite3_reset(count_);
    std::int64_t n = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
    sqlite3_reset(count_);
    return n;
}

}  // namespace scores
