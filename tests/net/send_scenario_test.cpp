// From the end of a game to the world page: the real program headless
// through the scenario runner, the real score service on a free port.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "support/scratch.h"
#include "support/send_scenario.h"
#include "support/service_process.h"

namespace {

namespace fs = std::filesystem;

TEST(SendScenario, AnEnteredResultReachesTheWorldPage) {
    const fs::path work = test_support::ScratchFolder("brim-send");
    test_support::ServiceProcess service((work / "scores.db").string());
    ASSERT_GT(service.Port(), 0);
    test_support::SendRecordAndFindItOnThePage(work, service.Root());
    EXPECT_EQ(service.Stop(), 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

// Whatever the player typed and keeps in settings.dat, the result sent is
// verified by a service with its defaults: the replay carries the name and
// country as the result does.
TEST(SendScenario, NamesAndCountriesOfEveryKindAreVerified) {
    const fs::path base = test_support::ScratchFolder("brim-send-kinds");
    test_support::ServiceProcess service((base / "scores.db").string());
    ASSERT_GT(service.Port(), 0);
    const std::string letters = "press A\npress B\npress C\npress D\npress E\npress F\npress G\npress H\n"
                                "press I\npress J\npress K\npress L\n";
    const test_support::SendCase cases[] = {
        {.country = "Gr\xfcnland", .playFrames = 5},         // Latin-1
        {.country = "<b>&\"'</b>", .playFrames = 6},          // markup
        {.country = "A|B|C", .playFrames = 7},                // the field separator
        {.country = std::string("\x01X\x1b\x7f\x85Y\x00", 7), .playFrames = 8},  // control bytes
        {.typing = letters, .name = "abcdefghij", .country = "Abcdefghij", .playFrames = 9},  // ten letters
        {.typing = "", .name = "", .country = "", .playFrames = 10},  // empty
    };
    int index = 0;
    for (const test_support::SendCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index));
        test_support::SendCase quick = c;
        quick.watch = false;
        const fs::path work = base / ("case" + std::to_string(index++));
        fs::create_directories(work / "data");
        test_support::SendRecordAndFindItOnThePage(work, service.Root(), quick);
    }
    EXPECT_EQ(service.Stop(), 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(base);
}

// A service that stores every result and answers uploads with `replayStatus`.
class UploadCounter {
public:
    explicit UploadCounter(int replayStatus) {
        server_.Get("/cgi/version.pl", [](const httplib::Request& req, httplib::Response& res) {
            const bool version = req.target.find("version&") != std::string::npos;
            res.set_content(version ? "OK|Brimhollow|1|600|TOKEN7|" : "OK", "text/plain");
        });
        server_.Post("/cgi/replay.pl", [this, replayStatus](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            uploads.push_back(req.target + " " + std::to_string(req.body.size()));
            res.status = replayStatus;
            res.set_content(replayStatus == 200 ? "OK" : "ERR|busy|", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~UploadCounter() {
        server_.stop();
        thread_.join();
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Uploads() {
        std::lock_guard lock(mutex_);
        return uploads;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> uploads;
};

TEST(SendScenario, AReplayTheServiceDidNotTakeIsKeptAndSentAtTheNextStart) {
    const fs::path work = test_support::ScratchFolder("brim-send-unsent");
    test_support::WriteBeatableRecords(work);
    const fs::path replay = work / "data/replays/unsent.bhreplay", token = work / "data/replays/unsent.token";
    {
        UploadCounter refusing(503);
        ::setenv("BRIMHOLLOW_SCORES_URL", refusing.Root().c_str(), 1);
        const auto run = test_support::RunScenario(work, test_support::kEnterAndSendScript, "--max-frames 5000");
        ::unsetenv("BRIMHOLLOW_SCORES_URL");
        ASSERT_EQ(run.exitCode, 0);
        // The result is stored: the records panel as ever, with a word on the replay.
        const auto sent = run.Dump("sent.json");
        EXPECT_EQ(sent["gameStateName"], "gsRecords");
        EXPECT_EQ(sent["net"]["worker"], "done");
        EXPECT_NE(sent["menus"]["recordsMenu"]["note"].get<std::string>().find("not sent"), std::string::npos);
        ASSERT_EQ(refusing.Uploads().size(), 1u);
    }
    ASSERT_TRUE(fs::is_regular_file(replay));
    struct stat st{};
    ASSERT_EQ(::stat(token.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the token lets anyone upload for the result
    const auto size = fs::file_size(replay);

    // The next start sends it once, with its result's token, and forgets it.
    UploadCounter taking(200);
    ::setenv("BRIMHOLLOW_SCORES_URL", taking.Root().c_str(), 1);
    const auto again = test_support::RunScenario(work, "frames 200\n", "--max-frames 1000");
    ::unsetenv("BRIMHOLLOW_SCORES_URL");
    ASSERT_EQ(again.exitCode, 0);
    ASSERT_EQ(taking.Uploads(), std::vector<std::string>{"/cgi/replay.pl?p=TOKEN7 " + std::to_string(size)});
    EXPECT_FALSE(fs::exists(replay));
    EXPECT_FALSE(fs::exists(token));
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
