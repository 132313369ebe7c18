#include "page.h"

#include <ctime>

#include "net/score_protocol.h"

namespace sp = score_protocol;

namespace scores {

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
            default:
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else {
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                }
        }
    }
    return out;
}

std::string RenderTablePage(int table, const std::vector<ResultRow>& rows) {
    static constexpr const char* kTableNames[sp::kTables] = {"Difficulty 1", "Difficulty 2",
                                                             "Difficulty 3"};
    std::string page;
    page.reserve(4096 + rows.size() * 160);
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Brimhollow world results \xE2\x80\x93 ";
    page += kTableNames[table];
    page +=
        "</title>\n<style>\n"
        "body{margin:0;padding:2em 1em;background:#10131f;color:#dfe3f0;"
        "font-family:'DejaVu Sans',Verdana,sans-serif}\n"
        "main{max-width:40em;margin:0 auto}\n"
        "h1{font-size:1.6em;color:#f2c66d;margin:0 0 .6em}\n"
        "nav{margin-bottom:1.2em}\n"
        "nav a{display:inline-block;margin-right:.4em;padding:.35em .8em;border-radius:.3em;"
        "background:#262c44;color:#cfd6ee;text-decoration:none}\n"
        "nav a[aria-current]{background:#f2c66d;color:#10131f;font-weight:bold}\n"
        "table{width:100%;border-collapse:collapse}\n"
        "th,td{padding:.35em .6em;text-align:left;border-bottom:1px solid #262c44}\n"
        "th{color:#9aa3c2;font-weight:normal}\n"
        "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}\n"
        "tr:nth-child(-n+3) td{color:#f2c66d}\n"
        "p.empty{color:#9aa3c2}\n"
        "td.pending{color:#9aa3c2}\n"
        "td a{color:#cfd6ee}\n"
        "</style>\n</head>\n<body>\n<main>\n<h1>Brimhollow world results</h1>\n<nav>";
    for (int t = 0; t < sp::kTables; ++t) {
        page += "<a href=\"";
        page += sp::kPath;
        page += '?';
        page += sp::kPageQueryPrefix;
        page += static_cast<char>('0' + t);
        page += '"';
        if (t == table) page += " aria-current=\"page\"";
        page += '>';
        page += kTableNames[t];
        page += "</a>";
    }
    page += "</nav>\n";
    if (rows.empty()) {
        page += "<p class=\"empty\">No results yet.</p>\n";
    } else {
        page +=
            "<table>\n<thead><tr><th class=\"n\">#</th><th>Name</th><th>Country</th>"
            "<th class=\"n\">Score</th><th>Checked</th><th>Replay</th></tr></thead>\n<tbody>\n";
        int rank = 0;
        for (const ResultRow& row : rows) {
            page += "<tr><td class=\"n\">";
            page += std::to_string(++rank);
            page += "</td><td>";
            page += HtmlText(row.name);
            page += "</td><td>";
            page += HtmlText(row.country);
            page += "</td><td class=\"n\">";
            page += std::to_string(row.score);
            // Verified: the service re-ran the game and got this score.
            page += row.status == ResultStatus::verified ? "</td><td class=\"verified\">\xE2\x9C\x93 verified"
                                                         : "</td><td class=\"pending\">not yet";
            page += "</td><td>";
            if (row.hasReplay) {
                page += "<a href=\"";
                page += ReplayLink(row.id);
                page += "\" download>replay</a>";
                if (row.status == ResultStatus::verified) {
                    page += " <a href=\"/watch?id=";
                    page += std::to_string(row.id);
                    page += "\">watch</a>";
                }
            }
            page += "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    page += "</main>\n</body>\n</html>\n";
    return page;
}

std::string ReplayLink(std::int64_t resultId) {
    return std::string(sp::kReplayPath) + "?id=" + std::to_string(resultId);
}

namespace {

// Latin-1 to a JSON string's contents: quotes, backslashes, controls and
// the characters HTML gives meaning to as \u escapes.
std::string JsonText(std::string_view latin1) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string RenderTableJson(int table, const std::vector<ResultRow>& rows) {
    std::string out = "{\"table\":" + std::to_string(table) + ",\"results\":[";
    int rank = 0;
    for (const ResultRow& row : rows) {
        if (rank) out += ',';
        out += "{\"rank\":" + std::to_string(++rank);
        out += ",\"name\":\"" + JsonText(row.name);
        out += "\",\"country\":\"" + JsonText(row.country);
        out += "\",\"score\":" + std::to_string(row.score);
        out += ",\"status\":\"";
        out += StatusName(row.status);
        char when[32] = "";
        const std::time_t t = static_cast<std::time_t>(row.received);
        std::tm utc{};
        if (gmtime_r(&t, &utc)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        out += "\",\"time\":\"";
        out += when;
        out += "\",\"replay\":";
        out += row.hasReplay ? "\"" + ReplayLink(row.id) + "\"" : std::string("null");
        out += '}';
    }
    out += "]}\n";
    return out;
}

}  // namespace scores
