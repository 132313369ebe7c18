#include "page.h"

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
            "<th class=\"n\">Score</th></tr></thead>\n<tbody>\n";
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
            page += "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    page += "</main>\n</body>\n</html>\n";
    return page;
}

}  // namespace scores
