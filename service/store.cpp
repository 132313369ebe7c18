/*
 * Maps result statuses and job outcomes to their words and back, digests replay bytes, and picks
 * the back end that a database address calls for.
 */
#include "store.h"

#include <openssl/evp.h>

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
    return "pending";
}

bool ParseStatus(std::string_view name, ResultStatus& status) {
    // Compares against StatusName, so both directions share one spelling. A new status must join
    // this list too, or its name parses as unknown. On false, `status` is left as it was.
    for (const ResultStatus s : {ResultStatus::pending, ResultStatus::verified, ResultStatus::rejected,
                                 ResultStatus::hidden}) {
        if (name == StatusName(s)) {
            status = s;
            return true;
        }
    }
    return false;
}

std::string ReplayDigest(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives an empty string; an empty replay still gives 64 digits.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xAF gives 10 and 15, written "af".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

const char* JobStateOf(JobOutcome outcome) {
    switch (outcome) {
        case JobOutcome::retry: return "queued";
        // Taken again by a checker of the logic version it needs, or (0)
        // only when a moderator asks.
        case JobOutcome::waiting:
        case JobOutcome::unchecked: return "waiting";
        case JobOutcome::verified:
        case JobOutcome::rejected: return "done";
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn about a new outcome.
    return "done";
}

const char* ResultStatusOf(JobOutcome outcome) {
    switch (outcome) {
        case JobOutcome::verified: return "verified";
        case JobOutcome::rejected: return "rejected";
        case JobOutcome::waiting:
        case JobOutcome::unchecked: return "pending";
        case JobOutcome::retry: return "";
    }
    return "";
}

std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections,
                                      std::chrono::milliseconds timeout) {
    // `connections` and `timeout` reach only the PostgreSQL store; the SQLite one takes just the
    // path.
    if (IsPostgresAddress(db)) return std::make_unique<PgStore>(db, connections, timeout);
    return std::make_unique<SqliteStore>(db);
}

}  // namespace scores
