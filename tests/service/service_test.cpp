/*
 * Checks the score service, from its text decoder and validator up to whole requests handled in
 * process, with no network between. The plain tests call the parsing, escaping, encoding, rate and
 * key code directly. The ServiceTest cases run once per store and share a fixture whose clock and
 * log are plain members, so a test moves time by changing a variable. A typical path asks for a
 * token, submits a result with it, uploads a replay with the same token, then plays the checking
 * worker by taking and finishing jobs on the store. A test that changes the store behind the
 * service's back must call StatusChanged before it reads a page through Handle.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec.h"
#include "net/conn_thread.h"
#include "page.h"
#include "score_service.h"
#include "support/postgres_server.h"

namespace {

using scores::SubmissionError;
using namespace std::chrono_literals;

// Thirty-two different symbols, the digits and capitals without I, L, O and U. It has the right
// form but no signing key made it, so the parser accepts it while a running service answers
// ERR|token|.
const std::string kToken = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A message as the game composes it, before encoding.
std::string Message(const std::string& fields) {
    // The encoder works on blocks of five bytes, so the message is filled up with '0' to a
    // multiple of five. A message of 71 bytes gets four zeros and becomes 75, one of 70 bytes gets
    // none. The validator checks this fill, so tests of a wrong fill must write their text without
    // this helper.
    std::string m = fields;
    while (m.size() % 5) m += '0';
    return m;
}

TEST(ServiceDecoder, DecodesWhatTheGameEncodes) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    // Starts at zero blocks, where the empty string must come back empty, and ends at 20 blocks,
    // which are 100 bytes.
    for (std::size_t blocks = 0; blocks <= 20; ++blocks) {
        std::string bytes(blocks * 5, '\0');
        // Masking to eight bits lets zero bytes and bytes above 0x7F turn up, which a decoder that
        // treats its output as a C string would lose.
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        EXPECT_EQ(scores::DecodeServiceText(EncodeForService(bytes)), bytes);
    }
}

TEST(ServiceDecoder, RejectsWhatIsNotWholeBlocksOfTheAlphabet) {
    // With a one-letter name the message is 70 bytes, already whole blocks, so it encodes to 14
    // times 8 = 112 symbols. The cases below are cut from or added to this text.
    const std::string good = EncodeForService(Message("type=0|name=A|score=1|key=K|p=" + kToken + "|add=|z="));
    // Asserted first because the cases below prove something only if the text they are made from
    // is accepted.
    ASSERT_EQ(scores::ParseSubmission(good).error, SubmissionError::none);
    // Rows that keep a multiple of eight symbols must fail on the alphabet or the limit, the
    // others on length. The last row is 33 whole blocks of an allowed symbol, so nothing but the
    // length limit can refuse it.
    const std::string cases[] = {
        good.substr(1),                   // not a multiple of eight symbols
        good + "0000000",
        "I" + good.substr(1),             // letters left out of the alphabet
        "L" + good.substr(1), "O" + good.substr(1), "U" + good.substr(1),
        "a" + good.substr(1),             // small letters
        good.substr(0, 8) + "=======",    // standard Base32 fill
        good.substr(0, 7) + "%",
        std::string(264, '0'),            // over the length limit
    };
    for (const std::string& c : cases) {
        EXPECT_EQ(scores::ParseSubmission(c).error, SubmissionError::encoding) << c;
    }
    // Empty text is zero whole blocks and so decodes without error. It is refused one step later,
    // because an empty message has no fields.
    EXPECT_EQ(scores::ParseSubmission("").error, SubmissionError::fields);
}

TEST(ServiceValidator, TableOfGoodAndHostileMessages) {
    const std::string p = "|p=" + kToken;
    // Holds a message as it stands after decoding, fill included, and the one error the parser
    // must give for it.
    struct Case {
        std::string message;
        SubmissionError error;
    };
    // The rows below a heading break the rule it names and are otherwise well formed, so the
    // expected error points at that rule. Limits are tried on both sides: a ten-byte name passes
    // and eleven bytes fail, -2147483648 passes and -2147483649 fails. The name with a zero byte
    // is built with an explicit length of 29, since the literal would otherwise end at that byte.
    // The fill rows skip Message, which would complete them: their 71 bytes need exactly four
    // zeros, and they carry six, a '1' or none.
    const Case cases[] = {
        // Good.
        {Message("type=0|name=Mira|score=4200|key=K" + p + "|add=Iceland|z="), SubmissionError::none},
        {Message("type=2|name=|score=0|key=K" + p + "|add=|z="), SubmissionError::none},
        {Message("type=1|name=Abcdefghij|score=-2147483648|key=K" + p + "|add=Abcdefghij|z="),
         SubmissionError::none},
        {Message("type=1|name=x|score=2147483647|key=K" + p + "|add=x|z="), SubmissionError::none},
        {Message("type=1|name=Ren\xE9<b>&|score=7|key=K" + p + "|add=S\xE3o|z="), SubmissionError::none},
        // The seven fields, in order, exactly once.
        {Message("name=A|type=0|score=1|key=K" + p + "|add=|z="), SubmissionError::fields},
        {Message("type=0|name=A|score=1|key=K" + p + "|add=|z=|x="), SubmissionError::fields},
        {Message("type=0|name=A|score=1|key=K" + p + "|z="), SubmissionError::fields},
        {Message("type=0|name=A|name=B|score=1|key=K" + p + "|add=|z="), SubmissionError::fields},
        {Message("type=0|Name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::fields},
        {Message("type:0|name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::fields},
        {Message("type=0|name=A|score=1|key=K" + p + "|add=|"), SubmissionError::fields},
        {"type=0", SubmissionError::fields},
        // Table 0..2, one digit.
        {Message("type=3|name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::table},
        {Message("type=-1|name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::table},
        {Message("type=01|name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::table},
        {Message("type=|name=A|score=1|key=K" + p + "|add=|z="), SubmissionError::table},
        // Score: a decimal int32 as the game writes it.
        {Message("type=0|name=A|score=2147483648|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=-2147483649|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=99999999999|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=+5|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=007|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=-0|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=1e3|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score= 1|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=|key=K" + p + "|add=|z="), SubmissionError::score},
        {Message("type=0|name=A|score=-|key=K" + p + "|add=|z="), SubmissionError::score},
        // Key.
        {Message("type=0|name=A|score=1|key=k" + p + "|add=|z="), SubmissionError::key},
        {Message("type=0|name=A|score=1|key=KK" + p + "|add=|z="), SubmissionError::key},
        {Message("type=0|name=A|score=1|key=" + p + "|add=|z="), SubmissionError::key},
        // Name and country: at most ten printable bytes.
        {Message("type=0|name=Abcdefghijk|score=1|key=K" + p + "|add=|z="), SubmissionError::name},
        {Message("type=0|name=A\tB|score=1|key=K" + p + "|add=|z="), SubmissionError::name},
        {Message(std::string("type=0|name=A\0B|score=1|key=K", 29) + p + "|add=|z="),
         SubmissionError::name},
        {Message("type=0|name=A\x7f|score=1|key=K" + p + "|add=|z="), SubmissionError::name},
        {Message("type=0|name=A\x85|score=1|key=K" + p + "|add=|z="), SubmissionError::name},
        {Message("type=0|name=A|score=1|key=K" + p + "|add=Abcdefghijk|z="), SubmissionError::country},
        {Message("type=0|name=A|score=1|key=K" + p + "|add=A\r\n|z="), SubmissionError::country},
        // Token: thirty-two symbols of the alphabet.
        {Message("type=0|name=A|score=1|key=K|p=|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=" + kToken.substr(1) + "|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=" + kToken + "0|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=" + kToken.substr(1) + "I|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=0123456789abcdefghjkmnpqrstvwxyz|add=|z="),
         SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=' OR 1=1 --                    |add=|z="),
         SubmissionError::token},
        // Fill: only the '0's the length needs.
        // (71 bytes before the fill.)
        {"type=0|name=AB|score=1|key=K" + p + "|add=|z=000000", SubmissionError::fill},
        {"type=0|name=AB|score=1|key=K" + p + "|add=|z=1", SubmissionError::fill},
        {"type=0|name=AB|score=1|key=K" + p + "|add=|z=", SubmissionError::fill},
    };
    for (const Case& c : cases) {
        // The streamed text is evaluated only when the check fails, so the second parse costs
        // nothing in a passing run.
        EXPECT_EQ(scores::ParseSubmissionMessage(c.message).error, c.error)
            << "'" << c.message << "' gave " << scores::ErrorName(scores::ParseSubmissionMessage(c.message).error);
    }
    // Index 2 is the good row with the lowest score and a ten-byte name, so the fields are read
    // back at their limits. A row added above it would shift this index.
    const auto good = scores::ParseSubmissionMessage(cases[2].message).submission;
    EXPECT_EQ(good.table, 1);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
    // spelled as one negated int literal.
    EXPECT_EQ(good.score, -2147483647 - 1);
    EXPECT_EQ(good.name, "Abcdefghij");
    EXPECT_EQ(good.token, kToken);
}

TEST(ServicePage, HtmlTextEscapesAndTurnsLatin1IntoUtf8) {
    // The two quote signs must be escaped as well as the angle brackets, because the same text is
    // also placed inside attribute values, such as the country filter's.
    EXPECT_EQ(scores::HtmlText("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
    // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives C3 A9, and 0xFF, the
    // highest, gives C3 BF.
    EXPECT_EQ(scores::HtmlText("Ren\xE9 \xFF"), "Ren\xC3\xA9 \xC3\xBF");
}

// ------------------------------------------------------------ the service

// Every case below runs on both stores: SQLite and PostgreSQL.
class ServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // Gives the test an empty store of its own and starts the service on it. A failed assertion
    // here makes GoogleTest skip the test body, so no test runs against a missing database;
    // TearDown still runs, with service_ null.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            auto& pg = test_support::PostgresServer::Shared();
            ASSERT_TRUE(pg.Ok()) << pg.Error();
            db_ = pg.NewDatabase();
            ASSERT_FALSE(db_.empty());
        } else {
            // The name of a parameterised test ends in "/sqlite", and the slash would make a
            // folder of it in the path. The process id in the file name keeps test processes that
            // run side by side apart.
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '_');  // "Case/sqlite"
            db_ = (std::filesystem::temp_directory_path() /
                   ("brim_service_" + std::to_string(::getpid()) + "_" + name + ".db"))
                      .string();
            // A process id can come round again, so a file left by a run that was killed may have
            // this very name.
            Remove();
        }
        service_ = Open();
    }
    // The service is destroyed before its files are removed. A PostgreSQL database is left to the
    // server that made it.
    void TearDown() override {
        service_.reset();
        if (GetParam() != "postgresql") Remove();
    }
    // Starts a service on db_, and may be called while another one runs on the same store. Two
    // instances opened with the default key accept each other's tokens; a different key makes a
    // stranger on the same data. The caller owns the result, and a store that cannot be opened or
    // written throws std::runtime_error.
    std::unique_ptr<scores::ScoreService> Open(int pageRows = 100, scores::TokenSigner::Key key = kKey) {
        scores::ServiceOptions options;
        options.dbPath = db_;
        // Tests step the clock by 61 seconds to end this lifetime, so the two numbers have to
        // change together.
        options.tokenLifetime = 60s;
        options.pageRows = pageRows;
        options.connections = 2;
        options.tokenKey = key;
        // Reads now_ through the fixture at each call, so one assignment in a test moves the time
        // of all instances opened here.
        options.now = [this] { return now_; };
        options.log = [this](const std::string& line) { log_.push_back(line); };
        return std::make_unique<scores::ScoreService>(options);
    }
    void Remove() {
        // In write-ahead mode SQLite keeps a log and a shared-memory file beside the database.
        // Removing the database alone would leave them for the next one of that name. Removing a
        // file that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_ + suffix);
    }
    // Gets a token the way the game does, from a version request. It uses EXPECT because the
    // ASSERT macros return without a value and so cannot stand in a function that returns one.
    // After a failure it hands back an empty string, and the submission that follows fails too.
    static std::string Token(scores::ScoreService& service) {
        const scores::Reply r = service.Handle("/cgi/version.pl?version&prg=Brimhollow");
        EXPECT_EQ(r.status, 200);
        const auto token = ParseVersionReply(r.body);
        EXPECT_TRUE(token && token->size() == 32) << r.body;
        return token.value_or("");
    }
    std::string Token() { return Token(*service_); }
    // Sends a result as the game does: the fields and token are composed, encoded and put in the
    // inf parameter. Tables count from 1 in SubmissionInput but from 0 in the store and in page
    // requests, so {2, "Mira", ...} is found under table 1.
    static scores::Reply Submit(scores::ScoreService& service, const SubmissionInput& input,
                                const std::string& token) {
        return service.Handle("/cgi/version.pl?hs&prg=Brimhollow&inf=" +
                              EncodeForService(ComposeServiceMessage(input, token)));
    }
    scores::Reply Submit(const SubmissionInput& input, const std::string& token) {
        return Submit(*service_, input, token);
    }
    // Takes the table number counted from 0, unlike SubmissionInput. The status and content type
    // are checked here, so callers look only at the body.
    static std::string PageOf(scores::ScoreService& service, int table) {
        const scores::Reply r =
            service.Handle("/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(table));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
        return r.body;
    }
    std::string PageOf(int table) { return PageOf(*service_, table); }
    // Any action other than "hide" means reverify. The result is that of Moderate: the table the
    // result belongs to, or -1 when nothing could be done. Building a std::string makes the
    // comparison one of text, not of pointers.
    int Admin(const char* action, std::int64_t id) {
        return service_->Store().Moderate(id, action == std::string("hide") ? scores::Moderation::hide
                                                                             : scores::Moderation::reverify,
                                          "test");
    }

    // Shared by the instances opened without a key of their own, which is what lets one take a
    // token that another issued.
    static constexpr scores::TokenSigner::Key kKey{1, 2, 3, 4, 5, 6, 7, 8};
    std::string db_;
    scores::TokenSigner::Clock::time_point now_ = scores::TokenSigner::Clock::now();
    std::vector<std::string> log_;
    // Declared last so that it is destroyed first: its callbacks use now_ and log_, which must
    // still exist while the service shuts down.
    std::unique_ptr<scores::ScoreService> service_;
};

// The lambda puts the store's name, not an index, at the end of the test name. SetUp builds the
// SQLite file name from that.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(ServiceTest, EachTokenCarriesOneSubmissionOnAnyInstance) {
    // A second instance with the same key and store: it takes the first's
    // tokens, and a token used at one is refused at the other.
    auto other = Open();
    const std::string token = Token();
    const SubmissionInput input{1, "Mira", 100, "Iceland"};
    // Spent at the other instance, not at the one that issued it, so the signature has to be
    // enough for acceptance without any memory of the issue.
    const scores::Reply first = Submit(*other, input, token);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "OK");
    // Both must refuse: the instance that took the result, and the one that issued the token and
    // learns of its use only through the shared store.
    for (scores::ScoreService* s : {service_.get(), other.get()}) {
        const scores::Reply replay = Submit(*s, input, token);
        EXPECT_EQ(replay.status, 403);
        EXPECT_EQ(replay.body, "ERR|token|");
    }
    EXPECT_EQ(Submit({1, "Mira", 100, "Iceland"}, Token(*other)).status, 200);
    // One result from each direction; the two refused replays added no row.
    EXPECT_EQ(service_->Store().Count(), 2);
}

TEST_P(ServiceTest, OnlyTokensSignedWithTheKeyAndNotExpiredAreTaken) {
    // Same store, other key, so only the signature can tell its tokens from those of service_.
    auto stranger = Open(100, scores::TokenSigner::Key{9});
    const std::string mine = Token(), theirs = Token(*stranger);
    std::string forged = mine;
    // Changes the last symbol to another one of the alphabet, '0' to '1' and anything else to '0'.
    // The token keeps its right form, so it has to be the signature check that refuses it.
    forged.back() = forged.back() == '0' ? '1' : '0';
    const std::string cases[] = {theirs, forged, std::string(32, '0')};
    for (const std::string& token : cases) {
        EXPECT_EQ(Submit({1, "X", 1, ""}, token).status, 403) << token;
    }
    // A flood of version requests keeps nothing, so it pushes out nobody's token.
    const std::string early = Token();
    for (int i = 0; i < 20000; ++i) service_->Handle("/cgi/version.pl?version&prg=Brimhollow");
    EXPECT_EQ(Submit({1, "Early", 1, ""}, early).status, 200);
    // One second past the 60-second lifetime. `mine` was issued before the step and never spent,
    // so age is the only reason left to refuse it.
    now_ += 61s;
    EXPECT_EQ(Submit({1, "Late", 1, ""}, mine).status, 403);
    // Only "Early" was stored; the refused submissions left no row.
    EXPECT_EQ(service_->Store().Count(), 1);
    // Shows that the clock step ended the old tokens and not the service's ability to issue new
    // ones.
    EXPECT_EQ(Submit({1, "Fresh", 1, ""}, Token()).status, 200);
}

scores::Reply Upload(scores::ScoreService& service, const std::string& token, std::string_view body,
                     std::string_view method = "POST") {
    // The token travels in the query and the replay is the raw body. The method can be changed to
    // try requests other than POST.
    return service.Handle(scores::Request{method, "/cgi/replay.pl?p=" + token, "", ""}, body);
}

// `inside` in a replay file's frame (its mark, length and CRC-32), which is
// all the service itself looks at; `size` pads it to that many bytes.
std::string Framed(std::string_view inside, std::size_t size = 0) {
    std::string bytes = "BHRP";
    bytes += '\x01';
    bytes += '\0';
    // The frame costs 14 bytes: 4 for the mark, 2 after it, 4 for the length and 4 for the CRC.
    // Framed("replay bytes") is therefore 26 bytes long. A size below what the content needs is
    // ignored, so content is never cut.
    const std::size_t length = std::max(size, 4 + 2 + 4 + inside.size() + 4);
    // The length goes lowest byte first and counts the whole file, itself and the CRC included: 26
    // is written as 1a 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((length >> (8 * i)) & 0xff);
    bytes += inside;
    // Leaves exactly four bytes for the CRC. For Framed("first", 2000) the 15 bytes so far are
    // filled with 'r' up to 1996.
    bytes.resize(length - 4, 'r');
    // Taken after the padding and before it is appended itself, so it covers the bytes in front of
    // it and no more.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xff);
    return bytes;
}

TEST_P(ServiceTest, AReplayGoesOnceWithItsResultsLiveToken) {
    const std::string token = Token();
    ASSERT_EQ(Submit({1, "Mira", 100, "Iceland"}, token).status, 200);
    const std::string unused = Token();
    std::string forged = token;
    // Swaps the last symbol for another valid one, so the refusal comes from the signature and not
    // from the form.
    forged.back() = forged.back() == '0' ? '1' : '0';
    struct Case {
        std::string token, method, body;
        int status;
        std::string reply;
    };
    // None of these refusals may use up the token, since the same one must carry a real upload
    // afterwards. The size row is one byte over 256 KiB.
    const Case refused[] = {
        {unused, "POST", "bytes", 404, "ERR|result|"},  // a live token with no result
        {forged, "POST", "bytes", 403, "ERR|token|"},
        {token, "GET", "", 405, "ERR|method|"},
        {token, "POST", "", 400, "ERR|body|"},
        {token, "POST", std::string(256 * 1024 + 1, 'x'), 413, "ERR|size|"},
    };
    for (const Case& c : refused) {
        const scores::Reply r = Upload(*service_, c.token, c.body, c.method);
        EXPECT_EQ(r.status, c.status) << c.token << " " << c.method << " " << c.body.size();
        EXPECT_EQ(r.body, c.reply);
    }
    // Exactly 256 KiB, the largest body accepted; together with the refused row above it fixes the
    // limit to the byte.
    const std::string replay = Framed("", 256 * 1024);
    // The answer names the result, for the game's link to its row.
    EXPECT_EQ(Upload(*service_, token, replay).body, "OK|1|");
    // Once, on any instance.
    auto other = Open();
    // A second, well-formed replay is refused both where the first arrived and at an instance that
    // never saw it, so the record has to be in the store.
    for (scores::ScoreService* s : {service_.get(), other.get()}) {
        const scores::Reply again = Upload(*s, token, Framed("other bytes"));
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(again.body, "ERR|replay|");
    }
    // The first upload's bytes are still there, unchanged by the refused ones.
    EXPECT_EQ(service_->Store().ReadReplay(1), replay);
    // Within the token's lifetime only.
    const std::string late = Token();
    ASSERT_EQ(Submit({1, "Late", 5, ""}, late).status, 200);
    now_ += 61s;
    // Age is checked before content: "bytes" is no replay and would give 400, but the expired
    // token answers 403 first.
    EXPECT_EQ(Upload(*service_, late, "bytes").status, 403);
}

TEST_P(ServiceTest, AJobIsLeasedToOneWorkerAndTakenAgainWhenItsLeaseEnds) {
    scores::ScoreStore& store = service_->Store();
    const std::string token = Token();
    ASSERT_EQ(Submit({2, "Mira", 100, "Iceland"}, token).status, 200);
    // The upload is what makes a job; a result without a replay gives the workers nothing to take.
    ASSERT_EQ(Upload(*service_, token, Framed("replay bytes")).status, 200);
    // A lease that has already run out stands for a worker that died.
    const auto dead = store.TakeJob(0, "dead", -1s);
    ASSERT_TRUE(dead);
    EXPECT_EQ(dead->replay, Framed("replay bytes"));
    EXPECT_EQ(dead->name, "Mira");
    EXPECT_EQ(dead->country, "Iceland");
    EXPECT_EQ(dead->score, 100);
    // Submitted as table 2, which the store counts as 1.
    EXPECT_EQ(dead->table, 1);
    const auto live = store.TakeJob(0, "live", 60s);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->id, dead->id);
    // Taking a job counts as an attempt even when the worker never reports, so the lapsed lease is
    // number 1 and this one number 2.
    EXPECT_EQ(live->attempts, 2);
    EXPECT_FALSE(store.TakeJob(0, "third", 60s));  // leased: nobody else takes it
    // Only the holder renews; renewed, a short lease still keeps it.
    EXPECT_FALSE(store.RenewLease(*dead, "dead", 60s));
    EXPECT_TRUE(store.RenewLease(*live, "live", 60s));
    EXPECT_FALSE(store.TakeJob(0, "third", 60s));
    // The worker that lost its lease reports nothing; the holder does, once.
    EXPECT_EQ(store.FinishJob(*dead, "dead", scores::JobOutcome::rejected, 0, "late"), -1);
    // FinishJob returns the table whose listing changed, here 1, or -1 when the report changed
    // nothing. A worker without a valid lease gets -1, and so does a second report on a finished
    // job.
    EXPECT_EQ(store.FinishJob(*live, "live", scores::JobOutcome::verified, 0, ""), 1);
    EXPECT_EQ(store.FinishJob(*live, "live", scores::JobOutcome::rejected, 0, "again"), -1);
    EXPECT_FALSE(store.TakeJob(0, "third", 60s));
    // With pending rows hidden, the row that Top still returns must be the verified one. This
    // shows that the verdict accepted above stuck and neither refused report replaced it.
    store.ListPending(false);
    ASSERT_EQ(store.Top(1, 10).size(), 1u);
}

TEST_P(ServiceTest, AJobForAnotherLogicVersionWaitsForAWorkerOfThatVersion) {
    scores::ScoreStore& store = service_->Store();
    const std::string token = Token();
    ASSERT_EQ(Submit({1, "Mira", 100, ""}, token).status, 200);
    ASSERT_EQ(Upload(*service_, token, Framed("replay")).status, 200);
    // The first argument is the worker's logic version. A new job is bound to none, so a worker of
    // version 7 may take it.
    const auto job = store.TakeJob(7, "v7", 60s);
    ASSERT_TRUE(job);
    // The outcome `waiting` stores the version the job needs. From here on workers of versions 7
    // and 0 get nothing and only version 8 is handed the job; 0 does not mean any version.
    EXPECT_EQ(store.FinishJob(*job, "v7", scores::JobOutcome::waiting, 8, "needs logic version 8"), 0);
    EXPECT_FALSE(store.TakeJob(7, "v7", 60s));
    EXPECT_FALSE(store.TakeJob(0, "none", 60s));
    const auto retaken = store.TakeJob(8, "v8", 60s);
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->id, job->id);
    // A lost checker puts the job back for anyone.
    EXPECT_EQ(store.FinishJob(*retaken, "v8", scores::JobOutcome::retry, 0, ""), -1);
    EXPECT_TRUE(store.TakeJob(0, "any", 60s));
}

TEST_P(ServiceTest, ListingShowsVerifiedAndOnRequestPendingButNeverRejected) {
    scores::ScoreStore& store = service_->Store();
    // The rejected score is by far the highest, so if it were listed it would lead the table. The
    // names also serve as replay contents, so a download can be matched to its row.
    const SubmissionInput inputs[] = {{1, "Verified", 10, ""}, {1, "Pending", 20, ""}, {1, "Rejected", 99999999, ""}};
    for (const SubmissionInput& in : inputs) {
        const std::string token = Token();
        ASSERT_EQ(Submit(in, token).status, 200);
        ASSERT_EQ(Upload(*service_, token, Framed(in.name)).status, 200);
    }
    // Jobs come out in upload order, so results 1, 2 and 3 become verified, waiting and rejected
    // in turn.
    for (const auto outcome : {scores::JobOutcome::verified, scores::JobOutcome::waiting, scores::JobOutcome::rejected}) {
        const auto job = store.TakeJob(0, "w", 60s);
        ASSERT_TRUE(job);
        EXPECT_EQ(store.FinishJob(*job, "w", outcome, 3, "why"), 0);
        // The verdict went straight to the store, and this tells the service that its page of
        // table 0 is out of date.
        service_->StatusChanged(0);
    }
    // This is result 4. Its name holds a quote, angle brackets, a backslash and a Latin-1 letter,
    // to try the escaping of the JSON below.
    ASSERT_EQ(Submit({1, "\"<x>\\\xE9", 5, ""}, Token()).status, 200);  // no replay: pending
    for (const bool pending : {false, true}) {
        store.ListPending(pending);
        service_->StatusChanged(0);
        const std::string page = PageOf(0);
        EXPECT_NE(page.find("Verified</td><td></td><td class=\"n\">10</td>"), std::string::npos) << page;
        EXPECT_EQ(page.find("<td>Pending</td>") != std::string::npos, pending);
        EXPECT_EQ(page.find("Rejected"), std::string::npos);
        // Each listed replay downloads; others (a pending one when not listed) do not.
        for (const int id : {1, 2, 3}) {
            const scores::Reply r = service_->Handle("/cgi/replay.pl?id=" + std::to_string(id));
            // Result 1 can be downloaded in both rounds, result 2 only while pending rows are
            // listed, result 3 in neither. A hidden replay answers 404, as if it did not exist.
            const bool listed = id == 1 || (id == 2 && pending);
            ASSERT_EQ(r.status, listed ? 200 : 404) << id;
            EXPECT_EQ(page.find("href=\"/cgi/replay.pl?id=" + std::to_string(id) + "\"") != std::string::npos, listed);
            if (!listed) continue;
            EXPECT_EQ(r.contentType, "application/x-brimhollow-replay");
            EXPECT_EQ(r.fileName, "brimhollow-" + std::to_string(id) + ".bhreplay");
            EXPECT_EQ(r.body, Framed(id == 1 ? "Verified" : "Pending"));
        }
    }
    // The loop ended with pending rows listed, so three are expected: Pending with 20, Verified
    // with 10 and the quoted name with 5. The time is checked only by its first two digits, which
    // keeps the test free of the clock.
    const scores::Reply json = service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=0&format=json");
    EXPECT_EQ(json.contentType, "application/json");
    EXPECT_TRUE(json.body.starts_with(
        "{\"table\":0,\"results\":[{\"rank\":1,\"name\":\"Pending\",\"country\":\"\",\"score\":20,"
        "\"status\":\"pending\",\"time\":\"20"))
        << json.body;
    EXPECT_NE(json.body.find("\"replay\":\"/cgi/replay.pl?id=2\",\"id\":2,\"level\":null,\"seconds\":null}"),
              std::string::npos);
    EXPECT_NE(json.body.find("{\"rank\":2,\"name\":\"Verified\""), std::string::npos);
    EXPECT_NE(json.body.find("\"name\":\"\\u0022\\u003cx\\u003e\\u005c\xC3\xA9\""), std::string::npos) << json.body;
    EXPECT_NE(json.body.find("\"replay\":null,\"id\":4,\"level\":null,\"seconds\":null}],\"total\":3,\"page\":1,"
                             "\"pages\":1}"),
              std::string::npos)
        << json.body;
    // An id that is not a number is a malformed request, 400, unlike a number that names nothing
    // listed, which is 404.
    EXPECT_EQ(service_->Handle("/cgi/replay.pl?id=x").status, 400);
}

TEST_P(ServiceTest, RowsOfTheFirstSchemaStayListedAsPendingAfterTheUpgrade) {
    // The running service has already given its store the current schema. It is closed first, and
    // the old schema is then built in an empty database or file.
    service_.reset();
    // A database as the first release of the service left it.
    if (GetParam() == "postgresql") {
        db_ = test_support::PostgresServer::Shared().NewDatabase();
        ASSERT_FALSE(db_.empty());
        // The database name is the part of the connection URL after its last slash.
        const std::string database = db_.substr(db_.rfind('/') + 1);
        ASSERT_TRUE(test_support::PostgresServer::Shared().Execute(
            database,
            "CREATE TABLE brim_schema(version INTEGER NOT NULL, started TIMESTAMPTZ);"
            "INSERT INTO brim_schema VALUES(1, now());"
            "CREATE TABLE results(id BIGSERIAL PRIMARY KEY, tbl SMALLINT NOT NULL CHECK (tbl BETWEEN 0 AND 2),"
            " name BYTEA NOT NULL, score INTEGER NOT NULL, country BYTEA NOT NULL, token TEXT NOT NULL UNIQUE,"
            " received TIMESTAMPTZ NOT NULL DEFAULT now());"
            "CREATE INDEX results_rank ON results(tbl, score DESC, id);"
            "CREATE FUNCTION brim_results_changed() RETURNS trigger LANGUAGE plpgsql AS $$"
            " BEGIN PERFORM pg_notify('brim_results', NEW.tbl::text); RETURN NULL; END $$;"
            "CREATE TRIGGER results_changed AFTER INSERT ON results"
            " FOR EACH ROW EXECUTE FUNCTION brim_results_changed();"
            "INSERT INTO results(tbl, name, score, country, token) VALUES(0, 'Old', 77, 'Oz', 'old-token');"));
    } else {
        Remove();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE results(id INTEGER PRIMARY KEY, tbl INTEGER NOT NULL CHECK(tbl BETWEEN 0 AND 2),"
                               " name BLOB NOT NULL, score INTEGER NOT NULL, country BLOB NOT NULL,"
                               " token TEXT NOT NULL UNIQUE, received INTEGER NOT NULL);"
                               "CREATE INDEX results_rank ON results(tbl, score DESC, id);"
                               "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
                               "INSERT INTO results VALUES(1, 0, 'Old', 77, 'Oz', 'old-token', 1700000000);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (int start = 0; start < 2; ++start) {  // the second start finds nothing to do
        service_ = Open();
        std::vector<scores::ResultRow> rows;
        // Table -1 means all tables and no status means any, so a row lost or doubled by the
        // upgrade would show in the count.
        ASSERT_TRUE(service_->Store().ListResults(-1, std::nullopt, 10, rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, "Old");
        EXPECT_EQ(rows[0].status, scores::ResultStatus::pending);
        EXPECT_FALSE(rows[0].hasReplay);
        EXPECT_NE(PageOf(0).find("<td>Old</td><td>Oz</td>"), std::string::npos);
        service_.reset();
    }
    // Listing the old row is not enough: a new result and its replay must go through too, and the
    // first schema has no place for a replay.
    service_ = Open();
    const std::string token = Token();
    ASSERT_EQ(Submit({1, "New", 5, ""}, token).status, 200);
    EXPECT_EQ(Upload(*service_, token, Framed("replay")).status, 200);
}

TEST_P(ServiceTest, PastTheReplayBudgetUploadsAreRefusedUntilARejectionMakesRoom) {
    scores::ScoreStore& store = service_->Store();
    // Room for one replay of 2000 bytes but not two, since 4000 is over 3000.
    store.ReplayBudget(3000);
    std::vector<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        tokens.push_back(Token());
        ASSERT_EQ(Submit({1, "P" + std::to_string(i), 10 + i, ""}, tokens.back()).status, 200);
    }
    ASSERT_EQ(Upload(*service_, tokens[0], Framed("first", 2000)).status, 200);
    // Tried twice because the refusal must be repeated while its log line, which names the option
    // to raise, is written once.
    for (int again = 0; again < 2; ++again) {
        const scores::Reply full = Upload(*service_, tokens[1], Framed("second", 2000));
        EXPECT_EQ(full.status, 507);
        EXPECT_EQ(full.body, "ERR|full|");
    }
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.find("--replay-budget") != std::string::npos; }),
              1);
    // Junk takes no room: it is judged at once, and only its digest and
    // size are kept.
    const scores::Reply junk = Upload(*service_, tokens[2], std::string(2500, 'j'));
    EXPECT_EQ(junk.status, 400);
    EXPECT_EQ(junk.body, "ERR|damaged|");
    // The junk file counted as this result's one upload, so even a well-formed one is now too
    // late.
    EXPECT_EQ(Upload(*service_, tokens[2], Framed("late")).status, 409);
    std::vector<scores::ResultRow> rows;
    ASSERT_TRUE(store.ListResults(-1, scores::ResultStatus::rejected, 10, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "P2");
    EXPECT_EQ(rows[0].reason, "damaged file: not a Brimhollow replay");
    // A checked replay found bad gives its room back.
    const auto job = store.TakeJob(0, "w", 60s);
    ASSERT_TRUE(job);
    ASSERT_EQ(store.FinishJob(*job, "w", scores::JobOutcome::rejected, 0, "damaged file: x"), 0);
    // The earlier 507 answers did not use up this token's upload, and after the rejection the kept
    // bytes are back to 0, so 2000 fit.
    EXPECT_EQ(Upload(*service_, tokens[1], Framed("second", 2000)).status, 200);
    EXPECT_FALSE(store.ReadReplay(job->resultId));
    // -1 because the rejection removed the stored bytes, and a result without them cannot be put
    // back in the queue.
    EXPECT_EQ(Admin("reverify", job->resultId), -1);  // nothing left to check
}

TEST_P(ServiceTest, AVerifiedGameGoesToTheFirstResultAndASecondIsRejected) {
    scores::ScoreStore& store = service_->Store();
    for (const char* name : {"First", "Copy", "Other"}) {
        const std::string token = Token();
        ASSERT_EQ(Submit({1, name, 10, ""}, token).status, 200);
        ASSERT_EQ(Upload(*service_, token, Framed(name)).status, 200);
    }
    // Built with an explicit length because the identity is raw bytes with zeros inside, at which
    // a plain C string would end. It must be stored and compared whole.
    const std::string game("\x07\x00\x00\x00\x01game", 10), other = "another game";
    // Finishes the next job as verified with the given game identity. If there is no job it
    // returns -2, which FinishJob's table numbers and its -1 cannot be mistaken for.
    auto finish = [&](const std::string& identity) {
        const auto job = store.TakeJob(0, "w", 60s);
        EXPECT_TRUE(job);
        return job ? store.FinishJob(*job, "w", scores::JobOutcome::verified, 0, "", identity) : -2;
    };
    EXPECT_EQ(finish(game), 0);
    // Reported as verified like the first, and 0 says only that table 0 changed. The rows below
    // show that the store itself turned this one into a rejection.
    EXPECT_EQ(finish(game), 0);
    EXPECT_EQ(finish(other), 0);
    std::vector<scores::ResultRow> rows;
    ASSERT_TRUE(store.ListResults(-1, std::nullopt, 10, rows));
    ASSERT_EQ(rows.size(), 3u);
    for (const scores::ResultRow& row : rows) {
        const bool copy = row.name == "Copy";
        EXPECT_EQ(row.status, copy ? scores::ResultStatus::rejected : scores::ResultStatus::verified) << row.name;
        EXPECT_EQ(row.reason, copy ? "the same game as result 1" : "") << row.name;
    }
    // Checked again, the first keeps its game.
    ASSERT_EQ(store.Moderate(1, scores::Moderation::reverify, "again"), 0);
    EXPECT_EQ(finish(game), 0);
    ASSERT_TRUE(store.ListResults(-1, scores::ResultStatus::verified, 10, rows));
    // First and Other; the rejected copy stays out.
    EXPECT_EQ(rows.size(), 2u);
}

TEST_P(ServiceTest, AStoreOfThePreviousSchemaDropsRejectedBodiesAndChecksItsVerifiedGamesAgain) {
    // Results and replays as the previous schema holds them.
    scores::ScoreStore& store = service_->Store();
    // The rows are made through the current service, and the schema is then taken back by hand.
    // That spares the test a full copy of the older tables.
    for (const char* name : {"Good", "Bad"}) {
        const std::string token = Token();
        ASSERT_EQ(Submit({1, name, 10, ""}, token).status, 200);
        ASSERT_EQ(Upload(*service_, token, Framed(name)).status, 200);
    }
    for (const auto outcome : {scores::JobOutcome::verified, scores::JobOutcome::rejected}) {
        const auto job = store.TakeJob(0, "w", 60s);
        ASSERT_TRUE(job);
        ASSERT_EQ(store.FinishJob(*job, "w", outcome, 0, outcome == scores::JobOutcome::rejected ? "another name" : ""),
                  0);
    }
    // The service must let go of the store before its tables are altered from outside.
    service_.reset();
    if (GetParam() == "postgresql") {
        // Takes back the last schema step and lowers the stored version to match, so the next
        // start runs that step again. Each replay is given a body, the rejected one's too, so that
        // the upgrade has something to drop.
        ASSERT_TRUE(test_support::PostgresServer::Shared().Execute(
            db_.substr(db_.rfind('/') + 1),
            "DROP TABLE games; DROP INDEX replays_kept;"
            "ALTER TABLE replays DROP COLUMN size, DROP COLUMN digest, DROP COLUMN kept;"
            "UPDATE replays SET bytes = 'the body';"
            "UPDATE brim_schema SET version = version - 1;"));  // the last step undone
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* version = nullptr;
        // SQLite keeps this number in the database file itself, and here it holds the schema
        // version. The test lowers it relative to what it reads, so it is not tied to one fixed
        // number.
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
        ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
        const int last = sqlite3_column_int(version, 0);
        // An unfinished statement could block the DROP statements that follow and would keep
        // sqlite3_close from closing the database.
        sqlite3_finalize(version);
        EXPECT_EQ(sqlite3_exec(db,
                               ("DROP TRIGGER replay_bytes_in; DROP TRIGGER replay_bytes_out;"
                                "DROP TRIGGER replay_bytes_change; DROP TABLE replay_bytes;"
                                "DROP TABLE games; DROP INDEX replays_kept;"
                                "ALTER TABLE replays DROP COLUMN size; ALTER TABLE replays DROP COLUMN digest;"
                                "ALTER TABLE replays DROP COLUMN kept; UPDATE replays SET bytes = 'the body';"
                                "PRAGMA user_version = " + std::to_string(last - 2) + ";")  // the last two steps undone
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Opening the store is what runs the upgrade.
    service_ = Open();
    scores::ScoreStore& upgraded = service_->Store();
    std::vector<scores::ResultRow> rows;
    ASSERT_TRUE(upgraded.ListResults(-1, std::nullopt, 10, rows));
    ASSERT_EQ(rows.size(), 2u);
    for (const scores::ResultRow& row : rows) {
        const bool good = row.name == "Good";
        EXPECT_EQ(row.status, good ? scores::ResultStatus::verified : scores::ResultStatus::rejected) << row.name;
        EXPECT_EQ(row.hasReplay, good) << row.name;  // the rejected one's body is gone
    }
    // The verified one is checked again to learn its game, listed meanwhile.
    const auto job = upgraded.TakeJob(0, "w", 60s);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "Good");
    EXPECT_EQ(job->replay, "the body");
    EXPECT_FALSE(upgraded.TakeJob(0, "w", 60s));
    // With pending rows hidden the result is still on the table, so queuing it again did not take
    // its verified status away.
    upgraded.ListPending(false);
    EXPECT_EQ(upgraded.Top(0, 10).size(), 1u);
}

TEST_P(ServiceTest, HostileRequestsGetAnErrorStatusAndStoreNothing) {
    struct Case {
        std::string method, target;
        int status;
    };
    // A live token, used in two of the refused requests, so they fail for the reason under test
    // and not for want of a token.
    const std::string token = Token();
    // The percent-encoded inf is refused because that parameter is not percent-decoded, and '%' is
    // outside the alphabet. The HEAD row carries a complete, valid result: answering it like a GET
    // would store the result and spend the token.
    const Case cases[] = {
        {"GET",
         "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
             EncodeForService(Message("type=7|name=A|score=1|key=K|p=" + token + "|add=|z=")),
         400},
        {"GET", "/cgi/version.pl?hs&prg=Brimhollow&inf=%41%42", 400},
        {"GET", "/cgi/version.pl?hs&prg=Brimhollow&inf=", 400},
        {"GET", "/cgi/version.pl?prg=Brimhollow&show&type=3", 400},
        {"GET", "/cgi/version.pl?prg=Brimhollow&show&type=", 400},
        {"GET", "/cgi/version.pl?prg=Brimhollow&show&type=00", 400},
        {"GET", "/cgi/version.pl?prg=Other&show&type=0", 400},
        {"GET", "/cgi/version.pl", 400},
        {"GET", "/cgi/../etc/passwd", 404},
        {"GET", "/cgi/version.pl/x?version&prg=Brimhollow", 404},
        // Only GET issues tokens or stores results.
        {"HEAD", "/cgi/version.pl?version&prg=Brimhollow", 405},
        {"POST", "/cgi/version.pl?version&prg=Brimhollow", 405},
        {"HEAD",
         "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
             EncodeForService(ComposeServiceMessage({1, "Head", 1, ""}, token)),
         405},
        {"DELETE", "/cgi/version.pl?prg=Brimhollow&show&type=0", 405},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(service_->Handle(scores::Request{c.method, c.target, "", ""}).status, c.status)
            << c.method << " " << c.target;
    }
    // Counted in the store itself, since an error status alone would not prove that nothing was
    // written.
    EXPECT_EQ(service_->Store().Count(), 0);
    EXPECT_EQ(Submit({1, "Fine", 5, ""}, token).status, 200);  // the token was not used up
}

TEST_P(ServiceTest, PageListsTheBestRowsEscapedWithTiesInArrivalOrder) {
    // Replaces the instance from SetUp with one on the same store; the new one is up before the
    // old is destroyed.
    service_ = Open(/*pageRows=*/3);
    EXPECT_NE(PageOf(0).find("No results yet"), std::string::npos);
    // The first four belong to table 0 and the page holds three, so the lowest score falls off.
    // Two rows tie at 50 and must stay in the order they were sent.
    const SubmissionInput inputs[] = {
        {1, "Low", 10, "A"}, {1, "First", 50, "B"}, {1, "<b>x&", 50, "\"'\xE9"}, {1, "Top", 90, "C"},
        {2, "Other", 999, "D"},
    };
    for (const SubmissionInput& in : inputs) ASSERT_EQ(Submit(in, Token()).status, 200);
    const std::string page = PageOf(0);
    const std::size_t top = page.find("<td>Top</td>");
    const std::size_t first = page.find("<td>First</td>");
    const std::size_t escaped = page.find("<td>&lt;b&gt;x&amp;</td><td>&quot;&#39;\xC3\xA9</td>");
    ASSERT_NE(top, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(escaped, std::string::npos) << page;
    EXPECT_LT(top, first);
    EXPECT_LT(first, escaped);
    EXPECT_EQ(page.find("Low"), std::string::npos);  // fourth: beyond the page's rows
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // Its score of 999 would lead this page if results were mixed across tables; it belongs to the
    // next one.
    EXPECT_EQ(page.find("Other"), std::string::npos);
    for (int t = 0; t < 3; ++t) {
        EXPECT_NE(page.find("href=\"/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(t) + "\""),
                  std::string::npos);
    }
    // A new result shows on the next page request.
    ASSERT_EQ(Submit({1, "Newest", 95, ""}, Token()).status, 200);
    EXPECT_NE(PageOf(0).find("<td>Newest</td>"), std::string::npos);
    EXPECT_NE(PageOf(1).find("<td>Other</td>"), std::string::npos);
    // Extremes of the score and every byte a name may hold come back as sent.
    ASSERT_EQ(Submit({3, "\xA0\xFF~ ", -2147483647 - 1, "\x20"}, Token()).status, 200);
    const auto rows = service_->Store().Top(2, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "\xA0\xFF~ ");
    EXPECT_EQ(rows[0].score, -2147483647 - 1);
}

// The world table as players read it: pages of pageRows, ties sharing a
// rank across a page's edge, the filters, a score's rank and the player's
// own row.
TEST_P(ServiceTest, PagesRanksFiltersAndThePlayersRow) {
    service_ = Open(/*pageRows=*/3);
    scores::ScoreStore& store = service_->Store();
    // Ids 1..7 in this order; 80 ties across the first page's edge.
    const SubmissionInput inputs[] = {
        {1, "Ann", 90, "DE"},  {1, "Bob", 80, "Peru"}, {1, "Cid", 80, "de"},  {1, "Dee", 80, "FR"},
        {1, "Eve", 70, "De"},  {1, "Fay", 60, "FR"},   {1, "Gus", 50, "S\xE3o"},
    };
    for (const SubmissionInput& in : inputs) {
        const std::string token = Token();
        ASSERT_EQ(Submit(in, token).status, 200);
        // Only these two have replays and so jobs, which makes them the only verified rows; the
        // other five stay pending without a replay.
        if (in.name == "Ann" || in.name == "Dee") {
            ASSERT_EQ(Upload(*service_, token, Framed(in.name)).status, 200);
        }
    }
    while (const auto job = store.TakeJob(0, "w", 60s)) {
        // The play is recorded before the job is finished. The length is given in ticks, 75 to the
        // second: 75 * 125 ticks are 125 seconds, shown below as 2:05.
        ASSERT_TRUE(store.RecordPlay(job->resultId, 4, 75 * 125));
        store.FinishJob(*job, "w", scores::JobOutcome::verified, 0, "");
    }
    service_->StatusChanged(0);
    auto page = [&](const std::string& extra) {
        const scores::Reply r = service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=0" + extra);
        EXPECT_EQ(r.status, 200) << extra;
        return r.body;
    };
    auto json = [&](const std::string& extra) { return page("&format=json" + extra); };
    const std::string first = json("");
    // Seven rows at three to a page make three pages, the last with a single row.
    EXPECT_NE(first.find("\"total\":7,\"page\":1,\"pages\":3}"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"rank\":2,\"name\":\"Cid\""), std::string::npos) << first;
    // Dee ties Bob and Cid on the next page: the same rank.
    const std::string second = json("&page=2");
    EXPECT_NE(second.find("{\"rank\":2,\"name\":\"Dee\""), std::string::npos) << second;
    EXPECT_NE(second.find("{\"rank\":5,\"name\":\"Eve\""), std::string::npos) << second;
    EXPECT_NE(second.find("\"page\":2,"), std::string::npos);
    // Past the last page: the last.
    EXPECT_NE(json("&page=99").find("\"name\":\"Gus\""), std::string::npos);
    // Verified games show their level and time; the rest never gold.
    const std::string html = page("&page=2");
    EXPECT_NE(html.find("Dee</td><td>FR</td><td class=\"n\">80</td><td class=\"n\">4</td><td class=\"n\">2:05</td>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("Page 2 of 3"), std::string::npos);
    EXPECT_NE(html.find("href=\"/cgi/version.pl?prg=Brimhollow&show&type=0&page=3\""), std::string::npos);
    const std::string top = page("");
    // Ann is first and verified, so her row gets the class. Bob shares second place but is
    // unverified, and his row stays plain.
    EXPECT_NE(top.find("<tr class=\"top\"><td class=\"n\">1</td><td>Ann</td>"), std::string::npos) << top;
    EXPECT_NE(top.find("<tr><td class=\"n\">2</td><td>Bob</td>"), std::string::npos) << top;
    EXPECT_NE(top.find("unchecked"), std::string::npos);
    EXPECT_EQ(top.find("not yet"), std::string::npos);  // no pending row has a replay
    // Filters: verified only; a country in any case of its letters, sent
    // as a browser sends it (UTF-8).
    const std::string verified = json("&verified=1");
    EXPECT_NE(verified.find("\"total\":2,"), std::string::npos) << verified;
    EXPECT_NE(verified.find("{\"rank\":2,\"name\":\"Dee\""), std::string::npos);
    // Matches DE, de and De, which are Ann, Cid and Eve. Bob's Peru is the check that the filter
    // leaves rows out.
    const std::string germans = json("&country=dE");
    EXPECT_NE(germans.find("\"total\":3,"), std::string::npos) << germans;
    EXPECT_EQ(germans.find("Bob"), std::string::npos);
    // The browser sends the letter as C3 A3 while the store holds the single Latin-1 byte E3, so
    // the value has to be converted before it is compared. A plus sign in the query is read as a
    // space, so the next request asks for a country nobody has.
    EXPECT_NE(json("&country=S%C3%A3o").find("\"name\":\"Gus\""), std::string::npos);
    EXPECT_NE(json("&country=S%C3%A3o+x").find("\"total\":0,"), std::string::npos);
    EXPECT_NE(page("&country=Nowhere").find("No results match."), std::string::npos);
    // What the filter shows back is text, with no control character.
    const std::string echoed = page("&country=%3Cb%3E%00%0A");
    // The zero byte and the line feed each come back as a bar, and the angle brackets as entities.
    EXPECT_NE(echoed.find("value=\"&lt;b&gt;||\""), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find('\0'), std::string::npos);
    // Find my rank: the page where the score would stand, and its rank.
    const std::string find = page("&score=75");
    EXPECT_NE(find.find("A score of 75 would rank #5."), std::string::npos) << find;
    EXPECT_NE(find.find("<td>Eve</td>"), std::string::npos);
    // The player's row, marked on its page; a result not listed is said to be so.
    const std::string mine = page("&mine=6");
    EXPECT_NE(mine.find("<tr class=\"mine\" id=\"mine\" aria-current=\"true\"><td class=\"n\">6</td><td>Fay</td>"),
              std::string::npos)
        << mine;
    EXPECT_NE(mine.find("Your result is marked below."), std::string::npos);
    store.ListPending(false);
    service_->StatusChanged(0);
    // Fay's result exists but is pending, so the page says it is still to come. An id that is in
    // no table gets the other message, so a player can tell the two apart.
    EXPECT_NE(page("&mine=6").find("Your result is listed here once its replay has been checked."), std::string::npos);
    EXPECT_NE(page("&mine=99").find("Your result is not in this table."), std::string::npos);
    // The last entry is the counterexample: a second type parameter is no error, while the
    // malformed numbers before it are answered with 400.
    for (const char* bad : {"&page=0", "&page=x", "&score=1e3", "&score=99999999999", "&mine=-1", "&type=1"}) {
        EXPECT_EQ(service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=0" + std::string(bad)).status,
                  bad == std::string("&type=1") ? 200 : 400)
            << bad;
    }
}

// A link shared on a social site comes back with parameters of its own.
TEST_P(ServiceTest, ParametersThePageDoesNotKnowAreIgnored) {
    ASSERT_EQ(Submit({2, "Mira", 40, ""}, Token()).status, 200);
    const std::string plain = PageOf(1);
    // Besides unknown names in any place, the targets try an empty page and score, which count as
    // not given, and a repeated type, of which the first counts. If the second did, the body would
    // be that of table 2.
    for (const char* target : {"/cgi/version.pl?prg=Brimhollow&show&type=1&fbclid=IwAR0x&utm_source=social",
                               "/cgi/version.pl?utm_medium=x&prg=Brimhollow&show&type=1",
                               "/cgi/version.pl?prg=Brimhollow&show=&type=1&page=&score=",
                               "/cgi/version.pl?prg=Brimhollow&show&type=1&type=2"}) {
        const scores::Reply r = service_->Handle(target);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.body, plain) << target;
    }
    EXPECT_EQ(service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=1&format=json&x=1").contentType,
              "application/json");
}

TEST_P(ServiceTest, BrowsersGetErrorPagesAndTheGameItsPlainAnswers) {
    const std::string browser = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    auto ask = [&](std::string_view method, const std::string& target, std::string_view accept) {
        return service_->Handle(scores::Request{method, target, "", "", accept});
    };
    // The targets span an unknown path, a bad table, a request without parameters and a replay
    // that does not exist, so the error page does not hang on one route.
    for (const auto& [target, status] : std::vector<std::pair<std::string, int>>{
             {"/nothing/here", 404}, {"/cgi/version.pl?prg=Brimhollow&show&type=7", 400},
             {"/cgi/version.pl", 400}, {"/cgi/replay.pl?id=12345", 404}}) {
        const scores::Reply page = ask("GET", target, browser);
        EXPECT_EQ(page.status, status) << target;
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << target;
        EXPECT_NE(page.body.find("<a href=\"/cgi/version.pl?prg=Brimhollow&show&type=0\">Back to the world results</a>"),
                  std::string::npos)
            << page.body;
        // Tools asking for anything get the plain answer they always had.
        EXPECT_TRUE(ask("GET", target, "*/*").body.starts_with("ERR|")) << target;
    }
    // The game's own requests answer as they always did, whatever the client says it accepts.
    EXPECT_EQ(ask("HEAD", "/cgi/version.pl?version&prg=Brimhollow", browser).body, "ERR|method|");
    EXPECT_EQ(ask("GET", "/cgi/version.pl?hs&prg=Brimhollow&inf=%41", browser).body, "ERR|encoding|");
    // The body is empty as well, but the token is checked first and names the error.
    EXPECT_EQ(ask("POST", "/cgi/replay.pl?p=" + kToken, browser).body, "ERR|token|");
}

TEST_P(ServiceTest, BlankAndInvisibleNamesShowAPlaceholder) {
    // The third name is a no-break space, a soft hyphen and a space: three bytes that are valid in
    // a name and show nothing. The stored name is not refused, only shown differently.
    for (const char* name : {"", "   ", "\xA0\xAD "}) ASSERT_EQ(Submit({1, name, 5, ""}, Token()).status, 200);
    ASSERT_EQ(Submit({1, " A ", 4, ""}, Token()).status, 200);
    const std::string page = PageOf(0);
    std::size_t shown = 0;
    // Moving on by one after a match lets the next search find the following row instead of the
    // same one.
    for (std::size_t at = 0; (at = page.find("<td><span class=\"none\">(no name)</span></td>", at)) != std::string::npos; ++at) {
        ++shown;
    }
    EXPECT_EQ(shown, 3u) << page;
    // A name with a visible letter keeps its outer spaces; only wholly blank names are replaced.
    EXPECT_NE(page.find("<td> A </td>"), std::string::npos);
}

// Pages carry a tag of their bytes; a client that has them gets a 304.
TEST_P(ServiceTest, PagesAreRevalidatedByTheirTagAndTheJsonIsPublic) {
    ASSERT_EQ(Submit({1, "Zed", 5, ""}, Token()).status, 200);
    for (const std::string query : {"", "&format=json", "&page=1&verified=1"}) {
        const std::string target = "/cgi/version.pl?prg=Brimhollow&show&type=0" + query;
        const scores::Reply first = service_->Handle(scores::Request{"GET", target, "", "br"});
        ASSERT_EQ(first.status, 200) << query;
        EXPECT_EQ(first.contentEncoding, "br") << query;
        // "no-cache" lets a client keep the page but makes it ask before each use, which is what
        // the 304 below answers.
        EXPECT_EQ(first.cacheControl, "no-cache");
        EXPECT_EQ(first.anyOrigin, query == "&format=json") << query;
        // The tag names the coding as well as the content, so a client holding the compressed
        // bytes is never told that they match the plain body.
        ASSERT_TRUE(first.etag.starts_with("\"") && first.etag.ends_with("-br\"")) << first.etag;
        const scores::Reply plain = service_->Handle(scores::Request{"GET", target, "", ""});
        EXPECT_NE(plain.etag, first.etag);  // another body, another tag
        // The last field stands for the tag the client already holds. The coding has to be the
        // same as before, or the tag would be another.
        const scores::Reply again = service_->Handle(scores::Request{"GET", target, "", "br", "", first.etag});
        EXPECT_EQ(again.status, 304) << query;
        EXPECT_TRUE(again.body.empty());
        EXPECT_EQ(again.etag, first.etag);
    }
    const scores::Reply before = service_->Handle(scores::Request{"GET", "/cgi/version.pl?prg=Brimhollow&show&type=0"});
    ASSERT_EQ(Submit({1, "Newer", 7, ""}, Token()).status, 200);
    const scores::Reply after = service_->Handle(
        scores::Request{"GET", "/cgi/version.pl?prg=Brimhollow&show&type=0", "", "", "", before.etag});
    // The old tag no longer matches because the new result changed the bytes, so the full page is
    // sent.
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.body.find("Newer"), std::string::npos);
    // The protocol's answers are never kept.
    EXPECT_EQ(service_->Handle("/cgi/version.pl?version&prg=Brimhollow").cacheControl, "no-store");
}

TEST_P(ServiceTest, CompressedPagesAreMadeOncePerChange) {
    ASSERT_EQ(Submit({1, "Zed", 5, ""}, Token()).status, 200);
    const std::string html = PageOf(0);
    scores::Request request{"GET", "/cgi/version.pl?prg=Brimhollow&show&type=0", "", "gzip, deflate, br"};
    const scores::Reply br = service_->Handle(request);
    EXPECT_EQ(br.contentEncoding, "br");
    EXPECT_TRUE(br.varies);
    EXPECT_LT(br.body.size(), html.size());
    // A quality of zero forbids a coding, so gzip must be chosen although br is otherwise
    // preferred.
    request.acceptEncoding = "br;q=0, gzip";
    const scores::Reply gz = service_->Handle(request);
    ASSERT_EQ(gz.contentEncoding, "gzip");
    // The 64 spare bytes let a body that is too long unpack and then fail the comparison, instead
    // of stopping for want of room.
    std::string unpacked(html.size() + 64, '\0');
    z_stream z{};
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer in
    // place of its own.
    inflateInit2(&z, 15 + 16);
    // zlib's input pointer is not const by default, but inflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.body.data()));
    z.avail_in = static_cast<uInt>(gz.body.size());
    z.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    z.avail_out = static_cast<uInt>(unpacked.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    unpacked.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(unpacked, html);
    // After a change the compressed page is the new one.
    ASSERT_EQ(Submit({1, "Newer", 7, ""}, Token()).status, 200);
    request.acceptEncoding = "br";
    // The reply made for this coding before the change must not be served again.
    EXPECT_NE(service_->Handle(request).body, br.body);
}

// The event loop answers from the page it has, never from the store; after
// a change the renderer makes the next one within a moment.
TEST_P(ServiceTest, TheEventLoopServesThePageItHasAndTheRendererCatchesUp) {
    const scores::Request page{"GET", "/cgi/version.pl?prg=Brimhollow&show&type=1", "", ""};
    // An empty result means that the caller has to pass the request on to a thread that may wait
    // for the store.
    EXPECT_FALSE(service_->HandleWithoutStore(page).has_value());  // none made yet: a request thread's
    ASSERT_EQ(service_->Handle(page).status, 200);
    ASSERT_EQ(Submit({2, "Later", 9, ""}, Token()).status, 200);  // the second table: page 1
    const auto changed = std::chrono::steady_clock::now();
    bool shown = false;
    // Real time is used, not now_, because the renderer works on a thread of its own. The loop
    // gives up after two seconds, so a renderer that never catches up fails the test instead of
    // hanging it.
    while (!shown && std::chrono::steady_clock::now() - changed < 2s) {
        const auto reply = service_->HandleWithoutStore(page);
        // Until the new page is ready the old one must be served; an empty answer here would push
        // page requests back onto the store after each change.
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->status, 200);
        shown = reply->body.find("<td>Later</td>") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(shown);
    // Tighter than the loop's own limit: a page that arrives between one and two seconds counts as
    // shown but still fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - changed, 1s);
}

TEST_P(ServiceTest, StorageErrorsAreAnsweredAndLoggedOnceWithTheirReason) {
    // The table goes away under the running service.
    if (GetParam() == "postgresql") {
        const std::string database = db_.substr(db_.rfind('/') + 1);
        // CASCADE also removes what other objects hold on the table, such as constraints, which
        // would otherwise stop the drop.
        ASSERT_TRUE(test_support::PostgresServer::Shared().Execute(database, "DROP TABLE results CASCADE"));
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE results", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    for (int i = 0; i < 5; ++i) {
        // The token request still succeeds, because issuing a token needs only the key and the
        // clock, so the failure met here is that of the insert.
        const scores::Reply r = Submit({1, "Lost", i, ""}, Token());
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.body, "ERR|storage|");
    }
    // No page of this table was made before the drop, so the service has none to fall back on and
    // has to read the store.
    EXPECT_EQ(service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=0").status, 503);
    ASSERT_GE(log_.size(), 1u);
    EXPECT_LE(log_.size(), 2u);  // the insert's and the read's reasons, once each
    EXPECT_NE(log_[0].find("results"), std::string::npos) << log_[0];
}

TEST_P(ServiceTest, AStoreThatCannotBeWrittenFailsTheStart) {
    service_.reset();
    std::string why;
    if (GetParam() == "postgresql") {
        // A role that may connect but not create anything.
        auto& pg = test_support::PostgresServer::Shared();
        const std::string database = db_.substr(db_.rfind('/') + 1);
        // A role belongs to the whole server and outlives the test's database, so it is created
        // only if it is not there yet.
        ASSERT_TRUE(pg.Execute(database, "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                                         "'brim_reader') THEN CREATE ROLE brim_reader LOGIN; END IF; END $$"));
        db_ = "postgresql://brim_reader@127.0.0.1:" + std::to_string(pg.Port()) + "/" + database;
    } else {
        // A folder in place of the file (a read-only file is the process
        // tests' case: root, which runs CI, may write any file).
        Remove();
        // SQLite cannot open a folder as a database, and this holds whatever rights the user
        // running the test has.
        std::filesystem::create_directory(db_);
    }
    try {
        // The failure has to come out of the constructor, so a service never starts and then
        // refuses each result. Reaching the next line means that it did start.
        Open();
        ADD_FAILURE() << "started on a store it cannot write";
    } catch (const std::runtime_error& e) {
        why = e.what();
    }
    // Removes the folder put in the file's place, which is empty and so can go with a plain
    // remove.
    if (GetParam() != "postgresql") std::filesystem::remove(db_);
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find(GetParam() == "postgresql" ? "permission denied" : "cannot"), std::string::npos) << why;
}

TEST(ServiceRateLimit, EachAddressHasItsOwnBucketAndPagesAreFree) {
    const auto db = std::filesystem::temp_directory_path() /
                    ("brim_rate_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(db);
    // Declared outside the block because the service reads it by reference and must be gone before
    // it is.
    auto now = scores::TokenSigner::Clock::now();
    {
        scores::ServiceOptions options;
        options.dbPath = db.string();
        // A client can send four requests at once and then earns two more each second. The clock
        // stands still unless the test moves it, so nothing is refilled by chance.
        options.rate = 2;
        options.burst = 4;
        options.now = [&now] { return now; };
        scores::ScoreService service(options);
        auto version = [&](std::string_view client) {
            return service
                .Handle(scores::Request{"GET", "/cgi/version.pl?version&prg=Brimhollow", client, ""})
                .status;
        };
        for (int i = 0; i < 4; ++i) EXPECT_EQ(version("10.0.0.1"), 200);
        const scores::Reply busy = service.Handle(
            scores::Request{"GET", "/cgi/version.pl?version&prg=Brimhollow", "10.0.0.1", ""});
        EXPECT_EQ(busy.status, 429);
        EXPECT_EQ(busy.body, "ERR|busy|");
        EXPECT_EQ(version("10.0.0.2"), 200);  // another player is not held up
        // Asked while this client's bucket is empty, so the 200 shows that pages are not charged
        // to it.
        EXPECT_EQ(service.Handle(scores::Request{"GET", "/cgi/version.pl?prg=Brimhollow&show&type=0",
                                                 "10.0.0.1", ""}).status,
                  200);
        now += 500ms;  // one request's worth at 2 a second
        // Half a second at two a second gives back exactly one request, so the next one is refused
        // again.
        EXPECT_EQ(version("10.0.0.1"), 200);
        EXPECT_EQ(version("10.0.0.1"), 429);
        // An IPv6 subscriber picks its addresses from a /64: one client.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(version("2001:db8:1:2::" + std::to_string(i + 1)), 200);
        // Its first 64 bits are those of the four requests before it, which emptied the bucket
        // they share.
        EXPECT_EQ(version("2001:db8:1:2:ffff::9"), 429);
        EXPECT_EQ(version("2001:db8:1:3::1"), 200);  // the next /64 is another
    }
    // The inner block has ended by now and the service with it, so the files can go.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
}

TEST(ServiceEncoding, AcceptEncodingValuesAndTheirQualities) {
    // A row gives a header, whether each coding may be used, and the one to choose, empty for an
    // uncompressed reply. The rows also fix that names ignore case and must match whole, so
    // "brotli" is not br, and that 1 beats 0.999 however close they are.
    const struct {
        const char* header;
        bool br, gzip;
        const char* chosen;
    } cases[] = {
        {"", false, false, ""},
        {"br", true, false, "br"},
        {"gzip, deflate, br", true, true, "br"},
        {"BR;q=0.5", true, false, "br"},
        {"br;q=0, gzip", false, true, "gzip"},
        {"gzip;q=0.000", false, false, ""},
        {"brotli, xgzip", false, false, ""},
        // The higher quality wins; a tie goes to br.
        {"br;q=0.1, gzip;q=0.9", true, true, "gzip"},
        {"gzip;q=0.5, br;q=0.5", true, true, "br"},
        {"gzip ; q=1 , br ; q=0.999", true, true, "gzip"},
        // "*" stands for every coding not named.
        {"*", true, true, "br"},
        {"*;q=0.2, br;q=0", false, true, "gzip"},
        {"identity, *;q=0", false, false, ""},
        // A value that is no quality counts as none given.
        {"br;q=high", true, false, "br"},
    };
    // Whether a coding is accepted and which one is preferred are checked apart: with "br;q=0.1,
    // gzip;q=0.9" both are accepted, but only gzip is chosen.
    for (const auto& c : cases) {
        EXPECT_EQ(scores::AcceptsEncoding(c.header, "br"), c.br) << c.header;
        EXPECT_EQ(scores::AcceptsEncoding(c.header, "gzip"), c.gzip) << c.header;
        EXPECT_EQ(scores::PreferredEncoding(c.header), c.chosen) << c.header;
    }
}

TEST(ServiceEncoding, IfNoneMatchNamesATagStronglyWeaklyOrByStar) {
    EXPECT_TRUE(scores::MatchesTag("\"a1\"", "\"a1\""));
    // The W/ mark of a weak tag is passed over in the comparison, and the match may stand at any
    // place in the list.
    EXPECT_TRUE(scores::MatchesTag("\"x\", W/\"a1\"", "\"a1\""));
    EXPECT_TRUE(scores::MatchesTag("*", "\"a1\""));
    // Tags are compared whole. The compressed and the plain page differ only in this ending, so
    // matching by prefix would tell a client that it has a body it does not have.
    EXPECT_FALSE(scores::MatchesTag("\"a1-br\"", "\"a1\""));
    EXPECT_FALSE(scores::MatchesTag("", "\"a1\""));
}

TEST(ServiceTokenKey, AKeyFileIsCreatedOnceAndSharedAndABadOneRefused) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("brim_key_" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    const auto first = scores::LoadOrCreateKey(path.string());
    // The second call finds the file and reads it. If it made a new key, tokens would stop working
    // at each restart, and instances sharing the file would refuse each other's.
    EXPECT_EQ(scores::LoadOrCreateKey(path.string()), first);
    EXPECT_EQ(std::filesystem::file_size(path), scores::TokenSigner::kKeyBytes);
    // Whoever can read the key can sign tokens, so the file is open to its owner alone. The mask
    // leaves out bits that are no part of the permissions.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The temporary stream closes at the end of this statement, so the five bytes are in the file
    // before it is loaded.
    std::ofstream(path, std::ios::trunc) << "short";
    // A file of the wrong length stops the start with an error; the key is neither padded out nor
    // quietly replaced by a new one.
    EXPECT_THROW(scores::LoadOrCreateKey(path.string()), std::runtime_error);
    std::filesystem::remove(path);
}

}  // namespace
