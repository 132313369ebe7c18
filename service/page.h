// The HTML page of one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace scores {

// Names and countries are 8-bit text (Latin-1): each byte becomes its UTF-8
// character, and & < > " ' become entities.
std::string HtmlText(std::string_view latin1);

// The page of table 0..2: the rows in order, each marked with its status
// and a link to its replay, and links to the three tables.
std::string RenderTablePage(int table, const std::vector<ResultRow>& rows);

// The same rows as JSON for sites and tools: {"table":N,"results":[{"rank",
// "name","country","score","status","time" (UTC, ISO 8601),"replay" (a
// link, or null)}]}. Text is UTF-8 with every character that could end a
// string or a script escaped.
std::string RenderTableJson(int table, const std::vector<ResultRow>& rows);

// Where a result's replay is downloaded.
std::string ReplayLink(std::int64_t resultId);

}  // namespace scores
