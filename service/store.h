// The results, in SQLite (WAL). One connection; every statement is prepared
// once and runs behind one lock, so there is a single writer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace scores {

struct ResultRow {
    std::string name;
    std::int32_t score = 0;
    std::string country;
};

class ScoreStore {
public:
    // Opens or creates the database; throws std::runtime_error on failure.
    explicit ScoreStore(const std::string& path);
    ~ScoreStore();
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;

    enum class AddResult { added, duplicate, failed };
    // The token is stored with the row and is unique, so a token can never
    // bring a second row, even across restarts.
    AddResult Add(int table, const std::string& name, std::int32_t score,
                  const std::string& country, const std::string& token);

    // The best `limit` rows of a table; a tie ranks the older row first.
    std::vector<ResultRow> Top(int table, int limit);
    std::int64_t Count();

private:
    sqlite3_stmt* Prepare(const char* sql);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
};

}  // namespace scores
