// brimhollow-scores: the online score service of Brimhollow.
//
//   brimhollow-scores --db FILE|postgresql://... [options]   (see Usage)
//
// Prints the port it listens on alone on the first line of standard output
// (useful with --port 0), serves until SIGTERM or SIGINT, then closes the
// database and exits 0. Exits 1 with a message when the database cannot be
// opened and written, or the port cannot be had.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <ctime>
#include <vector>

#include "http_server.h"
#include "metrics.h"
#include "score_service.h"
#include "verifier.h"
#include "watch_files.h"

namespace {

// The text goes to standard error, so standard output stays free for the port line that callers
// read. The defaults quoted here are written by hand and are set elsewhere (port 8642 in
// HttpOptions, rate 5 and burst 30 in main), so a changed default has to be changed here too.
void Usage() {
    std::fputs(
        "usage: brimhollow-scores --db FILE|postgresql://... [options]\n"
        "  --db FILE                SQLite database, created when missing\n"
        "  --db postgresql://...    PostgreSQL (also postgres://), shared by several instances\n"
        "  --token-key-file FILE    key that signs the tokens, shared by every instance;\n"
        "                           created with a random key when missing (required\n"
        "                           with PostgreSQL; without it a key for this process only)\n"
        "  --listen ADDR            address to listen on (default 127.0.0.1)\n"
        "  --port N                 port (default 8642; 0 = any free port)\n"
        "  --threads N              request threads and database connections (default 8)\n"
        "  --token-lifetime S       seconds a token stays valid (default 600)\n"
        "  --db-timeout MS          longest wait for the database before a request is\n"
        "                           answered 503 (default 3000; keep it below the load\n"
        "                           balancer's read time-out)\n"
        "  --rate N                 version requests and submissions per second and client\n"
        "                           address (default 5, bursts of 30; 0 = no limit)\n"
        "  --max-per-address N      connections of one client address (default 32)\n"
        "  --max-connections N      connections in all (default 4096)\n"
        "  --trust-proxy ADDR[,..]  load balancers whose X-Forwarded-For names the client\n"
        "  --loops N                event loops (default: one per core)\n"
        "  --page-rate N            pages and replay downloads per second and client address\n"
        "                           (default 20, bursts of 120; 0 = no limit)\n"
        "  --metrics-from ADDR[,..] addresses or prefixes (a/n) that may read /metrics\n"
        "                           (default 127.0.0.0/8,::1; others get 404)\n"
        "  --verifiers N            checker processes run at once for uploaded replays\n"
        "                           (default 1; 0 = none here, e.g. verify workers elsewhere)\n"
        "  --checker PATH           the replay checker (default: brimhollow-replay-check\n"
        "                           beside this program, else in ../libexec/brimhollow-scores)\n"
        "  --check-deadline S       wall-clock seconds a check may take (default 60)\n"
        "  --check-cpu S            CPU seconds a check may take (default 30)\n"
        "  --check-memory MIB       address space of a checker process (default 512)\n"
        "  --watch-files DIR        the watch page's script and module (default: watch/ beside\n"
        "                           this program, else ../share/brimhollow-scores/watch)\n"
        "  --assets DIR             the game's assets, whose pictures the watch page draws\n"
        "                           (default: the game's build beside this one, else\n"
        "                           ../share/brimhollow)\n"
        "  --lease S                how long a checker's job is its own unless renewed; a\n"
        "                           running check renews it, a dead one's job is taken again\n"
        "                           after it (default 20)\n"
        "  --replay-budget MIB      most replay bytes kept for checking and watching; past\n"
        "                           it uploads are refused (507) (default 4096; 0 = no limit)\n"
        "  --accept-unverified      list results still waiting for their check too\n"
        "  --verified-only          list verified results only\n"
        "\n"
        "usage: brimhollow-scores verify --db FILE|postgresql://... [--workers N]\n"
        "                        [--checker PATH] [--check-deadline S] [--check-cpu S]\n"
        "                        [--check-memory MIB] [--lease S] (see above; lease 20)\n"
        "                        [--listen ADDR] [--port N] [--metrics-from ADDR[,..]]\n"
        "  checks uploaded replays until SIGTERM; any number of these may share a\n"
        "  PostgreSQL database; with --port it serves /metrics and /healthz there\n"
        "\n"
        "usage: brimhollow-scores admin --db FILE|postgresql://... ACTION\n"
        "  list [--table N] [--status pending|verified|rejected|hidden] [--limit N]\n"
        "  hide ID --reason TEXT      never list the result\n"
        "  unhide ID [--reason TEXT]  back to pending; its replay is checked again\n"
        "  reverify ID [--reason TEXT]\n"
        "  reverify --pending [--reason TEXT]   check every pending result's replay again\n"
        "  every action is kept in the audit table with its time and reason\n",
        stderr);
}


// Whether pages list results whose replay is not checked yet: only with
// --accept-unverified (for clients that send no replay), since a pending
// score is one nobody has re-run.
constexpr bool kListPendingByDefault = false;

// Strict parsing: from_chars skips no blanks and takes no plus sign, and the end check refuses
// anything left over. With the bounds 0 to 65535, "8642" passes, while "8642x", "", "70000" and a
// number too big for a long all fail. `out` is written on success alone, so after a failure the
// caller still has its old value.
bool ParseNumber(std::string_view text, long min, long max, long& out) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// The checker's options, shared by the service and its verify workers: none
// when `arg` is not one of them, else whether `value` was good.
std::optional<bool> CheckerOption(std::string_view arg, std::string_view value, scores::CheckerOptions& checker) {
    // The result has three states. A plain `return false` gives an optional that holds false,
    // meaning the option was recognised but its value was bad; nullopt means the option belongs to
    // someone else. Callers therefore test the optional first and its content second.
    long n = 0;
    if (arg == "--checker") {
        checker.path = value;
        return true;
    }
    if (arg == "--check-deadline") {
        if (!ParseNumber(value, 1, 3600, n)) return false;
        checker.deadline = std::chrono::seconds(n);
        return true;
    }
    if (arg == "--check-cpu") {
        if (!ParseNumber(value, 1, 3600, n)) return false;
        checker.cpuSeconds = n;
        return true;
    }
    if (arg == "--check-memory") {
        if (!ParseNumber(value, 16, 65536, n)) return false;
        checker.memoryMiB = n;
        return true;
    }
    // Not a checker option: the caller's else-if chain goes on to its own options.
    return std::nullopt;
}

// A comma list of addresses.
std::vector<std::string> AddressList(std::string_view list) {
    // Empty entries are dropped. For "a,,b" the first pass stores "a" and leaves ",b", the second
    // finds the comma at 0 and stores nothing, and the third stores "b". An empty list gives an
    // empty vector, and blanks around an entry are kept as part of it.
    std::vector<std::string> out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (comma != 0) out.emplace_back(list.substr(0, comma));
        // Without this break the last entry would loop for ever: npos + 1 wraps to 0, so
        // remove_prefix would take nothing away.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

// The log: one line per event on standard error, key=value fields after
// the time (journald keeps them as they are). A line that is no event yet
// is one as its message.
void WriteLog(const std::string& line) {
    // Called from several threads (it is handed to the front end, the service and the checkers),
    // so it works on local buffers and uses gmtime_r, which shares no static result as gmtime
    // does.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[40];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returned the length written, so the milliseconds go straight after the seconds,
    // over its terminating zero. 7,500,000 ns becomes ".007Z"; the 19 characters before it and
    // these 5 fit well within the buffer.
    std::snprintf(stamp + n, sizeof stamp - n, ".%03ldZ", now.tv_nsec / 1'000'000);
    const std::string event = line.starts_with("event=") ? line : scores::LogLine("notice", {{"msg", line}});
    // One call for the whole line: stdio locks the stream for each call, so lines from different
    // threads do not mix.
    std::fprintf(stderr, "ts=%s %s\n", stamp, event.c_str());
    std::fflush(stderr);
}

// Tells systemd how the service stands (a unit of Type=notify: READY=1 once
// it listens, STOPPING=1 when it stops); nothing without $NOTIFY_SOCKET.
void Notify(const char* state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    // An absolute path names a socket file and a leading '@' an abstract socket; other forms are
    // ignored, as is a missing variable, so the program runs the same outside systemd.
    if (!path || (path[0] != '/' && path[0] != '@')) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    // An equal length is refused too, which leaves at least one of the zero bytes from the
    // initialisation after the path.
    if (length >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path, length);
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // The address length counts just the bytes of the name. For an abstract socket that matters:
    // the kernel takes every counted byte as part of the name, so passing sizeof address would
    // name a different socket. The result is dropped on purpose, since a failed notice must not
    // stop the service.
    [[maybe_unused]] const ssize_t n =
        ::sendto(fd, state, std::strlen(state), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    ::close(fd);
}

// These words become the "verdict" label of the checks metric and a field of the log line, so
// renaming one starts a new series. The switch has no default, which lets the compiler warn when
// an outcome is added without a name.
const char* OutcomeName(scores::JobOutcome outcome) {
    switch (outcome) {
        case scores::JobOutcome::verified: return "verified";
        case scores::JobOutcome::rejected: return "rejected";
        case scores::JobOutcome::waiting: return "waiting";
        case scores::JobOutcome::retry: return "retry";
        case scores::JobOutcome::unchecked: return "unchecked";
    }
    return "unknown";
}

// What the service and its verify workers both report: the checks (as the
// verifier tells of them), the jobs waiting and running, the store's pool.
void WatchChecks(scores::Metrics& metrics, scores::ScoreStore& store, scores::VerifierOptions& verifier) {
    // The callback is set on the options, so this function has to run before the pool is made from
    // them, as both callers do. It holds a reference to the metrics, which must therefore outlive
    // the pool.
    verifier.checked = [&metrics](const scores::CheckEvent& e) {
        const char* verdict = OutcomeName(e.outcome);
        // The class of the reason becomes the label, while the full reason goes to the log line
        // below: each distinct label value makes a series of its own, so free text does not belong
        // in one.
        metrics.Add("brimhollow_scores_checks_total", scores::Labels({{"verdict", verdict}, {"reason", e.reasonClass}}));
        metrics.Observe("brimhollow_scores_check_duration_seconds", "", e.seconds);
        // A check whose outcome could not be recorded counts twice: once above under its verdict,
        // and here as a storage error.
        if (!e.recorded) metrics.Add("brimhollow_scores_storage_errors_total", scores::Labels({{"operation", "check"}}));
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", e.seconds);
        WriteLog(scores::LogLine("check", {{"result", std::to_string(e.resultId)},
                                           {"verdict", verdict},
                                           {"reason", e.reasonClass},
                                           {"seconds", seconds},
                                           {"recorded", e.recorded ? "yes" : "no"},
                                           {"why", e.reason}}));
    };
    using Series = std::vector<std::pair<std::string, double>>;
    metrics.Read("brimhollow_scores_checks_waiting",
                 "Replays waiting for a checker (queued, or for a checker of another logic version).", [&store] {
                     scores::ScoreStore::JobCounts c;
                     // When the store cannot be counted, no sample is given at all. A zero would
                     // read as an empty queue just when the store is in trouble.
                     if (!store.CountJobs(c)) return Series{};
                     return Series{{scores::Labels({{"for", "checker"}}), double(c.queued)},
                                   {scores::Labels({{"for", "logic_version"}}), double(c.waiting)}};
                 });
    metrics.Read("brimhollow_scores_checks_running", "Replays under a checker's lease now, in every process.",
                 [&store] {
                     scores::ScoreStore::JobCounts c;
                     if (!store.CountJobs(c)) return Series{};
                     return Series{{"", double(c.running)}};
                 });
    metrics.Read("brimhollow_scores_store_connections", "The store's connections, by state.", [&store] {
        const scores::ScoreStore::PoolUse use = store.Pool();
        // Idle is derived, not reported: with 10 connections of which 3 are busy, it is 7. Both
        // numbers come from the one Pool() call above, so they belong to the same moment.
        return Series{{scores::Labels({{"state", "busy"}}), double(use.busy)},
                      {scores::Labels({{"state", "idle"}}), double(use.size - use.busy)}};
    });
}

}  // namespace

// Latin-1 text as UTF-8 for a terminal (the service keeps no control bytes).
std::string Utf8(std::string_view latin1) {
    // The loop variable is an unsigned char because a plain char may be signed, and then bytes
    // from 0x80 up would be negative and take the ASCII branch. Control bytes turn into '?', so a
    // tab or newline in a name cannot break the columns of the admin list.
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c < 0x20 || c == 0x7F ? '?' : c);
        } else {
            // Two bytes are enough for Latin-1: the top two bits go into the first, the low six
            // into the second. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// brimhollow-scores admin: moderation from the command line. A running
// service hears of each change and makes its pages again.
int Admin(int argc, char** argv) {
    std::string db, action, reason;
    // -1 stands for "not given" in id and table. The parsers below accept ids from 1 and tables 0
    // to 2, so no argument can produce it.
    long id = -1, table = -1, limit = 100;
    bool pending = false;
    std::optional<scores::ResultStatus> status;
    // Starts at 2, past the program name and the word "admin". Actions and options may come in any
    // order, but an id has to follow its action directly.
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool ok = true;
        if (arg == "--pending") {
            pending = true;
            continue;
        }
        if (arg == "list" || arg == "hide" || arg == "unhide" || arg == "reverify") {
            // A second action on the line is refused rather than replacing the first, so "hide 5
            // unhide 6" changes nothing.
            if (!action.empty()) ok = false;
            action = arg;
            // The next word is taken as the id unless it begins with '-'. So "hide 12 --reason x"
            // reads 12 here, while "reverify --pending" leaves --pending for the next round. A
            // missing id is not an error yet; the check after the loop finds it.
            if (arg != "list" && i + 1 < argc && argv[i + 1][0] != '-') {
                ok = ok && ParseNumber(argv[++i], 1, std::numeric_limits<long>::max(), id);
            }
        } else if (i + 1 >= argc) {
            // From here on each option needs a value, so a last word without one is refused before
            // argv is read past its end. An unknown last word ends here as well.
            ok = false;
        } else if (arg == "--db") {
            db = argv[++i];
        } else if (arg == "--reason") {
            reason = argv[++i];
        } else if (arg == "--table") {
            ok = ParseNumber(argv[++i], 0, 2, table);
        } else if (arg == "--limit") {
            ok = ParseNumber(argv[++i], 1, 1'000'000, limit);
        } else if (arg == "--status") {
            scores::ResultStatus s{};
            ok = scores::ParseStatus(argv[++i], s);
            // Set even when the name was not known; that does no harm, because the failed `ok`
            // ends the command before the status is used.
            status = s;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "brimhollow-scores admin: bad argument %s\n", std::string(arg).c_str());
            Usage();
            return 2;
        }
    }
    const bool needsId = action == "hide" || action == "unhide" || (action == "reverify" && !pending);
    // Combinations are checked once all arguments are known, since their order is free. "hide 12"
    // without a reason is refused, and so is "reverify 12 --pending", which would name one result
    // and all pending ones at once. Nothing has been opened yet, so a usage error (exit 2) cannot
    // have changed the database.
    if (db.empty() || action.empty() || (needsId && id < 0) || (action == "hide" && reason.empty()) ||
        (pending && action != "reverify") || (pending && id >= 0)) {
        Usage();
        return 2;
    }
    try {
        // One connection is enough, as the command makes one call and ends. Exceptions thrown
        // while opening reach the catch below and become exit 1.
        auto store = scores::OpenStore(db, 1);
        std::string why;
        if (action == "list") {
            std::vector<scores::ResultRow> rows;
            if (!store->ListResults(static_cast<int>(table), status, static_cast<int>(limit), rows, &why)) {
                // Store calls report failure by their result and `why`; turning that into an
                // exception gives all failures the one message and exit status of the catch block.
                throw std::runtime_error(why);
            }
            std::printf("id\ttable\tstatus\tscore\tname\tcountry\treceived\treplay\treason\n");
            for (const scores::ResultRow& r : rows) {
                std::printf("%lld\t%d\t%s\t%d\t%s\t%s\t%lld\t%s\t%s\n", static_cast<long long>(r.id), r.table,
                            scores::StatusName(r.status), r.score, Utf8(r.name).c_str(), Utf8(r.country).c_str(),
                            static_cast<long long>(r.received), r.hasReplay ? "yes" : "no", Utf8(r.reason).c_str());
            }
            return 0;
        }
        if (pending) {
            // A negative count means failure, while 0 is a success that found nothing pending.
            const std::int64_t n = store->ReverifyPending(reason, &why);
            if (n < 0) throw std::runtime_error(why);
            std::printf("%lld pending results to check again\n", static_cast<long long>(n));
            return 0;
        }
        const scores::Moderation what = action == "hide"     ? scores::Moderation::hide
                                        : action == "unhide" ? scores::Moderation::unhide
                                                             : scores::Moderation::reverify;
        // The result carries three cases: -2 for a failed store, -1 for nothing changed, else the
        // number of the table the result is in. Both negative values must be dealt with before it
        // is printed as a table.
        const int changed = store->Moderate(id, what, reason, &why);
        if (changed == -2) throw std::runtime_error(why);
        if (changed == -1) {
            std::fprintf(stderr, "brimhollow-scores admin: result %ld: nothing to %s (no such result, or already so)\n",
                         id, action.c_str());
            return 1;
        }
        std::printf("result %ld (table %d): %s\n", id, changed, action.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimhollow-scores admin: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The stop signals, taken by sigwait only.
sigset_t BlockStopSignals() {
    // Has to run before any other thread starts. A thread inherits its creator's mask, and one
    // started earlier with these signals unblocked could receive SIGTERM and end the process by
    // the default action, instead of leaving it for sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection whose peer has gone now fails with EPIPE; by default SIGPIPE would
    // end the whole process.
    signal(SIGPIPE, SIG_IGN);
    return stopSignals;
}

// brimhollow-scores verify: a pool of checkers and nothing else.
int Verify(int argc, char** argv) {
    std::string db;
    scores::VerifierOptions options;
    options.checker.path = scores::DefaultCheckerPath();
    scores::HttpOptions http;
    // Later code asks for port >= 0. The --port parser takes 0 to 65535, so -1 can mean only that
    // the option was absent, and 0 keeps its meaning of any free port.
    http.port = -1;  // no front end unless asked for
    http.threads = 2;
    http.loops = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string_view value = argv[++i];
        long n = 0;
        bool ok = true;
        if (arg == "--db") {
            db = value;
        } else if (arg == "--workers") {
            ok = ParseNumber(value, 1, 256, n);
            options.workers = static_cast<int>(n);
        } else if (const std::optional<bool> checkerOk = CheckerOption(arg, value, options.checker)) {
            ok = *checkerOk;
        } else if (arg == "--lease") {
            ok = ParseNumber(value, 1, 86'400, n);
            options.lease = std::chrono::seconds(n);
        } else if (arg == "--listen") {
            http.listen = value;
        } else if (arg == "--port") {
            ok = ParseNumber(value, 0, 65535, n);
            http.port = static_cast<int>(n);
        } else if (arg == "--metrics-from") {
            http.metricsFrom = AddressList(value);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "brimhollow-scores: bad argument %s\n", std::string(arg).c_str());
            Usage();
            return 2;
        }
    }
    if (db.empty()) {
        Usage();
        return 2;
    }
    // Before the store, the pool and the front end are made, so threads they start inherit the
    // blocked mask.
    sigset_t stopSignals = BlockStopSignals();
    try {
        // Its own connections for the checkers, one more for the monitors.
        auto store = scores::OpenStore(db, options.workers + 2);
        scores::Metrics metrics;
        scores::DeclareServiceMetrics(metrics);
        WatchChecks(metrics, *store, options);
        // Declared after the store and the metrics it refers to, so it is destroyed before them.
        // The empty callback takes the place of the service's StatusChanged: this process has no
        // pages to make again.
        scores::VerifierPool pool(*store, options, [](int) {}, WriteLog);
        std::printf("logic version %u\n", pool.LogicVersion());
        std::unique_ptr<scores::HttpFrontEnd> front;
        std::thread serving;
        if (http.port >= 0) {
            http.metrics = &metrics;
            http.log = WriteLog;
            // The store is asked first, then the checker; the first trouble found is the answer.
            // The part before the colon is what callers outside --metrics-from see, so details
            // belong after it.
            http.health = [&store, &pool]() -> std::string {
                std::string why;
                if (!store->Ping(&why)) return "store: " + (why.empty() ? std::string("no answer") : why);
                if (pool.LogicVersion() == 0) return "checker: cannot run the replay checker";
                return {};
            };
            front = std::make_unique<scores::HttpFrontEnd>(http);
            // Bound on this thread, before the serving thread exists, so that a port that cannot
            // be had ends the command with a plain return and nothing to join. It also gives the
            // real port number when 0 was asked for.
            const int port = front->Bind();
            if (port < 0) {
                std::fprintf(stderr, "brimhollow-scores verify: cannot listen on %s port %d: %s\n",
                             http.listen.c_str(), http.port, std::strerror(errno));
                return 1;
            }
            std::printf("port %d\n", port);
            // The thread uses `front` by reference, so it must be joined before `front` goes out
            // of scope; the stop sequence below does that.
            serving = std::thread([&front] { front->Run(); });
        }
        // Standard output into a pipe is fully buffered, so without this the lines above would
        // stay unseen until the process ends.
        std::fflush(stdout);
        Notify("READY=1");
        int received = 0;
        // A stop signal that came during start-up is not lost: it stays pending while blocked, and
        // sigwait then returns at once.
        sigwait(&stopSignals, &received);
        Notify("STOPPING=1");
        if (front) {
            // Stop() first, since the join waits for Run() to return. Abandoned() has its answer
            // only after that.
            front->Stop();
            serving.join();
            if (front->Abandoned()) std::_Exit(0);  // a monitor's request stuck in the store
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimhollow-scores verify: %s\n", e.what());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // The subcommands are recognised as the first argument alone; anywhere else these words are
    // read as options or values of the service.
    if (argc > 1 && std::string_view(argv[1]) == "verify") return Verify(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "admin") return Admin(argc, argv);
    scores::ServiceOptions service;
    scores::VerifierOptions verifier;
    verifier.checker.path = scores::DefaultCheckerPath();
    bool listPending = kListPendingByDefault;
    scores::HttpOptions http;
    std::string keyFile;
    std::filesystem::path watchDir, assetsDir;
    long replayBudgetMiB = 4096;
    service.rate = 5;
    service.burst = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (arg == "--accept-unverified" || arg == "--verified-only") {
            // Both switches set the same flag, so the last one on the command line wins.
            listPending = arg == "--accept-unverified";
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string_view value = argv[++i];
        long n = 0;
        bool ok = true;
        if (arg == "--db") {
            service.dbPath = value;
        } else if (arg == "--token-key-file") {
            keyFile = value;
        } else if (arg == "--listen") {
            http.listen = value;
        } else if (arg == "--port") {
            ok = ParseNumber(value, 0, 65535, n);
            http.port = static_cast<int>(n);
        } else if (arg == "--threads") {
            ok = ParseNumber(value, 1, 256, n);
            // One store connection per request thread, so that as many requests as there are
            // threads can be in the store together. The checkers' connections are added to this
            // later.
            http.threads = service.connections = static_cast<int>(n);
        } else if (arg == "--token-lifetime") {
            ok = ParseNumber(value, 1, 86'400, n);
            service.tokenLifetime = std::chrono::seconds(n);
        } else if (arg == "--db-timeout") {
            ok = ParseNumber(value, 100, 600'000, n);
            service.dbTimeout = std::chrono::milliseconds(n);
        } else if (arg == "--rate") {
            ok = ParseNumber(value, 0, 1'000'000, n);
            service.rate = static_cast<double>(n);
            // The burst follows the rate at the same ratio as the defaults (5 and 30): --rate 10
            // allows 60 at once, and 0 makes both 0, which means no limit.
            service.burst = static_cast<double>(6 * n);
        } else if (arg == "--max-per-address") {
            ok = ParseNumber(value, 1, 1'000'000, n);
            http.maxPerAddress = static_cast<int>(n);
        } else if (arg == "--max-connections") {
            ok = ParseNumber(value, 1, 1'000'000, n);
            http.maxConnections = static_cast<int>(n);
        } else if (arg == "--verifiers") {
            ok = ParseNumber(value, 0, 256, n);
            verifier.workers = static_cast<int>(n);
        } else if (const std::optional<bool> checkerOk = CheckerOption(arg, value, verifier.checker)) {
            ok = *checkerOk;
        } else if (arg == "--watch-files") {
            watchDir = value;
        } else if (arg == "--assets") {
            assetsDir = value;
        } else if (arg == "--lease") {
            ok = ParseNumber(value, 1, 86'400, n);
            verifier.lease = std::chrono::seconds(n);
        } else if (arg == "--replay-budget") {
            // The upper bound keeps the later conversion to bytes in range: 2^30 MiB shifted left
            // by 20 is 2^50, well within 64 bits.
            ok = ParseNumber(value, 0, 1L << 30, n);
            replayBudgetMiB = n;
        } else if (arg == "--trust-proxy") {
            http.trustedProxies = AddressList(value);
        } else if (arg == "--metrics-from") {
            http.metricsFrom = AddressList(value);
        } else if (arg == "--loops") {
            ok = ParseNumber(value, 1, 1024, n);
            http.loops = static_cast<int>(n);
        } else if (arg == "--page-rate") {
            ok = ParseNumber(value, 0, 1'000'000, n);
            http.pageRate = static_cast<double>(n);
            http.pageBurst = static_cast<double>(6 * n);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "brimhollow-scores: bad argument %s\n", std::string(arg).c_str());
            Usage();
            return 2;
        }
    }
    if (service.dbPath.empty()) {
        Usage();
        return 2;
    }
    if (scores::IsPostgresAddress(service.dbPath) && keyFile.empty()) {
        // Instances with keys of their own would refuse each other's tokens.
        std::fputs("brimhollow-scores: PostgreSQL needs --token-key-file, the key every instance shares\n",
                   stderr);
        return 2;
    }

    // One descriptor per connection: take what the system allows, and keep
    // the connection cap below it (with room for the database and logs).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // The soft limit is raised to the hard one, which needs no privilege. The result of
        // setting it is not looked at; the limit is read again instead, so the cap below rests on
        // what is really in force.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
        // With a limit of 1024 and the default 4096 connections, 1024 is below 4160, so the cap
        // becomes 960. The cast to int in the next line cannot overflow, because this branch is
        // reached only with a limit below maxConnections + 64.
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(http.maxConnections) + 64) {
            http.maxConnections = std::max(16, static_cast<int>(files.rlim_cur) - 64);
        }
    }

    // Only the signal thread below takes SIGTERM and SIGINT; the request
    // threads inherit the blocked mask.
    sigset_t stopSignals = BlockStopSignals();

    // The signal thread stops the front end, and ends the process itself
    // when the stop takes too long: a stalled database must not keep it
    // running (nothing unanswered is lost; nothing was answered OK that is
    // not stored).
    std::mutex runningMutex;
    // Points to the front end only while it may be told to stop: set after Bind() and cleared once
    // Run() returns, both under runningMutex.
    scores::HttpFrontEnd* running = nullptr;
    std::atomic<bool> finished{false};
    // The thread wakes for one of two reasons: a real stop signal, or the SIGTERM that
    // joinSignalThread sends at the end. `finished` tells them apart, and in the second case it
    // neither reports STOPPING nor enters the loop.
    std::thread signalThread([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (!finished.load()) Notify("STOPPING=1");
        // Counted from the signal, and longer than the default stopGrace of 1000 ms, so an orderly
        // stop has time to end first. A longer grace needs a longer deadline here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1800);
        // Asks again every 10 ms until main is done. A signal during start-up finds `running`
        // still null and takes effect in the first round after it is set; Stop() is therefore
        // called many times for one signal.
        while (!finished.load()) {
            {
                // A signal that comes before the server runs must not be lost.
                std::lock_guard lock(runningMutex);
                // Called with the lock held, so main cannot clear the pointer and destroy the
                // front end in the middle of the call.
                if (running) running->Stop();
            }
            // The deadline covers the teardown after Run() too, since `finished` is set only when
            // the objects in main's try block are gone.
            if (std::chrono::steady_clock::now() > deadline) {
                std::fputs("brimhollow-scores: stopped without waiting for the database\n", stderr);
                std::fflush(stderr);
                std::_Exit(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto joinSignalThread = [&] {
        // Has to come before the signal: woken with `finished` still false, the thread would act
        // as if asked to stop. If the signal is sent before the thread reaches sigwait, it stays
        // pending for it.
        finished.store(true);
        // Wakes it when no signal came.
        pthread_kill(signalThread.native_handle(), SIGTERM);
        signalThread.join();
    };

    int status = 0;
    // Nothing in this block may return directly: signalThread is still joinable, and destroying a
    // joinable std::thread ends the process through std::terminate. Failures set `status` and fall
    // through to joinSignalThread.
    try {
        if (!keyFile.empty()) service.tokenKey = scores::LoadOrCreateKey(keyFile);
        service.log = WriteLog;
        // Declared ahead of the service, the pool and the front end, which all count into it, and
        // so destroyed after them.
        scores::Metrics metrics;
        scores::DeclareServiceMetrics(metrics);
        http.metrics = &metrics;
        http.log = WriteLog;
        {
            // Without its files the watch page says it is not offered. That
            // is worth a line where watching was meant: a folder named on
            // the command line, or the module there without the game's pictures.
            const std::filesystem::path pages = watchDir.empty() ? scores::DefaultWatchPageDir() : watchDir;
            std::error_code ec;
            // The error_code form of exists() does not throw, so a folder that cannot be read
            // counts as no module there and start-up goes on.
            const bool meant = !watchDir.empty() || !assetsDir.empty() || std::filesystem::exists(pages / "brim_watch.wasm", ec);
            std::string why;
            service.watchFiles = scores::WatchFiles::Load(
                pages, assetsDir.empty() ? scores::DefaultGameAssetsDir() : assetsDir, why);
            if (!service.watchFiles && meant)
                std::fprintf(stderr, "brimhollow-scores: watching games in the browser is off: %s\n", why.c_str());
        }
        // The checkers' own connections: a stalled store holds no request's.
        service.connections += verifier.workers;
        // Breaks a circle: the service needs its replayStored callback when it is made, but the
        // pool needs the service's store. The callback looks here at the time of each upload and
        // does nothing while the pointer is null, which it stays with --verifiers 0. It is atomic
        // because request threads read it.
        std::atomic<scores::VerifierPool*> checkers{nullptr};
        service.replayStored = [&checkers] {
            if (scores::VerifierPool* p = checkers.load()) p->Poke();
        };
        scores::ScoreService scoreService(service);
        // Declared after the service it reports to, so it stops first.
        std::unique_ptr<scores::VerifierPool> pool;
        scoreService.Store().ListPending(listPending);
        // Before the pool is made, so that its options already carry the callback that reports
        // checks.
        WatchChecks(metrics, scoreService.Store(), verifier);
        // MiB to bytes: 4096 << 20 is 4,294,967,296. The cast comes first because that does not
        // fit where long has 32 bits. A budget of 0 stays 0, no limit.
        scoreService.Store().ReplayBudget(static_cast<std::int64_t>(replayBudgetMiB) << 20);
        if (verifier.workers > 0) {
            pool = std::make_unique<scores::VerifierPool>(
                scoreService.Store(), verifier, [&scoreService](int table) { scoreService.StatusChanged(table); },
                WriteLog);
            // Published once the pool is fully made, so that an upload cannot poke a half-built
            // one.
            checkers.store(pool.get());
        }
        // Declared last and so destroyed first: by the time the pool and then the service are torn
        // down, the front end that calls into them is gone.
        scores::HttpFrontEnd frontEnd(scoreService, http);
        const int port = frontEnd.Bind();
        if (port < 0) {
            std::fprintf(stderr, "brimhollow-scores: cannot listen on %s port %d: %s\n",
                         http.listen.c_str(), http.port, std::strerror(errno));
            status = 1;
        } else {
            std::printf("%d\n", port);
            std::fflush(stdout);
            // Sent after Bind(), though Run() has not begun: the socket already listens, so early
            // clients wait in its queue and are not refused.
            Notify("READY=1");
            {
                std::lock_guard lock(runningMutex);
                // From here the signal thread can reach the front end. A signal that came earlier
                // is acted on within about 10 ms, at its next round.
                running = &frontEnd;
            }
            const bool served = frontEnd.Run();
            {
                // Taking the lock waits for a Stop() call in progress, and after it no new one can
                // start. Without this the signal thread could use the front end after the end of
                // this block destroyed it.
                std::lock_guard lock(runningMutex);
                running = nullptr;
            }
            if (frontEnd.Abandoned()) {
                // Request threads are still in the store: no tearing down under them.
                std::fputs("brimhollow-scores: stopped with requests still waiting for the database\n", stderr);
                std::fflush(stderr);
                // _Exit runs no destructors, so the service stays whole for the threads still
                // using it. The status is 0, as this is still a stop that was asked for.
                std::_Exit(0);
            }
            status = served ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimhollow-scores: %s\n", e.what());
        status = 1;
    }
    // Reached after the try block has destroyed its objects, so a teardown that hangs after a stop
    // signal is still cut short by the signal thread's deadline.
    joinSignalThread();
    return status;
}
