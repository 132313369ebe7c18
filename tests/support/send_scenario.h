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
#include <thread>

#include <nlohmann/json.hpp>

#include "net/conn_thread.h"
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

// Start at difficulty 2, leave at once (yes), type "Vex", go to OK,
// confirm, and answer yes to sending, then open the world page of the table
// shown, the one holding the result; dumps
// entry.json, ask.json, sent.json, opened.json.
inline constexpr const char* kEnterAndSendScript =
    "frames 160\npress ENTER\nframes 60\npress UP\npress UP\npress ENTER\npress ENTER\n"
    "frames 5\npress ESCAPE\nframes 2\npress ENTER\nframes 2\n"
    "hold LSHIFT\nframes 1\npress V\nrelease LSHIFT\npress E\npress X\npress ENTER\n"
    "dump entry.json\nframes 1\n"
    "press DOWN\npress DOWN\npress ENTER\nframes 2\ndump ask.json\nframes 1\n"
    "press ENTER\nframes 2\ndump sent.json\nframes 1\n"
    // The world button: the page of the table shown, at the player's row.
    "press RIGHT\nframes 1\npress ENTER\nframes 2\n"
    "dump opened.json\nframes 1\n";

inline void SendRecordAndFindItOnThePage(const std::filesystem::path& work, const std::string& root) {
    using nlohmann::json;
    ::setenv("BRIMHOLLOW_SCORES_URL", root.c_str(), 1);
    WriteBeatableRecords(work);

    const auto run = RunScenario(work, kEnterAndSendScript, "--max-frames 5000");
    ::unsetenv("BRIMHOLLOW_SCORES_URL");
    ASSERT_EQ(run.exitCode, 0);

    const json entry = run.Dump("entry.json"), ask = run.Dump("ask.json"), sent = run.Dump("sent.json");
    EXPECT_EQ(entry["gameStateName"], "gsRecordInput");
    EXPECT_EQ(entry["menus"]["recordInputMenu"]["name"], "Vex");
    EXPECT_EQ(ask["gameStateName"], "gsConfirmSendResult");
    EXPECT_EQ(ask["records"][1][0]["name"], "Vex");
    EXPECT_EQ(sent["gameStateName"], "gsRecords");
    EXPECT_EQ(sent["menus"]["recordsMenu"]["shownTable"], 2);  // the table holding "Vex"
    EXPECT_EQ(sent["inMainMenu"], true);
    EXPECT_EQ(sent["net"]["worker"], "done");
    ASSERT_EQ(sent["net"]["requests"].size(), 3u);
    EXPECT_EQ(sent["net"]["requests"][1]["kind"], "submission");
    EXPECT_EQ(sent["net"]["requests"][1]["status"], 200);
    EXPECT_EQ(sent["net"]["requests"][2]["kind"], "replay");
    EXPECT_EQ(sent["net"]["requests"][2]["status"], 200);
    EXPECT_EQ(sent["menus"]["recordsMenu"]["note"], "");
    const int score = sent["replay"]["last"]["score"];

    // Within 10 s the table lists it, verified, with its replay.
    WebClient client;
    std::atomic<bool> abort{false};
    json vex;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (vex.is_null() && std::chrono::steady_clock::now() < end) {
        const auto page = client.Get(root + "/cgi/version.pl?prg=Brimhollow&show&type=1&format=json",
                                     std::chrono::seconds(5), std::chrono::seconds(10), abort);
        const json table = json::parse(page.body, nullptr, false);
        if (table.is_object())
            for (const json& row : table["results"])
                if (row["name"] == "Vex" && row["status"] == "verified") vex = row;
        if (vex.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(vex.is_null()) << "Vex was not listed as verified within 10 s";
    EXPECT_EQ(vex["score"], score);
    // The world button opened the table's page at Vex's row, by the number
    // the upload's answer gave.
    const json opens = run.Dump("opened.json")["events"]["shellOpens"];
    ASSERT_EQ(opens.size(), 1u) << opens.dump();
    EXPECT_EQ(opens[0], root + "/cgi/version.pl?prg=Brimhollow&show&type=1&mine=" +
                            std::to_string(vex["id"].get<long long>()) + "#mine");
    ASSERT_TRUE(vex["replay"].is_string());
    const auto download = client.Get(root + vex["replay"].get<std::string>(), std::chrono::seconds(5),
                                     std::chrono::seconds(10), abort);
    ASSERT_TRUE(download.ok) << download.error;
    const std::filesystem::path file = work.string() + "-downloaded.bhreplay";
    std::ofstream(file, std::ios::binary) << download.body;

    // Watched in the game, it plays to its end: every checkpoint and the
    // summary's score are the game's.
    const std::filesystem::path watchFolder = work.string() + "-watch";
    std::filesystem::create_directories(watchFolder / "data");
    const auto watched = RunScenario(watchFolder,
                                     "frames 170\nreplay " + file.string() + "\nframes 1\ndump watching.json\n"
                                     "frames 1000\ndump watched.json\nframes 1\n",
                                     "--max-frames 5000");
    ASSERT_EQ(watched.exitCode, 0);
    EXPECT_EQ(watched.Dump("watching.json")["replay"]["watching"]["name"], "Vex");
    const json after = watched.Dump("watched.json");
    EXPECT_EQ(after["gameStateName"], "gsMainMenu");
    EXPECT_EQ(after["replay"]["watchOutcome"], "");
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove(file);
        std::filesystem::remove_all(watchFolder);
    }
}

}  // namespace test_support
