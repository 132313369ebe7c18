// The pages of the tables: HTML for people, JSON for sites and tools, and
// the error page browsers get.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store.h"

namespace scores {

// Names and countries are 8-bit text (Latin-1): each byte becomes its UTF-8
// character, and & < > " ' become entities.
std::string HtmlText(std::string_view latin1);

// What a request asks to see of a table.
struct PageView {
    int table = 0;
    bool json = false;
    std::int64_t page = 0;  // from 1; 0: none asked (the first, or the one `mine` or `score` is on)
    ListingFilter filter;
    std::optional<std::int32_t> score;  // "find my rank": where this score would stand
    std::int64_t mine = 0;              // the player's own result, marked; 0: none
    // The table's first page with nothing else asked: the one kept made.
    bool Plain() const {
        return page <= 1 && !filter.verifiedOnly && filter.country.empty() && !score && mine == 0;
    }
    // The same for views that show the same.
    std::string Key() const;
};

enum class PageQuery { notPage, page, bad };
// Reads a query that asks for a page: "prg=Brimhollow&show&type=N", with
// any of page, verified, country, score, mine and format in any order.
// Parameters it does not know (a social site's fbclid, utm_source, ...) are
// ignored. `bad` names the parameter whose value is wrong in `why`.
PageQuery ParsePageQuery(std::string_view query, PageView& view, std::string& why);

// A view filled from the store, its page picked.
struct PageContent {
    PageView view;  // page: the one shown, from 1
    int pageRows = 100;
    ListingPage listing;
    std::int64_t pages = 1;  // at least 1
    std::optional<ResultPlace> mine;  // where `view.mine` stands, when asked
    std::int64_t scoreRank = 0;       // the rank `view.score` would take, when asked
};

// The page of a table: its rows with rank, status, level, time and date,
// filters, "find my rank", links to the other pages and the other tables.
std::string RenderTablePage(const PageContent& content);

// The same rows as JSON: {"table":N,"results":[{"rank","name","country",
// "score","status","time" (UTC, ISO 8601),"replay" (a link, or null),"id",
// "level","seconds" (both null until verified)}],"total","page","pages"}.
// Text is UTF-8 with every character that could end a string or a script
// escaped.
std::string RenderTableJson(const PageContent& content);

// What a browser is shown for an error status: what went wrong and the way
// back to the tables.
std::string RenderErrorPage(int status);

// Where a result's replay is downloaded.
std::string ReplayLink(std::int64_t resultId);

// The address of a view of a table (JSON or HTML as `view` says).
std::string ViewLink(const PageView& view);

}  // namespace scores
