// The request head parser: what it takes, what it refuses and when. The
// refusals are the ones where a lenient reader and a proxy in front of it
// could disagree about where a request ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_head.h"

namespace {

using scores::HeadParse;
using scores::ParseRequestHead;
using Outcome = HeadParse::Outcome;

// A valid HTTP/1.1 request line, 38 bytes with its line end. Cases append header lines to it, so a
// refusal comes from what they add or, as with Host, leave out.
const std::string kLine = "GET /cgi/version.pl?version HTTP/1.1\r\n";

TEST(HttpHead, RefusalsAndAcceptances) {
    const struct {
        std::string head;
        int status;  // 0: accepted
        const char* why;
    } cases[] = {
        {kLine + "Host: x\r\n\r\n", 0, ""},
        // Smuggling: a length or coding a proxy might read and we might not.
        {kLine + "Host: x\r\nContent-Length : 5\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\nTransfer-Encoding : chunked\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\nContent-Length: +5\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\nContent-Length: 5, 5\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\nTransfer-Encoding: gzip\r\n\r\n", 501, "body"},
        {kLine + "Host: x\r\nTransfer-Encoding: ,\r\n\r\n", 400, "body"},
        {"GET / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "body"},
        {kLine + "Host: x\r\n X-Folded: y\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\nBad[Name]: y\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\n: empty name\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\nX: a\x01" "b\r\n\r\n", 400, "header"},
        {kLine + "Host: x\r\nX: a\rb\r\n\r\n", 400, "header"},
        {kLine + "Host: x\nX: y\r\n\r\n", 400, "header"},
        {"GET / HTTP/1.1\n", 400, "request"},
        {kLine + "Host: x\r\n\nX: y\r\n\r\n", 400, "header"},  // a bare LF is no end of the head
        // Host: one, and required of HTTP/1.1.
        {kLine + "\r\n", 400, "host"},
        {kLine + "Host: x\r\nHost: y\r\n\r\n", 400, "host"},
        {"GET / HTTP/1.0\r\n\r\n", 0, ""},
        // The request line.
        {"GET  / HTTP/1.1\r\nHost: x\r\n\r\n", 400, "request"},
        {"G(T / HTTP/1.1\r\nHost: x\r\n\r\n", 400, "request"},
        {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", 400, "target"},
        {"GET /a\x7f HTTP/1.1\r\nHost: x\r\n\r\n", 400, "target"},
        {"GET http:///a HTTP/1.1\r\nHost: x\r\n\r\n", 400, "target"},
        {"GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505, "version"},
        {"GET / HTTP/1.1x\r\nHost: x\r\n\r\n", 400, "request"},
        {"GET /" + std::string(1100, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, "target"},
    };
    for (const auto& c : cases) {
        const HeadParse p = ParseRequestHead(c.head);
        if (c.status == 0) {
            EXPECT_EQ(p.outcome, Outcome::complete) << c.head << " refused " << p.status << " " << p.why;
            EXPECT_EQ(p.consumed, c.head.size()) << c.head;
        } else {
            EXPECT_EQ(p.outcome, Outcome::refused) << c.head;
            EXPECT_EQ(p.status, c.status) << c.head;
            EXPECT_EQ(p.why, c.why) << c.head;
        }
        // The same head a byte at a time, read on where each arrival left off.
        scores::HeadParser parser;
        HeadParse pieces;
        for (std::size_t end = 1; end <= c.head.size(); ++end) {
            pieces = parser.Resume(std::string_view(c.head).substr(0, end));
            if (pieces.outcome != Outcome::incomplete) break;
        }
        EXPECT_EQ(pieces.outcome, p.outcome) << c.head;
        EXPECT_EQ(pieces.status, p.status) << c.head;
        EXPECT_EQ(pieces.consumed, p.consumed) << c.head;
    }
}

TEST(HttpHead, AResumedParserReadsPipelinedHeadsOneAfterAnother) {
    const std::string first = "\r\n" + kLine + "Host: x\r\nConnection: close\r\n\r\n";
    const std::string second = "GET /b HTTP/1.1\r\nHost: y\r\n\r\n";
    scores::HeadParser parser;
    std::string buffer;
    std::vector<HeadParse> heads;
    for (char c : first + second) {
        buffer += c;
        HeadParse p = parser.Resume(buffer);
        if (p.outcome == Outcome::incomplete) continue;
        ASSERT_EQ(p.outcome, Outcome::complete) << buffer;
        buffer.erase(0, p.consumed);
        heads.push_back(std::move(p));
    }
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_FALSE(heads[0].head.keepAlive);
    EXPECT_EQ(heads[0].consumed, first.size());
    EXPECT_EQ(heads[1].head.target, "/b");
    EXPECT_TRUE(heads[1].head.keepAlive);
}

// An absolute target is cut down to path and query, with "/" put in where the path is empty, and
// its scheme matches in either case. Keep-alive is the default for HTTP/1.1 but must be asked for
// in HTTP/1.0; a close wins wherever it stands, in the same list or in a repeated header.
TEST(HttpHead, WhatAnAcceptedHeadSays) {
    const struct {
        std::string head;
        std::string target;
        bool keepAlive;
    } cases[] = {
        {"GET http://scores.example:8080/cgi/version.pl?version HTTP/1.1\r\nHost: x\r\n\r\n",
         "/cgi/version.pl?version", true},
        {"GET HTTP://scores.example?show HTTP/1.1\r\nHost: x\r\n\r\n", "/?show", true},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close, keep-alive\r\n\r\n", "/", false},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\nConnection: Close\r\n\r\n", "/", false},
        {"GET / HTTP/1.0\r\n\r\n", "/", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "/", true},
        {"\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", "/", true},  // blank lines before it are skipped
    };
    for (const auto& c : cases) {
        const HeadParse p = ParseRequestHead(c.head);
        // Stops here on a refusal, as the fields of the head are only worth checking once it is
        // complete.
        ASSERT_EQ(p.outcome, Outcome::complete) << c.head << " refused " << p.status << " " << p.why;
        EXPECT_EQ(p.head.target, c.target) << c.head;
        EXPECT_EQ(p.head.keepAlive, c.keepAlive) << c.head;
    }

    // Repeated lists are joined; the body's framing is reported, not taken.
    const std::string head = "POST /x HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\naccept-encoding: br\r\n"
                             "X-Forwarded-For: 10.0.0.1\r\nX-Forwarded-For: 10.0.0.2\r\nContent-Length: 12\r\n\r\nbody";
    const HeadParse p = ParseRequestHead(head);
    ASSERT_EQ(p.outcome, Outcome::complete);
    // The four bytes of "body" are left to the caller. The head counts as complete although
    // Content-Length announces 12 bytes and only 4 have come.
    EXPECT_EQ(p.consumed, head.size() - 4);
    EXPECT_EQ(p.head.method, "POST");
    // Header names match in either case, and the joined values keep the order in which they
    // arrived.
    EXPECT_EQ(p.head.acceptEncoding, "gzip, br");
    EXPECT_EQ(p.head.forwardedFor, "10.0.0.1, 10.0.0.2");
    EXPECT_TRUE(p.head.hasContentLength);
    EXPECT_EQ(p.head.contentLength, 12u);
}

TEST(HttpHead, AnIncompleteHeadWaitsUnlessItIsAlreadyWrongOrTooLong) {
    const std::string whole = kLine + "Host: x\r\nAccept: */*\r\n\r\n";
    // Each proper prefix must wait, from the empty input up to the one lacking just the last LF.
    // That includes cuts between CR and LF, where a CR at the end of the input is not yet an
    // error.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_EQ(ParseRequestHead(whole.substr(0, cut)).outcome, Outcome::incomplete) << cut;
    }
    // Wrong before its end: answered now, not at the deadline.
    EXPECT_EQ(ParseRequestHead(kLine + "Host: x\n").outcome, Outcome::refused);
    // The space before the colon is refused as soon as its line is complete, though neither Host
    // nor the blank line has come.
    EXPECT_EQ(ParseRequestHead(kLine + "Content-Length : 5\r\n").outcome, Outcome::refused);
    // A CR followed by anything but LF can no longer become a line end, so waiting for more would
    // not help.
    EXPECT_EQ(ParseRequestHead("GET / HTTP/1.1\rX").outcome, Outcome::refused);

    scores::HeadLimits limits;
    limits.maxHeaderBytes = 100;
    limits.maxHeaderLines = 3;
    // No line end has come yet, but the size alone decides: a client cannot avoid the cap by never
    // finishing a line.
    EXPECT_EQ(ParseRequestHead(kLine + std::string(100, 'a'), limits).status, 431);
    // The request line counts towards the bytes: the two header lines have 74, under the cap of
    // 100, and only with the 38 before them is it passed, at 112.
    EXPECT_EQ(ParseRequestHead(kLine + "Host: x\r\nX: " + std::string(60, 'a') + "\r\n", limits).status, 431);
    // Four header lines in 67 bytes, blank line included, so the line cap alone refuses this one.
    // The next case has exactly three and passes: the cap itself is still allowed, and the blank
    // line is not counted as a header line.
    EXPECT_EQ(ParseRequestHead(kLine + "Host: x\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", limits).status, 431);
    EXPECT_EQ(ParseRequestHead(kLine + "Host: x\r\nA: 1\r\nB: 2\r\n\r\n", limits).outcome, Outcome::complete);
}

}  // namespace
