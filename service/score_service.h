// The service's answers, apart from HTTP: a request target in, a reply out.
// The HTTP layer (http_server.h) and the tests both drive this.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "store.h"
#include "tokens.h"

namespace scores {

struct ServiceOptions {
    std::string dbPath;
    std::size_t maxTokens = 10000;
    std::chrono::seconds tokenLifetime{600};
    int pageRows = 100;
    // The clock that ages the tokens; tests replace it.
    std::function<TokenBook::Clock::time_point()> now = [] { return TokenBook::Clock::now(); };
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string location;  // for a redirect
};

class ScoreService {
public:
    explicit ScoreService(ServiceOptions options);

    // `target` is the raw request target: path and query, still percent-encoded.
    Reply Handle(std::string_view target);

    ScoreStore& Store() { return store_; }
    std::size_t OutstandingTokens() const { return tokens_.Outstanding(); }

private:
    Reply Version();
    Reply Submit(std::string_view encoded);
    Reply Page(std::string_view type);

    ServiceOptions options_;
    ScoreStore store_;
    TokenBook tokens_;

    // The rendered pages, re-rendered after a submission changes their table.
    struct CachedPage {
        std::mutex mutex;
        std::uint64_t generation = ~std::uint64_t{0};
        std::string html;
    };
    std::array<CachedPage, 3> pages_;
    std::array<std::atomic<std::uint64_t>, 3> generations_{};
};

}  // namespace scores
