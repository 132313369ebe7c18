#include "store.h"

#include "pg_store.h"
#include "sqlite_store.h"

namespace scores {

std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections,
                                      std::chrono::milliseconds timeout) {
    if (IsPostgresAddress(db)) return std::make_unique<PgStore>(db, connections, timeout);
    return std::make_unique<SqliteStore>(db);
}

}  // namespace scores
