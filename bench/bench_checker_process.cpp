// The service's real cost of a verification: one brimhollow-replay-check
// process per replay, as the service runs it (started, confined, the game
// re-run with its rules, the report read), for games of 1, 5 and 20
// minutes recorded with the game's own recorder (difficulty 1). Counters
// per check: the child's CPU seconds (user + system), the checker's own
// peak resident memory, and what one core verifies in a minute at that CPU
// cost.
//
// The peak is read from /proc/PID/status (VmHWM) while the checker stands
// stopped at its exit under ptrace: wait4's ru_maxrss would also hold the
// memory of this benchmark, whose address space the child leaves at exec.
// BRIM_BENCH_CHECKER=path measures another build of the checker.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "recorded_game.h"

namespace {

struct ChildCost {
    bool ok = false;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// VmHWM of a live process, in MiB; 0 when it cannot be read.
double PeakMiBOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Runs the checker on `bytes` (its standard input), its report thrown away.
ChildCost RunChecker(const std::vector<std::uint8_t>& bytes) {
    ChildCost cost;
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return cost;
    // Opened and chosen here: between vfork and exec the child only makes
    // system calls, as posix_spawn's child does (the service's way), so the
    // check is not charged for copying this benchmark's memory.
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* other = std::getenv("BRIM_BENCH_CHECKER");
    char* argv[] = {const_cast<char*>(other && *other ? other : BRIM_CHECKER_EXE), nullptr};
    const pid_t pid = out < 0 ? -1 : ::vfork();
    if (pid == 0) {
        if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    if (pid < 0) {
        ::close(in[0]);
        ::close(in[1]);
        return cost;
    }
    ::close(in[0]);
    int status = 0;
    // Stopped at its exec: from there on it stops once more, at its exit.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0 ||
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
        ::kill(pid, SIGKILL);
        ::close(in[1]);
        ::waitpid(pid, &status, 0);
        return cost;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    rusage usage{};
    for (;;) {
        if (::wait4(pid, &status, 0, &usage) != pid) return cost;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        // Any other stop is the one at its exit, or a signal handed on.
        int signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            cost.peakMiB = PeakMiBOf(pid);
        } else if (WIFSTOPPED(status)) {
            signal = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return cost;
}

void Measure(benchmark::State& state, const Replay& replay) {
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
    state.counters["frames"] = replay.summary.frames;
    state.counters["fileBytes"] = static_cast<double>(bytes.size());
    state.counters["cpuSecondsPerCheck"] = perCheck;
    state.counters["checksPerCoreMinute"] = perCheck > 0 ? 60.0 / perCheck : 0;
    state.counters["checkerPeakMiB"] = peak;
}

void BM_CheckerProcess(benchmark::State& state) {
    Measure(state, RecordedGame(static_cast<std::uint32_t>(state.range(0)), 1));
}
BENCHMARK(BM_CheckerProcess)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Games of 2,541 and 62,744 frames (the lengths of a short golden replay
// and of a long recorded game): the fixed start-up's share shows in the
// ratio of their CPU a check. A game of one frame is the start-up alone.
void BM_CheckerProcessFrames(benchmark::State& state) {
    Measure(state, RecordedGameFrames(static_cast<std::uint32_t>(state.range(0)), 1));
}
BENCHMARK(BM_CheckerProcessFrames)->Arg(1)->Arg(2541)->Arg(62744)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

}  // namespace
