// The game end to end against a score service at `root`: the real program,
// headless through the scenario runner, ends a game at once with a record,
// enters "Vex" and sends it; then the world page of its table lists it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

inline void SendRecordAndFindItOnThePage(const std::filesystem::path& work, const std::string& root) {
    using nlohmann::json;
    ::setenv("BRIMHOLLOW_SCORES_URL", root.c_str(), 1);
    WriteBeatableRecords(work);

    // Start at difficulty 2, leave at once (yes), type "Vex", go to OK,
    // confirm, and answer yes to sending.
    const auto run = RunScenario(
        work,
        "frames 160\npress ENTER\nframes 60\npress UP\npress UP\npress ENTER\npress ENTER\n"
        "frames 5\npress ESCAPE\nframes 2\npress ENTER\nframes 2\n"
        "hold LSHIFT\nframes 1\npress V\nrelease LSHIFT\npress E\npress X\npress ENTER\n"
        "dump entry.json\nframes 1\n"
        "press DOWN\npress DOWN\npress ENTER\nframes 2\ndump ask.json\nframes 1\n"
        "press ENTER\nframes 2\ndump sent.json\nframes 1\n",
        "--max-frames 5000");
    ::unsetenv("BRIMHOLLOW_SCORES_URL");
    ASSERT_EQ(run.exitCode, 0);

    const json entry = run.Dump("entry.json"), ask = run.Dump("ask.json"), sent = run.Dump("sent.json");
    EXPECT_EQ(entry["gameStateName"], "gsRecordInput");
    EXPECT_EQ(entry["menus"]["recordInputMenu"]["name"], "Vex");
    EXPECT_EQ(ask["gameStateName"], "gsConfirmSendResult");
    EXPECT_EQ(ask["records"][1][0]["name"], "Vex");
    EXPECT_EQ(sent["gameStateName"], "gsRecords");
    EXPECT_EQ(sent["inMainMenu"], true);
    EXPECT_EQ(sent["net"]["worker"], "done");
    ASSERT_EQ(sent["net"]["requests"].size(), 2u);
    EXPECT_EQ(sent["net"]["requests"][1]["kind"], "submission");
    EXPECT_EQ(sent["net"]["requests"][1]["status"], 200);

    // The page of table 2 lists the result.
    WebClient client;
    std::atomic<bool> abort{false};
    const auto page = client.Get(root + "/cgi/version.pl?prg=Brimhollow&show&type=1",
                                 std::chrono::seconds(5), std::chrono::seconds(10), abort);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_NE(page.body.find("Vex"), std::string::npos);
}

}  // namespace test_support
