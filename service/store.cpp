/*
 * Spells result statuses as text and reads them back, and picks the back end that a database
 * address calls for.
 */
#include "store.h"

#include "pg_store.h"
#include "sqlite_store.h"

namespace scores {

const char* StatusName(ResultStatus status) {
    switch (status) {
        case ResultStatus::pending: return "pending";
        case ResultStatus::verified: return "verified";
        case ResultStatus::rejected: return "rejected";
        case ResultStatus::hidden: return "hidden";
    }
    // Reached only by a value cast from outside the enum, since the switch returns for each
    // enumerator.
    return "pending";
}

// Tries each status against StatusName, so both directions share one spelling; `status` is left
// untouched when nothing matches.
bool ParseStatus(std::string_view name, ResultStatus& status) {
    for (const ResultStatus s : {ResultStatus::pending, ResultStatus::verified, ResultStatus::rejected,
                                 ResultStatus::hidden}) {
        if (name == StatusName(s)) {
            status = s;
            return true;
        }
    }
    return false;
}

std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections,
                                      std::chrono::milliseconds timeout) {
    if (IsPostgresAddress(db)) return std::make_unique<PgStore>(db, connections, timeout);
    // SQLite takes neither `connections` nor `timeout`.
    return std::make_unique<SqliteStore>(db);
}

}  // namespace scores
