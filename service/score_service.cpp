#include "score_service.h"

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

}  // namespace

ScoreService::ScoreService(ServiceOptions options)
    : options_(std::move(options)),
      store_(options_.dbPath),
      tokens_(options_.maxTokens, options_.tokenLifetime) {}

Reply ScoreService::Handle(std::string_view target) {
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    if (path == "/" && query.empty()) {
        Reply reply;
        reply.status = 302;
        reply.location = std::string(sp::kPath) + "?" + std::string(sp::kPageQueryPrefix) + "0";
        return reply;
    }
    if (path != sp::kPath) return Error(404, "path");
    if (query == sp::kVersionQuery) return Version();
    if (query.starts_with(sp::kSubmitQueryPrefix)) {
        return Submit(query.substr(sp::kSubmitQueryPrefix.size()));
    }
    if (query.starts_with(sp::kPageQueryPrefix)) {
        return Page(query.substr(sp::kPageQueryPrefix.size()));
    }
    return Error(400, "request");
}

Reply ScoreService::Version() {
    Reply reply;
    reply.body = std::string(sp::kReplyOk) + "|Brimhollow|1|" +
                 std::to_string(options_.tokenLifetime.count()) + "|" +
                 tokens_.Issue(options_.now()) + "|";
    return reply;
}

Reply ScoreService::Submit(std::string_view encoded) {
    const ParsedSubmission parsed = ParseSubmission(encoded);
    if (parsed.error != SubmissionError::none) return Error(400, ErrorName(parsed.error));
    const Submission& s = parsed.submission;
    if (!tokens_.Use(s.token, options_.now())) return Error(403, "token");
    switch (store_.Add(s.table, s.name, s.score, s.country, s.token)) {
        case ScoreStore::AddResult::added: break;
        case ScoreStore::AddResult::duplicate: return Error(409, "replay");
        case ScoreStore::AddResult::failed: return Error(500, "storage");
    }
    generations_[static_cast<std::size_t>(s.table)].fetch_add(1);
    Reply reply;
    reply.body = sp::kReplyOk;
    return reply;
}

Reply ScoreService::Page(std::string_view type) {
    if (type.size() != 1 || type[0] < '0' || type[0] >= '0' + sp::kTables) {
        return Error(400, "type");
    }
    const auto table = static_cast<std::size_t>(type[0] - '0');
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    CachedPage& cached = pages_[table];
    std::lock_guard lock(cached.mutex);
    const std::uint64_t generation = generations_[table].load();
    if (cached.generation != generation) {
        cached.html = RenderTablePage(static_cast<int>(table),
                                      store_.Top(static_cast<int>(table), options_.pageRows));
        cached.generation = generation;
    }
    reply.body = cached.html;
    return reply;
}

}  // namespace scores
