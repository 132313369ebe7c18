// Reading an HTTP/1.x request head: the request line and the header fields,
// up to the blank line. Strict where a lenient reading would let a client
// and a proxy in front of us disagree about where a request ends (request
// smuggling): a header name that is not a token, a space before the colon,
// a folded line, a bare LF or CR, two lengths, a length beside a transfer
// coding are all refused, never guessed at. How the body (if any) is framed
// is reported; whether one is taken is the caller's choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

struct HeadLimits {
    std::size_t maxHeaderBytes = 8192;  // the whole head with its blank line
    std::size_t maxHeaderLines = 64;
    std::size_t maxTargetBytes = 1024;
};

struct RequestHead {
    std::string method;
    std::string target;  // origin form: the path and query (an absolute target is cut to this)
    int minorVersion = 1;  // HTTP/1.x
    bool keepAlive = true;
    bool hasHost = false;
    std::string acceptEncoding;  // every Accept-Encoding line, joined by commas
    std::string accept;          // every Accept line, joined by commas
    std::string ifNoneMatch;     // every If-None-Match line, joined by commas
    std::string forwardedFor;    // every X-Forwarded-For line, joined by commas
    // The body's framing: a length, or chunked; neither means no body.
    bool hasContentLength = false;
    std::uint64_t contentLength = 0;
    bool chunked = false;
    bool expectContinue = false;  // "Expect: 100-continue": the client waits before its body
};

struct HeadParse {
    enum class Outcome {
        incomplete,  // no whole head yet, and nothing wrong so far
        complete,    // `head` holds it; `consumed` bytes of the buffer were it
        refused,     // answer `status` with `why`, then close
    };
    Outcome outcome = Outcome::incomplete;
    std::size_t consumed = 0;
    int status = 0;
    std::string_view why;  // "request", "target", "version", "header", "body"
    RequestHead head;
};

// Reads the head at the start of `buffer`. Blank lines before the request
// line are skipped (some clients send one after a body). Refuses as soon as
// the bytes so far cannot begin a good head, so a client gets its answer
// without waiting for a deadline.
HeadParse ParseRequestHead(std::string_view buffer, const HeadLimits& limits = {});

// The same reading, resumed where the last call stopped: each call is given
// the bytes of the one before with more after them, and only looks at what
// is new. After a complete head or a refusal it starts again at the next
// call, from the beginning of the buffer it is given.
class HeadParser {
public:
    explicit HeadParser(const HeadLimits& limits = {});
    HeadParse Resume(std::string_view buffer);
    // Forgets a head begun.
    void Reset();

private:
    HeadParse Refused(int status, std::string_view why);
    HeadParse Field(std::string_view line);

    HeadLimits limits_;
    std::size_t at_ = 0;       // the start of the line not yet read
    std::size_t scanned_ = 0;  // where that line's scan stopped
    std::size_t lines_ = 0;
    bool requestLine_ = true;
    bool close_ = false, keepAlive_ = false;
    RequestHead head_;
};

}  // namespace scores
