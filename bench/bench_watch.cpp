// The watch page on a ten-minute game (difficulty 1, a player who walks on,
// strikes, throws and jumps; a pause fills what his lives leave short):
// the module's run natively, and the whole page in headless Chromium at
// ?speed=max, from its load to "ended" with every checkpoint matched. The
// page's goal: within 10 s. Counters: the game's frames and checkpoints;
// for the page, the module and script as served (brotli).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "replay_check/replay_player.h"
#include "sim/game_sim.h"
#include "storage/replay_file.h"
#include "support/command_output.h"
#include "support/send_result.h"
#include "support/service_process.h"
#include "watch/watch_api.h"

namespace {

constexpr std::uint32_t kTenMinutes = 10 * 60 * 75;

std::uint32_t pausedFrames = 0;

// The game, recorded from the rules alone. A pause after a second, as long
// as it takes for the play around it to fill ten minutes.
Replay TenMinuteGame() {
    for (std::uint32_t pause = 0;; pause += 1500) {
        GameSim sim;
        Replay replay;
        replay.logicVersion = kLogicVersion;
        replay.difficulty = 1;
        replay.seed = 20260104;
        sim.Start(replay.difficulty, replay.seed);
        for (std::uint32_t n = 1; n <= kTenMinutes && !sim.gameOver; ++n) {
            FrameInput in;
            in.hero.right = n % 500 < 320;
            in.hero.left = n % 500 >= 470;
            in.hero.cord = n % 9 == 0;
            in.hero.missile = n % 45 == 0;
            in.hero.jump = n % 130 == 0;
            if (pause && n == 75) in.events = game_event::Pause;
            if (pause && n == 75 + pause) in.events = game_event::Resume;
            sim.Step(in);
            replay.frames.push_back(ToReplayFrame(in));
            if (n % kReplayCheckpointInterval == 0) replay.checkpoints.push_back(sim.StateHash());
        }
        if (sim.gameOver) continue;
        replay.summary = SummaryOf(sim, kTenMinutes, ReplayEnding::ProgramClosed);
        pausedFrames = pause;
        return replay;
    }
}

const std::vector<std::uint8_t>& TenMinuteFile() {
    static const std::vector<std::uint8_t> bytes = EncodeReplay(TenMinuteGame());
    return bytes;
}

void BM_WatchModuleNative(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = TenMinuteFile();
    std::uint32_t matched = 0;
    for (auto _ : state) {
        BrimWatch* watch = brim_watch_open(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (brim_watch_run(watch, kTenMinutes) != BRIM_WATCH_ENDED) state.SkipWithError(brim_watch_error(watch));
        matched = brim_watch_checkpoints_matched(watch);
        brim_watch_close(watch);
    }
    state.counters["frames"] = kTenMinutes;
    state.counters["paused"] = pausedFrames;
    state.counters["checkpoints"] = matched;
}
BENCHMARK(BM_WatchModuleNative)->Unit(benchmark::kMillisecond);

// A number that follows `key` in the driver's JSON line, or -1.
double Field(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

void BM_WatchPageInChromium(benchmark::State& state) {
    namespace fs = std::filesystem;
    const std::string driver = std::string(BRIM_SOURCE_DIR) + "/tests/browser/watch_driver.mjs";
    if (!fs::exists(std::string(BRIM_WATCH_DIR) + "/brim_watch.wasm") || !fs::exists("/usr/bin/chromium") ||
        !fs::exists(std::string(BRIM_SOURCE_DIR) + "/tests/browser/node_modules/puppeteer-core")) {
        state.SkipWithError("needs the built watch module, Chromium and puppeteer-core");
        return;
    }
    const fs::path db = fs::temp_directory_path() / ("brim_bench_watch_" + std::to_string(::getpid()) + ".db");
    test_support::ServiceProcess service(db.string(), {"--verifiers", "0", "--accept-unverified", "--watch-files",
                                                       BRIM_WATCH_DIR, "--assets", BRIM_GAME_DIR});
    const Replay replay = *[] {
        std::string error;
        return DecodeReplay(TenMinuteFile(), error);
    }();
    if (!test_support::SendResult(service.Root(), {1, "", static_cast<std::int32_t>(replay.summary.score), ""},
                                  TenMinuteFile())) {
        state.SkipWithError("the service did not take the game");
        return;
    }
    std::string json;
    for (auto _ : state) {
        json = test_support::CommandOutput("node " + driver + " '" + service.Root() + "/watch?id=1&speed=max' --timeout 60000");
        const double ms = Field(json, "ms");
        if (ms < 0 || json.find("\"state\":\"ended\"") == std::string::npos) {
            state.SkipWithError(json.c_str());
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["frames"] = Field(json, "frames");
    state.counters["checkpoints"] = Field(json, "checkpointsMatched");
    std::size_t served = 0;
    for (const char* file : {"brim_watch.wasm", "brim_watch.mjs", "watch.js"}) {
        const std::string answer = test_support::CommandOutput("curl -s -D - -o /dev/null -H 'Accept-Encoding: br' " + service.Root() +
                                       "/watch/" + file);
        const std::size_t at = answer.find("Content-Length: ");
        if (at != std::string::npos) served += std::strtoul(answer.c_str() + at + 16, nullptr, 10);
    }
    state.counters["served_KiB"] = served / 1024.0;
    fs::remove(db);
}
BENCHMARK(BM_WatchPageInChromium)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
