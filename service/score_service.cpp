#include "score_service.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "codec.h"
#include "net/score_protocol.h"
#include "page.h"

namespace sp = score_protocol;

namespace scores {

namespace {

Reply Error(int status, std::string_view why) {
    Reply reply;
    reply.status = status;
    reply.body = "ERR|";
    reply.body += why;
    reply.body += '|';
    return reply;
}

std::string Gzip(const std::string& in) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::string Brotli(const std::string& in) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool AcceptsEncoding(std::string_view header, std::string_view coding) {
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semi = item.find(';');
        const std::string_view name = Trim(item.substr(0, semi));
        if (name.size() != coding.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            same = same && (name[i] | 0x20) == (coding[i] | 0x20);
        }
        if (!same) continue;
        if (semi == std::string_view::npos) return true;
        std::string_view q = Trim(item.substr(semi + 1));
        if (!q.starts_with("q=") && !q.starts_with("Q=")) return true;
        q.remove_prefix(2);
        // q=0, 0.0, 0.00, 0.000 refuse; anything else accepts.
        return q.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

ScoreService::ScoreService(ServiceOptions options)
    : options_(std::move(options)),
      store_(OpenStore(options_.dbPath, options_.connections, options_.dbTimeout)),
      tokens_(options_.tokenKey ? *options_.tokenKey : RandomKey(), options_.tokenLifetime),
      limiter_(options_.rate, options_.burst) {
    renderer_ = std::thread(&ScoreService::RenderLoop, this);
    store_->WatchChanges([this](int table) { TableChanged(table); },
                         [this](bool watching) {
                             if (changesSeen_.exchange(watching) == watching) return;
                             std::lock_guard lock(logMutex_);
                             Log(watching ? "hearing of other instances' results again"
                                          : "lost the notices of other instances' results: pages are made "
                                            "again every second");
                         });
}

ScoreService::~ScoreService() {
    {
        std::lock_guard lock(wakeMutex_);
        stopRenderer_ = true;
    }
    wake_.notify_all();
    renderer_.join();
    // The store's listener calls back into this object: stop it first.
    store_.reset();
}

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

Reply ScoreService::Handle(const Request& request, std::string_view body) { return *Route(request, body, true); }

std::optional<Reply> ScoreService::HandleWithoutStore(const Request& request, std::string_view body) {
    return Route(request, body, false);
}

std::optional<Reply> ScoreService::Route(const Request& request, std::string_view body, bool mayUseStore) {
    const std::string_view target = request.target;
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    if (path == sp::kReplayPath) {
        if ((request.method == "GET" || request.method == "HEAD") && query.starts_with("id=")) {
            if (!mayUseStore) return std::nullopt;
            return Download(query.substr(3));
        }
        if (request.method != "POST") return Error(405, "method");
        if (!query.starts_with(sp::kReplayQueryPrefix)) return Error(400, "request");
        if (!mayUseStore) return std::nullopt;
        if (!limiter_.Allow(request.client, options_.now())) return Error(429, "busy");
        return StoreReplay(query.substr(sp::kReplayQueryPrefix.size()), body);
    }
    const bool get = request.method == "GET", head = request.method == "HEAD";
    if (!get && !head) return Error(405, "method");
    if (path == "/" && query.empty()) {
        Reply reply;
        reply.status = 302;
        reply.location = std::string(sp::kPath) + "?" + std::string(sp::kPageQueryPrefix) + "0";
        return reply;
    }
    if (path != sp::kPath) return Error(404, "path");
    if (query.starts_with(sp::kPageQueryPrefix)) {
        return Page(request, query.substr(sp::kPageQueryPrefix.size()), mayUseStore);
    }
    // Only GET issues a token or stores a result: a HEAD has no body to read
    // a token from, and a prefetching client must not spend anything.
    const bool version = query == sp::kVersionQuery;
    const bool submit = query.starts_with(sp::kSubmitQueryPrefix);
    if (!version && !submit) return Error(400, "request");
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

Reply ScoreService::Submit(const Request&, std::string_view encoded) {
    const ParsedSubmission parsed = ParseSubmission(encoded);
    if (parsed.error != SubmissionError::none) return Error(400, ErrorName(parsed.error));
    const Submission& s = parsed.submission;
    if (!tokens_.Valid(s.token, options_.now())) return Error(403, "token");
    std::string why;
    switch (store_->Add(s.table, s.name, s.score, s.country, s.token, &why)) {
        case ScoreStore::AddResult::added: break;
        case ScoreStore::AddResult::duplicate: StorageWorked(); return Error(403, "token");
        case ScoreStore::AddResult::failed: StorageFailed(why); return Error(500, "storage");
        case ScoreStore::AddResult::unavailable: StorageFailed(why); return Error(503, "storage");
    }
    StorageWorked();
    TableChanged(s.table);
    Reply reply;
    reply.body = sp::kReplyOk;
    return reply;
}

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
    if (options_.replayStored) options_.replayStored();
    Reply reply;
    reply.body = sp::kReplyOk;
    return reply;
}

Reply ScoreService::Download(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return Error(400, "id");
    std::optional<std::string> bytes = store_->ReadReplay(id);
    if (!bytes) return Error(404, "replay");
    Reply reply;
    reply.contentType = "application/x-brimhollow-replay";
    reply.fileName = "brimhollow-" + std::to_string(id) + ".bhreplay";
    reply.body = std::move(*bytes);
    return reply;
}

bool ScoreService::Current(const PageSnapshot& page, std::size_t table) const {
    return page.generation == generations_[table].load() &&
           (changesSeen_ || std::chrono::steady_clock::now() - page.made <= std::chrono::seconds(1));
}

bool ScoreService::Render(std::size_t table) {
    // Taken before the read: a change during it makes the page stale again.
    const std::uint64_t generation = generations_[table].load();
    std::vector<ResultRow> rows;
    std::string why;
    const bool read = store_->ReadTop(static_cast<int>(table), options_.pageRows, rows, &why);
    rendered_[table] = std::chrono::steady_clock::now();
    if (!read) {
        StorageFailed(why);
        return false;
    }
    StorageWorked();
    auto page = std::make_shared<PageSnapshot>();
    page->generation = generation;
    page->made = rendered_[table];
    page->html = RenderTablePage(static_cast<int>(table), rows);
    page->gzip = Gzip(page->html);
    page->brotli = Brotli(page->html);
    page->json = RenderTableJson(static_cast<int>(table), rows);
    pages_[table].store(std::move(page));
    return true;
}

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
            lock.unlock();
            {
                std::lock_guard render(renderMutex_);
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
        if (waiting) {
            // Changes meanwhile are seen at the due time.
            wake_.wait_until(lock, next, [this] { return stopRenderer_; });
        } else if (!changed_) {
            wake_.wait_until(lock, next, [this] { return stopRenderer_ || changed_; });
        }
    }
}

std::optional<Reply> ScoreService::Page(const Request& request, std::string_view type, bool mayUseStore) {
    const bool json = type.ends_with("&format=json");
    if (json) type.remove_suffix(std::string_view("&format=json").size());
    if (type.size() != 1 || type[0] < '0' || type[0] >= '0' + sp::kTables) {
        return Error(400, "type");
    }
    const auto table = static_cast<std::size_t>(type[0] - '0');
    std::shared_ptr<const PageSnapshot> page = pages_[table].load();
    // The event loop serves the page it has, even one a moment old: the
    // renderer is making the next.
    if (!page || (mayUseStore && !Current(*page, table))) {
        if (!mayUseStore) return std::nullopt;
        // A request thread (the first request for the table, or a caller
        // that wants the page as of now).
        std::lock_guard render(renderMutex_);
        page = pages_[table].load();
        if (!page || !Current(*page, table)) {
            if (!Render(table)) return Error(503, "storage");
            page = pages_[table].load();
        }
    }
    Reply reply;
    if (json) {
        reply.contentType = "application/json";
        reply.body = page->json;
        return reply;
    }
    reply.contentType = "text/html; charset=utf-8";
    reply.varies = true;
    if (AcceptsEncoding(request.acceptEncoding, "br") && !page->brotli.empty()) {
        reply.contentEncoding = "br";
        reply.body = page->brotli;
    } else if (AcceptsEncoding(request.acceptEncoding, "gzip") && !page->gzip.empty()) {
        reply.contentEncoding = "gzip";
        reply.body = page->gzip;
    } else {
        reply.body = page->html;
    }
    return reply;
}

void ScoreService::StorageFailed(const std::string& why) {
    std::lock_guard lock(logMutex_);
    // Once per failure, not once per request: a broken database must not
    // flood the log.
    if (!failing_ || why != lastFailure_) Log("storage error: " + why);
    failing_ = true;
    lastFailure_ = why;
}

void ScoreService::StorageWorked() {
    if (!failing_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(logMutex_);
    if (!failing_) return;
    failing_ = false;
    lastFailure_.clear();
    Log("storage works again");
}

void ScoreService::Log(const std::string& line) {
    if (options_.log) {
        options_.log(line);
    } else {
        std::fprintf(stderr, "brimhollow-scores: %s\n", line.c_str());
        std::fflush(stderr);
    }
}

}  // namespace scores
