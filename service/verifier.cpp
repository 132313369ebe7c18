/*
 * Checks stored replays by running a separate checker program for each job and recording what it
 * found. Every worker thread loops on its own: it leases a job from the store, pipes the replay to
 * a child process while collecting its report, has Judge turn the run into a verdict, and hands
 * that back with FinishJob. The checker is asked for its logic version once, before the threads
 * start, and that number decides which jobs they are given. The workers share the stop and poke
 * flags under one mutex, and a few atomics that keep log lines to changes of state.
 */
#include "verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

extern char** environ;

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxOutput = 4096;

// The parent's side of a started checker: `in` writes to its standard input, `out` reads its
// standard output. A pid of -1 means nothing was started and nothing is open; otherwise the caller
// must close both ends and reap the pid.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;
};

Child Spawn(const std::vector<std::string>& args) {
    Child child;
    int in[2], out[2];
    // Close-on-exec matters because workers spawn at the same time: a child that inherited
    // another's pipe end would hold it open, and that other child would never see its input end.
    // The copies made by dup2 below lose the flag, so the child keeps its own two.
    if (::pipe2(in, O_CLOEXEC) != 0) return child;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The service blocks its stop signals and ignores SIGPIPE: the child
    // starts with neither.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A signal that is ignored stays ignored across exec, so each has to be put back to its
    // default by name.
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGXCPU}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    // These pointers lead into `args`, which therefore has to stay unchanged until posix_spawn
    // returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    // The child's pipe ends are closed here too, whether or not the spawn worked: while the parent
    // held out[1], reading out[0] could never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return child;
    }
    child.pid = pid;
    child.in = in[1];
    child.out = out[0];
    // One thread serves both directions, so neither may block: a write stuck on a full pipe would
    // leave the report unread, and the child could be stuck writing it.
    fcntl(child.in, F_SETFL, O_NONBLOCK);
    fcntl(child.out, F_SETFL, O_NONBLOCK);
    return child;
}

}  // namespace

// Works in two phases under one deadline: exchange data until the child closes its output, then
// wait for its exit status. `tick` runs on the calling thread in the first phase only, at least
// about ten times a second, and the time it takes counts against the deadline.
CheckerRun RunChecker(const CheckerOptions& options, std::string_view replay, const std::atomic<bool>* stop,
                      const std::function<void()>& tick) {
    CheckerRun run;
    Child child = Spawn({options.path, "--cpu-seconds", std::to_string(options.cpuSeconds), "--memory-mib",
                         std::to_string(options.memoryMiB)});
    if (child.pid < 0) return run;
    const auto deadline = Clock::now() + options.deadline;
    std::size_t written = 0;
    bool overran = false, stopped = false;
    // Writes the replay and reads the report together: the child may answer
    // (or die) before it has read everything.
    while (child.out >= 0) {
        // Closing the pipe is how the child learns that the replay is complete. An empty replay
        // meets this at once, before the first poll.
        if (child.in >= 0 && written == replay.size()) {
            ::close(child.in);
            child.in = -1;
        }
        pollfd fds[2] = {{child.out, POLLIN, 0}, {child.in, POLLOUT, 0}};
        // Rounded down to whole milliseconds, so a remainder of 0.9 ms gives 0 and counts as
        // overrun.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            overran = true;
            break;
        }
        if (stop && stop->load()) {
            stopped = true;
            break;
        }
        if (tick) tick();
        // A tenth of a second at most, to notice a stop.
        const int n = ::poll(fds, child.in >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 100)));
        if (n < 0 && errno != EINTR) break;
        // A timeout or an interrupted poll only goes round again, to look at the deadline and the
        // stop flag.
        if (n <= 0) continue;
        // Tests for any event, not just POLLIN: a hang-up must lead to the read that returns 0,
        // which is what ends the loop.
        if (fds[0].revents) {
            char buffer[1024];
            const ssize_t got = ::read(child.out, buffer, sizeof buffer);
            if (got > 0) {
                // Output past the limit is still read but dropped, so a talkative child does not
                // block on a full pipe. The size is tested before appending, so up to 4095 + 1024
                // = 5119 bytes can be kept.
                if (run.output.size() < kMaxOutput) run.output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EAGAIN) {
                ::close(child.out);
                child.out = -1;
            }
        }
        if (child.in >= 0 && fds[1].revents) {
            const ssize_t put = ::write(child.in, replay.data() + written, replay.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            } else if (put < 0 && errno != EAGAIN) {
                ::close(child.in);  // it stopped reading: its report says why
                child.in = -1;
                written = replay.size();
            }
        }
    }
    if (child.in >= 0) ::close(child.in);
    if (child.out >= 0) ::close(child.out);
    int status = 0;
    if (overran || stopped) {
        ::kill(child.pid, SIGKILL);
        // The killed child must still be reaped, or it would stay behind as a zombie.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.end = overran ? CheckerRun::End::overran : CheckerRun::End::stopped;
        return run;
    }
    // Its output is closed: it is ending, but give it the deadline still.
    for (;;) {
        // waitpid has no time limit of its own, so it is asked without blocking, every 2 ms, until
        // the deadline.
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) break;
        if (done < 0 && errno != EINTR) return run;
        if (Clock::now() >= deadline) {
            ::kill(child.pid, SIGKILL);
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.end = CheckerRun::End::overran;
            return run;
        }
        ::usleep(2000);
    }
    // The exit status means something only for a child that ended by itself, so the signal case is
    // told apart first.
    if (WIFSIGNALED(status)) {
        run.end = CheckerRun::End::signalled;
        run.signal = WTERMSIG(status);
    } else {
        run.end = CheckerRun::End::exited;
        run.status = WEXITSTATUS(status);
    }
    return run;
}

// Returns 0 when the checker cannot be started or prints no number that fits 32 bits. Reading ends
// at end of file, at 64 bytes or after ten seconds. The child is then killed in any case; if it
// has already exited this does nothing, since its pid cannot be reused before it is reaped.
std::uint32_t CheckerLogicVersion(const std::string& path) {
    Child child = Spawn({path, "--logic-version"});
    if (child.pid < 0) return 0;
    ::close(child.in);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && text.size() < 64) {
        pollfd p{child.out, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t got = ::read(child.out, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
            break;
        }
    }
    ::close(child.out);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "%lu", &value) != 1 || value > UINT32_MAX) return 0;
    return static_cast<std::uint32_t>(value);
}

std::string DefaultCheckerPath() {
    std::error_code ec;
    // Starts from the running program's own location, so the working directory does not matter.
    // For /usr/local/bin/x the candidates lie in /usr/local/bin and under /usr/local/libexec. When
    // neither exists the first is returned, and the failure shows when it is run.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::path(".") : self.parent_path();
    // Beside the service in a build; in an installation under libexec, as its
    // private helper.
    const std::filesystem::path beside = dir / "brimhollow-replay-check";
    const std::filesystem::path installed = dir.parent_path() / "libexec" / "brimhollow-scores" / "brimhollow-replay-check";
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) return installed;
    return beside;
}

// Reduces a check to one short word for CheckEvent. The verdict is asked first, then how the
// process ended, and only a normal exit has its report read.
std::string CheckReasonClass(const CheckerRun& run, const Verdict& verdict) {
    // This machine could not run the check: the result waits.
    if (verdict.outcome == JobOutcome::unchecked) return "machine";
    switch (run.end) {
        case CheckerRun::End::signalled: return "signal";
        case CheckerRun::End::overran: return "deadline";
        case CheckerRun::End::notStarted: return "not_started";
        case CheckerRun::End::stopped: return "stopped";
        case CheckerRun::End::exited: break;
    }
    std::string_view output = run.output;
    if (output.starts_with(kCheckerReady)) output.remove_prefix(kCheckerReady.size());
    const std::optional<CheckerReport> report = ParseReport(output);
    if (!report) return "exit";
    // A replay that re-runs to another result than the one it came with.
    if (report->outcome == "ok" && verdict.outcome == JobOutcome::rejected) return "mismatch";
    return report->outcome;
}

VerifierPool::VerifierPool(ScoreStore& store, VerifierOptions options, std::function<void(int)> changed,
                           std::function<void(const std::string&)> log)
    : store_(store), options_(std::move(options)), changed_(std::move(changed)), log_(std::move(log)) {
    // The name and the logic version must be settled before the threads start: Work reads both
    // without a lock. This call can hold up the constructor for about ten seconds.
    logic_ = CheckerLogicVersion(options_.checker.path);
    if (::access(options_.checker.path.c_str(), X_OK) != 0) {
        log_("cannot run the replay checker " + options_.checker.path + ": uploaded replays wait unchecked");
    }
    if (options_.name.empty()) {
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        // Host and pid keep the lease holders of different processes apart; Work adds the thread's
        // index, as in "host:4242/0".
        options_.name = std::string(host) + ":" + std::to_string(::getpid());
    }
    for (int i = 0; i < options_.workers; ++i) threads_.emplace_back(&VerifierPool::Work, this, i);
}

VerifierPool::~VerifierPool() {
    // Set first, so that RunChecker kills a running check within about a tenth of a second.
    // `stop_` is changed under the mutex so that a worker about to sleep cannot miss the wake-up.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void VerifierPool::Poke() {
    {
        std::lock_guard lock(mutex_);
        poked_ = true;
    }
    wake_.notify_all();
}

void VerifierPool::Work(int index) {
    const std::string worker = options_.name + "/" + std::to_string(index);
    // Converted to milliseconds before dividing: a lease of 1 s gives 250 ms, where whole seconds
    // would give 0. A lease of 60 s is renewed every 15 s.
    const auto renewEvery = std::max<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.lease) / 4, std::chrono::milliseconds(250));
    std::chrono::milliseconds wait = options_.poll;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            // Cleared before the store is asked, not after: a poke that arrives during TakeJob
            // stays set and cuts the next wait short. If another worker clears it first, that
            // worker goes on to ask the store itself.
            poked_ = false;
        }
        std::string why;
        std::optional<VerifyJob> job = store_.TakeJob(logic_, worker, options_.lease, &why);
        // TakeJob returns nothing both for an empty queue and for a failure; only `why` tells them
        // apart.
        bool storeFailed = !why.empty();
        if (job) {
            // The lease is renewed while the check runs: a long check keeps
            // its job, and one whose worker died is soon taken again.
            auto renewed = std::chrono::steady_clock::now();
            ++running_;
            const auto started = renewed;
            const CheckerRun run = RunChecker(options_.checker, job->replay, &stopping_, [&] {
                const auto now = std::chrono::steady_clock::now();
                if (now - renewed < renewEvery) return;
                // Set before the call, so a failed renewal is tried again after a full interval,
                // not at every tick. Its result is not looked at: FinishJob decides whether this
                // worker still holds the job.
                renewed = now;
                store_.RenewLease(*job, worker, options_.lease);
            });
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            --running_;
            const Verdict verdict = Judge(*job, run, logic_);
            if (verdict.outcome == JobOutcome::unchecked) {
                ++unchecked_;
                // The exchange lets just one worker log the change. A retry changes nothing here,
                // as a lost checker does not show whether the machine can run one.
                if (!cannotRun_.exchange(true)) {
                    log_("result " + std::to_string(job->resultId) + " stays pending: " + verdict.reason +
                         " (the results it cannot check wait for `admin reverify --pending`)");
                }
            } else if (verdict.outcome != JobOutcome::retry && cannotRun_.exchange(false)) {
                log_("the replay checker runs again; " + std::to_string(unchecked_.load()) +
                     " checks it could not run left their results pending");
            }
            // Before the status: a page that lists the result as verified
            // shows its level and time with it.
            std::string unkept;
            if (verdict.outcome == JobOutcome::verified &&
                !store_.RecordPlay(job->resultId, verdict.level, verdict.frames, &unkept)) {
                log_("cannot keep the level and time of result " + std::to_string(job->resultId) + ": " + unkept);
            }
            const int table = store_.FinishJob(*job, worker, verdict.outcome, verdict.needsLogic, verdict.reason,
                                               verdict.game, &why);
            // Told even when the outcome could not be stored; the last field says so. A table of
            // -1, where nothing changed, still counts as recorded.
            if (options_.checked) {
                options_.checked(CheckEvent{job->resultId, verdict.outcome, CheckReasonClass(run, verdict),
                                            verdict.reason, seconds, table != -2});
            }
            storeFailed = table == -2;
            if (storeFailed) {
                why = "cannot record the check of result " + std::to_string(job->resultId) + ": " + why;
            } else if (table >= 0) {
                changed_(table);
            }
            // After a finished check the next job is taken without waiting, so a queue drains at
            // full speed. Retries, unchecked results and store failures fall through to the wait
            // below.
            if (!storeFailed && verdict.outcome != JobOutcome::retry && verdict.outcome != JobOutcome::unchecked) {
                wait = options_.poll;
                failing_ = false;
                continue;
            }
            if (verdict.outcome == JobOutcome::retry) {
                log_("result " + std::to_string(job->resultId) + ": " + verdict.reason + "; it is tried again");
            }
            // Not at once: a checker that cannot start would be retried in a spin.
        }
        if (storeFailed) {
            // Once until the store works again, and ever less often meanwhile:
            // a full disk must not have every worker spin.
            if (!failing_.exchange(true)) {
                log_((why.starts_with("cannot ") ? why : "cannot take a replay to check: " + why) +
                     "; trying again ever less often");
            }
            // Doubles up to `backOff`: with a poll of 1 s and a limit of 30 s the waits are 2, 4,
            // 8, 16 and then 30 s.
            wait = std::min<std::chrono::milliseconds>(wait * 2, options_.backOff);
        } else {
            failing_ = false;
            wait = options_.poll;
        }
        std::unique_lock lock(mutex_);
        // While the store is failing, pokes are ignored, or each new upload would defeat the
        // back-off; a stop still ends the wait at once.
        wake_.wait_for(lock, wait, [this] { return stop_ || (poked_ && !failing_); });
    }
}

}  // namespace scores
