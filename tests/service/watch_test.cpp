// The watch page's routes: the page, its files and the game's pictures from
// a fixed list, its own security policy, and the table's link to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "net/conn_thread.h"
#include "storage/replay_file.h"
#include "platform/picture_decode.h"
#include "support/command_output.h"
#include "support/scenario_run.h"
#include "support/send_result.h"
#include "support/service_process.h"
#include "page.h"
#include "score_service.h"
#include "watch_files.h"

namespace {

namespace fs = std::filesystem;

// Looked up directly under the page directory given to Load. Most are served under these same
// names, but watch.html is reached only through /watch with a game number.
const char* const kPageFiles[] = {"watch.html", "watch.js", "watch.css", "brim_watch.mjs", "brim_watch.wasm"};
// Paths under the game directory, while the routes are flat: data/Hero.dat is served as
// /watch/Hero.dat, and the first .wid file as /watch/clock.wid. The subdirectories and spaces are
// therefore part of what Load has to find.
const char* const kGameFiles[] = {
    "data/GameBack.dat", "data/Hero.dat",     "data/Zombie.dat",    "data/Witch.dat",     "data/Skelet.dat",
    "data/Bonuses.dat",  "data/Graves.dat",   "data/Platforms.dat", "data/Interface.dat", "data/Lifes.dat",
    "data/Numbers.dat",  "data/GameOver.png", "data/splash.png",    "data/_fontg/DS CenturyCapitals.wid",
    "data/_fontw/Lezvie KK.wid"};

// Gives each test a small file tree of its own, with a page and a game directory, and builds
// services over it. A test may change the tree after SetUp and before Load, which is how a missing
// file is staged.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests running at the same time out of each
        // other's files.
        root_ = fs::temp_directory_path() /
                ("brim_watch_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed leaves its directory behind, and process ids come round again, so
        // stale files are cleared first.
        fs::remove_all(root_);
        // Each file's content is its own listed name, so a reply's body shows which file was
        // really read.
        for (const char* f : kPageFiles) Write(root_ / "page" / f, std::string("page file ") + f);
        for (const char* f : kGameFiles) Write(root_ / "game" / f, std::string("game file ") + f);
        // Beside the listed ones: what must never be served.
        Write(root_ / "game" / "data" / "settings.dat", "secret");
        // A file that exists in the game's data but is not on the list: a 404 for it comes from
        // the list, not from the disk.
        Write(root_ / "game" / "data" / "Forms.dat", "not drawn by the page");
        Write(root_ / "page" / "notes.txt", "not listed");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void Write(const fs::path& path, const std::string& bytes) {
        // An output stream does not create directories, and listed names such as data/_fontg/...
        // lie several levels down.
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before Load reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Returns null when the set cannot be loaded. The reason is copied out only if the caller
    // passes a place for it.
    std::shared_ptr<const scores::WatchFiles> Load(std::string* why = nullptr) {
        std::string reason;
        auto files = scores::WatchFiles::Load(root_ / "page", root_ / "game", reason);
        if (why) *why = reason;
        return files;
    }
    // Passing null files makes a service with watching turned off. The database lies under root_,
    // so it goes with the directory; tests hold the service in a local, which is destroyed before
    // TearDown runs.
    std::unique_ptr<scores::ScoreService> Service(std::shared_ptr<const scores::WatchFiles> files) {
        scores::ServiceOptions options;
        options.dbPath = (root_ / "scores.db").string();
        options.watchFiles = std::move(files);
        options.log = [](const std::string&) {};
        return std::make_unique<scores::ScoreService>(options);
    }

    fs::path root_;
};

// Checks the route table from both sides: listed names give the right file and type, and
// everything else gives an HTML error page. The refused names include files that do exist on disk,
// a listed file asked for by its path under data/, and one in the wrong letter case.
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
        // "secret" is the content written to settings.dat, so this would catch its bytes in any
        // reply, whatever the status.
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    }
    // The page and its files need no store: the event loop answers them.
    EXPECT_TRUE(service->HandleWithoutStore({"GET", "/watch/Hero.dat", "", ""}).has_value());
    // The page is answered without looking up whether game 3 exists; this service has no results
    // at all, and the answer still comes.
    EXPECT_TRUE(service->HandleWithoutStore({"GET", "/watch?id=3", "", ""}).has_value());
}

TEST_F(WatchTest, TheModuleAndScriptGoCompressedAndThePicturesAsTheyAre) {
    auto service = Service(Load());
    // The last field is what the client accepts. With both encodings offered br is chosen, and
    // with gzip alone the script below goes as gzip.
    const scores::Reply module = service->Handle({"GET", "/watch/brim_watch.wasm", "", "gzip, br"});
    EXPECT_EQ(module.contentEncoding, "br");
    EXPECT_TRUE(module.varies);
    EXPECT_EQ(service->Handle({"GET", "/watch/watch.js", "", "gzip"}).contentEncoding, "gzip");
    const scores::Reply pack = service->Handle({"GET", "/watch/Hero.dat", "", "gzip, br"});
    EXPECT_EQ(pack.contentEncoding, "");
    // The client accepts both encodings here too, yet the picture pack must arrive byte for byte
    // as it is on disk.
    EXPECT_EQ(pack.body, "game file data/Hero.dat");
}

TEST_F(WatchTest, AMissingFileTurnsWatchingOffAndThePageSaysSo) {
    // SetUp has written the full set, so this one file is the only difference from a set that
    // loads.
    fs::remove(root_ / "game" / "data" / "Witch.dat");
    std::string why;
    EXPECT_EQ(Load(&why), nullptr);
    EXPECT_NE(why.find("Witch.dat"), std::string::npos) << why;
    auto service = Service(nullptr);
    // The id is well formed, so the 404 comes from watching being off; a bad id would give 400
    // where watching is on.
    const scores::Reply page = service->Handle("/watch?id=1");
    EXPECT_EQ(page.status, 404);
    EXPECT_NE(page.body.find("not offered"), std::string::npos);
    EXPECT_EQ(service->Handle("/watch/Hero.dat").status, 404);
}

// The head of a GET's answer over a real connection.
std::string HeadOf(int port, const std::string& target) {
    // curl prints the headers to standard output and drops the body, and gives up after 5 seconds
    // so that a stuck server cannot hang the test. The single quotes keep the shell from splitting
    // the target at &, so a target must not contain a single quote itself.
    return test_support::CommandOutput("curl -s -m 5 -D - -o /dev/null 'http://127.0.0.1:" + std::to_string(port) +
                                       target + "'");
}

// Returns the header's value without its line end, or an empty string when the header is absent.
// The name is matched with exactly this letter case.
std::string PolicyOf(const std::string& answer) {
    const std::string key = "Content-Security-Policy: ";
    const std::size_t at = answer.find(key);
    if (at == std::string::npos) return "";
    // The length is the line end's position less the header's start and the key's 25 characters: a
    // header at 17 whose line ends at 60 has its value at 42, 18 characters long.
    return answer.substr(at + key.size(), answer.find("\r\n", at) - at - key.size());
}

TEST_F(WatchTest, OnlyTheWatchPageMayCompileWebAssembly) {
    auto service = Service(Load());
    scores::HttpOptions options;
    // Port 0 lets the system pick a free one; Bind returns the port to connect to.
    options.port = 0;
    options.threads = 1;
    scores::HttpFrontEnd front(*service, options);
    const int port = front.Bind();
    // This has to stand before the thread is started: a failed ASSERT returns from the test, and
    // destroying a thread that was not joined ends the whole process.
    ASSERT_GT(port, 0);
    std::thread serving([&] { front.Run(); });
    const std::string watchPolicy = PolicyOf(HeadOf(port, "/watch?id=1"));
    const std::string tablePolicy = PolicyOf(HeadOf(port, "/cgi/version.pl?prg=Brimhollow&show&type=0"));
    const std::string filePolicy = PolicyOf(HeadOf(port, "/watch/watch.js"));
    // The answers are already copied into strings. Run must have returned and its thread been
    // joined before front goes out of scope, because the thread uses it by reference.
    front.Stop();
    serving.join();
    EXPECT_EQ(watchPolicy, scores::kWatchSecurityPolicy);
    EXPECT_NE(watchPolicy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
    EXPECT_EQ(watchPolicy.find("unsafe-inline"), std::string::npos);
    for (const std::string& other : {tablePolicy, filePolicy}) {
        // A failed request also yields an empty policy, which would pass the two searches below
        // without proving anything.
        EXPECT_FALSE(other.empty());
        EXPECT_EQ(other.find("wasm"), std::string::npos) << other;
        EXPECT_EQ(other.find("script-src"), std::string::npos) << other;
    }
}

TEST(WatchLink, OnlyVerifiedRowsWithAReplayLinkTheWatchPage) {
    // Row 41 is verified and has a replay. Each of the others lacks one of the two: 42 is still
    // pending, 43 has no replay. The link therefore needs both conditions.
    std::vector<scores::ResultRow> rows(3);
    rows[0] = {"Verified", 300, "IS", 41, scores::ResultStatus::verified, 0, true, 0, ""};
    rows[1] = {"Pending", 200, "IS", 42, scores::ResultStatus::pending, 0, true, 0, ""};
    rows[2] = {"NoReplay", 100, "IS", 43, scores::ResultStatus::verified, 0, false, 0, ""};
    scores::PageContent content;
    content.listing.rows = rows;
    content.listing.total = static_cast<std::int64_t>(rows.size());
    const std::string page = scores::RenderTablePage(content);
    EXPECT_NE(page.find("href=\"/watch?id=41\""), std::string::npos);
    EXPECT_EQ(page.find("/watch?id=42"), std::string::npos);
    EXPECT_EQ(page.find("/watch?id=43"), std::string::npos);
}

}  // namespace

// --- In a real browser ---------------------------------------------------
//
// The service with the built watch page and the game's assets; results sent
// as the game sends them; tests/browser/watch_driver.mjs opens the page in
// Debian's headless Chromium and says how it ended.

struct Watched {
    // Searched as plain text and not parsed, so the expectations depend on the driver's key order
    // and on its writing no spaces between keys and values.
    std::string json;  // the driver's line
    bool Has(const std::string& text) const { return json.find(text) != std::string::npos; }
};

// Why the browser tests cannot run here, or empty.
std::string BrowserMissing() {
    // The checks go from the built module to the browser to its driver library, and the first one
    // absent gives the reason shown for the skip.
    if (!fs::exists(std::string(BRIM_WATCH_DIR) + "/brim_watch.wasm")) return "the watch module is not built (no em++)";
    if (!fs::exists("/usr/bin/chromium")) return "no Chromium (Debian package chromium)";
    if (!fs::exists(std::string(BRIM_SOURCE_DIR) + "/tests/browser/node_modules/puppeteer-core"))
        return "no puppeteer-core (scripts/install-deps.sh test installs it)";
    return {};
}

// The URL is quoted because it may contain &, which the shell would take as the end of the
// command. The extra part is left unquoted so that it can hold several arguments, as in "--shot"
// and a path.
Watched Watch(const std::string& url, const std::string& extra = {}) {
    const std::string command = "node " + std::string(BRIM_SOURCE_DIR) + "/tests/browser/watch_driver.mjs '" + url +
                                "' --timeout 60000 " + extra;
    return Watched{test_support::CommandOutput(command)};
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Peak signal-to-noise ratio of two pictures of one size over R, G and B, in dB.
double Psnr(const fs::path& a, const fs::path& b) {
    const std::vector<std::uint8_t> x = FileBytes(a), y = FileBytes(b);
    const auto p = plat::DecodePicture(x.data(), x.size()), q = plat::DecodePicture(y.data(), y.size());
    // Pictures that cannot be compared count as 0 dB, so a caller asking for a minimum fails
    // instead of reading past the smaller one.
    if (!p || !q || p->width != q->width || p->height != q->height) return 0;
    double sum = 0;
    std::size_t n = 0;
    // Four bytes a pixel, of which the fourth is skipped; n counts the compared bytes, three for
    // each pixel.
    for (std::size_t i = 0; i < p->pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) {
            const double d = double(p->pixels[i + c]) - double(q->pixels[i + c]);
            sum += d * d;
        }
    // Equal pictures would divide by zero, so 99 stands for a perfect match. A mean square error
    // of 1 gives about 48 dB, and one of about 16, some 4 levels a channel, gives 36.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

std::vector<std::uint8_t> Golden(const char* name) {
    std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Sends three results to a fresh service and then opens them by number, 1, 2 and 3 in the order
// sent: the golden game, the same game with one input changed, and the same game under a name made
// of markup.
TEST_F(WatchTest, TheBrowserPlaysAGameToItsEndAndStopsAtACheckpointThatDiffers) {
    // GTEST_SKIP returns from the test, so nothing is started on a machine that lacks a part.
    if (const std::string missing = BrowserMissing(); !missing.empty()) GTEST_SKIP() << missing;
    // Pending results are listed and their replays served: no checker needed.
    test_support::ServiceProcess service((root_ / "scores.db").string(),
                                         {"--verifiers", "0", "--accept-unverified", "--watch-files", BRIM_WATCH_DIR,
                                          "--assets", BRIM_GAME_DIR});
    ASSERT_GT(service.Port(), 0);
    std::string error;
    const std::vector<std::uint8_t> golden = Golden("d1-levels.bhreplay");
    std::optional<Replay> played = DecodeReplay(golden, error);
    ASSERT_TRUE(played) << error;
    // One input bit late in the game: a step to the right that was not taken.
    Replay flipped = *played;
    // The search starts at the middle of the game, so a good stretch plays as recorded before the
    // change.
    const auto step = std::find_if(flipped.frames.begin() + flipped.frames.size() / 2, flipped.frames.end(),
                                   [](const ReplayFrame& f) { return (f.heroButtons & 2) != 0; });
    // Without such a frame the next line would write through the end iterator.
    ASSERT_NE(step, flipped.frames.end());
    // Clears this one bit and keeps the others, so 3 becomes 1. The checkpoints stay those of the
    // unchanged game, which is what the replayed game then fails to meet.
    step->heroButtons &= ~2;
    const auto score = static_cast<std::int32_t>(played->summary.score);
    // ASSERT, because the numbers used below depend on every send before them having been
    // accepted.
    ASSERT_TRUE(test_support::SendResult(service.Root(), {played->difficulty, played->name, score, played->country}, golden));
    ASSERT_TRUE(test_support::SendResult(service.Root(), {played->difficulty, played->name, score, played->country}, EncodeReplay(flipped)));
    // A name that is markup, in Latin-1, as the game writes it: shown as text.
    Replay named = *played;
    // The byte E9 is é in Latin-1. The page must show it as the UTF-8 pair C3 A9, with the tag and
    // the ampersand as plain characters.
    named.name = "Jos\xE9<b>&";
    named.country = "<i>";
    ASSERT_TRUE(test_support::SendResult(service.Root(), {played->difficulty, named.name, score, named.country}, EncodeReplay(named)));

    const std::string root = service.Root() + "/watch?id=";
    const Watched whole = Watch(root + "1&speed=max");
    EXPECT_TRUE(whole.Has("\"state\":\"ended\"")) << whole.json;
    const std::string checks = std::to_string(played->checkpoints.size());
    // Both numbers must equal the count in the replay file, so a page that stopped checking early
    // does not pass.
    EXPECT_TRUE(whole.Has("\"checkpointsMatched\":" + checks + ",\"checkpointsTotal\":" + checks)) << whole.json;
    EXPECT_TRUE(whole.Has("checkpoint " + checks + " of " + checks + " matches")) << whole.json;
    EXPECT_TRUE(whole.Has("\"score\":" + std::to_string(score))) << whole.json;
    EXPECT_TRUE(whole.Has("\"violations\":[],\"errors\":[]")) << whole.json;

    // Frame 10 is enough here: only the name and country are checked, not the game's course.
    const Watched markup = Watch(root + "3&at=10");
    EXPECT_TRUE(markup.Has("\"who\":\"Jos\xC3\xA9<b>&\",\"country\":\"(<i>)\"")) << markup.json;
    EXPECT_TRUE(markup.Has("\"violations\":[],\"errors\":[]")) << markup.json;

    const Watched damaged = Watch(root + "2&speed=max");
    EXPECT_TRUE(damaged.Has("\"state\":\"failed\"")) << damaged.json;
    EXPECT_TRUE(damaged.Has("differs")) << damaged.json;

    // ?at= pauses there; no result, no game.
    const Watched paused = Watch(root + "1&at=600");
    // The comma after 600 ends the number; without it 6000 would match as well.
    EXPECT_TRUE(paused.Has("\"state\":\"paused\",\"frame\":600,")) << paused.json;
    // The picture at a frame is the game's own at that frame, particles aside
    // (the page draws none): about 40 to 47 dB where a missing enemy or a
    // picture a frame off costs 10 or more.
    for (const int frame : {601, 9001, 18001}) {
        const fs::path game = root_ / ("game-" + std::to_string(frame) + ".png");
        const fs::path page = root_ / ("page-" + std::to_string(frame) + ".png");
        // The replay's first frame runs in the frame after the command, and
        // a shot is of the frame after the ones run.
        const auto run = test_support::RunScenario(
            root_ / "scenario", "frames 5\nreplay " + std::string(BRIM_SOURCE_DIR) +
                                    "/tests/replay/golden/d1-levels.bhreplay\nframes " + std::to_string(frame - 1) +
                                    "\nshot " + game.string() + "\n");
        // Without a clean run there may be no picture of the game to compare with.
        ASSERT_EQ(run.exitCode, 0);
        // The driver's line is not used; the picture it writes is the result.
        Watch(root + "1&at=" + std::to_string(frame), "--shot " + page.string());
        // The limit lies a little below the usual 40 dB and well above what is left after a loss
        // of 10.
        EXPECT_GE(Psnr(game, page), 36.0) << "frame " << frame;
    }
    // The controls, as a viewer uses them: Pause holds the frame, x4 plays
    // four times as fast, the bar goes back and forward, paused.
    const Watched used = Watch(root + "1", "--controls");
    EXPECT_TRUE(used.Has("\"pause\":{\"state\":\"paused\"")) << used.json;
    const std::size_t held = used.json.find("\"stillAt\":");
    ASSERT_NE(held, std::string::npos) << used.json;
    // The search for the frame starts at the "pause" key, because other parts of the line have a
    // "frame" of their own.
    const std::size_t pausedFrame = used.json.find("\"frame\":", used.json.find("\"pause\":"));
    // The 8 and 10 are the lengths of the two keys with their quotes and colon, so atoi starts at
    // the first digit and stops at the comma or brace after the number. Equal values mean the
    // frame did not move during the pause.
    EXPECT_EQ(std::atoi(used.json.c_str() + pausedFrame + 8), std::atoi(used.json.c_str() + held + 10)) << used.json;
    const std::size_t rate = used.json.find("\"stepsPerSecond\":");
    ASSERT_NE(rate, std::string::npos) << used.json;
    // 17 is again the length of the key. The wide limits below leave room for a slow machine and
    // uneven timing, yet still tell x4 from x1.
    const int steps = std::atoi(used.json.c_str() + rate + 17);
    EXPECT_GT(steps, 200) << used.json;  // 300 at x4; x1 would give 75
    EXPECT_LT(steps, 400) << used.json;
    EXPECT_TRUE(used.Has("\"to150\":{\"state\":\"paused\",\"frame\":150,")) << used.json;
    EXPECT_TRUE(used.Has("\"to1500\":{\"state\":\"paused\",\"frame\":1500,")) << used.json;

    // Only three results were sent, so no game has the number 99. The page itself still opens, and
    // the failure has to be shown by it.
    const Watched missing = Watch(root + "99&speed=max");
    EXPECT_TRUE(missing.Has("\"state\":\"failed\"")) << missing.json;
    EXPECT_TRUE(missing.Has("not available")) << missing.json;
}
