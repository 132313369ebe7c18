// A re-run for the service's tests, linked into a test-only checker: it
// trusts the file's summary under logic version 7, and a replay whose name
// asks for it misbehaves as a hostile replay might make a real re-run do.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "replay_rerun.h"

RerunResult RerunReplay(const Replay& replay) {
    if (replay.name == "loop") {
        volatile std::uint64_t spin = 0;
        for (;;) spin = spin + 1;
    }
    if (replay.name == "grow") {
        std::vector<std::vector<char>> heap;
        for (;;) heap.emplace_back(1 << 20, 'x');
    }
    if (replay.name == "sleep") {
        // Waits (without CPU) until killed.
        for (;;) {
            timespec t{1, 0};
            nanosleep(&t, nullptr);
        }
    }
    if (replay.name == "crash") std::abort();
    if (replay.name == "open") {
        // Reaching for a file: the system call filter ends the process.
        std::FILE* f = std::fopen("/etc/hostname", "r");
        if (f) std::fclose(f);
    }
    if (replay.name == "slow") {
        // Long enough to be killed in the middle of it, then as usual.
        timespec t{2, 0};
        nanosleep(&t, nullptr);
    }
    RerunResult result;
    result.logicKnown = replay.logicVersion == RerunLogicVersion();
    result.summary = replay.summary;
    return result;
}

std::uint32_t RerunLogicVersion() { return 7; }

std::optional<std::filesystem::path> RerunPrepare(const std::filesystem::path&, std::string&) {
    return std::filesystem::path();
}
