// brimhollow-replay-check: re-runs one replay, read from standard input,
// and prints one report line (checker_report.h). One process per replay:
// a replay is hostile input, so before reading a byte the process takes
// its own limits (CPU seconds, address space, no new privileges), a
// Landlock ruleset that leaves it reading files under the game's asset
// folder and nothing else, and a system call filter that leaves it reading,
// opening files read only, writing standard output, managing its memory
// and exiting: no writes, no network, no other files.
//
//   brimhollow-replay-check [--cpu-seconds N] [--memory-mib N] [--assets DIR]
//   brimhollow-replay-check [--assets DIR] --logic-version
//       prints the logic version it re-runs; 0 when it cannot re-run any here
//       (no assets, or a kernel without Landlock)
#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "checker_report.h"
#include "net/score_protocol.h"
#include "replay_rerun.h"
#include "storage/replay_file.h"

// AddressSanitizer (the test build) reserves terabytes of address space for
// its shadow before main: no address-space limit can hold under it, and its
// leak check at exit needs threads and ptrace, which the filter forbids.
#if defined(__SANITIZE_ADDRESS__)
#define BRIM_CHECKER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIM_CHECKER_SANITIZED 1
#endif
#endif
#ifdef BRIM_CHECKER_SANITIZED
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

// Rights newer kernels know than some system headers do.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

namespace {

bool WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Every file-system right the kernel's Landlock knows; 0 without Landlock.
std::uint64_t LandlockRights() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return 0;
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

// Files under `folder` may be read; nothing else in the file system may be
// read, written, made or removed.
bool ReadOnlyUnder(const std::filesystem::path& folder) {
    const std::uint64_t rights = LandlockRights();
    if (rights == 0) {
        errno = ENOSYS;
        return false;
    }
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = rights;
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    bool ok = beneath.parent_fd >= 0 &&
              ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0 &&
              ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    if (beneath.parent_fd >= 0) ::close(beneath.parent_fd);
    ::close(ruleset);
    return ok;
}

// `reads`: the folder the re-run reads files from; empty when it opens none.
bool Confine(long cpuSeconds, long memoryMiB, const std::filesystem::path& reads) {
    // Ends with the service that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A check waits; a player's request should not: on a busy machine the
    // service's threads come first.
    setpriority(PRIO_PROCESS, 0, 10);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    const rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 1)};
    const rlim_t bytes = static_cast<rlim_t>(memoryMiB) << 20;
    const rlimit memory{bytes, bytes};
    const rlimit none{0, 0};
    // No file size limit: nothing here writes a file, and the report may go
    // to a file when run by hand.
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_CORE, &none) != 0 ||
        setrlimit(RLIMIT_NPROC, &none) != 0) {
        return false;
    }
#ifndef BRIM_CHECKER_SANITIZED
    if (setrlimit(RLIMIT_AS, &memory) != 0) return false;
#else
    (void)memory;
#endif
    if (!reads.empty() && !ReadOnlyUnder(reads)) return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter) return false;
    bool ok = true;
    // Only standard input and output; files opened read only (Landlock says
    // which); memory; time; signals; the end.
    if (reads.empty()) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(read), 1, SCMP_A0(SCMP_CMP_EQ, STDIN_FILENO)) == 0;
    } else {
        constexpr scmp_datum_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_PATH;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                    SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)) == 0;
        for (const int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(close)}) {
            ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
        }
    }
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)) == 0;
    for (const int call : {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                           SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
                           SCMP_SYS(nanosleep), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(tgkill),
                           SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn),
                           SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(fstat), SCMP_SYS(newfstatat)}) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    }
#ifdef BRIM_CHECKER_SANITIZED
    // The sanitizers ask whether memory is readable through a pipe.
    for (const int call : {SCMP_SYS(getrlimit), SCMP_SYS(sigaltstack), SCMP_SYS(sched_yield), SCMP_SYS(pipe2),
                           SCMP_SYS(close), SCMP_SYS(write)}) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    }
#endif
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

bool Option(std::string_view text, long min, long max, long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

int Report(const scores::CheckerReport& report, int status) {
    return WriteAll(scores::FormatReport(report)) ? status : scores::kCheckerCannotRun;
}

// What makes a game this game whatever name or file it comes under: its
// start and its course (the state hashes, which inputs the game ignores
// leave as they are) and where it ended. Two lanes of 64 bits over the
// checkpoints: no honest pair of games collides, and a replay cannot choose
// its checkpoints (the re-run must reach them).
std::string GameIdentity(const Replay& replay, const ReplaySummary& reached) {
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x9e3779b97f4a7c15ULL;
    auto add = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            a = (a ^ ((v >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
        }
        b ^= v + 0x9e3779b97f4a7c15ULL + (b << 6) + (b >> 2);
        b = (b ^ (b >> 31)) * 0xbf58476d1ce4e5b9ULL;
    };
    add(reached.score);
    add(reached.level);
    add(reached.frames);
    add(static_cast<std::uint64_t>(reached.ending));
    for (const std::uint64_t c : replay.checkpoints) add(c);
    std::string id;
    auto put = [&id](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) id += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(replay.logicVersion, 4);
    put(replay.difficulty, 1);
    put(replay.seed, 4);
    put(a, 8);
    put(b, 8);
    return id;
}

int Check() {
    // One byte more than the cap tells a replay that is too long.
    std::vector<std::uint8_t> bytes(score_protocol::kMaxReplayBytes + 1);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(STDIN_FILENO, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return scores::kCheckerCannotRun;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    scores::CheckerReport report;
    if (size > score_protocol::kMaxReplayBytes) {
        report.outcome = "damaged";
        report.why = "the replay is too long";
        return Report(report, 1);
    }
    std::string error;
    const std::optional<Replay> replay = DecodeReplay(std::span(bytes.data(), size), error);
    if (!replay) {
        report.outcome = "damaged";
        report.why = error;
        return Report(report, 1);
    }
    const RerunResult rerun = RerunReplay(*replay);
    if (!rerun.logicKnown) {
        report.outcome = "logic";
        report.logic = replay->logicVersion;
        return Report(report, 3);
    }
    if (rerun.differsAt != 0) {
        report.outcome = "differs";
        report.checkpoint = rerun.differsAt;
        return Report(report, 1);
    }
    if (!rerun.failure.empty()) {
        // Not what the game does: an edited summary, an impossible event.
        report.outcome = "damaged";
        report.why = rerun.failure;
        return Report(report, 1);
    }
    report.outcome = "ok";
    report.logic = replay->logicVersion;
    report.difficulty = replay->difficulty;
    report.score = rerun.summary.score;
    report.level = rerun.summary.level;
    report.frames = rerun.summary.frames;
    report.ending = static_cast<std::uint32_t>(rerun.summary.ending);
    report.name = replay->name;
    report.country = replay->country;
    report.game = GameIdentity(*replay, rerun.summary);
    return Report(report, 0);
}

}  // namespace

int main(int argc, char** argv) {
    long cpuSeconds = 30, memoryMiB = 512;
    bool logicVersion = false;
    std::filesystem::path assets;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--logic-version") {
            logicVersion = true;
            continue;
        }
        bool ok = i + 1 < argc && ((arg == "--cpu-seconds" && Option(argv[++i], 1, 3600, cpuSeconds)) ||
                                   (arg == "--memory-mib" && Option(argv[++i], 16, 65536, memoryMiB)));
        if (!ok && arg == "--assets" && i + 1 < argc) {
            assets = argv[++i];
            ok = !assets.empty();
        }
        if (!ok) {
            std::fputs(
                "usage: brimhollow-replay-check [--cpu-seconds N] [--memory-mib N] [--assets DIR] | "
                "[--assets DIR] --logic-version\n",
                stderr);
            return 2;
        }
    }
    std::string why;
    const std::optional<std::filesystem::path> reads = RerunPrepare(assets, why);
    if (logicVersion) {
        // A checker that cannot re-run or cannot confine itself here says
        // so: the service then keeps every replay pending rather than
        // rejecting it for a fault of this machine.
        std::uint32_t version = RerunLogicVersion();
        if (!reads) {
            std::fprintf(stderr, "brimhollow-replay-check: %s\n", why.c_str());
            version = 0;
        } else if (!reads->empty() && LandlockRights() == 0) {
            std::fputs("brimhollow-replay-check: this kernel has no Landlock to keep the checker to its assets\n",
                       stderr);
            version = 0;
        }
        std::printf("%u\n", version);
        return 0;
    }
    if (!reads) {
        std::fprintf(stderr, "brimhollow-replay-check: %s\n", why.c_str());
        return scores::kCheckerCannotRun;
    }
    if (!Confine(cpuSeconds, memoryMiB, *reads)) {
        std::fprintf(stderr, "brimhollow-replay-check: cannot confine itself: %s\n", std::strerror(errno));
        return scores::kCheckerCannotRun;
    }
    // From here on, what goes wrong is the replay's doing.
    if (!WriteAll(std::string(scores::kCheckerReady))) return scores::kCheckerCannotRun;
    int status = 0;
    try {
        status = Check();
    } catch (const std::bad_alloc&) {
        scores::CheckerReport report;
        report.outcome = "limits";
        report.why = "out of memory";
        status = Report(report, 4);
    }
#ifdef BRIM_CHECKER_SANITIZED
    // The leak check at exit needs threads and ptrace, which the filter
    // forbids, whatever ASAN_OPTIONS the service passed on.
    std::fflush(nullptr);
    _exit(status);
#endif
    return status;
}
