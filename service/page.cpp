/*
 * Turns a request's query into a PageView and a filled PageContent into the HTML or JSON of a
 * results table. ParsePageQuery reads the query, and ViewLink writes a view back as a link that it
 * can read again. The renderers append piece by piece to one string, with EachRanked supplying the
 * ranks to both formats. Names and countries are held as Latin-1 and become UTF-8 only on output,
 * where HtmlText or JsonText escapes them in the same pass. Nothing here reads the store: rows,
 * totals and ranks must already be in the PageContent.
 */
#include "page.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "net/score_protocol.h"

namespace sp = score_protocol;

namespace scores {

namespace {

// The game's names of its difficulties, table 0..2.
constexpr std::string_view kTableNames[sp::kTables] = {"Easy", "Normal", "Hard"};

// A Latin-1 byte is its own code point, so two UTF-8 bytes are enough. For 0xE9, the top two bits
// give 0xC3 and the low six give 0xA9.
void AppendUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Spaces, no-break spaces and soft hyphens draw nothing: a name of only
// those would leave its cell empty.
bool Invisible(std::string_view latin1) {
    for (const unsigned char c : latin1) {
        if (c != 0x20 && c != 0xA0 && c != 0xAD) return false;
    }
    // An empty name gets here without entering the loop, so it counts as invisible too.
    return true;
}

// Never fails: a percent sign without two hex digits after it stays as it stands, so "%41" gives
// "A" while "50%" and "%4" are unchanged. The result can hold any byte, control characters
// included, and callers have to check it.
std::string PercentDecode(std::string_view text) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';  // a form's space
        } else if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A country as a browser sends it (UTF-8, from the page's form or links)
// in the 8-bit text the results are stored in. A character Latin-1 lacks,
// or a control character, becomes '|', which no stored country holds, so
// nothing matches it; bytes that are not UTF-8 are taken as Latin-1 already.
std::string CountryFromQuery(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // 0xC0 and 0xC1 could only start overlong forms, and nothing above 0xF4 starts a valid
        // character, so these are treated as plain bytes.
        const bool lead = c >= 0xC2 && c <= 0xF4;
        const int tail = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        // The whole sequence must lie inside the text, and each byte after the lead must have the
        // form 10xxxxxx. The length is tested first so that the loop cannot read past the end.
        bool sequence = lead && i + tail < utf8.size();
        for (int k = 1; sequence && k <= tail; ++k) {
            sequence = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        }
        if (!sequence) {
            out += static_cast<char>(c);
            continue;
        }
        // Leads 0xC2 and 0xC3 cover exactly U+0080 to U+00FF, the upper half of Latin-1. For C3
        // A9, the low two bits of the lead give 0xC0 and the tail gives 0x29, together 0xE9.
        if (tail == 1 && c <= 0xC3) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        } else {
            out += sp::kFieldSeparator;
        }
        // The loop's own step passes the lead byte; this passes the rest of the sequence.
        i += static_cast<std::size_t>(tail);
    }
    // A control character can stand in no country, nor in the page's form.
    for (char& c : out) {
        if (!sp::IsTextByte(static_cast<unsigned char>(c))) c = sp::kFieldSeparator;
    }
    const std::size_t first = out.find_first_not_of(' ');
    // Nothing but spaces means no country was asked for, and an empty filter matches that.
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    // Too long a text is replaced, not cut, because a cut one might equal some other country. The
    // length is measured after conversion and trimming, in Latin-1 bytes.
    if (out.size() > sp::kMaxTextBytes) out = std::string(1, sp::kFieldSeparator);
    return out;
}

// The way back from CountryFromQuery: links carry UTF-8, so 0xE9 is encoded as the bytes C3 A9.
std::string PercentEncodeLatin1(std::string_view latin1) {
    std::string utf8;
    for (const unsigned char c : latin1) AppendUtf8(utf8, c);
    return sp::PercentEncode(utf8);
}

// The whole text has to be a number that fits T, so "12x", a leading space and an overflow all
// fail. After a failure value may still have changed: "12x" leaves 12 in it.
template <typename T>
bool Number(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Gives an empty string when gmtime_r cannot represent the time. The result has to fit in 32 bytes
// with its terminator; the longest format used here takes 20 characters for a four-digit year.
std::string UtcDate(std::int64_t unixTime, const char* format) {
    char text[32] = "";
    const auto t = static_cast<std::time_t>(unixTime);
    std::tm utc{};
    if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, format, &utc);
    return text;
}

// A game's length: m:ss, or h:mm:ss from an hour on.
std::string PlayingTime(std::uint32_t frames) {
    // 75 frames make a second, and a part of a second is dropped. 285000 frames are 3800 seconds,
    // shown as 1:03:20. RenderTableJson divides by the same number, so the two must change
    // together.
    const std::uint32_t seconds = frames / 75;
    const std::uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char text[24];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", m, s);
    }
    return text;
}

// The ranks of a page's rows: tied scores share the rank of the first of
// them, the next score takes its place in the order.
template <typename Each>
void EachRanked(const PageContent& c, Each each) {
    // With 50 rows a page, page 2 has offset 50. If its first two rows tie with the last row of
    // page 1, firstRank is 49 and both show 49; the third row, with a lower score, gets 50 + 2 + 1
    // = 53.
    const std::int64_t offset = (c.view.page - 1) * c.pageRows;
    // The first row's rank has to come from the listing, because the rows here cannot show whether
    // a tie began on an earlier page.
    std::int64_t rank = c.listing.firstRank;
    for (std::size_t i = 0; i < c.listing.rows.size(); ++i) {
        const ResultRow& row = c.listing.rows[i];
        if (i > 0 && row.score != c.listing.rows[i - 1].score) rank = offset + static_cast<std::int64_t>(i) + 1;
        each(row, rank);
    }
}

// The narrow layout picks cells by position, so the nth-child numbers must follow the order in
// which Row writes them: 4 is the score, 5 the level, 6 the time. Row leaves unknown cells wholly
// empty so that td:empty hides them along with their "level" or "time" prefix.
constexpr std::string_view kStyle =
    "*{box-sizing:border-box}\n"
    "body{margin:0;padding:1.5em 1em;background:#10131f;color:#dfe3f0;"
    "font-family:'DejaVu Sans',Verdana,sans-serif;line-height:1.4}\n"
    "main{max-width:54em;margin:0 auto}\n"
    "h1{font-size:1.5em;color:#f2c66d;margin:0 0 .6em}\n"
    "a{color:#cfd6ee}\n"
    "nav{display:flex;flex-wrap:wrap;gap:.4em;margin:0 0 1em}\n"
    "nav.tables a{padding:.35em .8em;border-radius:.3em;background:#262c44;text-decoration:none}\n"
    "nav.tables a[aria-current]{background:#f2c66d;color:#10131f;font-weight:bold}\n"
    "nav.pages{align-items:center;gap:.8em}\n"
    "form{display:flex;flex-wrap:wrap;align-items:center;gap:.5em;margin:0 0 .7em}\n"
    "input,button{font:inherit;color:inherit;background:#1b2033;border:1px solid #4a5378;"
    "border-radius:.3em;padding:.2em .5em}\n"
    "input[name=country],input[name=score]{width:8em}\n"
    "button{background:#262c44;cursor:pointer}\n"
    "p{margin:.4em 0}\n"
    "p.note{color:#f2c66d}\n"
    "p.empty,.wait,.none,th{color:#9aa3c2}\n"
    ".none{font-style:italic}\n"
    "table{width:100%;border-collapse:collapse;margin:.6em 0}\n"
    "th,td{padding:.35em .5em;text-align:left;border-bottom:1px solid #262c44}\n"
    "th{font-weight:normal}\n"
    "td{overflow-wrap:anywhere}\n"
    ".n{text-align:right;font-variant-numeric:tabular-nums}\n"
    ".ok,.wait,time{white-space:nowrap}\n"
    "tr.top td{color:#f2c66d}\n"
    "tr.mine td{background:#2a3152}\n"
    // A phone: each result on two lines, rank beside them, the headings
    // left to screen readers.
    "@media (max-width:40em){\n"
    "thead{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}\n"
    "table,tbody{display:block}\n"
    "tr{display:flex;flex-wrap:wrap;align-items:baseline;position:relative;padding:.4em 0 .4em 2.8em;"
    "border-bottom:1px solid #262c44}\n"
    "tr.mine{background:#2a3152}\n"
    "td{border:0;padding:0 .6em 0 0;order:1;font-size:.85em}\n"
    "td:empty{display:none}\n"
    // Rank, name and score on the first line; the rest below.
    "td:nth-child(-n+2),td:nth-child(4){order:0;font-size:1em}\n"
    "td:nth-child(1){position:absolute;left:0;top:.4em;width:2.4em}\n"
    "td:nth-child(2){flex:1 0 calc(100% - 7em);font-weight:bold}\n"
    "td:nth-child(4){flex:0 0 7em;padding:0}\n"
    "td:nth-child(5)::before{content:'level '}\n"
    "td:nth-child(6)::before{content:'time '}\n"
    "}\n";

// Leaves html, body and main open for the caller to close. The title is inserted without escaping,
// so it must be text made here and never a player's.
void PageStart(std::string& page, std::string_view title) {
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += title;
    page += "</title>\n<style>\n";
    page += kStyle;
    page += "</style>\n</head>\n<body>\n<main>\n";
}

void TableLinks(std::string& page, int current) {
    page += "<nav class=\"tables\" aria-label=\"Tables\">";
    for (int t = 0; t < sp::kTables; ++t) {
        // A fresh view carries just the table, so changing tables drops the filter, the page
        // number and the player's mark. A current of -1 matches no table and marks none.
        PageView view;
        view.table = t;
        page += "<a href=\"";
        page += ViewLink(view);
        page += '"';
        if (t == current) page += " aria-current=\"page\"";
        page += '>';
        page += kTableNames[t];
        page += "</a>";
    }
    page += "</nav>\n";
}

// The hidden fields that make a form's answer a page of this table.
void FormTarget(std::string& page, const PageView& view, bool withFilter) {
    // Leaves the form open for the caller's own fields and closing tag. Everything the answer
    // needs goes in as hidden fields, because a browser replaces the query of a GET form's action
    // with the form's fields.
    page += "<form method=\"get\" action=\"";
    page += sp::kPath;
    page += "\"><input type=\"hidden\" name=\"prg\" value=\"Brimhollow\"><input type=\"hidden\" name=\"show\" value=\"\">"
            "<input type=\"hidden\" name=\"type\" value=\"";
    page += static_cast<char>('0' + view.table);
    page += "\">";
    // The filter form has its own country and verified inputs. Hidden copies would come before
    // them, and ParsePageQuery keeps the first of a repeated parameter, so the visitor's change
    // would be lost.
    if (!withFilter) return;
    if (view.filter.verifiedOnly) page += "<input type=\"hidden\" name=\"verified\" value=\"1\">";
    if (!view.filter.country.empty()) {
        page += "<input type=\"hidden\" name=\"country\" value=\"";
        page += HtmlText(view.filter.country);
        page += "\">";
    }
}

// Two forms: one sets the filter, the other asks for a score's rank within the filter in force.
// Neither sends a page number, so the answer starts at page 1.
void Forms(std::string& page, const PageView& view) {
    FormTarget(page, view, false);
    page += "<label>Country <input type=\"text\" name=\"country\" maxlength=\"10\" value=\"";
    page += HtmlText(view.filter.country);
    page += "\"></label><label><input type=\"checkbox\" name=\"verified\" value=\"1\"";
    // A browser sends nothing for an unticked box, which ParsePageQuery reads as no verified
    // filter.
    if (view.filter.verifiedOnly) page += " checked";
    page += "> Verified only</label><button type=\"submit\">Show</button></form>\n";
    FormTarget(page, view, true);
    // The limits are those of a 32-bit signed integer, the type ParsePageQuery reads the score
    // into; a number beyond them would be answered as bad.
    page += "<label>Find my rank: score <input type=\"number\" name=\"score\" required min=\"-2147483648\" "
            "max=\"2147483647\"";
    if (view.score) {
        page += " value=\"";
        page += std::to_string(*view.score);
        page += '"';
    }
    page += "></label><button type=\"submit\">Find</button></form>\n";
}

// Writes nothing for a single page. The label tells the two sets of links, above and below the
// table, apart for screen readers.
void PageLinks(std::string& page, const PageContent& c, std::string_view label) {
    if (c.pages <= 1) return;
    auto link = [&](std::int64_t to, std::string_view label) {
        // Copying the view keeps the filter and the player's mark from page to page. The score is
        // dropped, so its rank note does not follow along.
        PageView view = c.view;
        view.page = to;
        view.score.reset();
        page += "<a href=\"";
        page += ViewLink(view);
        page += "\">";
        page += label;
        page += "</a>";
    };
    page += "<nav class=\"pages\" aria-label=\"";
    page += label;
    page += "\">";
    if (c.view.page > 1) {
        // The space ends the hex escape: an F straight after \xAB would be read as one more digit.
        link(1, "\xC2\xAB First");
        link(c.view.page - 1, "\xE2\x80\xB9 Previous");
    }
    page += "<span>Page " + std::to_string(c.view.page) + " of " + std::to_string(c.pages) + "</span>";
    if (c.view.page < c.pages) {
        link(c.view.page + 1, "Next \xE2\x80\xBA");
        link(c.pages, "Last \xC2\xBB");
    }
    page += "</nav>\n";
}

// What the page says about the player's own result or the score asked for.
void Notes(std::string& page, const PageContent& c) {
    if (c.view.score) {
        page += "<p class=\"note\">A score of " + std::to_string(*c.view.score) + " would rank #" +
                std::to_string(c.scoreRank) + ".</p>\n";
    }
    if (!c.mine) return;
    const ResultPlace& mine = *c.mine;
    const char* text = nullptr;
    // A position counts from 0 over the whole listing, and a negative one means the result is not
    // in it. With 50 rows a page, page 2 holds positions 50 to 99; on other pages no note is
    // written. For a result not listed, exists is tested before status, since the status of a
    // missing result says nothing.
    if (mine.position >= 0) {
        const std::int64_t first = (c.view.page - 1) * c.pageRows;
        text = mine.position >= first && mine.position < first + c.pageRows
                   ? "Your result is marked below."
                   : nullptr;
    } else if (!mine.exists) {
        text = "Your result is not in this table.";
    } else if (mine.status == ResultStatus::pending) {
        text = "Your result is listed here once its replay has been checked.";
    } else if (mine.status == ResultStatus::verified) {
        text = "Your result is not among the results shown: see all of them without the filter.";
    } else {
        text = "Your result is not listed: its replay did not prove its score.";
    }
    if (text) {
        page += "<p class=\"note\">";
        page += text;
        page += "</p>\n";
    }
}

// A row's links: its replay, to save. A verified row is where a page that
// watches the game in the browser would be linked from.
void RowLinks(std::string& page, const ResultRow& row) {
    // Returning before any output leaves the cell empty, which the narrow layout needs to hide it.
    if (!row.hasReplay) return;
    page += "<a href=\"";
    page += ReplayLink(row.id);
    page += "\" download>replay</a>";
    if (row.status == ResultStatus::verified) {
        page += " <a href=\"/watch?id=";
        page += std::to_string(row.id);
        page += "\">watch</a>";
    }
}

// Writes nine cells in the order of the headings in RenderTablePage and of the positions in
// kStyle; a column added or moved has to change in all three.
void Row(std::string& page, const PageContent& c, const ResultRow& row, std::int64_t rank) {
    const bool verified = row.status == ResultStatus::verified;
    // A mine of 0 means that no result was named, so it must not match a row.
    const bool mine = c.view.mine != 0 && row.id == c.view.mine;
    page += "<tr";
    // Gold for the best three only once the service has re-run them.
    if (verified && rank <= 3) page += mine ? " class=\"top mine\"" : " class=\"top\"";
    else if (mine) page += " class=\"mine\"";
    // The id lets a link ending in #mine scroll to the row; at most one row may carry it.
    if (mine) page += " id=\"mine\" aria-current=\"true\"";
    page += "><td class=\"n\">";
    page += std::to_string(rank);
    page += "</td><td>";
    if (Invisible(row.name)) {
        page += "<span class=\"none\">(no name)</span>";
    } else {
        page += HtmlText(row.name);
    }
    page += "</td><td>";
    page += HtmlText(row.country);
    page += "</td><td class=\"n\">";
    page += std::to_string(row.score);
    page += "</td><td class=\"n\">";
    // Level and playing time are shown for verified rows only, and a zero leaves the cell empty
    // instead of showing a number.
    if (verified && row.level > 0) page += std::to_string(row.level);
    page += "</td><td class=\"n\">";
    if (verified && row.frames > 0) page += PlayingTime(row.frames);
    // The full UTC time goes in the attribute for programs, and the date alone is what visitors
    // see.
    page += "</td><td><time datetime=\"";
    page += UtcDate(row.received, "%Y-%m-%dT%H:%M:%SZ");
    page += "\">";
    page += UtcDate(row.received, "%Y-%m-%d");
    // Verified: the service re-ran the game and got this score. Pending
    // with a replay: it will; without one it never can.
    page += "</time></td><td>";
    page += verified        ? "<span class=\"ok\">\xE2\x9C\x93 verified</span>"
            : row.hasReplay ? "<span class=\"wait\">not yet</span>"
                            : "<span class=\"wait\">unchecked</span>";
    page += "</td><td>";
    RowLinks(page, row);
    page += "</td></tr>\n";
}

// Latin-1 to a JSON string's contents: quotes, backslashes, controls and
// the characters HTML gives meaning to as \u escapes.
std::string JsonText(std::string_view latin1) {
    static constexpr char kLower[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7F) {
            out += "\\u00";
            out += kLower[c >> 4];
            out += kLower[c & 15];
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace

// Fit for element text and for quoted attribute values, as both kinds of quote are escaped. Each
// input byte is handled once, so text that is already escaped would be escaped again.
std::string HtmlText(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (unsigned char c : latin1) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: AppendUtf8(out, c);
        }
    }
    return out;
}

// Page 2 of table 1 as HTML, verified only, country NO, with no score and no mine, gives
// "1h|2|v|NO||0". A missing score leaves its place empty, which keeps it apart from a score of 0.
std::string PageView::Key() const {
    std::string key = std::to_string(table);
    key += json ? "j" : "h";
    key += '|' + std::to_string(page) + '|' + (filter.verifiedOnly ? "v" : "") + '|' + filter.country + '|' +
           (score ? std::to_string(*score) : "") + '|' + std::to_string(mine);
    return key;
}

// Resets view first, so nothing from an earlier call remains. why is set only when the answer is
// bad, to the name of the parameter at fault; view may then be partly filled.
PageQuery ParsePageQuery(std::string_view query, PageView& view, std::string& why) {
    view = PageView{};
    static constexpr std::string_view kKeys[] = {"show", "prg", "type", "format", "page",
                                                 "verified", "country", "score", "mine"};
    // Runs parallel to kKeys. The test after the loop reads seen[0] as "show", so that key must
    // stay first.
    bool seen[std::size(kKeys)] = {};
    std::string prg;
    bool typed = false;
    auto bad = [&](std::string_view name) {
        why = name;
        return PageQuery::bad;
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = item.find('=');
        // Without an equals sign eq is npos, and substr then takes the whole item as the key; a
        // bare "show" counts as given.
        const std::string_view key = item.substr(0, eq);
        std::size_t k = 0;
        while (k < std::size(kKeys) && kKeys[k] != key) ++k;
        // Someone else's (fbclid, utm_source, ...), or given before: the
        // first of a parameter counts.
        if (k == std::size(kKeys) || seen[k]) continue;
        seen[k] = true;
        // Decoded only after the split, so an encoded %26 stays inside its value as an ampersand
        // instead of starting a new parameter.
        const std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(item.substr(eq + 1));
        if (key == "prg") {
            prg = value;
        } else if (key == "type") {
            // Exactly one digit below kTables, so "02" and an empty type are bad. This check is
            // what lets the renderers index kTableNames with the table unchecked.
            typed = value.size() == 1 && value[0] >= '0' && value[0] < '0' + sp::kTables;
            if (!typed) return bad("type");
            view.table = value[0] - '0';
        } else if (key == "format") {
            view.json = value == "json";
        } else if (key == "verified") {
            view.filter.verifiedOnly = !value.empty() && value != "0";
        } else if (key == "country") {
            view.filter.country = CountryFromQuery(value);
        } else if (value.empty()) {
            // An empty number (a form's field left blank): none asked.
        } else if (key == "page") {
            // Pages count from 1; a lower number would make the row offset negative. No upper
            // limit is applied here, as the number of pages is not known yet.
            if (!Number(value, view.page) || view.page < 1) return bad("page");
        } else if (key == "score") {
            // Read as 32 bits, so a larger number fails instead of wrapping. Negative scores are
            // accepted.
            std::int32_t score = 0;
            if (!Number(value, score)) return bad("score");
            view.score = score;
        } else if (key == "mine") {
            // Zero stands for no result in the view, so it is refused as an explicit value.
            if (!Number(value, view.mine) || view.mine <= 0) return bad("mine");
        }
    }
    // Only the presence of show matters, not its value. This comes before the checks of prg and
    // type, so a query without show is called notPage and not bad for lacking them.
    if (!seen[0]) return PageQuery::notPage;
    if (prg != "Brimhollow") return bad("prg");
    if (!typed) return bad("type");
    return PageQuery::page;
}

// Writes what differs from a default view, so page 1 and an absent filter add nothing. The table's
// digit follows the prefix directly: page 3 of table 2 ends in "2&page=3".
std::string ViewLink(const PageView& view) {
    std::string link(sp::kPath);
    link += '?';
    link += sp::kPageQueryPrefix;
    link += static_cast<char>('0' + view.table);
    if (view.json) link += "&format=json";
    if (view.filter.verifiedOnly) link += "&verified=1";
    if (!view.filter.country.empty()) link += "&country=" + PercentEncodeLatin1(view.filter.country);
    if (view.page > 1) link += "&page=" + std::to_string(view.page);
    if (view.score) link += "&score=" + std::to_string(*view.score);
    if (view.mine > 0) link += "&mine=" + std::to_string(view.mine);
    return link;
}

// Expects a view whose table has been checked and counts that belong to the same filter as the
// rows.
std::string RenderTablePage(const PageContent& c) {
    const PageView& view = c.view;
    std::string page;
    // A rough guess at the final size, to spare repeated growth; a longer page still works.
    page.reserve(8192 + c.listing.rows.size() * 360);
    std::string title = "Brimhollow world results \xE2\x80\x93 ";
    title += kTableNames[view.table];
    std::string heading = title;
    // Only the title names the page number; the heading was copied before this and stays the same
    // on each page.
    if (view.page > 1) title += ", page " + std::to_string(view.page);
    PageStart(page, title);
    page += "<h1>" + heading + "</h1>\n";
    TableLinks(page, view.table);
    Forms(page, view);
    Notes(page, c);
    // Decided by the total, not by the rows: a page past the end has no rows though results exist,
    // and must not claim there are none.
    if (c.listing.total == 0) {
        page += view.filter.verifiedOnly || !view.filter.country.empty()
                    ? "<p class=\"empty\">No results match.</p>\n"
                    : "<p class=\"empty\">No results yet.</p>\n";
    } else {
        page += "<p>" + std::to_string(c.listing.total) + (c.listing.total == 1 ? " result" : " results");
        if (view.filter.verifiedOnly || !view.filter.country.empty()) {
            // A new view with just the table set drops the filter, and with it the page number,
            // which belonged to the filtered list.
            PageView all;
            all.table = view.table;
            page += " (<a href=\"" + ViewLink(all) + "\">show all</a>)";
        }
        page += "</p>\n";
        PageLinks(page, c, "Pages");
        page +=
            "<table>\n<thead><tr><th class=\"n\">#</th><th>Name</th><th>Country</th><th class=\"n\">Score</th>"
            "<th class=\"n\">Level</th><th class=\"n\">Time</th><th>Date</th><th>Checked</th><th>Replay</th></tr>"
            "</thead>\n<tbody>\n";
        EachRanked(c, [&](const ResultRow& row, std::int64_t rank) { Row(page, c, row, rank); });
        page += "</tbody>\n</table>\n";
        PageLinks(page, c, "Pages, below the table");
    }
    page += "</main>\n</body>\n</html>\n";
    return page;
}

std::string ReplayLink(std::int64_t resultId) {
    return std::string(sp::kReplayPath) + "?id=" + std::to_string(resultId);
}

// Uses the ranks of the HTML page through EachRanked, so both formats agree on ties. Text from
// players passes through JsonText.
std::string RenderTableJson(const PageContent& c) {
    std::string out = "{\"table\":" + std::to_string(c.view.table) + ",\"results\":[";
    bool first = true;
    EachRanked(c, [&](const ResultRow& row, std::int64_t rank) {
        if (!first) out += ',';
        first = false;
        const bool verified = row.status == ResultStatus::verified;
        out += "{\"rank\":" + std::to_string(rank);
        out += ",\"name\":\"" + JsonText(row.name);
        out += "\",\"country\":\"" + JsonText(row.country);
        out += "\",\"score\":" + std::to_string(row.score);
        out += ",\"status\":\"";
        out += StatusName(row.status);
        out += "\",\"time\":\"";
        out += UtcDate(row.received, "%Y-%m-%dT%H:%M:%SZ");
        out += "\",\"replay\":";
        out += row.hasReplay ? "\"" + ReplayLink(row.id) + "\"" : std::string("null");
        out += ",\"id\":" + std::to_string(row.id);
        out += ",\"level\":";
        // Null marks what is not known: an unverified row, or a zero. The HTML leaves the same
        // cells empty.
        out += verified && row.level > 0 ? std::to_string(row.level) : std::string("null");
        out += ",\"seconds\":";
        out += verified && row.frames > 0 ? std::to_string(row.frames / 75) : std::string("null");
        out += '}';
    });
    out += "],\"total\":" + std::to_string(c.listing.total) + ",\"page\":" + std::to_string(c.view.page) +
           ",\"pages\":" + std::to_string(c.pages) + "}\n";
    return out;
}

// Needs no PageContent, so it can be rendered when the results cannot be read. A status not listed
// keeps the general heading and text set at the top.
std::string RenderErrorPage(int status) {
    const char* heading = "Something went wrong";
    const char* text = "The service could not answer this request.";
    switch (status) {
        case 400:
            heading = "Bad request";
            text = "This address asks for something the results pages cannot show.";
            break;
        case 403:
            heading = "Forbidden";
            text = "This address is not open to visitors.";
            break;
        case 404:
            heading = "Not found";
            text = "There is nothing at this address.";
            break;
        case 405:
            heading = "Not allowed";
            text = "The results pages can only be read.";
            break;
        case 429:
            heading = "Too many requests";
            text = "Too many requests came from your address: try again in a moment.";
            break;
        case 500:
        case 503:
            heading = "Results unavailable";
            text = "The results cannot be read just now: try again in a moment.";
            break;
        default: break;
    }
    std::string page;
    PageStart(page, std::string(heading) + " \xE2\x80\x93 Brimhollow world results");
    page += "<h1>";
    page += heading;
    page += "</h1>\n<p>";
    page += text;
    page += "</p>\n<p><a href=\"";
    page += ViewLink(PageView{});
    page += "\">Back to the world results</a></p>\n";
    // An error belongs to no table, so -1 leaves all the links unmarked.
    TableLinks(page, -1);
    page += "</main>\n</body>\n</html>\n";
    return page;
}

}  // namespace scores
