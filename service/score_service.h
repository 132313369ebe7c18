// The service's answers, apart from HTTP: a request in, a reply out. The
// HTTP layer (http_server.h) and the tests both drive this.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <deque>
#include <unordered_map>

#include "page.h"
#include "rate_limit.h"
#include "store.h"
#include "tokens.h"

namespace scores {

class WatchFiles;

struct ServiceOptions {
    std::string dbPath;  // a SQLite file or a postgresql:// address
    std::chrono::seconds tokenLifetime{600};
    int pageRows = 100;
    int connections = 8;  // store connections: one per request thread
    // The longest wait for the store before a request is answered 503.
    std::chrono::milliseconds dbTimeout{3000};
    // The shortest time between two renders of a table's page: changes
    // coming faster are shown together.
    std::chrono::milliseconds renderInterval{250};
    // Signs the tokens; every instance that shares a store needs the same.
    // None: a random key, good for this process only.
    std::optional<TokenSigner::Key> tokenKey{};
    // Version requests and submissions a client address may make a second
    // on average, and at once; rate 0: no limit (the program's default is 5).
    double rate = 0;
    double burst = 30;
    // The clock of the tokens and the rate limit; tests replace it.
    std::function<TokenSigner::Clock::time_point()> now = [] { return TokenSigner::Clock::now(); };
    // Where storage errors are reported.
    std::function<void(const std::string&)> log{};
    // Called when a replay was stored, so checkers look for work at once.
    std::function<void()> replayStored{};
    // The watch page's files; none: watching in the browser is not offered.
    std::shared_ptr<const WatchFiles> watchFiles{};
};

struct Request {
    Request() = default;
    Request(std::string_view method_, std::string_view target_, std::string_view client_ = {},
            std::string_view acceptEncoding_ = {}, std::string_view accept_ = {}, std::string_view ifNoneMatch_ = {})
        : method(method_), target(target_), client(client_), acceptEncoding(acceptEncoding_), accept(accept_),
          ifNoneMatch(ifNoneMatch_) {}
    std::string_view method = "GET";
    std::string_view target;  // path and query, still percent-encoded
    std::string_view client;  // the address the rate limit counts
    std::string_view acceptEncoding;
    std::string_view accept;       // a browser asks for text/html: its errors are pages
    std::string_view ifNoneMatch;  // the tags of the copies the client has
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string contentEncoding;  // "", "br" or "gzip"
    bool varies = false;          // the body depends on Accept-Encoding
    std::string body;
    std::string location;  // for a redirect
    std::string fileName;  // a download's: sent as an attachment of this name
    // Tokens and the protocol's answers are never kept by a cache; pages
    // are, revalidated by their tag.
    std::string cacheControl = "no-store";
    std::string etag;     // quoted, as sent
    bool anyOrigin = false;  // public data: any site's script may read it
    std::string securityPolicy;  // the Content-Security-Policy, when not the pages' own
};

class ScoreService {
public:
    explicit ScoreService(ServiceOptions options);
    ~ScoreService();

    // `body`: a replay upload's; other requests have none.
    Reply Handle(const Request& request, std::string_view body = {});
    Reply Handle(std::string_view target) { return Handle(Request{"GET", target, "", ""}); }
    // The reply when it needs nothing of the store (a version request, a
    // cached page, an error); none when it does. The HTTP layer answers
    // these on its event loop, without a hand-over to a request thread.
    std::optional<Reply> HandleWithoutStore(const Request& request, std::string_view body = {});

    // An upload's head, before its body is read: the refusal when its token
    // is not one this service signed, has expired or brought no stored
    // result that still wants a replay. Without the store only the
    // signature and the expiry are checked (on the event loop); with it,
    // the result too (on a request thread).
    std::optional<Reply> RefuseUpload(std::string_view target, bool mayUseStore);
    // "" when the store answers within its time-out, else why not.
    std::string Health();

    ScoreStore& Store() { return *store_; }
    // A result's status changed (a check, a moderator): its page is made again.
    void StatusChanged(int table) { TableChanged(table); }

private:
    Reply Version(const Request& request);
    Reply Submit(const Request& request, std::string_view encoded);
    Reply StoreReplay(std::string_view token, std::string_view body);
    Reply Download(std::string_view id);
    std::optional<Reply> Route(const Request& request, std::string_view body, bool mayUseStore);
    std::optional<Reply> Answer(const Request& request, std::string_view path, std::string_view query,
                                std::string_view body, bool mayUseStore);
    std::optional<Reply> Page(const Request& request, const PageView& view, bool mayUseStore);
    void StorageFailed(const std::string& why);
    void StorageWorked();
    void Log(const std::string& line);

    ServiceOptions options_;
    std::unique_ptr<ScoreStore> store_;
    TokenSigner tokens_;
    RateLimiter limiter_;

    // A table's page and its compressed forms as of one generation of the
    // table, published whole and never changed: the event loop takes the
    // pointer and never waits for a render or the store.
    // One body in its three encodings, with the tag of each.
    struct Encoded {
        std::string plain, gzip, brotli;
        std::string tag;  // of the plain body; the others add their coding's name
    };
    struct PageSnapshot {
        std::uint64_t generation = 0;
        std::chrono::steady_clock::time_point made;
        Encoded html, json;
    };
    bool Current(const PageSnapshot& page, std::size_t table) const;
    // Reads the table and publishes its page; false when the store failed.
    // Under renderMutex_.
    bool Render(std::size_t table);
    // Reads what a view shows and makes its page (a plain view's both
    // forms, another's the one it asks for); none when the store failed.
    std::shared_ptr<PageSnapshot> Make(const PageView& view, std::string* why);
    Reply Serve(const Request& request, const PageSnapshot& page, bool json) const;
    void RenderLoop();
    void TableChanged(int table);  // -1: any

    std::array<std::atomic<std::shared_ptr<const PageSnapshot>>, 3> pages_{};
    // Other views (later pages, filters, a rank looked up), made on request
    // and kept while their table is unchanged; the oldest go first.
    std::mutex viewsMutex_;  // never held over store work
    std::unordered_map<std::string, std::shared_ptr<const PageSnapshot>> views_;
    std::deque<std::string> viewOrder_;
    std::array<std::atomic<std::uint64_t>, 3> generations_{};
    // False while the shared store's changes cannot be heard: then a page
    // is made again after one second at most.
    std::atomic<bool> changesSeen_{true};
    // One render at a time, by the renderer or a request thread.
    std::mutex renderMutex_;
    std::array<std::chrono::steady_clock::time_point, 3> rendered_{};  // under renderMutex_
    // The renderer: makes the pages of changed tables again, at most once
    // per renderInterval each, off the request path.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool changed_ = false, stopRenderer_ = false;  // under wakeMutex_
    std::thread renderer_;

    std::mutex logMutex_;
    std::atomic<bool> failing_{false};
    std::string lastFailure_;
    std::atomic<bool> replaysFull_{false};  // past the replay budget: said once
};

// The weight an Accept-Encoding (or Accept) value gives `token`: its q,
// that of a "*" when it is not named, 0 when neither is there (q=0 refuses).
double AcceptWeight(std::string_view header, std::string_view token);
// Whether an Accept-Encoding value accepts `coding`.
inline bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
    return AcceptWeight(acceptEncoding, coding) > 0;
}
// The coding of the body to send: "br", "gzip" or "" (none), the one with
// the highest weight, br on a tie.
std::string_view PreferredEncoding(std::string_view acceptEncoding);
// Whether an If-None-Match value names `etag` (or is "*").
bool MatchesTag(std::string_view ifNoneMatch, std::string_view etag);
// The compressed forms of an answer's body; empty when compressing failed.
std::string Gzip(const std::string& in);
std::string Brotli(const std::string& in, int quality = 9);

}  // namespace scores
