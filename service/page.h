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

// The page of table 0..2: the rows in order, and links to the three tables.
std::string RenderTablePage(int table, const std::vector<ResultRow>& rows);

}  // namespace scores
