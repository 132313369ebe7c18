// Checking replays: each job runs the checker executable in a process of
// its own, its replay on standard input, under a wall-clock deadline (the
// process is killed when it overruns; its own limits cover CPU and memory).
// A pool of such workers takes jobs from the store under leases, so a job
// whose worker died is taken again when its lease ends, and reports each
// verdict with the lease it holds, so nothing is done twice.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checker_report.h"
#include "store.h"

namespace scores {

struct CheckerOptions {
    std::string path;  // the checker executable
    std::chrono::milliseconds deadline{60000};
    long cpuSeconds = 30;
    long memoryMiB = 512;
};

// Runs the checker on `replay` and waits for it (at most the deadline);
// killed as soon as `stop` (when given) becomes true. `tick` (when given)
// is called every tenth of a second or so while it runs.
CheckerRun RunChecker(const CheckerOptions& options, std::string_view replay,
                      const std::atomic<bool>* stop = nullptr, const std::function<void()>& tick = {});

// The logic version the checker re-runs (its --logic-version); 0 when it
// re-runs none or cannot say.
std::uint32_t CheckerLogicVersion(const std::string& path);

// brimhollow-replay-check beside the running executable.
std::string DefaultCheckerPath();

// One finished check, for the metrics and the log.
struct CheckEvent {
    std::int64_t resultId = 0;
    JobOutcome outcome = JobOutcome::rejected;
    // What decided it, in a few fixed words: ok, mismatch, differs,
    // damaged, logic, limits, deadline, signal, exit, not_started, stopped.
    std::string reasonClass;
    std::string reason;
    double seconds = 0;  // the checker's wall-clock time
    bool recorded = true;  // false: the store failed to take the verdict
};

// The class of what ended a check (see CheckEvent).
std::string CheckReasonClass(const CheckerRun& run, const Verdict& verdict);

struct VerifierOptions {
    CheckerOptions checker;
    int workers = 1;
    // How long a taken job stays with its worker unless renewed; past it,
    // another may take it. A running check renews it every quarter of it,
    // so a job whose worker died is taken again within about this long.
    std::chrono::seconds lease{20};
    // How often an idle worker looks for jobs others added or left.
    std::chrono::milliseconds poll{1000};
    // The longest wait between tries while the store fails (a full disk,
    // a database away): the wait doubles from `poll` up to this.
    std::chrono::milliseconds backOff{30000};
    std::string name;  // this process's part of the worker names
    // Told of each check as it ends (from its worker's thread).
    std::function<void(const CheckEvent&)> checked{};
};

class VerifierPool {
public:
    // `changed`: a result of that table changed its status.
    VerifierPool(ScoreStore& store, VerifierOptions options, std::function<void(int table)> changed,
                 std::function<void(const std::string&)> log);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // A job may be waiting: idle workers look now.
    void Poke();
    std::uint32_t LogicVersion() const { return logic_; }
    // Checker processes running now.
    int Running() const { return running_.load(); }
    // Checks this machine could not run (the checker could not start,
    // find what it needs or confine itself): their results stay pending.
    std::uint64_t Unchecked() const { return unchecked_.load(); }

private:
    void Work(int index);

    ScoreStore& store_;
    VerifierOptions options_;
    std::function<void(int)> changed_;
    std::function<void(const std::string&)> log_;
    std::uint32_t logic_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool poked_ = false, stop_ = false;  // under mutex_
    std::atomic<bool> stopping_{false};  // the running checks are killed
    std::atomic<bool> failing_{false};  // the store fails: said once
    std::atomic<bool> cannotRun_{false};  // the checker cannot run here: said once
    std::atomic<std::uint64_t> unchecked_{0};
    std::atomic<int> running_{0};
    std::vector<std::thread> threads_;
};

}  // namespace scores
