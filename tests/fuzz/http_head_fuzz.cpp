// libFuzzer target: the score service's reading of a request head. Any bytes
// a client sends reach it, so it must never crash or read out of bounds,
// and what it accepts must keep the promises the front end relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_head.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsVisible(char c) { return c > 0x20 && c < 0x7f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    scores::HeadLimits limits;
    limits.maxHeaderBytes = 2048;
    limits.maxHeaderLines = 16;
    limits.maxTargetBytes = 256;
    const scores::HeadParse p = scores::ParseRequestHead(input, limits);
    switch (p.outcome) {
        case scores::HeadParse::Outcome::incomplete:
            // Waiting for more is only right while there is room for it.
            Check(input.size() <= limits.maxHeaderBytes);
            break;
        case scores::HeadParse::Outcome::refused:
            Check(p.status >= 400 && p.status <= 505 && !p.why.empty());
            break;
        case scores::HeadParse::Outcome::complete: {
            const scores::RequestHead& h = p.head;
            Check(p.consumed >= 4 && p.consumed <= input.size() && p.consumed <= limits.maxHeaderBytes);
            Check(input.substr(p.consumed - 4, 4) == "\r\n\r\n");
            Check(!h.method.empty() && !h.target.empty() && h.target[0] == '/');
            Check(h.target.size() <= limits.maxTargetBytes);
            for (char c : h.target) Check(IsVisible(c));
            Check(h.minorVersion == 0 || h.minorVersion == 1);
            Check(h.minorVersion == 0 || h.hasHost);
            // One framing of the body at most: the smuggler's way in.
            Check(!(h.chunked && h.hasContentLength));
            // The same bytes with more after them read the same head.
            std::string longer(input);
            longer += "GET / HTTP/1.1\r\n";
            const scores::HeadParse again = scores::ParseRequestHead(longer, limits);
            Check(again.outcome == p.outcome && again.consumed == p.consumed && again.head.target == h.target);
            break;
        }
    }
    // Read on in pieces as they might arrive, the parser ends as it does
    // on the whole: the same outcome at the same byte.
    scores::HeadParser parser(limits);
    const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    scores::HeadParse pieces;
    for (std::size_t end = std::min(step, size);; end = std::min(end + step, size)) {
        pieces = parser.Resume(input.substr(0, end));
        if (pieces.outcome != scores::HeadParse::Outcome::incomplete || end == size) break;
    }
    Check(pieces.outcome == p.outcome && pieces.status == p.status && pieces.consumed == p.consumed &&
          pieces.head.target == p.head.target && pieces.head.keepAlive == p.head.keepAlive &&
          pieces.head.contentLength == p.head.contentLength);
    return 0;
}
