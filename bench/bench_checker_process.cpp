// The service's real cost of a verification: one brimhollow-replay-check
// process per replay, as the service runs it (started, confined, the game
// re-run with its rules, the report read), for games of 1, 5 and 20
// minutes recorded with the game's own recorder. Counters per check: the
// child's CPU seconds (user + system), its peak resident memory, and what
// one core verifies in a minute at that CPU cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "recorded_game.h"

extern char** environ;

namespace {

struct ChildCost {
    bool ok = false;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Runs the checker on `bytes` (its standard input), its report thrown away.
ChildCost RunChecker(const std::vector<std::uint8_t>& bytes) {
    ChildCost cost;
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return cost;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(BRIM_CHECKER_EXE), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        ::close(in[1]);
        return cost;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return cost;
}

void BM_CheckerProcess(benchmark::State& state) {
    const Replay replay = RecordedGame(static_cast<std::uint32_t>(state.range(0)), 1);
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    double cpu = 0, peak = 0;
    bool ok = true;
    for (auto _ : state) {
        const ChildCost cost = RunChecker(bytes);
        ok = ok && cost.ok;
        cpu += cost.cpuSeconds;
        if (cost.peakMiB > peak) peak = cost.peakMiB;
    }
    if (!ok) state.SkipWithError("the checker did not verify the recorded game");
    const double perCheck = cpu / static_cast<double>(state.iterations());
    state.counters["gameMinutes"] = replay.summary.frames / 75.0 / 60.0;
    state.counters["fileBytes"] = static_cast<double>(bytes.size());
    state.counters["cpuSecondsPerCheck"] = perCheck;
    state.counters["checksPerCoreMinute"] = perCheck > 0 ? 60.0 / perCheck : 0;
    state.counters["checkerPeakMiB"] = peak;
}
BENCHMARK(BM_CheckerProcess)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
