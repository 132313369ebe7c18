/*
 * Answers the HTTP requests of a score server: it issues tokens, stores results and their replays,
 * and serves the result tables as HTML or JSON. Both entry points run through Route and Answer; an
 * empty optional from them means that the request needs the store and the caller may not use it. A
 * token from Version is spent by Submit and then names the result to which StoreReplay attaches a
 * replay. Changes raise a per-table generation, which marks snapshots stale; a renderer thread
 * remakes the plain pages in demand, while other views are made on request and cached.
 */
#include "score_service.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "codec.h"
#include "metrics.h"
#include "net/score_protocol.h"
#include "page.h"
#include "watch_files.h"

namespace sp = score_protocol;

namespace scores {

namespace {

// The body carries the reason between separators: Error(403, "token") gives "ERR|token|". Route
// may later swap this body for an HTML page but keeps the status.
Reply Error(int status, std::string_view why) {
    Reply reply;
    reply.status = status;
    reply.body = "ERR|";
    reply.body += why;
    reply.body += '|';
    return reply;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Compresses in a single deflate call. An empty string means failure, as even an empty input gives
// a gzip header and trailer; Serve then leaves this form out.
std::string Gzip(const std::string& in) {
    z_stream z{};
    // 15 asks for the largest window (32 KB), and the added 16 makes zlib write a gzip wrapper
    // instead of a zlib one.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound covers the worst case for these settings, so one call with Z_FINISH can end the
    // stream; any result other than Z_STREAM_END counts as failure.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // total_out has to be read before deflateEnd gives up the stream's state.
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::string Brotli(const std::string& in, int quality) {
    // size goes in as the room available and comes back as the bytes written, which is why the
    // string is cut to it afterwards.
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

namespace {

// Compares without regard to ASCII case by setting bit 0x20 in both characters: 'G' (0x47) and 'g'
// (0x67) both become 0x67.
bool SameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

// A q value: 0 to 1 with at most three decimals; what cannot be read
// counts as 1, as a missing one does.
double Quality(std::string_view q) {
    if (q.empty() || (q[0] != '0' && q[0] != '1')) return 1;
    double value = q[0] - '0', scale = 0.1;
    std::size_t i = 1;
    if (i < q.size() && q[i] == '.') {
        for (++i; i < q.size() && q[i] >= '0' && q[i] <= '9'; ++i, scale /= 10) value += (q[i] - '0') * scale;
    }
    // Anything left unread or a value above 1 falls back to 1. "0.25" adds 2 * 0.1 and 5 * 0.01
    // and gives 0.25; "0.5x" stops before the x and gives 1, and so does "1.5".
    return i == q.size() && value <= 1 ? value : 1;
}

// An FNV-1a hash of a body, as 16 hex digits: tags that differ whenever
// the bodies do, the same on every instance that made the same page.
std::string Tag(std::string_view body) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : body) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

// Returns the weight an Accept or Accept-Encoding header gives a token, 0 when it is not accepted.
// The token's own entry beats "*" wherever the two stand, and the first of repeated entries
// counts. With "gzip;q=0.5, *;q=0.1", gzip weighs 0.5 and br 0.1; with "br;q=0, *", br weighs 0
// although the star would allow it. An empty header gives 0.
double AcceptWeight(std::string_view header, std::string_view token) {
    double any = 0;
    bool named = false, starred = false;
    double weight = 0;
    while (!header.empty()) {
        // Without a comma, find returns npos: substr then takes the whole rest as the item and the
        // header becomes empty, which ends the loop. The parameters below are split at semicolons
        // in the same way.
        const std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semi = item.find(';');
        const std::string_view name = Trim(item.substr(0, semi));
        double q = 1;
        for (std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
             !params.empty();) {
            const std::size_t next = params.find(';');
            const std::string_view param = Trim(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            if (param.size() >= 2 && (param[0] | 0x20) == 'q' && param[1] == '=') q = Quality(Trim(param.substr(2)));
        }
        if (SameToken(name, token)) {
            if (!named) weight = q;
            named = true;
        } else if (name == "*" && !starred) {
            any = q;
            starred = true;
        }
    }
    return named ? weight : starred ? any : 0;
}

// Brotli wins a tie, so "gzip, br" gives br, while "gzip, br;q=0.5" gives gzip. An empty answer
// means that the body goes out uncompressed.
std::string_view PreferredEncoding(std::string_view acceptEncoding) {
    const double br = AcceptWeight(acceptEncoding, "br"), gzip = AcceptWeight(acceptEncoding, "gzip");
    if (br > 0 && br >= gzip) return "br";
    if (gzip > 0) return "gzip";
    return "";
}

// Looks for etag in a comma-separated If-None-Match list. The comparison includes the quotes, so
// etag has to be passed quoted, as Serve builds it.
bool MatchesTag(std::string_view ifNoneMatch, std::string_view etag) {
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        std::string_view item = Trim(ifNoneMatch.substr(0, comma));
        ifNoneMatch = comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
        if (item == "*") return true;
        // The weak comparison: W/"x" names "x".
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (item == etag) return true;
    }
    return false;
}

ScoreService::ScoreService(ServiceOptions options)
    : options_(std::move(options)),
      store_(OpenStore(options_.dbPath, options_.connections, options_.dbTimeout)),
      tokens_(options_.tokenKey ? *options_.tokenKey : RandomKey(), options_.tokenLifetime),
      limiter_(options_.rate, options_.burst) {
    // Started in the body, once the store and the other members in the initializer list exist,
    // because the loop reads the store through Render.
    renderer_ = std::thread(&ScoreService::RenderLoop, this);
    store_->WatchChanges([this](int table) { TableChanged(table); },
                         [this](bool watching) {
                             // exchange returns the former state, so a repeated report of the same
                             // state logs nothing. Current reads this flag to decide whether a
                             // page also goes stale by age.
                             if (changesSeen_.exchange(watching) == watching) return;
                             std::lock_guard lock(logMutex_);
                             Log(watching ? LogLine("changes_heard",
                                                    {{"msg", "hearing of other instances' results again"}})
                                          : LogLine("changes_lost",
                                                    {{"msg", "lost the notices of other instances' results: pages "
                                                             "are made again every second"}}));
                         });
}

ScoreService::~ScoreService() {
    {
        // The flag is set under the mutex the renderer waits with. Otherwise it could change
        // between the renderer's test and its sleep, and the notice would be lost until the wait
        // timed out.
        std::lock_guard lock(wakeMutex_);
        stopRenderer_ = true;
    }
    wake_.notify_all();
    // The join comes before the store is released, since a render in progress still reads from it.
    renderer_.join();
    // The store's listener calls back into this object: stop it first.
    store_.reset();
}

// Marks the snapshots of one table stale, or of every table when table is negative. The generation
// is raised before changed_ is set, and RenderLoop clears changed_ before it compares generations:
// a change during its scan is therefore either seen by the scan or leaves changed_ set for the
// next round.
void ScoreService::TableChanged(int table) {
    for (int t = 0; t < sp::kTables; ++t) {
        if (table < 0 || table == t) generations_[static_cast<std::size_t>(t)].fetch_add(1);
    }
    bool wake = false;
    {
        std::lock_guard lock(wakeMutex_);
        wake = !changed_;
        changed_ = true;
    }
    // Once is enough until the renderer has looked: thousands of
    // submissions a second must not wake it thousands of times.
    if (wake) wake_.notify_one();
}

// The dereference relies on a rule that Answer and the methods below it must keep: they return an
// empty optional only when mayUseStore is false.
Reply ScoreService::Handle(const Request& request, std::string_view body) { return *Route(request, body, true); }

// An empty result means that nothing has been decided and the request should go to Handle on a
// thread that may wait for the store.
std::optional<Reply> ScoreService::HandleWithoutStore(const Request& request, std::string_view body) {
    return Route(request, body, false);
}

std::optional<Reply> ScoreService::Route(const Request& request, std::string_view body, bool mayUseStore) {
    const std::string_view target = request.target;
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    // The game's own requests keep their plain answers, whoever sends them.
    const bool protocol = (path == sp::kReplayPath && request.method == "POST") ||
                          (path == sp::kPath && (query == sp::kVersionQuery || query.starts_with(sp::kSubmitQueryPrefix)));
    std::optional<Reply> reply = Answer(request, path, query, body, mayUseStore);
    if (reply && reply->status >= 400 && !protocol && AcceptWeight(request.accept, "text/html") > 0) {
        // A person followed a link: a page that says what went wrong and
        // leads back to the tables.
        reply->contentType = "text/html; charset=utf-8";
        reply->body = RenderErrorPage(reply->status);
    }
    return reply;
}

std::optional<Reply> ScoreService::Answer(const Request& request, std::string_view path, std::string_view query,
                                          std::string_view body, bool mayUseStore) {
    if (path == sp::kReplayPath) {
        if ((request.method == "GET" || request.method == "HEAD") && query.starts_with("id=")) {
            if (!mayUseStore) return std::nullopt;
            return Download(query.substr(3));
        }
        if (request.method != "POST") return Error(405, "method");
        if (!query.starts_with(sp::kReplayQueryPrefix)) return Error(400, "request");
        // This return comes before the limiter, so a request passed on to Handle takes one token
        // from its bucket, not two. The submit branch further down keeps the same order.
        if (!mayUseStore) return std::nullopt;
        if (!limiter_.Allow(request.client, options_.now())) return Error(429, "busy");
        return StoreReplay(query.substr(sp::kReplayQueryPrefix.size()), body);
    }
    const bool get = request.method == "GET", head = request.method == "HEAD";
    if (!get && !head) return Error(405, "method");
    // Only a bare "/" is redirected; with a query it goes on to the 404 for unknown paths.
    if (path == "/" && query.empty()) {
        Reply reply;
        reply.status = 302;
        reply.location = ViewLink(PageView{});
        return reply;
    }
    if (path == kWatchPath || path.starts_with(kWatchFilesPrefix))
        return WatchReply(options_.watchFiles.get(), path, query, request.acceptEncoding);
    if (path != sp::kPath) return Error(404, "path");
    // Only GET issues a token or stores a result: a HEAD has no body to read
    // a token from, and a prefetching client must not spend anything.
    const bool version = query == sp::kVersionQuery;
    const bool submit = query.starts_with(sp::kSubmitQueryPrefix);
    if (!version && !submit) {
        PageView view;
        std::string why;
        switch (ParsePageQuery(query, view, why)) {
            case PageQuery::page: return Page(request, view, mayUseStore);
            case PageQuery::bad: return Error(400, why);
            case PageQuery::notPage: return Error(400, "request");
        }
    }
    // Table pages have returned by now, so this refuses HEAD just for the version and submit
    // requests.
    if (!get) return Error(405, "method");
    if (submit && !mayUseStore) return std::nullopt;
    if (!limiter_.Allow(request.client, options_.now())) return Error(429, "busy");
    if (version) return Version(request);
    return Submit(request, query.substr(sp::kSubmitQueryPrefix.size()));
}

Reply ScoreService::Version(const Request&) {
    Reply reply;
    reply.body = std::string(sp::kReplyOk) + "|Brimhollow|1|" +
                 std::to_string(options_.tokenLifetime.count()) + "|" + tokens_.Issue(options_.now()) +
                 "|";
    return reply;
}

// Tokens.Valid checks the token itself, and the store finds out whether it was used before. Both
// refusals give the same 403 "token".
Reply ScoreService::Submit(const Request&, std::string_view encoded) {
    const ParsedSubmission parsed = ParseSubmission(encoded);
    if (parsed.error != SubmissionError::none) return Error(400, ErrorName(parsed.error));
    const Submission& s = parsed.submission;
    if (!tokens_.Valid(s.token, options_.now())) return Error(403, "token");
    std::string why;
    switch (store_->Add(s.table, s.name, s.score, s.country, s.token, &why)) {
        case ScoreStore::AddResult::added: break;
        // A duplicate is still an answer from the store, so it ends a logged storage failure just
        // as a success does.
        case ScoreStore::AddResult::duplicate: StorageWorked(); return Error(403, "token");
        case ScoreStore::AddResult::failed: StorageFailed(why); return Error(500, "storage");
        case ScoreStore::AddResult::unavailable: StorageFailed(why); return Error(503, "storage");
    }
    StorageWorked();
    // Raises the generation here as well, so this instance's pages go stale at once without
    // waiting for the store's notice.
    TableChanged(s.table);
    Reply reply;
    reply.body = sp::kReplyOk;
    return reply;
}

// Checks run from cheap to costly: token, size, frame, and the store last. A body with a damaged
// frame still goes to AttachReplay, with the reason in rejectedFor, so that the rejection is
// recorded with the result before the client gets its 400.
Reply ScoreService::StoreReplay(std::string_view token, std::string_view body) {
    const std::string text(token);
    // The token's lifetime bounds the upload too: an old token brings nothing.
    if (text.size() != sp::kTokenLength || !tokens_.Valid(text, options_.now())) return Error(403, "token");
    if (body.empty()) return Error(400, "body");
    if (body.size() > sp::kMaxReplayBytes) return Error(413, "size");
    // Junk is judged at once and its body never kept: only what a checker
    // may verify takes room.
    const std::string fault = ReplayFrameFault(body);
    const std::string rejectedFor = fault.empty() ? std::string() : "damaged file: " + fault;
    std::string why;
    switch (store_->AttachReplay(text, body, &why, rejectedFor)) {
        case ScoreStore::AttachResult::attached: break;
        case ScoreStore::AttachResult::noResult: StorageWorked(); return Error(404, "result");
        case ScoreStore::AttachResult::already: StorageWorked(); return Error(409, "replay");
        case ScoreStore::AttachResult::full:
            StorageWorked();
            // exchange lets only the first refusal log; the flag stays set until an intact replay
            // is attached again, which logs the return of room once.
            if (!replaysFull_.exchange(true)) {
                std::lock_guard lock(logMutex_);
                Log("the stored replays have reached --replay-budget: uploads are refused until there is room");
            }
            return Error(507, "full");
        case ScoreStore::AttachResult::failed: StorageFailed(why); return Error(500, "storage");
        case ScoreStore::AttachResult::unavailable: StorageFailed(why); return Error(503, "storage");
    }
    StorageWorked();
    if (!rejectedFor.empty()) {
        TableChanged(-1);  // its result, listed while pending, is not any more
        return Error(400, "damaged");
    }
    if (replaysFull_.exchange(false)) {
        std::lock_guard lock(logMutex_);
        Log("there is room for replays again");
    }
    // Reached only for replays that passed the frame check and were attached; a damaged one has
    // returned above.
    if (options_.replayStored) options_.replayStored();
    Reply reply;
    reply.body = sp::kReplyOk;
    // The result's number, for the game to open the page at the player's
    // row; a game that reads only "OK" reads it still.
    if (const std::optional<std::int64_t> id = store_->ResultOfToken(text)) {
        reply.body += sp::kFieldSeparator + std::to_string(*id) + sp::kFieldSeparator;
    }
    return reply;
}

Reply ScoreService::Download(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text has to be one positive number: an empty text, "12x", "0", "-3" and a value
    // too large for 64 bits all give 400.
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return Error(400, "id");
    std::optional<std::string> bytes = store_->ReadReplay(id);
    if (!bytes) return Error(404, "replay");
    Reply reply;
    reply.contentType = "application/x-brimhollow-replay";
    reply.fileName = "brimhollow-" + std::to_string(id) + ".bhreplay";
    // A result's replay never changes; an hour bounds how long a hidden
    // one stays in caches.
    reply.cacheControl = "public, max-age=3600";
    reply.body = std::move(*bytes);
    return reply;
}

// A page is current while its generation matches the table's and, when notices from other
// instances are not arriving, for at most one second. Age uses the steady clock, so setting the
// system time does not affect it.
bool ScoreService::Current(const PageSnapshot& page, std::size_t table) const {
    return page.generation == generations_[table].load() &&
           (changesSeen_ || std::chrono::steady_clock::now() - page.made <= std::chrono::seconds(1));
}

// Reads a view from the store and renders it into a new snapshot; null means that a read failed,
// with the reason in why. It publishes nothing itself: Render and Page decide where the snapshot
// goes.
std::shared_ptr<ScoreService::PageSnapshot> ScoreService::Make(const PageView& view, std::string* why) {
    // Taken before the reads: a change during them makes the page stale again.
    const std::uint64_t generation = generations_[static_cast<std::size_t>(view.table)].load();
    PageContent c;
    c.view = view;
    // At least one row a page, since the row count is a divisor below.
    c.pageRows = std::max(1, options_.pageRows);
    const std::int64_t rows = c.pageRows;
    ScoreStore& store = *store_;
    // Pages count from 1 in a view and from 0 here; page 0 means that none was asked for, so a
    // score or a result of one's own may choose it. With 50 rows a page and 120 results above the
    // score, the rank is 121 and the index 120 / 50 = 2, the third page. If both are given, the
    // located result decides.
    std::int64_t index = view.page > 0 ? view.page - 1 : 0;
    if (view.score) {
        std::int64_t above = 0;
        if (!store.CountAbove(view.table, view.filter, *view.score, above, why)) return nullptr;
        c.scoreRank = above + 1;
        if (view.page == 0) index = above / rows;
    }
    if (view.mine > 0) {
        ResultPlace place;
        if (!store.Locate(view.table, view.filter, view.mine, place, why)) return nullptr;
        c.mine = place;
        if (view.page == 0 && place.position >= 0) index = place.position / rows;
    }
    if (!store.ReadListing(view.table, view.filter, index * rows, c.pageRows, c.listing, why)) return nullptr;
    // Rounds up: 101 results at 50 a page make (101 + 49) / 50 = 3 pages. An empty table still has
    // one.
    c.pages = std::max<std::int64_t>(1, (c.listing.total + rows - 1) / rows);
    if (index >= c.pages) {
        // Past the last page (an old link, a typed number): the last.
        index = c.pages - 1;
        if (!store.ReadListing(view.table, view.filter, index * rows, c.pageRows, c.listing, why)) return nullptr;
    }
    // Holds the page actually shown, after any choice by rank or cut to the last page, so the
    // renderers do not see the 0 or the excessive number that was asked for.
    c.view.page = index + 1;
    auto page = std::make_shared<PageSnapshot>();
    page->generation = generation;
    page->made = std::chrono::steady_clock::now();
    // The plain pages are asked for most: compressed hardest, both forms.
    const bool plain = view.Plain();
    auto encode = [plain](Encoded& e, std::string body) {
        e.plain = std::move(body);
        e.tag = Tag(e.plain);
        e.gzip = Gzip(e.plain);
        e.brotli = Brotli(e.plain, plain ? 9 : 5);
    };
    // A plain snapshot serves both HTML and JSON requests, so it needs both. Any other view fills
    // only the form it asked for and leaves the second empty.
    if (plain || !view.json) encode(page->html, RenderTablePage(c));
    if (plain || view.json) encode(page->json, RenderTableJson(c));
    return page;
}

// Makes the plain page of a table and publishes it. The caller must hold renderMutex_, which
// guards rendered_ and keeps two threads from making plain pages at once. On failure the former
// page stays in place.
bool ScoreService::Render(std::size_t table) {
    PageView view;
    view.table = static_cast<int>(table);
    std::string why;
    std::shared_ptr<PageSnapshot> page = Make(view, &why);
    // Set after a failure too, so the renderer leaves a failing store alone for renderInterval
    // before it tries again.
    rendered_[table] = std::chrono::steady_clock::now();
    if (!page) {
        StorageFailed(why);
        return false;
    }
    StorageWorked();
    // Readers that loaded the former snapshot keep it alive through their own pointer until their
    // reply is built.
    pages_[table].store(std::move(page));
    return true;
}

// Each round scans the tables, remakes the stale pages that are due and then sleeps until a
// change, a due time or one second has passed. wakeMutex_ is held except while rendering.
void ScoreService::RenderLoop() {
    std::unique_lock lock(wakeMutex_);
    while (!stopRenderer_) {
        changed_ = false;
        const auto now = std::chrono::steady_clock::now();
        // Without notices of other instances' changes a page lives a second.
        auto next = now + std::chrono::seconds(1);
        bool waiting = false;  // a stale page not yet due: nothing to do before then
        for (std::size_t t = 0; t < pages_.size(); ++t) {
            // Only pages someone has asked for are kept up.
            const std::shared_ptr<const PageSnapshot> page = pages_[t].load();
            if (!page || Current(*page, t)) continue;
            // Released before the store is read, so that TableChanged, and with it Submit, does
            // not wait for a render.
            lock.unlock();
            {
                std::lock_guard render(renderMutex_);
                // Spaces out renders of a busy table: with an interval of 200 ms and a render 50
                // ms ago, the page is due in 150 ms. A request thread that rendered while this one
                // waited for renderMutex_ has moved rendered_ forward, which normally spares a
                // second render.
                const auto due = rendered_[t] + options_.renderInterval;
                if (std::chrono::steady_clock::now() >= due) {
                    Render(t);
                } else {
                    next = std::min(next, due);
                    waiting = true;
                }
            }
            lock.lock();
            if (stopRenderer_) return;
        }
        // This wait ignores changed_: the stale page cannot be made before its due time, and
        // waking for each change would only repeat the scan.
        if (waiting) {
            // Changes meanwhile are seen at the due time.
            wake_.wait_until(lock, next, [this] { return stopRenderer_; });
        } else if (!changed_) {
            wake_.wait_until(lock, next, [this] { return stopRenderer_ || changed_; });
        }
    }
}

// Plain pages come from pages_, which the renderer keeps up; other views come from a small cache
// checked on each request. Without the store, a stale plain page is still served, but a stale view
// returns an empty optional.
std::optional<Reply> ScoreService::Page(const Request& request, const PageView& view, bool mayUseStore) {
    const auto table = static_cast<std::size_t>(view.table);
    if (view.Plain()) {
        std::shared_ptr<const PageSnapshot> page = pages_[table].load();
        // The event loop serves the page it has, even one a moment old: the
        // renderer is making the next.
        if (!page || (mayUseStore && !Current(*page, table))) {
            if (!mayUseStore) return std::nullopt;
            // A request thread (the first request for the table, or a caller
            // that wants the page as of now).
            std::lock_guard render(renderMutex_);
            // Looked at again under the lock: of several threads that found no current page, the
            // first renders and the others pick up its result.
            page = pages_[table].load();
            if (!page || !Current(*page, table)) {
                // A request thread renders at once and does not wait for renderInterval, since its
                // caller wants current data.
                if (!Render(table)) return Error(503, "storage");
                page = pages_[table].load();
            }
        }
        return Serve(request, *page, view.json);
    }
    const std::string key = view.Key();
    std::shared_ptr<const PageSnapshot> page;
    {
        std::lock_guard lock(viewsMutex_);
        if (const auto found = views_.find(key); found != views_.end() && Current(*found->second, table)) {
            page = found->second;
        }
    }
    if (!page) {
        if (!mayUseStore) return std::nullopt;
        std::string why;
        // Made without holding viewsMutex_, so slow reads do not hold up cached views. Two threads
        // may make the same view; the later one replaces the earlier.
        std::shared_ptr<PageSnapshot> made = Make(view, &why);
        if (!made) {
            StorageFailed(why);
            return Error(503, "storage");
        }
        StorageWorked();
        // A second owner is taken before made moves into the cache, so the page outlives its
        // eviction by another thread.
        page = made;
        std::lock_guard lock(viewsMutex_);
        // second is true only for a new key, so viewOrder_ holds each cached key once. Remaking a
        // view keeps its place: the 257th view pushes out the one first added longest ago, even if
        // it was used recently.
        if (views_.insert_or_assign(key, std::move(made)).second) viewOrder_.push_back(key);
        // A few hundred views: looked-up ranks and filters come and go.
        while (viewOrder_.size() > 256) {
            views_.erase(viewOrder_.front());
            viewOrder_.pop_front();
        }
    }
    return Serve(request, *page, view.json);
}

// Chooses the compressed form and answers 304 when the client already holds it. The snapshot must
// contain the form that json selects.
Reply ScoreService::Serve(const Request& request, const PageSnapshot& page, bool json) const {
    const Encoded& body = json ? page.json : page.html;
    Reply reply;
    reply.contentType = json ? "application/json" : "text/html; charset=utf-8";
    reply.varies = true;
    // Kept by caches, asked again each time: the tag makes that a 304.
    reply.cacheControl = "no-cache";
    // Public and read-only: any site may show the results.
    reply.anyOrigin = json;
    const std::string_view coding = PreferredEncoding(request.acceptEncoding);
    const std::string* chosen = &body.plain;
    if (coding == "br" && !body.brotli.empty()) {
        chosen = &body.brotli;
        reply.contentEncoding = "br";
    } else if (coding != "" && !body.gzip.empty()) {
        chosen = &body.gzip;
        reply.contentEncoding = "gzip";
    }
    // Each coding gets its own tag, the hash with "-br" or "-gzip" added, because the bytes sent
    // differ although the page is the same.
    reply.etag = "\"" + body.tag + (reply.contentEncoding.empty() ? "" : "-" + reply.contentEncoding) + "\"";
    if (MatchesTag(request.ifNoneMatch, reply.etag)) {
        reply.status = 304;
        // A 304 has no body, so it names no encoding; the tag and the caching rules set above stay
        // in the reply.
        reply.contentEncoding.clear();
        return reply;
    }
    reply.body = *chosen;
    return reply;
}

void ScoreService::StorageFailed(const std::string& why) {
    std::lock_guard lock(logMutex_);
    // Once per failure, not once per request: a broken database must not
    // flood the log.
    if (!failing_ || why != lastFailure_) Log(LogLine("storage_error", {{"why", why}}));
    failing_ = true;
    lastFailure_ = why;
}

void ScoreService::StorageWorked() {
    // Read without the lock because this runs after every successful store call, and nearly all
    // find nothing to clear. The test is repeated under the lock so that only one thread logs the
    // recovery.
    if (!failing_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(logMutex_);
    if (!failing_) return;
    failing_ = false;
    lastFailure_.clear();
    Log(LogLine("storage_recovered"));
}

// Callers hold logMutex_, which keeps lines whole and in order. The log callback therefore runs
// under that mutex and must not call anything here that logs, or it would block on itself.
void ScoreService::Log(const std::string& line) {
    if (options_.log) {
        options_.log(line);
    } else {
        std::fprintf(stderr, "brimhollow-scores: %s\n", line.c_str());
        std::fflush(stderr);
    }
}

// Judges an upload by its target alone, with no need of the body. An empty result gives no reason
// to refuse, or, when mayUseStore is false, leaves the store's part of the question open. It does
// not touch the rate limiter; StoreReplay repeats the token check when the body is there.
std::optional<Reply> ScoreService::RefuseUpload(std::string_view target, bool mayUseStore) {
    const std::size_t mark = target.find('?');
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    if (!query.starts_with(sp::kReplayQueryPrefix)) return Error(400, "request");
    const std::string token(query.substr(sp::kReplayQueryPrefix.size()));
    if (token.size() != sp::kTokenLength || !tokens_.Valid(token, options_.now())) return Error(403, "token");
    if (!mayUseStore) return std::nullopt;
    std::string why;
    switch (store_->ReplayWanted(token, &why)) {
        case ScoreStore::AttachResult::attached: StorageWorked(); return std::nullopt;
        case ScoreStore::AttachResult::noResult: StorageWorked(); return Error(404, "result");
        case ScoreStore::AttachResult::already: StorageWorked(); return Error(409, "replay");
        case ScoreStore::AttachResult::failed: StorageFailed(why); return Error(500, "storage");
        case ScoreStore::AttachResult::unavailable: StorageFailed(why); return Error(503, "storage");
    }
    return std::nullopt;
}

// Returns an empty string when healthy and otherwise the reason. With a time-out of 2000 ms, an
// answer after 2000 ms still passes and one after 2001 ms does not.
std::string ScoreService::Health() {
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    if (!store_->Ping(&why)) return why.empty() ? "the store does not answer" : why;
    // A store that answers, but later than a request may wait, is not healthy either.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (took > options_.dbTimeout) {
        return "the store took " + std::to_string(took.count()) + " ms, over the time-out of " +
               std::to_string(options_.dbTimeout.count()) + " ms";
    }
    return {};
}

}  // namespace scores
