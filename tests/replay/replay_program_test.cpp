// Replays through the programs: brimhollow --check-replay's summary and exit
// code, and watching one with the scenario runner's `replay FILE`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/replay_file.h"
#include "support/scenario_run.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Starts the built game and the scenario runner as child processes and judges them by exit code,
// printed text and JSON dumps. RunGame serves the --check-replay test, while the watching tests
// hand RunScenario a script and read the dumps it names once the run is over. The golden files are
// just read; spoiled copies go to scratch paths. Each test takes a scratch folder of its own and
// removes it in its last lines, so a failed ASSERT leaves that folder behind.
const fs::path kGolden = fs::path(BRIM_SOURCE_DIR) / "tests/replay/golden";

struct Ran {
    int exitCode = -1;
    std::string out;  // standard output and error
};

// The command goes through the shell, so callers must quote paths inside `arguments` themselves.
// The exit code stays -1 when the game was ended by a signal or the pipe could not be opened: a
// status of -1 has its low seven bits set, which WIFEXITED does not take for a normal exit.
Ran RunGame(const std::string& arguments) {
    const std::string command = std::string("'") + BRIM_GAME_DIR + "/brimhollow' " + arguments + " 2>&1";
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A line longer than 511 characters arrives in several pieces, which are joined again in
    // `out`. The pipe is read to its end before pclose, so the game can finish writing.
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) ran.out += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(ReplayProgramTest, CheckReplayPrintsTheSummaryOrTheFailure) {
    const fs::path work = test_support::ScratchFolder("check-replay");
    const fs::path good = kGolden / "d1-pause-boss-key.bhreplay";  // ends in a game over
    const Ran ok = RunGame("--check-replay '" + good.string() + "'");
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_NE(ok.out.find("score "), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("game over"), std::string::npos) << ok.out;

    const auto bytes = test_support::ReadFile(good);
    struct Case { const char* name; std::size_t keep; };
    // "cut" keeps the first half of a good file; "empty" writes zero bytes, which still creates
    // the file. Both must fail with exit code 1 and a message carrying the program's name.
    for (const Case c : {Case{"cut", bytes.size() / 2}, Case{"empty", 0}}) {
        SCOPED_TRACE(c.name);
        const fs::path bad = work / (std::string(c.name) + ".bhreplay");
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(c.keep));
        const Ran failed = RunGame("--check-replay '" + bad.string() + "'");
        EXPECT_EQ(failed.exitCode, 1) << failed.out;
        EXPECT_NE(failed.out.find("brimhollow: "), std::string::npos) << failed.out;
    }
    EXPECT_EQ(RunGame("--check-replay '" + (work / "none.bhreplay").string() + "'").exitCode, 1);
    fs::remove_all(work);
}

TEST(ReplayProgramTest, TheRunnerWatchesAReplayAndTheMenusComeBack) {
    const fs::path work = test_support::ScratchFolder("watch-replay");
    fs::create_directories(work);
    std::ofstream(work.string() + "-bad.bhreplay") << "not a replay";
    // The script offers a file that is no replay, then watches the same golden game twice: first
    // sped up, paused with P and stopped with ESCAPE, then sped up again and left to reach its
    // end.
    const auto run = test_support::RunScenario(
        work, "frames 170\nreplay " + work.string() + "-bad.bhreplay\nframes 1\ndump bad.json\nframes 1\n" +
                  "replay " + (kGolden / "d3-left.bhreplay").string() +
                  "\nframes 100\ndump watching.json\nframes 1\npress RIGHT\npress RIGHT\npress P\nframes 1\ndump paused.json\nframes 1\n"
                  "press ESCAPE\nframes 2\ndump stopped.json\nframes 1\n"
                  "replay " + (kGolden / "d3-left.bhreplay").string() + "\npress RIGHT\npress RIGHT\nframes 800\n"
                  "dump ended.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    // A file that cannot be watched changes nothing.
    EXPECT_EQ(run.Dump("bad.json")["gameStateName"], "gsMainMenu");
    const auto watching = run.Dump("watching.json");
    EXPECT_EQ(watching["gameStateName"], "gsWatching");
    EXPECT_EQ(watching["difficulty"], 3);
    EXPECT_EQ(watching["replay"]["recording"], false);
    // Watching starts at one step a frame, so the 100 frames before the dump have run at least 100
    // frames of the replay.
    EXPECT_GE(watching["replay"]["watching"]["framesRun"], 100);
    bool banner = false;
    for (const auto& print : watching["prints"]) banner |= print["text"] == "Replay";
    EXPECT_TRUE(banner) << watching["prints"];
    const auto paused = run.Dump("paused.json");
    // Stops here if watching has already ended, since the lookups below need an object.
    ASSERT_TRUE(paused["replay"]["watching"].is_object()) << paused["gameStateName"];
    EXPECT_EQ(paused["replay"]["watching"]["speed"], 4);
    EXPECT_EQ(paused["replay"]["watching"]["paused"], true);
    EXPECT_EQ(run.Dump("stopped.json")["gameStateName"], "gsMainMenu");
    EXPECT_EQ(run.Dump("stopped.json")["difficulty"], run.Dump("bad.json")["difficulty"]);  // the player's choice again
    // At four steps a frame the 2541 frames end within 800; nothing is recorded or kept.
    const auto ended = run.Dump("ended.json");
    EXPECT_EQ(ended["gameStateName"], "gsMainMenu");
    EXPECT_EQ(ended["replay"]["watchOutcome"], "");
    EXPECT_EQ(ended["replay"]["last"], nullptr);
    EXPECT_FALSE(fs::exists(work / "data/replays/last.bhreplay"));
    fs::remove_all(work);
    // This file lies beside the scratch folder, not in it, so remove_all does not take it.
    fs::remove(work.string() + "-bad.bhreplay");
}

TEST(ReplayProgramTest, AWatchedGameGoesOnAcrossAReopen) {
    // Full screen: the boss key closes the engine and the game view comes
    // back through a new loading phase, which must leave the watched game's
    // random sequence alone.
    const fs::path work = test_support::ScratchFolder("watch-reopen");
    fs::create_directories(work / "data");
    // The first byte 0 asks for full screen. All 18 bytes must be written, because a shorter
    // settings file stops the start.
    const char settings[18] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0};
    std::ofstream(work / "data/settings.dat", std::ios::binary).write(settings, sizeof settings);
    // The waits alone add up to about 17,600 frames, well below the 40,000 passed as the limit.
    const auto run = test_support::RunScenario(
        work, "frames 170\nreplay " + (kGolden / "d1-pause-boss-key.bhreplay").string() +
                  "\nframes 300\npress F12\nframes 3\nwindow activate\nframes 30\ndump back.json\nframes 1\n"
                  "frames 17000\ndump end.json\nframes 1\n"
                  "press ENTER\nframes 60\npress ENTER\nframes 30\ndump next.json\nframes 1\n",
        "--max-frames 40000");
    ASSERT_EQ(run.exitCode, 0);
    const auto back = run.Dump("back.json");
    EXPECT_EQ(back["loading"]["runs"], 2);
    EXPECT_EQ(back["gameStateName"], "gsWatching");
    const auto end = run.Dump("end.json");
    EXPECT_EQ(end["gameStateName"], "gsMainMenu");
    EXPECT_EQ(end["replay"]["watchOutcome"], "");  // every checkpoint and the summary matched
    // The replay ends in its game over: the picture of it goes with the game,
    // from the menus and from the next game played.
    const auto next = run.Dump("next.json");
    EXPECT_EQ(next["gameStateName"], "gsPlaying");
    for (const auto* dump : {&end, &next})
        for (const auto& mesh : (*dump)["meshes"])
            EXPECT_EQ(mesh["texture"].get<std::string>().find("GameOver"), std::string::npos) << mesh;
    fs::remove_all(work);
}

TEST(ReplayProgramTest, AWatchedReplayThatStopsReproducingSaysWhy) {
    // A well-formed file whose sixth checkpoint is wrong: watching stops
    // there with a message, the menus come back.
    const fs::path work = test_support::ScratchFolder("watch-desync");
    fs::create_directories(work);
    std::string error;
    std::optional<Replay> replay = DecodeReplay(test_support::ReadFile(kGolden / "d3-left.bhreplay"), error);
    ASSERT_TRUE(replay) << error;
    // Index 5 is the sixth checkpoint. With one every 75 frames it belongs to frame 6 * 75 = 450,
    // so the 500 frames of the script reach it.
    replay->checkpoints[5] ^= 1;
    // Encoding the altered replay anew keeps the file readable, so the difference shows up while
    // the game re-runs and not when the file is opened.
    const auto bytes = EncodeReplay(*replay);
    const fs::path bad = work.string() + "-desync.bhreplay";
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    const auto run = test_support::RunScenario(
        work, "frames 170\nreplay " + bad.string() + "\nframes 500\ndump stopped.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const auto stopped = run.Dump("stopped.json");
    EXPECT_EQ(stopped["gameStateName"], "gsMainMenu");
    EXPECT_EQ(stopped["replay"]["watchOutcome"], "checkpoint 6 differs, after frame 450");
    ASSERT_EQ(stopped["events"]["messageBoxes"].size(), 1u);
    EXPECT_NE(stopped["events"]["messageBoxes"][0]["text"].get<std::string>().find("checkpoint 6"),
              std::string::npos);
    fs::remove_all(work);
    fs::remove(bad);
}

}  // namespace
