/*
 * Checks the client side of sending a score: first the pure text functions that build and parse
 * messages, then the ConnThrd worker against servers on the loopback address. A worker run asks
 * for the version, takes a token from that reply, sends the encoded result with it, and may then
 * upload a replay under the same token. The servers run on threads of their own and record what
 * arrives, so a test first waits for the worker and then compares its outcome with the requests
 * seen. Ports are chosen by the system, and each case builds a new server, so request counts start
 * from zero.
 */
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec.h"
#include "http_server.h"
#include "net/conn_thread.h"
#include "net/score_protocol.h"
#include "net/service_settings.h"
#include "score_service.h"

namespace {

using namespace std::chrono_literals;
using Outcome = ConnThrd::Outcome;

// ------------------------------------------------------------------ encoding

// The oracle: coreutils' standard Base32 of the same bytes, '=' fill dropped
// and its alphabet mapped symbol for symbol onto the service's.
std::string OracleEncode(const std::string& bytes) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("brim_b32_" + std::to_string(::getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command below reads it.
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string command = "base32 -w 0 '" + file.string() + "'";
    // If the pipe cannot be opened, the read loop and pclose are both skipped and the result is an
    // empty string.
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string standard;
    char buffer[256];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) standard.append(buffer, n);
    if (pipe) ::pclose(pipe);
    std::filesystem::remove(file);
    static const std::string kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string mapped;
    // A symbol keeps its value and changes only its letter: 'C' stands at index 2 of the standard
    // alphabet, so it becomes kAlphabet[2]. Fill and newlines are skipped first, because find()
    // would return npos for them and index far outside the alphabet.
    for (char c : standard) {
        if (c == '=' || c == '\n') continue;
        mapped += score_protocol::kAlphabet[kStandard.find(c)];
    }
    return mapped;
}

// The inputs are all whole five-byte blocks. Only there do both encodings agree, since a partial
// block is filled at opposite ends; see PartialBlockGetsItsZeroBitsInFront.
TEST(EncodeForService, MatchesStandardBase32WithTheServiceAlphabet) {
    // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The zero bytes need the explicit length 5, because a plain literal would end at its first
    // NUL. The score -2147483647 - 1 is the lowest 32-bit int, written this way because 2147483648
    // itself does not fit an int.
    std::vector<std::string> inputs = {
        "",
        "Hello",
        std::string("\x00\x00\x00\x00\x00", 5),
        "\xFF\xFF\xFF\xFF\xFF",
        ComposeServiceMessage({3, "Zed", -2147483647 - 1, "Norway"}, "0123456789ABCDEF"),
    };
    // Gives inputs of 5, 10 and so on up to 60 bytes, with byte values from the whole range 0 to
    // 255.
    for (std::size_t blocks = 1; blocks <= 12; ++blocks) {
        std::string bytes(blocks * 5, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        inputs.push_back(bytes);
    }
    for (const std::string& in : inputs) {
        EXPECT_EQ(EncodeForService(in), OracleEncode(in)) << "input of " << in.size() << " bytes";
    }
}

// The 41 characters run up to and including "z="; four zeros then bring them to 45, a multiple of
// five. 45 bytes are 360 bits, and at 5 bits a symbol that makes 72 symbols. Difficulty 1 goes out
// as type=0.
TEST(EncodeForService, FortyOneCharacterMessageIsFilledToFortyFiveAndGivesSeventyTwoSymbols) {
    // An empty token: 36 fixed characters, a 3-letter name and a 2-digit score.
    const std::string message = ComposeServiceMessage({1, "Ann", 10, ""}, "");
    EXPECT_EQ(message, "type=0|name=Ann|score=10|key=K|p=|add=|z=0000");
    const std::string encoded = EncodeForService(message);
    EXPECT_EQ(encoded.size(), 72u);
    EXPECT_EQ(encoded, OracleEncode(message));
}

// Standard Base32 puts the zero bits behind instead: 01000 00100, which is "IE" before the fill.
// The coreutils oracle therefore cannot check this case, and the expected text is written out by
// hand.
TEST(EncodeForService, PartialBlockGetsItsZeroBitsInFront) {
    // 'A' = 01000001 -> 00 01000001 -> 00010 00001.
    EXPECT_EQ(EncodeForService("A"), "21");
}

// From the name the bar, \x01, \x7f and \x85 are dropped while \xE9 stays, so bytes above 0x9F are
// not taken for controls. The country is cut to its first ten bytes. The literals are split
// because "\x01c" would be read as the single escape 0x1C.
TEST(ComposeServiceMessage, NameAndCountryLoseSeparatorsAndControlsAndKeepTenBytes) {
    const std::string message =
        ComposeServiceMessage({2, "A|b\x01" "c\x7f" "d\x85" "\xE9", 5, "Abcdefghijkl\n"}, "T");
    // The comparison stops before "|z=" since the length of the fill depends on the rest of the
    // message. Here 53 characters come before the fill, so it has to add two to reach 55.
    EXPECT_EQ(message.substr(0, message.find("|z=")),
              "type=1|name=Abcd\xE9|score=5|key=K|p=T|add=Abcdefghij");
    EXPECT_EQ(message.size() % 5, 0u);
}

// Escaping works byte by byte. The percent sign is escaped too, or "%41" would arrive as "A"; '&'
// and '#' would otherwise end the value early, and a raw line break would split the request line.
// An empty token still leaves "p=" in place.
TEST(ReplayUploadUrl, TheTokenStaysOneQueryValueWhateverItHolds) {
    const struct {
        std::string token, url;
    } cases[] = {
        {"0123456789ABCDEFGHJKMNPQRSTVWXYZ", "http://h/cgi/replay.pl?p=0123456789ABCDEFGHJKMNPQRSTVWXYZ"},
        {"a b&c=d#e", "http://h/cgi/replay.pl?p=a%20b%26c%3Dd%23e"},
        {"%41/?\r\n\xE9", "http://h/cgi/replay.pl?p=%2541%2F%3F%0D%0A%E9"},
        {"", "http://h/cgi/replay.pl?p="},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplayUploadUrl("http://h", c.token), c.url) << c.token;
}

TEST(ParseVersionReply, TokenIsTheFifthFieldWhenThereAreFiveBars) {
    struct Case {
        std::string reply;
        // The two empty results differ: nullopt means the service did not accept, and the worker
        // stops there, while an empty string means it accepted without giving a token, and the
        // result is still sent.
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"OK|Brimhollow|1|600|TOKEN|", "TOKEN"},
        {"OK|a|b|c|TOKEN|extra|more", "TOKEN"},
        {"OK|a|b|c|TOKEN", ""},  // four '|': no token, the submission still goes out
        {"OK|a|b|c||", ""},
        {"OK", ""},
        {"OKAY|a|b|c|T|", "T"},  // only the first two characters are tested
        {"ok|a|b|c|TOKEN|", std::nullopt},
        {"Ok|a|b|c|TOKEN|", std::nullopt},
        {" OK|a|b|c|TOKEN|", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionReply(c.reply), c.token) << c.reply;
}

// The number counts only when it stands between two bars, consists of digits, is above zero and
// fits a long long. "OK|42" fails for want of the closing bar, and the 23-digit number fails
// because it overflows.
TEST(ParseUploadReply, TheResultsNumberFollowsTheOk) {
    const std::pair<std::string, std::optional<long long>> cases[] = {
        {"OK|42|", 42},       {"OK|1|more|", 1},   {"OK", std::nullopt},  {"OK|", std::nullopt},
        {"OK||", std::nullopt}, {"OK|42", std::nullopt}, {"OK|-4|", std::nullopt}, {"OK|0|", std::nullopt},
        {"OK|4x|", std::nullopt}, {"ERR|replay|", std::nullopt}, {"OK|99999999999999999999999|", std::nullopt},
    };
    for (const auto& [reply, id] : cases) EXPECT_EQ(ParseUploadReply(reply), id) << reply;
}

TEST(ServiceRoot, EnvironmentWinsWhenItIsAWebAddress) {
    // Asked from the build instead of written out, so the test holds whichever default root the
    // program was built with.
    const std::string fallback = BuildDefaultServiceRoot();
    struct Case {
        const char* env;
        std::string root;
    };
    // Only http and https addresses replace the default; unset, empty and other schemes fall back
    // to it. The closing slash is dropped because request paths such as "/cgi/version.pl" bring
    // their own.
    const Case cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {"file:///etc/passwd", fallback},
        {"javascript:alert(1)", fallback},
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
        {"https://scores.example.org", "https://scores.example.org"},
    };
    // A null pointer must not be streamed as text, hence the word "unset" for the first case.
    for (const Case& c : cases) EXPECT_EQ(ServiceRootFrom(c.env), c.root) << (c.env ? c.env : "unset");
}

// ------------------------------------------------------------------ worker

// A small fake service on 127.0.0.1 whose two replies a case sets.
class FakeService {
public:
    // Cases fill this by position, so the order of the fields matters. Trailing fields left out
    // keep their defaults: {200, "OK|..."} also means that the submission and the replay are both
    // taken.
    struct Replies {
        int versionStatus = 200;
        std::string versionBody;
        int submitStatus = 200;
        std::string submitBody = "OK";
        int replayStatus = 200;
        std::string replayBody = "OK";  // a service of today adds "|<result's number>|"
    };
    struct Upload {
        std::string target, contentType, body;
    };

    explicit FakeService(Replies replies) : replies_(std::move(replies)) {
        // The version request and the submission come to the same path and differ only in their
        // query. The exact version query gets the first reply and anything else counts as a
        // submission, so a misspelt version query shows up as a wrong reply.
        server_.Get("/cgi/version.pl", [this](const httplib::Request& req, httplib::Response& res) {
            // The raw target is used so that the tests see the query just as it was sent, before
            // any decoding. Without a '?', npos + 1 wraps to 0 and the whole target is kept.
            const std::string query = req.target.substr(req.target.find('?') + 1);
            std::lock_guard lock(mutex_);
            queries_.push_back(query);
            if (query == score_protocol::kVersionQuery) {
                res.status = replies_.versionStatus;
                res.set_content(replies_.versionBody, "text/plain");
            } else {
                res.status = replies_.submitStatus;
                res.set_content(replies_.submitBody, "text/plain");
            }
        });
        server_.Post("/cgi/replay.pl", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Recorded before the status is chosen, so refused uploads are counted as well.
            uploads_.push_back({req.target, req.get_header_value("Content-Type"), req.body});
            res.status = replies_.replayStatus;
            // The configured body goes out only with status 200; other statuses carry a fixed
            // error text.
            res.set_content(res.status == 200 ? replies_.replayBody : "ERR|replay|", "text/plain");
        });
        // Binding happens here and not on the thread, so the port is known to Root() as soon as
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeService() {
        // listen_after_bind() returns only after the server is stopped, so a join placed first
        // would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, which the caller can go through while the server is
    // still running.
    std::vector<std::string> Queries() {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    std::vector<Upload> Uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }

private:
    Replies replies_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the two lists below, which the server's threads fill and the test's thread reads. The
    // replies do not change after construction.
    std::mutex mutex_;
    std::vector<std::string> queries_;
    std::vector<Upload> uploads_;
};

// A socket that listens and never answers: connecting works, the reply never comes.
class SilentListener {
public:
    // Binds but does not listen yet, so one class serves both failures: before Listen() a
    // connection is refused, after it the connection is made and stays unanswered.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The port was left at 0, which lets the system choose a free one; getsockname() reads
        // back which it was, in network byte order.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    // The kernel completes connections into the backlog by itself, so a client connects although
    // accept() is not called here.
    void Listen() { ::listen(fd_, 16); }
    int Fd() const { return fd_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A service that answers every request on a connection kept open (HTTP/1.1
// keep-alive) and tells whether the client has closed all it opened.
class KeepAliveService {
public:
    explicit KeepAliveService(std::string versionBody) : versionBody_(std::move(versionBody)) {
        listener_.Listen();
        thread_ = std::thread([this] { Serve(); });
    }
    ~KeepAliveService() {
        // Serve() looks at this flag between polls of at most 20 ms, so the join is short.
        stop_ = true;
        thread_.join();
    }
    std::string Root() const { return listener_.Root(); }
    // Waits at most `limit` until every connection the client opened is closed by it.
    bool AllClosedWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // open_ is also zero before the first client arrives, so at least one connection must
            // have been seen before zero can mean closed.
            if (opened_ > 0 && open_ == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    void Serve() {
        std::vector<int> connections;
        std::string pending;
        while (!stop_) {
            // Rebuilt on each round because the connections change. Entry 0 is the listener, and
            // the clients follow from entry 1.
            std::vector<pollfd> fds{{listener_.Fd(), POLLIN, 0}};
            for (int fd : connections) fds.push_back({fd, POLLIN, 0});
            // A time-out or an error leads back to the check of stop_.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                connections.push_back(::accept(listener_.Fd(), nullptr, nullptr));
                ++opened_;
                ++open_;
            }
            // A connection accepted just above is not in fds yet, so its data is read in the next
            // round.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // Zero bytes means that the client closed its end, which is the event
                // AllClosedWithin() waits for; an error is counted the same way.
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // The loop walks fds, a separate list, so removing from connections does not
                    // disturb it.
                    std::erase(connections, fds[i].fd);
                    --open_;
                    continue;
                }
                pending.append(buffer, static_cast<std::size_t>(n));
                // A GET has no body, so the blank line ends the request. The loop answers each
                // complete request in the buffer and leaves a partial one for the next read.
                for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                    // The position must lie before this request's end, or the query belongs to a
                    // later request. When the text is absent, npos is larger than any end and the
                    // result is false.
                    const bool version = pending.find(score_protocol::kVersionQuery) < end;
                    pending.erase(0, end + 4);
                    const std::string body = version ? versionBody_ : "OK";
                    // With the connection left open, the client can tell where the body ends only
                    // from Content-Length.
                    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                              "Connection: keep-alive\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body;
                    ::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        for (int fd : connections) ::close(fd);
    }

    std::string versionBody_;
    SilentListener listener_;
    std::atomic<bool> stop_{false};
    // opened_ counts the connections ever accepted and only grows, while open_ counts those open
    // now. Both are atomic because the test's thread reads them as Serve() changes them.
    std::atomic<int> opened_{0}, open_{0};
    std::thread thread_;
};

// Runs one submission to its end. The wait is an EXPECT because an ASSERT cannot be used in a
// function that returns a value; after a time-out the worker is still stopped and joined before
// its outcome is read.
Outcome RunWorker(ConnThrd& worker, const SubmissionInput& input, const std::string& root) {
    worker.Start(input, root);
    EXPECT_TRUE(worker.WaitFor(30s));
    worker.StopAndJoin();
    return worker.Poll();
}

// Difficulty 2 goes out as type=1 and so lands in the service's table 1.
const SubmissionInput kInput{2, "Mira", 4200, "Iceland"};
const std::string kToken = "0123456789ABCDEF";

TEST(ConnThrd, OutcomeFollowsTheFakeServicesReplies) {
    const std::string big(5000, 'x');
    struct Case {
        const char* what;
        FakeService::Replies replies;
        Outcome outcome;
        std::size_t queries;    // requests the service saw
        std::string sentToken;  // the p= field of the submission, when one was sent
    };
    // One query means that the version reply ended the run; two mean that the result was sent,
    // whatever the service answered. With one query sentToken is not looked at.
    const Case cases[] = {
        {"six fields", {200, "OK|Brimhollow|1|600|" + kToken + "|"}, Outcome::done, 2, kToken},
        {"four bars: empty token", {200, "OK|Brimhollow|1|" + kToken}, Outcome::done, 2, ""},
        {"small ok", {200, "ok|Brimhollow|1|600|" + kToken + "|"}, Outcome::failed, 1, ""},
        {"version error status", {503, "OK|a|b|c|" + kToken + "|"}, Outcome::failed, 1, ""},
        {"oversize version reply", {200, "OK|a|b|c|" + kToken + "|" + big}, Outcome::failed, 1, ""},
        {"submission error status",
         {200, "OK|a|b|c|" + kToken + "|", 500, "OK"}, Outcome::failed, 2, kToken},
        {"submission refused", {200, "OK|a|b|c|" + kToken + "|", 403, "ERR|token|"},
         Outcome::failed, 2, kToken},
        {"oversize submission reply", {200, "OK|a|b|c|" + kToken + "|", 200, big},
         Outcome::failed, 2, kToken},
        {"submission reply body not needed", {200, "OK|a|b|c|" + kToken + "|", 204, ""},
         Outcome::done, 2, kToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService fake(c.replies);
        ConnThrd worker;
        EXPECT_EQ(RunWorker(worker, kInput, fake.Root()), c.outcome);
        const std::vector<std::string> queries = fake.Queries();
        // Must be an ASSERT, as the lines below index into the list.
        ASSERT_EQ(queries.size(), c.queries);
        EXPECT_EQ(queries[0], score_protocol::kVersionQuery);
        EXPECT_EQ(worker.RequestsMade().size(), c.queries);
        if (c.queries == 2) {
            const std::string prefix(score_protocol::kSubmitQueryPrefix);
            ASSERT_TRUE(queries[1].starts_with(prefix));
            // Decoded with the service's own codec and compared with the composed message, so
            // encoder and decoder are checked against each other.
            const auto message = scores::DecodeServiceText(queries[1].substr(prefix.size()));
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(*message, ComposeServiceMessage(kInput, c.sentToken));
        }
    }
}

TEST(ConnThrd, TheReplayGoesUpAfterADoneSubmissionAndAFailureOnlyKeepsIt) {
    using Replay = ConnThrd::ReplayOutcome;
    // The zero byte and the 255 show that the replay is sent by its length as raw bytes; handled
    // as C text it would end after "BHRP".
    const std::vector<std::uint8_t> replay = {'B', 'H', 'R', 'P', 0, 1, 2, 255};
    const std::string body(replay.begin(), replay.end());
    const std::string version = "OK|a|b|c|" + kToken + "|";
    struct Case {
        const char* what;
        FakeService::Replies replies;
        bool withReplay;
        Outcome outcome;
        std::size_t uploads;
        Replay replay;
    };
    // A 409 counts as sent because the service already holds the replay, while a 500 leaves it
    // unsent for a later try. When the result itself is refused, no upload is made and nothing is
    // kept.
    const Case cases[] = {
        {"taken", {200, version, 200, "OK", 200}, true, Outcome::done, 1, Replay::sent},
        {"taken with its number", {200, version, 200, "OK", 200, "OK|7|"}, true, Outcome::done, 1, Replay::sent},
        {"already there", {200, version, 200, "OK", 409}, true, Outcome::done, 1, Replay::sent},
        {"refused", {200, version, 200, "OK", 500}, true, Outcome::done, 1, Replay::unsent},
        {"no replay to send", {200, version, 200, "OK", 200}, false, Outcome::done, 0, Replay::none},
        {"result not stored", {200, version, 403, "ERR|token|", 200}, true, Outcome::failed, 0, Replay::none},
    };
    // The service settings are shared by the whole process, so they are saved here and put back
    // after the loop.
    const ServiceSettings saved = CurrentServiceSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService fake(c.replies);
        SetServiceSettings({"https://pub.example", "https://pub.example", fake.Root()});
        ConnThrd worker;
        worker.Start(kInput, fake.Root(), c.withReplay ? replay : std::vector<std::uint8_t>());
        ASSERT_TRUE(worker.WaitFor(10s));
        EXPECT_EQ(worker.Poll(), c.outcome);
        EXPECT_EQ(worker.ReplayState(), c.replay);
        // With the result's number the table's page opens at the player's
        // row; the other tables' and an older service's stay as they were.
        const bool numbered = c.replies.replayBody != "OK" && c.replay == Replay::sent;
        // For difficulty 2 the address ends in "&type=1", with "&mine=7#mine" added once the
        // upload reply "OK|7|" has given a number. The case after that one expects the plain
        // ending again, so a number carried over would fail it.
        EXPECT_EQ(WorldPageUrl(kInput.difficulty).ends_with("&type=" + std::to_string(kInput.difficulty - 1) +
                                                            (numbered ? "&mine=7#mine" : "")),
                  true)
            << WorldPageUrl(kInput.difficulty);
        // Looks at the next table, wrapping from 3 to 1: difficulty 2 leads to 3, whose address
        // must end in "&type=2" without a number.
        EXPECT_TRUE(WorldPageUrl(kInput.difficulty % 3 + 1).ends_with("&type=" + std::to_string(kInput.difficulty % 3)));
        // The two GETs are as they were, whatever follows.
        const std::vector<std::string> queries = fake.Queries();
        ASSERT_EQ(queries.size(), 2u);
        EXPECT_EQ(queries[1], std::string(score_protocol::kSubmitQueryPrefix) +
                                  EncodeForService(ComposeServiceMessage(kInput, kToken)));
        const auto uploads = fake.Uploads();
        ASSERT_EQ(uploads.size(), c.uploads);
        if (c.uploads == 1) {
            EXPECT_EQ(uploads[0].target, "/cgi/replay.pl?p=" + kToken);
            EXPECT_EQ(uploads[0].body, body);
            EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
            // The token is a secret: the request list does not show it.
            const auto made = worker.RequestsMade();
            // Version, submission and replay, in that order, so the upload is entry 2.
            ASSERT_EQ(made.size(), 3u);
            EXPECT_EQ(made[2].kind, "replay");
            EXPECT_EQ(made[2].url.find(kToken), std::string::npos);
        }
        // Taking the replay hands it over with its token, the pair that StartResend() needs; a
        // second call finds nothing.
        const std::optional<PendingReplay> unsent = worker.TakeUnsent();
        EXPECT_EQ(unsent.has_value(), c.replay == Replay::unsent);
        if (unsent) {
            EXPECT_EQ(unsent->token, kToken);
            EXPECT_EQ(unsent->bytes, replay);
            EXPECT_FALSE(worker.TakeUnsent());  // once
        }
    }
    SetServiceSettings(saved);
}

TEST(ConnThrd, AResendOnlyUploadsTheKeptReplay) {
    for (const int status : {200, 409, 503}) {
        SCOPED_TRACE(status);
        // The version body is empty, which would fail a normal run, so a done outcome shows that a
        // resend does not depend on the version request.
        FakeService fake({200, "", 200, "OK", status});
        ConnThrd worker;
        worker.StartResend({kToken, {1, 2, 3}}, fake.Root());
        ASSERT_TRUE(worker.WaitFor(10s));
        EXPECT_EQ(worker.Poll(), status == 503 ? Outcome::failed : Outcome::done);
        EXPECT_TRUE(fake.Queries().empty());
        ASSERT_EQ(fake.Uploads().size(), 1u);
        EXPECT_EQ(fake.Uploads()[0].body, std::string("\x01\x02\x03"));
    }
}

TEST(ConnThrd, TheConnectionIsClosedOnceTheWorkerIsDone) {
    // A service that keeps connections open would otherwise hold one of its
    // request threads for every player who has sent a result.
    struct Case {
        const char* what;
        std::string versionBody;
        Outcome outcome;
    };
    for (const Case& c : {Case{"sent", "OK|a|b|c|" + kToken + "|", Outcome::done},
                          Case{"refused", "ERR|busy|", Outcome::failed}}) {
        SCOPED_TRACE(c.what);
        // Declared before the worker, so the worker is destroyed first and the service outlives
        // it.
        KeepAliveService service(c.versionBody);
        ConnThrd worker;
        worker.Start(kInput, service.Root());
        ASSERT_TRUE(worker.WaitFor(30s));
        EXPECT_EQ(worker.Poll(), c.outcome);
        EXPECT_TRUE(service.AllClosedWithin(2s));  // the worker object still lives
    }
}

TEST(ConnThrd, UnreachableServiceFailsWithinTheTimeOuts) {
    // Holding the bound port keeps another process from listening on it during the test.
    SilentListener refused;  // bound, not listening: connections are refused
    SilentListener silent;
    silent.Listen();
    for (const std::string& root : {refused.Root(), silent.Root()}) {
        SCOPED_TRACE(root);
        ConnThrd worker;
        worker.SetTimeouts(300ms, 600ms);
        EXPECT_EQ(RunWorker(worker, kInput, root), Outcome::failed);
        const auto requests = worker.RequestsMade();
        // A failed version request is neither repeated nor followed by a submission.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, "version");
        // No HTTP reply arrived, so there is no status to report. The result is only compared with
        // "ok" because the two roots fail in different ways.
        EXPECT_EQ(requests[0].status, 0);
        EXPECT_NE(requests[0].result, "ok");
    }
}

TEST(ConnThrd, StopAndJoinAbortsAHangingRequest) {
    SilentListener silent;
    silent.Listen();
    ConnThrd worker;  // default time-outs: 10 s to connect, 20 s in all
    worker.Start(kInput, silent.Root());
    EXPECT_EQ(worker.Poll(), Outcome::running);
    EXPECT_FALSE(worker.WaitFor(200ms));
    // Times the stop alone. The limit of 5 s lies well below the 20 s total, so a worker that
    // merely ran into its own time-out would fail the check.
    const auto before = std::chrono::steady_clock::now();
    worker.StopAndJoin();
    // The progress callback sees the stop at least once a second.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(worker.Poll(), Outcome::failed);
    EXPECT_EQ(worker.RequestsMade().at(0).result, "stopped");
}

TEST(ConnThrd, SendsToTheRealServiceAndTheRowIsStored) {
    const auto db = std::filesystem::temp_directory_path() /
                    ("brim_worker_" + std::to_string(::getpid()) + ".db");
    {
        scores::ScoreService service({db.string()});
        scores::HttpFrontEnd front(service, {"127.0.0.1", 0, 2});
        // Binding before the thread starts gives the real port for the requested 0, so the worker
        // has an address to call.
        const int port = front.Bind();
        ASSERT_GT(port, 0);
        std::thread serve([&] { front.Run(); });
        ConnThrd worker;
        for (int i = 0; i < 2; ++i) {  // a second Start reuses the slot
            EXPECT_EQ(RunWorker(worker, kInput, "http://127.0.0.1:" + std::to_string(port)),
                      Outcome::done);
        }
        // Both runs send the same result, and two rows are expected: the service does not merge
        // equal results.
        const auto rows = service.Store().Top(1, 10);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, "Mira");
        EXPECT_EQ(rows[0].score, 4200);
        EXPECT_EQ(rows[0].country, "Iceland");
        // Two requests for each of the two runs: the list goes on growing when the worker is
        // started again.
        EXPECT_EQ(worker.RequestsMade().size(), 4u);
        // The thread uses front by reference, so it must be stopped and joined before this scope
        // destroys front and service.
        front.Stop();
        serve.join();
    }
    // SQLite can leave "-wal" and "-shm" files beside the database. They are removed after the
    // scope has closed the service, and a file that does not exist is no error for remove().
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
}

}  // namespace
