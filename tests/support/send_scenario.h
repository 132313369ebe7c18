// The game end to end against a score service at `root` (with its checker):
// the real program, headless through the scenario runner, ends a game at
// once with a record, enters "Vex" and sends it with its replay; the service
// re-runs the game and the world page of its table lists it as verified;
// the replay downloaded from the page plays back in the game to its score.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/latin1.h"
#include "net/conn_thread.h"
#include "net/score_protocol.h"
#include "storage/player_files.h"
#include "support/scenario_run.h"

namespace test_support {

// Tables whose every row a score of 0 beats, so that leaving a game at once
// earns row 1 of its table.
inline void WriteBeatableRecords(const std::filesystem::path& work) {
    RecordTable table = DefaultRecordTable();
    for (auto& rows : table.rows)
        for (RecordRow& row : rows) row.score = -1;
    std::ofstream(work / "data/records.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(&table), sizeof table);
}

// Start at `difficulty`, play (`play`: script lines), leave (yes), type with
// `typing`, go to OK, confirm, and answer yes to sending; dumps entry.json,
// ask.json, sent.json, then open the world page of the table shown, the one
// holding the result, and dump opened.json.
inline std::string EnterAndSendScript(const std::string& typing, const std::string& play = "frames 5\n",
                                      int difficulty = 2) {
    std::string start = "frames 160\npress ENTER\nframes 60\n";
    for (int up = difficulty; up < 4; ++up) start += "press UP\n";
    // Time for the question and for the entry to open, whatever the game was
    // doing when it was left (a banner, a death).
    return start + "press ENTER\npress ENTER\n" + play + "press ESCAPE\nframes 40\npress ENTER\nframes 90\n" +
           typing +
           "press ENTER\n"
           "dump entry.json\nframes 1\n"
           "press DOWN\npress DOWN\npress ENTER\nframes 2\ndump ask.json\nframes 1\n"
           "press ENTER\nframes 2\ndump sent.json\nframes 1\n"
           // The world button: the page of the table shown, at the player's row.
           "press RIGHT\nframes 1\npress ENTER\nframes 2\n"
           "dump opened.json\nframes 1\n";
}
inline const std::string kEnterAndSendScript =
    EnterAndSendScript("hold LSHIFT\nframes 1\npress V\nrelease LSHIFT\npress E\npress X\n");

// One player's entry: the keys typed for the name, the name they make, the
// country in settings.dat (none: the game's default).
struct SendCase {
    std::string typing = "hold LSHIFT\nframes 1\npress V\nrelease LSHIFT\npress E\npress X\n";
    std::string name = "Vex";
    std::optional<std::string> country;
    // The same start every time under the virtual clock: a game of another
    // length is another game.
    int playFrames = 5;
    bool watch = true;      // the downloaded replay watched in the game too
    std::string play = "";  // script lines of the game itself, instead of playFrames
    int difficulty = 2;
    bool fullScreen = false;  // the boss key then closes the engine: the game comes back re-opened
};

// The game played, entered and sent as `c` says, in `work`: the scenario's
// outcome, its dumps checked up to the records panel after the sending.
inline ScenarioOutcome PlayAndSend(const std::filesystem::path& work, const std::string& root, const SendCase& c) {
    ::setenv("BRIMHOLLOW_SCORES_URL", root.c_str(), 1);
    WriteBeatableRecords(work);
    if (c.country || c.fullScreen) {
        Settings s = DefaultSettings();
        if (c.fullScreen) s.windowed = 0;
        const std::string country = c.country.value_or(CountryText(s));
        s.addTextLength = static_cast<std::uint8_t>(std::min<std::size_t>(country.size(), sizeof s.addText));
        std::memcpy(s.addText, country.data(), s.addTextLength);
        std::ofstream(work / "data/settings.dat", std::ios::binary).write(reinterpret_cast<const char*>(&s), sizeof s);
    }
    const std::string play = c.play.empty() ? "frames " + std::to_string(c.playFrames) + "\n" : c.play;
    ScenarioOutcome run =
        RunScenario(work, EnterAndSendScript(c.typing, play, c.difficulty), "--max-frames 100000");
    ::unsetenv("BRIMHOLLOW_SCORES_URL");
    EXPECT_EQ(run.exitCode, 0);
    if (run.exitCode != 0) return run;
    const nlohmann::json entry = run.Dump("entry.json"), ask = run.Dump("ask.json"), sent = run.Dump("sent.json");
    EXPECT_EQ(entry["gameStateName"], "gsRecordInput");
    EXPECT_EQ(entry["menus"]["recordInputMenu"]["name"], Utf8FromLatin1(c.name));
    EXPECT_EQ(ask["gameStateName"], "gsConfirmSendResult");
    EXPECT_EQ(ask["records"][c.difficulty - 1][0]["name"], Utf8FromLatin1(c.name));
    EXPECT_EQ(sent["gameStateName"], "gsRecords");
    EXPECT_EQ(sent["menus"]["recordsMenu"]["shownTable"], c.difficulty);  // the table holding the result
    EXPECT_EQ(sent["inMainMenu"], true);
    EXPECT_EQ(sent["net"]["worker"], "done");
    EXPECT_EQ(sent["net"]["requests"].size(), 3u);
    if (sent["net"]["requests"].size() == 3) {
        EXPECT_EQ(sent["net"]["requests"][1]["kind"], "submission");
        EXPECT_EQ(sent["net"]["requests"][1]["status"], 200);
        EXPECT_EQ(sent["net"]["requests"][2]["kind"], "replay");
        EXPECT_EQ(sent["net"]["requests"][2]["status"], 200);
    }
    EXPECT_EQ(sent["menus"]["recordsMenu"]["note"], "");
    return run;
}

inline void SendRecordAndFindItOnThePage(const std::filesystem::path& work, const std::string& root,
                                         const SendCase& c = {}) {
    using nlohmann::json;
    const ScenarioOutcome run = PlayAndSend(work, root, c);
    if (::testing::Test::HasFatalFailure() || run.exitCode != 0) return;
    const json entry = run.Dump("entry.json"), sent = run.Dump("sent.json");
    const int score = sent["replay"]["last"]["score"];

    // Within 10 s the table lists it, verified, with its replay, under the
    // name and country as the game sent them.
    const std::string listedName = Utf8FromLatin1(score_protocol::CleanText(c.name));
    const std::string listedCountry = Utf8FromLatin1(score_protocol::CleanText(
        c.country.value_or(entry["menus"]["recordInputMenu"].value("country", std::string()))));
    WebClient client;
    std::atomic<bool> abort{false};
    json vex;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (vex.is_null() && std::chrono::steady_clock::now() < end) {
        const auto page = client.Get(root + "/cgi/version.pl?prg=Brimhollow&show&type=" +
                                         std::to_string(c.difficulty - 1) + "&format=json",
                                     std::chrono::seconds(5), std::chrono::seconds(10), abort);
        const json table = json::parse(page.body, nullptr, false);
        if (table.is_object())
            for (const json& row : table["results"])
                if (row["name"] == listedName && row["country"] == listedCountry && row["status"] == "verified")
                    vex = row;
        if (vex.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(vex.is_null()) << "\"" << listedName << "\" of \"" << listedCountry
                                << "\" was not listed as verified within 10 s";
    EXPECT_EQ(vex["score"], score);
    // The world button opened the table's page at Vex's row, by the number
    // the upload's answer gave.
    const json opens = run.Dump("opened.json")["events"]["shellOpens"];
    ASSERT_EQ(opens.size(), 1u) << opens.dump();
    EXPECT_EQ(opens[0], root + "/cgi/version.pl?prg=Brimhollow&show&type=" + std::to_string(c.difficulty - 1) +
                            "&mine=" +
                            std::to_string(vex["id"].get<long long>()) + "#mine");
    ASSERT_TRUE(vex["replay"].is_string());
    const auto download = client.Get(root + vex["replay"].get<std::string>(), std::chrono::seconds(5),
                                     std::chrono::seconds(10), abort);
    ASSERT_TRUE(download.ok) << download.error;
    const std::filesystem::path file = work.string() + "-downloaded.bhreplay";
    std::ofstream(file, std::ios::binary) << download.body;
    if (!c.watch) {
        std::filesystem::remove(file);
        return;
    }

    // Watched in the game, it plays to its end: every checkpoint and the
    // summary's score are the game's.
    const std::filesystem::path watchFolder = work.string() + "-watch";
    std::filesystem::create_directories(watchFolder / "data");
    const auto watched = RunScenario(watchFolder,
                                     "frames 170\nreplay " + file.string() + "\nframes 1\ndump watching.json\n"
                                     "frames 1000\ndump watched.json\nframes 1\n",
                                     "--max-frames 5000");
    ASSERT_EQ(watched.exitCode, 0);
    EXPECT_EQ(watched.Dump("watching.json")["replay"]["watching"]["name"], listedName);
    const json after = watched.Dump("watched.json");
    EXPECT_EQ(after["gameStateName"], "gsMainMenu");
    EXPECT_EQ(after["replay"]["watchOutcome"], "");
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove(file);
        std::filesystem::remove_all(watchFolder);
    }
}

}  // namespace test_support
