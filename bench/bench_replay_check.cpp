// The replay checker on a ten-minute game: recorded once in memory by the
// code live play runs (difficulty 1, a player who runs, strikes and throws
// and lives through the ten minutes; frame times of a jittered 75 Hz
// clock), then
// re-run with the rules per iteration. Counters: the game's frames, its score and
// level, the encoded file's size, and the process's resident memory before
// and after the checks (the check itself must not grow it).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "recorded_game.h"
#include "replay_check/replay_check.h"

namespace {

double StatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

Replay TenMinuteGame(std::uint32_t seed) { return RecordedGame(10, seed); }

void BM_CheckTenMinuteGame(benchmark::State& state) {
    const Replay replay = TenMinuteGame(1);
    const double rssBefore = StatusMiB("VmRSS");
    bool ok = true;
    for (auto _ : state) {
        const ReplayCheck check = CheckReplay(replay);
        ok = ok && check.ok;
        benchmark::DoNotOptimize(check.reached.score);
    }
    if (!ok) state.SkipWithError("the recorded game did not re-run");
    state.counters["frames"] = replay.summary.frames;
    state.counters["score"] = replay.summary.score;
    state.counters["level"] = replay.summary.level;
    state.counters["fileBytes"] = static_cast<double>(EncodeReplay(replay).size());
    state.counters["rssBeforeMiB"] = rssBefore;
    state.counters["rssAfterMiB"] = StatusMiB("VmRSS");
    state.counters["peakMiB"] = StatusMiB("VmHWM");
}
BENCHMARK(BM_CheckTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
