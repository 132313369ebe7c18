/*
 * Turns the bytes at the start of a buffer into a RequestHead, or into a status and reason to
 * refuse with. HeadParser::Resume cuts the buffer into CRLF lines and gives the first to
 * ReadRequestLine and the later ones to Field, until an empty line. Both fill head_, which is
 * handed out only once the rules that span several fields hold. The positions kept between calls
 * are offsets into the buffer, so those bytes must stay in place until a head is complete or
 * refused; then the parser resets itself.
 */
#include "http_head.h"

#include <algorithm>

namespace scores {

namespace {

// tchar: the characters of a method or a header name.
bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
    }
    return false;
}

bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

// A field value may hold tabs, visible ASCII and 8-bit bytes; no other control.
bool IsFieldValue(std::string_view s) {
    for (unsigned char c : s) {
        if (c != '\t' && (c < 0x20 || c == 0x7f)) return false;
    }
    return true;
}

// Compares without regard to ASCII case by setting bit 0x20 on both sides. That also equates some
// other bytes, such as CR (0x0d) with '-' (0x2d), so callers rule out control bytes first: names
// by IsToken, values by IsFieldValue, the target by its own loop.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls `item` with each trimmed, non-empty element of a comma list.
template <typename F>
void ForEachItem(std::string_view value, F item) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view one = Trim(value.substr(0, comma));
        // Empty elements are skipped: "a,,b" gives two calls, and "," gives none.
        if (!one.empty()) item(one);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

// Appends in arrival order, so the last X-Forwarded-For address stays last, where ForwardedClient
// looks for it.
void Join(std::string& list, std::string_view value) {
    if (!list.empty()) list += ", ";
    list += value;
}

HeadParse Refuse(int status, std::string_view why) {
    HeadParse p;
    p.outcome = HeadParse::Outcome::refused;
    p.status = status;
    p.why = why;
    return p;
}

// The request line into `head`; a refusal's status, or 0.
int ReadRequestLine(std::string_view line, const HeadLimits& limits, RequestHead& head,
                    std::string_view& why) {
    // Exactly two spaces are allowed. "GET /a HTTP/1.1" has them at 3 and 6, so the target is 6 -
    // 3 - 1 = 2 characters long.
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        why = "request";
        return 400;
    }
    const std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!IsToken(method)) {
        why = "request";
        return 400;
    }
    // The limit is on the target as sent, before an absolute one loses its scheme and authority.
    if (target.size() > limits.maxTargetBytes) {
        why = "target";
        return 414;
    }
    for (unsigned char c : target) {
        if (c <= 0x20 || c >= 0x7f) {
            why = "target";
            return 400;
        }
    }
    std::string path;
    if (!target.empty() && target[0] == '/') {
        path = target;
    } else if (StartsWithText(target, "http://") || StartsWithText(target, "https://")) {
        // The absolute form a proxy may send: the authority goes, the path stays.
        target.remove_prefix(target.find("://") + 3);
        const std::size_t end = target.find_first_of("/?");
        if (end == 0) {
            why = "target";
            return 400;
        }
        const std::string_view rest = end == std::string_view::npos ? std::string_view() : target.substr(end);
        if (rest.empty() || rest[0] == '?') path = "/";
        path += rest;
    } else {
        why = "target";
        return 400;
    }
    // A well-formed version that is not served, such as HTTP/2.0, gets 505; text that is no
    // version at all gets 400.
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        head.minorVersion = version.back() - '0';
    } else if (version.size() == 8 && version.starts_with("HTTP/") && version[5] >= '0' && version[5] <= '9' &&
               version[6] == '.' && version[7] >= '0' && version[7] <= '9') {
        why = "version";
        return 505;
    } else {
        why = "request";
        return 400;
    }
    // Copied into strings of its own, so the head outlives the caller's buffer.
    head.method = method;
    head.target = std::move(path);
    return 0;
}

}  // namespace

HeadParser::HeadParser(const HeadLimits& limits) : limits_(limits) {}

void HeadParser::Reset() {
    at_ = scanned_ = lines_ = 0;
    requestLine_ = true;
    close_ = keepAlive_ = false;
    head_ = RequestHead{};
}

HeadParse HeadParser::Refused(int status, std::string_view why) {
    Reset();
    return Refuse(status, why);
}

HeadParse HeadParser::Resume(std::string_view buffer) {
    // Blank lines are dropped only before a request line, since later an empty line ends the head.
    // The skipped bytes still count towards maxHeaderBytes and in consumed.
    if (requestLine_) {
        while (buffer.substr(at_, 2) == "\r\n") at_ += 2;
    }
    HeadParse result;
    for (;;) {
        // Only the bytes not looked at before are scanned: a head that comes
        // a byte at a time costs what it costs whole.
        const std::size_t from = std::max(at_, scanned_);
        const std::size_t lf = buffer.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? buffer.size() : lf;
        // A CR is only ever the end of a line: a bare LF or CR splits lines
        // differently in different readers.
        for (std::size_t cr = buffer.find('\r', from); cr < end; cr = buffer.find('\r', cr + 1)) {
            if (lf != std::string_view::npos ? cr + 1 != lf : cr + 1 < buffer.size()) {
                return Refused(400, requestLine_ ? "request" : "header");
            }
        }
        // Testing lf == at_ first keeps buffer[lf - 1] from reading the line before, or ahead of
        // the buffer when at_ is 0.
        if (lf != std::string_view::npos && (lf == at_ || buffer[lf - 1] != '\r')) {
            return Refused(400, requestLine_ ? "request" : "header");
        }
        if (lf == std::string_view::npos) {
            // With no LF left, everything in the buffer belongs to this head, so its whole size
            // counts. Once a line is found only the bytes up to its end do, and pipelined requests
            // behind the head cannot get it refused.
            if (buffer.size() > limits_.maxHeaderBytes) return Refused(431, "header");
            // A CR at the end is looked at again when its LF comes.
            scanned_ = buffer.empty() || buffer.back() != '\r' ? buffer.size() : buffer.size() - 1;
            return result;  // incomplete
        }
        // The CR is left out: a line starting at 10 with its LF at 15 is 15 - 1 - 10 = 4
        // characters long.
        const std::string_view line = buffer.substr(at_, lf - 1 - at_);
        at_ = scanned_ = lf + 1;
        if (at_ > limits_.maxHeaderBytes) return Refused(431, "header");
        if (requestLine_) {
            std::string_view why;
            if (const int status = ReadRequestLine(line, limits_, head_, why)) return Refused(status, why);
            requestLine_ = false;
            continue;
        }
        if (line.empty()) break;  // the end of the head
        if (const HeadParse refused = Field(line); refused.outcome == HeadParse::Outcome::refused) {
            Reset();
            return refused;
        }
    }
    RequestHead& head = head_;
    const std::size_t consumed = at_;
    // These checks wait for the blank line because the fields may come in any order.
    if (head.minorVersion == 1 && !head.hasHost) return Refused(400, "host");
    if (head.chunked && (head.hasContentLength || head.minorVersion == 0)) return Refused(400, "body");
    // close wins over keep-alive, whatever their order.
    head.keepAlive = !close_ && (head.minorVersion == 1 || keepAlive_);
    head.expectContinue = head.expectContinue && head.minorVersion == 1;
    result.outcome = HeadParse::Outcome::complete;
    result.consumed = consumed;
    // This empties head_, so the Reset below must follow it before another head is read.
    result.head = std::move(head);
    Reset();
    return result;
}

// One header field into the head: a refusal, or an incomplete parse.
HeadParse HeadParser::Field(std::string_view line) {
    RequestHead& head = head_;
    // Counts field lines only, not the request line or the blank one: with a limit of 64 the 65th
    // is refused.
    if (++lines_ > limits_.maxHeaderLines) return Refuse(431, "header");
    const std::size_t colon = line.find(':');
    // No space before the colon and no folded line: the name must be a token.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Refuse(400, "header");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (!IsFieldValue(value)) return Refuse(400, "header");
    if (SameText(name, "Host")) {
        if (head.hasHost) return Refuse(400, "host");
        head.hasHost = true;
    } else if (SameText(name, "Content-Length")) {
        std::uint64_t length = 0;
        // Fifteen digits at most stay far below the 64-bit limit, so the sum below cannot
        // overflow. Leading zeros count as digits.
        if (value.empty() || value.size() > 15) return Refuse(400, "body");
        for (char c : value) {
            if (c < '0' || c > '9') return Refuse(400, "body");
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // A repeated length is accepted if the number is the same: "5" and "005" agree, "5" and
        // "6" do not.
        if (head.hasContentLength && head.contentLength != length) return Refuse(400, "body");
        head.hasContentLength = true;
        head.contentLength = length;
    } else if (SameText(name, "Transfer-Encoding")) {
        // Only chunked is understood, and only once, as the last coding.
        bool unknown = false, twice = false, any = false;
        ForEachItem(value, [&](std::string_view coding) {
            // head.chunked lasts across header lines, so a second Transfer-Encoding line naming
            // chunked sets twice just as "chunked, chunked" does.
            any = true;
            if (!SameText(coding, "chunked")) unknown = true;
            if (head.chunked) twice = true;  // anything after chunked, or chunked again
            head.chunked = true;
        });
        if (unknown) return Refuse(501, "body");
        // A header that names no coding at all is refused too.
        if (twice || !any) return Refuse(400, "body");
    } else if (SameText(name, "Connection")) {
        // Only noted here, over all Connection lines; Resume weighs the two once the head is
        // whole.
        ForEachItem(value, [&](std::string_view option) {
            close_ = close_ || SameText(option, "close");
            keepAlive_ = keepAlive_ || SameText(option, "keep-alive");
        });
    } else if (SameText(name, "Accept-Encoding")) {
        Join(head.acceptEncoding, value);
    } else if (SameText(name, "Accept")) {
        Join(head.accept, value);
    } else if (SameText(name, "If-None-Match")) {
        Join(head.ifNoneMatch, value);
    } else if (SameText(name, "X-Forwarded-For")) {
        Join(head.forwardedFor, value);
    } else if (SameText(name, "Expect")) {
        // The last Expect line decides: any other value clears an earlier 100-continue.
        head.expectContinue = SameText(value, "100-continue");
    }
    // The default outcome is incomplete, which Resume takes as "read the next line". Fields not
    // named above are checked for form and then dropped.
    return {};
}

// The parser lives for this call only, so after an incomplete result the next call scans from the
// start again.
HeadParse ParseRequestHead(std::string_view buffer, const HeadLimits& limits) {
    HeadParser parser(limits);
    return parser.Resume(buffer);
}

}  // namespace scores
