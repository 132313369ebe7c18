// brimhollow-replay-check: re-runs one replay, read from standard input,
// and prints one report line (checker_report.h). One process per replay:
// a replay is hostile input, so before reading a byte the process takes
// its own limits (CPU seconds, address space, no new privileges), a
// Landlock ruleset that grants no path at all (where the kernel has
// Landlock), and a system call filter that leaves it reading standard input,
// writing standard output, managing its memory and exiting: no files, no
// network. The re-run is the game's rules alone: it reads no game file.
//
//   brimhollow-replay-check [--cpu-seconds N] [--memory-mib N]
//   brimhollow-replay-check --logic-version
//       prints the logic version it re-runs; 0 when it cannot re-run any here
//   brimhollow-replay-check --emulator ...
//       built alone for another processor (BRIM_CHECKER_ONLY) and run under
//       qemu-user, which cannot load system call filters: builds the filter,
//       leaves it unloaded and prints on standard error what it allows
#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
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

// Nothing in the file system may be read, written, made or removed: a
// ruleset that handles every right and grants none. A kernel without
// Landlock leaves that to the system call filter, which opens no file.
bool ForbidFiles() {
    const std::uint64_t rights = LandlockRights();
    if (rights == 0) return true;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = rights;
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    const bool ok = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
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

// One call the filter allows, by libseccomp's name. A name the processor
// lacks (mmap2 on a 64-bit one, newfstatat on a 32-bit one) resolves to a
// pseudo number that libseccomp leaves out of that processor's filter, so one
// list serves every architecture. Each entry is what the C library makes of
// the same request somewhere: mmap is mmap2 on 32-bit machines, lseek
// _llseek, fstat newfstatat on 64-bit ones and statx on 32-bit ones, and the
// clock and futex calls have 64-bit-time forms there (as qemu-user's system
// call log shows for aarch64, armhf, i686 and s390x).
struct AllowedCall {
    const char* name;
    int number;
};
#define BRIM_CALL(name) AllowedCall{#name, SCMP_SYS(name)}

// Reading files opened read only (when the re-run reads any).
constexpr AllowedCall kFileCalls[] = {
    BRIM_CALL(read), BRIM_CALL(pread64), BRIM_CALL(lseek), BRIM_CALL(_llseek), BRIM_CALL(close),
};
// Memory, time, signals, the end.
constexpr AllowedCall kCalls[] = {
    BRIM_CALL(brk),           BRIM_CALL(mmap),           BRIM_CALL(mmap2),
    BRIM_CALL(munmap),        BRIM_CALL(mremap),         BRIM_CALL(mprotect),
    BRIM_CALL(madvise),       BRIM_CALL(futex),          BRIM_CALL(futex_time64),
    BRIM_CALL(clock_gettime), BRIM_CALL(clock_gettime64), BRIM_CALL(clock_nanosleep),
    BRIM_CALL(clock_nanosleep_time64), BRIM_CALL(nanosleep), BRIM_CALL(getpid),
    BRIM_CALL(gettid),        BRIM_CALL(tgkill),         BRIM_CALL(rt_sigprocmask),
    BRIM_CALL(rt_sigaction),  BRIM_CALL(rt_sigreturn),   BRIM_CALL(exit),
    BRIM_CALL(exit_group),    BRIM_CALL(fstat),          BRIM_CALL(newfstatat),
    BRIM_CALL(statx),
};
#undef BRIM_CALL

bool AllowAll(scmp_filter_ctx filter, std::span<const AllowedCall> calls) {
    for (const AllowedCall& call : calls) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 0) != 0) return false;
    }
    return true;
}

#ifdef BRIM_CHECKER_EMULATOR
// What the filter allows on this processor, as one line on standard error,
// each call as name:number, with the arguments it is held to:
// "allows: read:3(0) write:4(1,2) brk:45 mmap2:192 ...".
void PrintAllowed(bool readsFiles) {
    std::string line = "brimhollow-replay-check: filter not loaded (an emulator), allows:";
    const auto add = [&](const char* name, int number, const char* arguments) {
        if (number >= 0) line += std::string(" ") + name + ":" + std::to_string(number) + arguments;
    };
    if (readsFiles) {
        add("openat", SCMP_SYS(openat), "(read-only)");
        for (const AllowedCall& call : kFileCalls) add(call.name, call.number, "");
    } else {
        add("read", SCMP_SYS(read), "(0)");
    }
    add("write", SCMP_SYS(write), "(1,2)");
    for (const AllowedCall& call : kCalls) add(call.name, call.number, "");
    line += "\n";
    std::fputs(line.c_str(), stderr);
}
#endif

// `reads`: the folder the re-run reads files from; empty when it opens none.
// `emulator`: under qemu-user, which cannot hand a filter to the kernel (it
// would hold the emulator's own calls), build the filter all the same but
// leave it unloaded, and say what it would allow.
bool Confine(long cpuSeconds, long memoryMiB, const std::filesystem::path& reads, bool emulator) {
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
    if (!(reads.empty() ? ForbidFiles() : ReadOnlyUnder(reads))) return false;
#ifdef BRIM_CHECKER_EMULATOR
    // The emulator answers libseccomp's probes of the kernel as a kernel
    // without filters would: take the level of a recent kernel instead, so
    // that the whole filter is still built for this processor.
    if (emulator && seccomp_api_set(3) != 0) return false;
#endif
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
        ok = ok && AllowAll(filter, kFileCalls);
    }
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)) == 0;
    ok = ok && AllowAll(filter, kCalls);
#ifdef BRIM_CHECKER_SANITIZED
    // The sanitizers ask whether memory is readable through a pipe.
    for (const int call : {SCMP_SYS(getrlimit), SCMP_SYS(ugetrlimit), SCMP_SYS(sigaltstack), SCMP_SYS(sched_yield),
                           SCMP_SYS(pipe2), SCMP_SYS(close), SCMP_SYS(write)}) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    }
#endif
#ifdef BRIM_CHECKER_EMULATOR
    if (ok && emulator) {
        PrintAllowed(!reads.empty());
        seccomp_release(filter);
        return true;
    }
#else
    (void)emulator;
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
    // One byte more than the cap tells a replay that is too long. The
    // buffer grows as the replay comes (most are a few KB), so a check
    // does not clear the whole cap's pages first.
    constexpr std::size_t kLimit = score_protocol::kMaxReplayBytes + 1;
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(64 * 1024, kLimit));
    std::size_t size = 0;
    while (size < kLimit) {
        if (size == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kLimit));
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
    bool logicVersion = false, emulator = false;
    const std::filesystem::path assets;  // none: the re-run reads no file
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--logic-version") {
            logicVersion = true;
            continue;
        }
#ifdef BRIM_CHECKER_EMULATOR
        if (arg == "--emulator") {
            emulator = true;
            continue;
        }
#endif
        bool ok = i + 1 < argc && ((arg == "--cpu-seconds" && Option(argv[++i], 1, 3600, cpuSeconds)) ||
                                   (arg == "--memory-mib" && Option(argv[++i], 16, 65536, memoryMiB)));
        if (!ok) {
            std::fputs("usage: brimhollow-replay-check [--cpu-seconds N] [--memory-mib N] | --logic-version\n",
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
    if (!Confine(cpuSeconds, memoryMiB, *reads, emulator)) {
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
