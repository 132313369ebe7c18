// The watch page's routes: the page, its files and the game's pictures from
// a fixed list, its own security policy, and the table's link to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "http_server.h"
#include "page.h"
#include "score_service.h"
#include "watch_files.h"

namespace {

namespace fs = std::filesystem;

const char* const kPageFiles[] = {"watch.html", "watch.js", "watch.css", "brim_watch.mjs", "brim_watch.wasm"};
const char* const kGameFiles[] = {
    "data/GameBack.dat", "data/Hero.dat",     "data/Zombie.dat",    "data/Witch.dat",     "data/Skelet.dat",
    "data/Bonuses.dat",  "data/Graves.dat",   "data/Platforms.dat", "data/Interface.dat", "data/Lifes.dat",
    "data/Numbers.dat",  "data/GameOver.png", "data/splash.png",    "data/_fontg/DS CenturyCapitals.wid",
    "data/_fontw/Lezvie KK.wid"};

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("brim_watch_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* f : kPageFiles) Write(root_ / "page" / f, std::string("page file ") + f);
        for (const char* f : kGameFiles) Write(root_ / "game" / f, std::string("game file ") + f);
        // Beside the listed ones: what must never be served.
        Write(root_ / "game" / "data" / "settings.dat", "secret");
        Write(root_ / "game" / "data" / "Forms.dat", "not drawn by the page");
        Write(root_ / "page" / "notes.txt", "not listed");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::shared_ptr<const scores::WatchFiles> Load(std::string* why = nullptr) {
        std::string reason;
        auto files = scores::WatchFiles::Load(root_ / "page", root_ / "game", reason);
        if (why) *why = reason;
        return files;
    }
    std::unique_ptr<scores::ScoreService> Service(std::shared_ptr<const scores::WatchFiles> files) {
        scores::ServiceOptions options;
        options.dbPath = (root_ / "scores.db").string();
        options.watchFiles = std::move(files);
        options.log = [](const std::string&) {};
        return std::make_unique<scores::ScoreService>(options);
    }

    fs::path root_;
};

TEST_F(WatchTest, OnlyListedFilesAreServedWithTheirTypes) {
    auto service = Service(Load());
    struct Case {
        std::string target;
        int status;
        std::string type, bodyStart;
    };
    const Case cases[] = {
        {"/watch?id=7", 200, "text/html; charset=utf-8", "page file watch.html"},
        {"/watch?speed=max&id=7&at=300&utm_source=x", 200, "text/html; charset=utf-8", "page file watch.html"},
        {"/watch/watch.js", 200, "text/javascript; charset=utf-8", "page file watch.js"},
        {"/watch/brim_watch.wasm", 200, "application/wasm", "page file brim_watch.wasm"},
        {"/watch/Hero.dat", 200, "application/octet-stream", "game file data/Hero.dat"},
        {"/watch/splash.png", 200, "image/png", "game file data/splash.png"},
        {"/watch/clock.wid", 200, "application/octet-stream", "game file data/_fontg/DS CenturyCapitals.wid"},
        // A game number is needed, and nothing beyond the list is reached.
        {"/watch", 400, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch?id=abc", 400, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch?id=0", 400, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/watch.html", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/settings.dat", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/Forms.dat", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/notes.txt", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/../data/settings.dat", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/data/Hero.dat", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/watch/hero.dat", 404, "text/html; charset=utf-8", "<!DOCTYPE html>"},
    };
    for (const Case& c : cases) {
        const scores::Reply r = service->Handle(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.contentType, c.type) << c.target;
        EXPECT_TRUE(r.body.starts_with(c.bodyStart)) << c.target << ": " << r.body;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    }
    // The page and its files need no store: the event loop answers them.
    EXPECT_TRUE(service->HandleWithoutStore({"GET", "/watch/Hero.dat", "", ""}).has_value());
    EXPECT_TRUE(service->HandleWithoutStore({"GET", "/watch?id=3", "", ""}).has_value());
}

TEST_F(WatchTest, TheModuleAndScriptGoCompressedAndThePicturesAsTheyAre) {
    auto service = Service(Load());
    const scores::Reply module = service->Handle({"GET", "/watch/brim_watch.wasm", "", "gzip, br"});
    EXPECT_EQ(module.contentEncoding, "br");
    EXPECT_TRUE(module.varies);
    EXPECT_EQ(service->Handle({"GET", "/watch/watch.js", "", "gzip"}).contentEncoding, "gzip");
    const scores::Reply pack = service->Handle({"GET", "/watch/Hero.dat", "", "gzip, br"});
    EXPECT_EQ(pack.contentEncoding, "");
    EXPECT_EQ(pack.body, "game file data/Hero.dat");
}

TEST_F(WatchTest, AMissingFileTurnsWatchingOffAndThePageSaysSo) {
    fs::remove(root_ / "game" / "data" / "Witch.dat");
    std::string why;
    EXPECT_EQ(Load(&why), nullptr);
    EXPECT_NE(why.find("Witch.dat"), std::string::npos) << why;
    auto service = Service(nullptr);
    const scores::Reply page = service->Handle("/watch?id=1");
    EXPECT_EQ(page.status, 404);
    EXPECT_NE(page.body.find("not offered"), std::string::npos);
    EXPECT_EQ(service->Handle("/watch/Hero.dat").status, 404);
}

// A GET over a real connection: the whole answer, head and body.
std::string Fetch(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string in;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) in.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return in;
}

std::string PolicyOf(const std::string& answer) {
    const std::string key = "Content-Security-Policy: ";
    const std::size_t at = answer.find(key);
    if (at == std::string::npos) return "";
    return answer.substr(at + key.size(), answer.find("\r\n", at) - at - key.size());
}

TEST_F(WatchTest, OnlyTheWatchPageMayCompileWebAssembly) {
    auto service = Service(Load());
    scores::HttpOptions options;
    options.port = 0;
    options.threads = 1;
    scores::HttpFrontEnd front(*service, options);
    const int port = front.Bind();
    ASSERT_GT(port, 0);
    std::thread serving([&] { front.Run(); });
    const std::string watchPolicy = PolicyOf(Fetch(port, "/watch?id=1"));
    const std::string tablePolicy = PolicyOf(Fetch(port, "/cgi/version.pl?prg=Brimhollow&show&type=0"));
    const std::string filePolicy = PolicyOf(Fetch(port, "/watch/watch.js"));
    front.Stop();
    serving.join();
    EXPECT_EQ(watchPolicy, scores::kWatchSecurityPolicy);
    EXPECT_NE(watchPolicy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
    EXPECT_EQ(watchPolicy.find("unsafe-inline"), std::string::npos);
    for (const std::string& other : {tablePolicy, filePolicy}) {
        EXPECT_FALSE(other.empty());
        EXPECT_EQ(other.find("wasm"), std::string::npos) << other;
        EXPECT_EQ(other.find("script-src"), std::string::npos) << other;
    }
}

TEST(WatchLink, OnlyVerifiedRowsWithAReplayLinkTheWatchPage) {
    std::vector<scores::ResultRow> rows(3);
    rows[0] = {"Verified", 300, "IS", 41, scores::ResultStatus::verified, 0, true, 0, ""};
    rows[1] = {"Pending", 200, "IS", 42, scores::ResultStatus::pending, 0, true, 0, ""};
    rows[2] = {"NoReplay", 100, "IS", 43, scores::ResultStatus::verified, 0, false, 0, ""};
    const std::string page = scores::RenderTablePage(0, rows);
    EXPECT_NE(page.find("href=\"/watch?id=41\""), std::string::npos);
    EXPECT_EQ(page.find("/watch?id=42"), std::string::npos);
    EXPECT_EQ(page.find("/watch?id=43"), std::string::npos);
}

}  // namespace
