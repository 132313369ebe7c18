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
#include <string>
#include <vector>

namespace scores {

struct ResultRow {
    std::string name;
    std::int32_t score = 0;
    std::string country;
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

    // The best `limit` rows of a table, a tie ranking the older row first;
    // false (and `why`) when they could not be read.
    virtual bool ReadTop(int table, int limit, std::vector<ResultRow>& rows,
                         std::string* why = nullptr) = 0;
    std::vector<ResultRow> Top(int table, int limit) {
        std::vector<ResultRow> rows;
        ReadTop(table, limit, rows);
        return rows;
    }
    // Every row of every table; -1 when it cannot be read.
    virtual std::int64_t Count() = 0;

    // Tells `changed` about results other processes add: the table number,
    // or -1 when changes may have been missed. `watching` says whether
    // changes are seen at all now; while it is false a cached page must not
    // be trusted for long. A store only this process writes sees every
    // change itself and never calls either.
    virtual void WatchChanges(std::function<void(int table)> changed,
                              std::function<void(bool watching)> watching) {
        (void)changed;
        (void)watching;
    }
};

// SQLite for a path, PostgreSQL for a postgresql:// or postgres:// address,
// with `connections` connections for the request threads, each operation
// given up after `timeout`. The schema is created or upgraded, and a write
// proves the database can be written. Throws std::runtime_error with the
// reason when the store cannot be used.
std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

bool IsPostgresAddress(const std::string& db);

}  // namespace scores
