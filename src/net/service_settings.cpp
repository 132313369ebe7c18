/*
 * Keeps one process-wide set of service addresses and builds the web and mail links from it. The
 * set is made on first use from build-time defaults and one environment variable, and holds until
 * it is replaced as a whole. Beside it sits the last sent result under its own mutex, which lets
 * the score page link point at the player's row.
 */
#include "net/service_settings.h"

#include <cstdlib>
#include <mutex>

#include "net/score_protocol.h"

#ifndef BRIM_SCORES_URL
#define BRIM_SCORES_URL "http://127.0.0.1:8642"
#endif
#ifndef BRIM_PUBLISHER_URL
#define BRIM_PUBLISHER_URL "https://www.brimhollow.example"
#endif

namespace {

// Filled on the first call, so a later change of the environment variable does not reach it.
ServiceSettings& Current() {
    static ServiceSettings values = DefaultServiceSettings();
    return values;
}

// The recommendation mail's texts; the dash is an en dash (U+2013).
constexpr std::string_view kMailSubject = " The Best Free Games \xE2\x80\x93 Try it now!";
constexpr std::string_view kMailBodyStart = "Hello, take a look at the real free games: ";

// The last result sent: written by the submission worker, read by the menus.
struct SentResult {
    std::mutex mutex;
    int table = 0;
    long long id = 0;
};

SentResult& Sent() {
    static SentResult sent;
    return sent;
}

}  // namespace

ServiceSettings DefaultServiceSettings() {
    ServiceSettings values;
    values.publisherRoot = BRIM_PUBLISHER_URL;
    values.publisherAddress = BRIM_PUBLISHER_URL;
    values.serviceRoot = ServiceRootFrom(std::getenv("BRIMHOLLOW_SCORES_URL"));
    return values;
}

std::string BuildDefaultServiceRoot() { return BRIM_SCORES_URL; }

std::string ServiceRootFrom(const char* environmentValue) {
    std::string root = environmentValue ? environmentValue : "";
    // Only a web address may become the root: it ends up in a shell open.
    if (!root.starts_with("http://") && !root.starts_with("https://")) {
        root = BuildDefaultServiceRoot();
    }
    while (root.ends_with('/')) root.pop_back();
    return root;
}

const ServiceSettings& CurrentServiceSettings() { return Current(); }

void SetServiceSettings(const ServiceSettings& values) {
    Current() = values;
    // The stored number came from the former service and could name another row on the new one; id
    // 0 stands for no result.
    RememberSentResult(0, 0);
}

void RememberSentResult(int table, long long resultId) {
    // One lock covers both fields, so WorldPageUrl never pairs one result's table with another's
    // number.
    std::lock_guard lock(Sent().mutex);
    Sent().table = table;
    Sent().id = resultId;
}

std::string PercentEncode(std::string_view text) { return score_protocol::PercentEncode(text); }

std::string PublisherHomeUrl() { return Current().publisherRoot; }

std::string SubscribeUrl() { return Current().publisherRoot + "/subscribe"; }

std::string RecommendationMailUrl() {
    std::string body(kMailBodyStart);
    body += Current().publisherAddress;
    return "mailto:?subject=" + PercentEncode(kMailSubject) + "&body=" + PercentEncode(body);
}

std::string WorldPageUrl(int table) {
    // Tables count from 1 here but from 0 in the query: table 3 with stored result 57 ends in
    // type=2&mine=57#mine.
    std::string url = Current().serviceRoot + "/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(table - 1);
    std::lock_guard lock(Sent().mutex);
    if (Sent().id > 0 && Sent().table == table) url += "&mine=" + std::to_string(Sent().id) + "#mine";
    return url;
}
