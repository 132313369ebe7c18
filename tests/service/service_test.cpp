#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "net/conn_thread.h"
#include "page.h"
#include "score_service.h"

namespace {

using scores::SubmissionError;
using namespace std::chrono_literals;

const std::string kToken = "0123456789ABCDEF";

// A message as the game composes it, before encoding.
std::string Message(const std::string& fields) {
    std::string m = fields;
    while (m.size() % 5) m += '0';
    return m;
}

TEST(ServiceDecoder, DecodesWhatTheGameEncodes) {
    std::mt19937 random(11);
    for (std::size_t blocks = 0; blocks <= 20; ++blocks) {
        std::string bytes(blocks * 5, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        EXPECT_EQ(scores::DecodeServiceText(EncodeForService(bytes)), bytes);
    }
}

TEST(ServiceDecoder, RejectsWhatIsNotWholeBlocksOfTheAlphabet) {
    const std::string good = EncodeForService(Message("type=0|name=A|score=1|key=K|p=" + kToken + "|add=|z="));
    ASSERT_EQ(scores::ParseSubmission(good).error, SubmissionError::none);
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
    EXPECT_EQ(scores::ParseSubmission("").error, SubmissionError::fields);
}

TEST(ServiceValidator, TableOfGoodAndHostileMessages) {
    const std::string p = "|p=" + kToken;
    struct Case {
        std::string message;
        SubmissionError error;
    };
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
        // Token: sixteen symbols of the alphabet.
        {Message("type=0|name=A|score=1|key=K|p=|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=0123456789ABCDE|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=0123456789ABCDEI|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=0123456789abcdef|add=|z="), SubmissionError::token},
        {Message("type=0|name=A|score=1|key=K|p=' OR 1=1 --    |add=|z="), SubmissionError::token},
        // Fill: only the '0's the length needs.
        // (54 bytes before the fill.)
        {"type=0|name=A|score=1|key=K" + p + "|add=|z=000000", SubmissionError::fill},
        {"type=0|name=A|score=1|key=K" + p + "|add=|z=1", SubmissionError::fill},
        {"type=0|name=A|score=1|key=K" + p + "|add=|z=", SubmissionError::fill},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scores::ParseSubmissionMessage(c.message).error, c.error)
            << "'" << c.message << "' gave " << scores::ErrorName(scores::ParseSubmissionMessage(c.message).error);
    }
    const auto good = scores::ParseSubmissionMessage(cases[2].message).submission;
    EXPECT_EQ(good.table, 1);
    EXPECT_EQ(good.score, -2147483647 - 1);
    EXPECT_EQ(good.name, "Abcdefghij");
    EXPECT_EQ(good.token, kToken);
}

TEST(ServicePage, HtmlTextEscapesAndTurnsLatin1IntoUtf8) {
    EXPECT_EQ(scores::HtmlText("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
    EXPECT_EQ(scores::HtmlText("Ren\xE9 \xFF"), "Ren\xC3\xA9 \xC3\xBF");
}

// ------------------------------------------------------------ the service

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::filesystem::temp_directory_path() /
              ("brim_service_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        Remove();
        Open();
    }
    void TearDown() override {
        service_.reset();
        Remove();
    }
    void Open(std::size_t maxTokens = 100, int pageRows = 100) {
        service_.reset();
        scores::ServiceOptions options;
        options.dbPath = db_.string();
        options.maxTokens = maxTokens;
        options.tokenLifetime = 60s;
        options.pageRows = pageRows;
        options.now = [this] { return now_; };
        service_ = std::make_unique<scores::ScoreService>(options);
    }
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_.string() + suffix);
    }
    std::string Token() {
        const scores::Reply r = service_->Handle("/cgi/version.pl?version&prg=Brimhollow");
        EXPECT_EQ(r.status, 200);
        const auto token = ParseVersionReply(r.body);
        EXPECT_TRUE(token && token->size() == 16) << r.body;
        return token.value_or("");
    }
    scores::Reply Submit(const SubmissionInput& input, const std::string& token) {
        return service_->Handle("/cgi/version.pl?hs&prg=Brimhollow&inf=" +
                                EncodeForService(ComposeServiceMessage(input, token)));
    }
    std::string PageOf(int table) {
        const scores::Reply r =
            service_->Handle("/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(table));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
        return r.body;
    }

    std::filesystem::path db_;
    scores::TokenBook::Clock::time_point now_{};
    std::unique_ptr<scores::ScoreService> service_;
};

TEST_F(ServiceTest, EachTokenCarriesOneSubmissionOnly) {
    const std::string token = Token();
    const SubmissionInput input{1, "Mira", 100, "Iceland"};
    const scores::Reply first = Submit(input, token);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "OK");
    const scores::Reply replay = Submit(input, token);
    EXPECT_EQ(replay.status, 403);
    EXPECT_EQ(replay.body, "ERR|token|");
    EXPECT_EQ(Submit(input, "0000000000000000").status, 403);  // never issued
    // The row keeps its token: even a token the service forgot brings no second row.
    EXPECT_EQ(service_->Store().Add(0, "Mira", 100, "Iceland", token),
              scores::ScoreStore::AddResult::duplicate);
    EXPECT_EQ(service_->Store().Count(), 1);
}

TEST_F(ServiceTest, TokensExpireAndOnlyABoundedNumberAreKept) {
    const std::string old = Token();
    now_ += 61s;
    EXPECT_EQ(Submit({1, "Late", 1, ""}, old).status, 403);

    Open(/*maxTokens=*/2);
    const std::string a = Token(), b = Token(), c = Token();
    EXPECT_EQ(service_->OutstandingTokens(), 2u);
    EXPECT_EQ(Submit({1, "A", 1, ""}, a).status, 403);  // the oldest made room
    EXPECT_EQ(Submit({1, "B", 2, ""}, b).status, 200);
    EXPECT_EQ(Submit({1, "C", 3, ""}, c).status, 200);
    EXPECT_EQ(Submit({1, "D", 4, ""}, Token()).status, 200);
}

TEST_F(ServiceTest, HostileRequestsGetAnErrorStatusAndStoreNothing) {
    struct Case {
        std::string target;
        int status;
    };
    const std::string token = Token();
    const Case cases[] = {
        {"/cgi/version.pl?hs&prg=Brimhollow&inf=" +
             EncodeForService(Message("type=7|name=A|score=1|key=K|p=" + token + "|add=|z=")),
         400},
        {"/cgi/version.pl?hs&prg=Brimhollow&inf=%41%42", 400},
        {"/cgi/version.pl?hs&prg=Brimhollow&inf=", 400},
        {"/cgi/version.pl?prg=Brimhollow&show&type=3", 400},
        {"/cgi/version.pl?prg=Brimhollow&show&type=", 400},
        {"/cgi/version.pl?prg=Brimhollow&show&type=00", 400},
        {"/cgi/version.pl?prg=Other&show&type=0", 400},
        {"/cgi/version.pl", 400},
        {"/cgi/../etc/passwd", 404},
        {"/cgi/version.pl/x?version&prg=Brimhollow", 404},
    };
    for (const Case& c : cases) EXPECT_EQ(service_->Handle(c.target).status, c.status) << c.target;
    EXPECT_EQ(service_->Store().Count(), 0);
    EXPECT_EQ(Submit({1, "Fine", 5, ""}, token).status, 200);  // the token was not used up
}

TEST_F(ServiceTest, PageListsTheBestRowsEscapedWithTiesInArrivalOrder) {
    Open(100, /*pageRows=*/3);
    EXPECT_NE(PageOf(0).find("No results yet"), std::string::npos);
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
    EXPECT_EQ(page.find("Other"), std::string::npos);
    for (int t = 0; t < 3; ++t) {
        EXPECT_NE(page.find("href=\"/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(t) + "\""),
                  std::string::npos);
    }
    // A new result shows on the next page request.
    ASSERT_EQ(Submit({1, "Newest", 95, ""}, Token()).status, 200);
    EXPECT_NE(PageOf(0).find("<td>Newest</td>"), std::string::npos);
    EXPECT_NE(PageOf(1).find("<td>Other</td>"), std::string::npos);
}

}  // namespace
