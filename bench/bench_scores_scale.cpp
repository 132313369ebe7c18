// The score service as deployed, measured from outside with one load tool:
// submissions (a version request, then the submission) and page reads a
// second, p50/p99 latency, and the CPU time each process spent a request.
//
// Set-ups, one benchmark each:
//   before_sqlite   the service before the event loop (BRIM_SCORES_BEFORE=path
//                   to that binary; skipped without it)
//   sqlite          one instance on SQLite
//   sqlite_verifying  the same while its checker re-runs uploaded replays
//                   without pause
//   pg_one          one instance on PostgreSQL (the cluster script, load sent
//                   to the instance itself)
//   pg_cluster      two instances behind nginx (load sent to nginx)
//
// Loads: Submissions, Pages (uncompressed), BrotliPages, Uploads (a version
// request, a submission and its replay; nothing checks them), and Mixed:
// brotli pages, submissions and uploads together on the same table, each
// from as many clients as alone, with a player's version request every 10 ms
// beside them (its p50/p99 are the probe_ counters).
//
// Checks: verified results a second, the checkers' CPU a check, with 1 and 4
// checkers on SQLite and 2 and 4 verify workers on PostgreSQL.
//
// SlowHeads: 256 connections from four addresses sending request heads a
// byte a millisecond each, straight to the instance (no proxy); the
// service's CPU seconds a second, and a player's page meanwhile (probe_).
//
// BRIM_BENCH_SECONDS (default 5) is the length of each measurement, and
// BRIM_BENCH_CLIENTS (default 8) the kept-alive clients sending at once.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/conn_thread.h"
#include "storage/replay_file.h"
#include "support/cluster_process.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A kept-alive HTTP/1.1 client that reconnects when the server closes.
class Client {
public:
    explicit Client(int port) : port_(port) {}
    ~Client() { Drop(); }

    // The status of a GET, its body in `body`; 0 when no answer came.
    // `headers`: more header lines, each ending in CRLF.
    int Get(const std::string& target, std::string& body, const std::string& headers = "") {
        return Ask("GET " + target + " HTTP/1.1\r\nHost: bench\r\n" + headers + "\r\n", body);
    }
    // A POST of `content`, as the game uploads a replay.
    int Post(const std::string& target, const std::string& content, std::string& body) {
        return Ask("POST " + target + " HTTP/1.1\r\nHost: bench\r\nContent-Length: " +
                       std::to_string(content.size()) + "\r\n\r\n" + content,
                   body);
    }

private:
    int Ask(const std::string& request, std::string& body) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !Open()) return 0;
            if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
                Drop();
                continue;
            }
            const int status = Read(body);
            if (status > 0) return status;
            Drop();  // closed by the server between two requests: once more on a new connection
        }
        return 0;
    }

    bool Open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port_));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            Drop();
            return false;
        }
        in_.clear();
        return true;
    }
    void Drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int Read(std::string& body) {
        char buffer[65536];
        for (;;) {
            const std::size_t end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = in_.substr(0, end);
                std::string lower = head;
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                const std::size_t at = lower.find("content-length:");
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
                if (in_.size() >= end + 4 + length) {
                    body = in_.substr(end + 4, length);
                    in_.erase(0, end + 4 + length);
                    if (lower.find("connection: close") != std::string::npos) Drop();
                    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
                }
            }
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return 0;
            in_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int port_;
    int fd_ = -1;
    std::string in_;
};

// CPU seconds (user + system) of a process and all its descendants.
double TreeCpuSeconds(pid_t root) {
    std::map<pid_t, std::pair<pid_t, double>> procs;  // pid -> (parent, seconds)
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    DIR* dir = ::opendir("/proc");
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // Fields after the command's closing parenthesis: state ppid ... utime(14) stime(15).
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field) fields.push_back(field);
        if (fields.size() < 13) continue;
        procs[pid] = {std::atoi(fields[1].c_str()), (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick};
    }
    if (dir) ::closedir(dir);
    double total = 0;
    for (const auto& [pid, info] : procs) {
        for (pid_t p = pid; p > 1;) {
            if (p == root) {
                total += info.second;
                break;
            }
            auto it = procs.find(p);
            if (it == procs.end()) break;
            p = it->second.first;
        }
    }
    return total;
}

pid_t PidFromFile(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = -1;
    in >> pid;
    return pid;
}

struct Processes {
    std::map<std::string, std::vector<pid_t>> parts;  // "service", "postgres", "nginx"
    std::map<std::string, double> Sample() const {
        std::map<std::string, double> cpu;
        for (const auto& [name, pids] : parts) {
            for (pid_t p : pids) cpu[name] += TreeCpuSeconds(p);
        }
        return cpu;
    }
};

std::string SubmissionTarget(int i, const std::string& token) {
    const SubmissionInput input{1 + i % 3, "B" + std::to_string(i % 100000), 1000 + i % 5000, "Norway"};
    return "/cgi/version.pl?hs&prg=Brimhollow&inf=" + EncodeForService(ComposeServiceMessage(input, token));
}

// One "submission" is the game's two requests.
bool SubmitOnce(Client& client, int i) {
    std::string body;
    if (client.Get("/cgi/version.pl?version&prg=Brimhollow", body) != 200) return false;
    const auto token = ParseVersionReply(body);
    return token && client.Get(SubmissionTarget(i, *token), body) == 200 && body == "OK";
}

bool ReadPage(Client& client, int) {
    std::string body;
    return client.Get("/cgi/version.pl?prg=Brimhollow&show&type=0", body) == 200 && !body.empty();
}

// A page as browsers ask for it: brotli, made once per change of the table.
bool ReadBrotliPage(Client& client, int) {
    std::string body;
    return client.Get("/cgi/version.pl?prg=Brimhollow&show&type=1", body, "Accept-Encoding: gzip, deflate, br\r\n") ==
               200 &&
           !body.empty();
}

// A recorded game of almost four minutes, as the game uploads it.
const std::string& RecordedReplay() {
    static const std::string replay = [] {
        std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/d1-levels.bhreplay", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    return replay;
}

// A game sent whole: its token, its result, then its replay (answered "OK"
// and the result's number).
bool UploadOnce(Client& client, int i) {
    std::string body;
    if (client.Get("/cgi/version.pl?version&prg=Brimhollow", body) != 200) return false;
    const auto token = ParseVersionReply(body);
    return token && client.Get(SubmissionTarget(i, *token), body) == 200 && body == "OK" &&
           client.Post("/cgi/replay.pl?p=" + *token, RecordedReplay(), body) == 200 && body.starts_with("OK|");
}

double Percentile(std::vector<double>& sorted, int percent) {
    return sorted.empty() ? 0 : sorted[sorted.size() * static_cast<std::size_t>(percent) / 100];
}

// Brotli pages, submissions and uploads at once, each with as many clients
// as it has alone (so each would keep its rate alone if they did not compete),
// on the table the submissions change (every submission makes the page
// stale); beside them a player's version request every 10 ms, on a
// connection of its own, whose latency is the figure that matters.
void MeasureMixed(benchmark::State& state, int port, const Processes& processes) {
    const int clients = 3 * EnvNumber("BRIM_BENCH_CLIENTS", 8);
    const auto seconds = std::chrono::seconds(EnvNumber("BRIM_BENCH_SECONDS", 5));
    {
        Client fill(port);
        for (int i = 0; i < 300; ++i) SubmitOnce(fill, 1'000'000 + i);
    }
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<long> pages{0}, submissions{0}, uploads{0}, failures{0};
        std::vector<double> probe;
        const auto before = processes.Sample();
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                Client client(port);
                const int kind = c % 3;
                bool (*const op)(Client&, int) = kind == 0 ? ReadBrotliPage : kind == 1 ? SubmitOnce : UploadOnce;
                std::atomic<long>& done = kind == 0 ? pages : kind == 1 ? submissions : uploads;
                while (Clock::now() - start < seconds) {
                    // Every submission goes to the table whose page is read
                    // (the second: page 1).
                    const int i = next++ * 3 + 1;
                    if (!op(client, i)) {
                        ++failures;
                    } else {
                        ++done;
                    }
                }
            });
        }
        threads.emplace_back([&] {
            Client player(port);
            std::string body;
            while (Clock::now() - start < seconds) {
                const auto t0 = Clock::now();
                if (player.Get("/cgi/version.pl?version&prg=Brimhollow", body) != 200) ++failures;
                probe.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        for (auto& t : threads) t.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto after = processes.Sample();
        std::sort(probe.begin(), probe.end());
        state.counters["pages_per_s"] = static_cast<double>(pages.load()) / elapsed;
        state.counters["submissions_per_s"] = static_cast<double>(submissions.load()) / elapsed;
        state.counters["uploads_per_s"] = static_cast<double>(uploads.load()) / elapsed;
        state.counters["probe_p50_ms"] = Percentile(probe, 50);
        state.counters["probe_p99_ms"] = Percentile(probe, 99);
        state.counters["failed"] = static_cast<double>(failures.load());
        const double count = static_cast<double>(pages.load() + submissions.load() + uploads.load());
        for (const auto& [name, cpu] : after) {
            state.counters[name + "_cpu_ms"] = count > 0 ? (cpu - before.at(name)) * 1000 / count : 0;
        }
    }
}

void Measure(benchmark::State& state, int port, const Processes& processes, bool (*op)(Client&, int)) {
    const int clients = EnvNumber("BRIM_BENCH_CLIENTS", 8);
    const auto seconds = std::chrono::seconds(EnvNumber("BRIM_BENCH_SECONDS", 5));
    {
        Client fill(port);  // a full table to read, and warm caches
        for (int i = 0; i < 300; ++i) SubmitOnce(fill, 1'000'000 + i);
    }
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<long> failures{0};
        std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
        const auto before = processes.Sample();
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                Client client(port);
                auto& mine = latencies[static_cast<std::size_t>(c)];
                while (Clock::now() - start < seconds) {
                    const auto t0 = Clock::now();
                    if (!op(client, next++)) ++failures;
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            });
        }
        for (auto& t : threads) t.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto after = processes.Sample();
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        const double count = static_cast<double>(all.size());
        state.counters["per_s"] = count / elapsed;
        state.counters["p50_ms"] = all.empty() ? 0 : all[all.size() / 2];
        state.counters["p99_ms"] = all.empty() ? 0 : all[all.size() * 99 / 100];
        state.counters["failed"] = static_cast<double>(failures.load());
        for (const auto& [name, cpu] : after) {
            state.counters[name + "_cpu_ms"] = count > 0 ? (cpu - before.at(name)) * 1000 / count : 0;
        }
    }
}

// A service binary on a free port, stopped with SIGTERM.
class Service {
public:
    Service(const std::string& exe, std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~Service() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string TempDb(const std::string& tag) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brim_scale_" + tag + "_" + std::to_string(::getpid()) + ".db")).string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return path;
}

void SqliteSetUp(benchmark::State& state, const std::string& exe, std::vector<std::string> extra,
                 bool (*op)(Client&, int)) {
    // No operation: the mixed load.
    const std::string db = TempDb(op == SubmitOnce ? "submit" : op ? "page" : "mixed");
    {
        std::vector<std::string> args = {"--db", db, "--port", "0", "--threads", "8"};
        args.insert(args.end(), extra.begin(), extra.end());
        Service service(exe, args);
        if (service.Port() <= 0) {
            state.SkipWithError("the service did not start");
            return;
        }
        Processes processes;
        processes.parts["service"] = {service.Pid()};
        if (op) {
            Measure(state, service.Port(), processes, op);
        } else {
            MeasureMixed(state, service.Port(), processes);
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

// Keeps the service's checkers busy while a load is measured: a result with a
// real replay (a recorded game of almost four minutes) every 100 ms, more
// than one checker gets through, so a check is always running.
class VerificationLoad {
public:
    explicit VerificationLoad(int port) {
        std::ifstream file(std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/d1-levels.bhreplay",
                           std::ios::binary);
        replay_.assign(std::istreambuf_iterator<char>(file), {});
        thread_ = std::thread([this, port] {
            Client client(port);
            for (int i = 0; !stop_; ++i) {
                std::string body;
                if (client.Get("/cgi/version.pl?version&prg=Brimhollow", body) != 200) continue;
                const auto token = ParseVersionReply(body);
                if (!token) continue;
                const SubmissionInput input{1, "V" + std::to_string(i), 1020, ""};
                client.Get("/cgi/version.pl?hs&prg=Brimhollow&inf=" + EncodeForService(ComposeServiceMessage(input, *token)),
                           body);
                if (client.Post("/cgi/replay.pl?p=" + *token, replay_, body) == 200) ++uploaded;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~VerificationLoad() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<int> uploaded{0};

private:
    std::string replay_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void SqliteVerifying(benchmark::State& state, bool (*op)(Client&, int)) {
    const std::string db = TempDb(op == SubmitOnce ? "submit_verifying" : "page_verifying");
    {
        Service service(BRIM_SCORES_EXE,
                        {"--db", db, "--port", "0", "--threads", "8", "--rate", "0", "--page-rate", "0"});
        if (service.Port() <= 0) {
            state.SkipWithError("the service did not start");
            return;
        }
        VerificationLoad checks(service.Port());
        // The first check under way before measuring.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Processes processes;
        processes.parts["service"] = {service.Pid()};
        Measure(state, service.Port(), processes, op);
        state.counters["replaysUploaded"] = checks.uploaded.load();
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

// The CPU seconds of a process's children that have ended (its checkers).
double ChildrenCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 15) return 0;
    return (std::atof(fields[13].c_str()) + std::atof(fields[14].c_str())) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Checks ended from a /metrics page: with any verdict, or with `verdict`.
long ChecksEnded(int port, const std::string& verdict = "") {
    Client client(port);
    std::string body;
    if (client.Get("/metrics", body) != 200) return -1;
    long total = 0;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("brimhollow_scores_checks_total{")) continue;
        if (!verdict.empty() && line.find("verdict=\"" + verdict + "\"") == std::string::npos) continue;
        total += std::atol(line.c_str() + line.rfind(' ') + 1);
    }
    return total;
}

// Verified results a second: a backlog of uploads (the recorded game of
// almost four minutes, each under its own name with the result it re-runs
// to), then the time
// the checkers take to get through it. `metrics` are the ports whose
// /metrics count the checks, `checkers` the processes whose children they
// are. BRIM_BENCH_BACKLOG (default 1000) uploads.
// `database`: PostgreSQL's postmaster, whose CPU a check is counted too.
void MeasureChecks(benchmark::State& state, int port, const std::vector<int>& metrics, const std::vector<pid_t>& checkers,
                   pid_t database = -1) {
    const int backlog = EnvNumber("BRIM_BENCH_BACKLOG", 1000);
    const auto ended = [&] {
        long total = 0;
        for (int p : metrics) total += std::max(0L, ChecksEnded(p));
        return total;
    };
    const auto cpu = [&] {
        double total = 0;
        for (pid_t p : checkers) total += ChildrenCpuSeconds(p);
        return total;
    };
    std::string error;
    const std::string& recorded = RecordedReplay();
    std::optional<Replay> game =
        DecodeReplay(std::span(reinterpret_cast<const std::uint8_t*>(recorded.data()), recorded.size()), error);
    if (!game) {
        state.SkipWithError(("the recorded game does not read: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        const long first = ended();
        {
            Client client(port);
            for (int i = 0; i < backlog; ++i) {
                // Each result under its own name, which its replay carries.
                game->name = "V" + std::to_string(i);
                const std::vector<std::uint8_t> bytes = EncodeReplay(*game);
                std::string body;
                if (client.Get("/cgi/version.pl?version&prg=Brimhollow", body) != 200) continue;
                const auto token = ParseVersionReply(body);
                if (!token) continue;
                const SubmissionInput input{1, game->name, static_cast<int>(game->summary.score), ""};
                client.Get("/cgi/version.pl?hs&prg=Brimhollow&inf=" + EncodeForService(ComposeServiceMessage(input, *token)),
                           body);
                client.Post("/cgi/replay.pl?p=" + *token, std::string(bytes.begin(), bytes.end()), body);
            }
        }
        // From the end of the uploads: the checkers then work without pause.
        const long start = ended();
        const double cpuStart = cpu();
        const double databaseStart = database > 0 ? TreeCpuSeconds(database) : 0;
        const auto t0 = Clock::now();
        long now = start;
        while (now - first < backlog && Clock::now() - t0 < std::chrono::seconds(120)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = ended();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["checks"] = static_cast<double>(now - start);
        state.counters["verifiedPerSecond"] = static_cast<double>(now - start) / seconds;
        state.counters["cpuSecondsPerCheck"] = now > start ? (cpu() - cpuStart) / static_cast<double>(now - start) : 0;
        if (database > 0 && now > start) {
            state.counters["databaseCpuSecondsPerCheck"] =
                (TreeCpuSeconds(database) - databaseStart) / static_cast<double>(now - start);
        }
        long verified = 0;
        for (int p : metrics) verified += std::max(0L, ChecksEnded(p, "verified"));
        state.counters["verifiedShare"] = now > first ? static_cast<double>(verified) / static_cast<double>(now) : 0;
    }
}

void BM_Checks_sqlite(benchmark::State& state) {
    const std::string db = TempDb("checks");
    {
        Service service(BRIM_SCORES_EXE, {"--db", db, "--port", "0", "--threads", "8", "--rate", "0", "--page-rate",
                                          "0", "--verifiers", std::to_string(state.range(0))});
        if (service.Port() <= 0) {
            state.SkipWithError("the service did not start");
            return;
        }
        MeasureChecks(state, service.Port(), {service.Port()}, {service.Pid()});
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

void BM_Checks_pg(benchmark::State& state) {
    test_support::ClusterProcess cluster({"--rate", "0", "--instances", "1", "--verifiers", std::to_string(state.range(0))});
    if (!cluster.Ready() || cluster.Verifiers().empty()) {
        state.SkipWithError("the cluster did not start");
        return;
    }
    std::vector<int> ports;
    std::vector<pid_t> pids;
    for (const auto& v : cluster.Verifiers()) {
        ports.push_back(v.port);
        pids.push_back(v.pid);
    }
    MeasureChecks(state, cluster.Instances()[0].port, ports, pids,
                  PidFromFile(cluster.Folder() + "/pg/data/postmaster.pid"));
}

void BeforeSqlite(benchmark::State& state, bool (*op)(Client&, int)) {
    const char* before = std::getenv("BRIM_SCORES_BEFORE");
    if (!before) {
        state.SkipWithError("BRIM_SCORES_BEFORE names no binary of the service before");
        return;
    }
    SqliteSetUp(state, before, {"--max-tokens", "10000000"}, op);
}

void PgSetUp(benchmark::State& state, int instances, bool (*op)(Client&, int)) {
    // Uploads go unchecked, as on SQLite: the checkers' CPU is not the front end's.
    std::vector<std::string> args = {"--rate", "0", "--instances", std::to_string(instances)};
    if (op == UploadOnce || !op) args.insert(args.end(), {"--verifiers", "0"});
    test_support::ClusterProcess cluster(args);
    if (!cluster.Ready()) {
        state.SkipWithError("the cluster did not start");
        return;
    }
    Processes processes;
    for (const auto& i : cluster.Instances()) processes.parts["service"].push_back(i.pid);
    processes.parts["postgres"] = {PidFromFile(cluster.Folder() + "/pg/data/postmaster.pid")};
    int port = cluster.Instances()[0].port;
    if (instances > 1) {
        processes.parts["nginx"] = {PidFromFile(cluster.Folder() + "/nginx.pid")};
        port = cluster.NginxPort();
    }
    if (op) {
        Measure(state, port, processes, op);
    } else {
        MeasureMixed(state, port, processes);
    }
}

// Pages as fast as the load tool asks; uploads and the mix left unchecked.
const std::vector<std::string> kSqlite = {"--rate", "0", "--page-rate", "0"};
const std::vector<std::string> kSqliteUnchecked = {"--rate", "0", "--page-rate", "0", "--verifiers", "0"};

void SlowHeads(benchmark::State& state, const std::string& exe) {
    const auto seconds = std::chrono::seconds(EnvNumber("BRIM_BENCH_SECONDS", 5));
    const std::string db = TempDb("slow_heads");
    {
        Service service(exe, {"--db", db, "--port", "0", "--rate", "0", "--verifiers", "0", "--max-per-address", "64"});
        if (service.Port() <= 0) {
            state.SkipWithError("the service did not start");
            return;
        }
        Processes processes;
        processes.parts["service"] = {service.Pid()};
        {
            Client fill(service.Port());
            for (int i = 0; i < 300; ++i) SubmitOnce(fill, 1'000'000 + i);
        }
        // A head that does not end within the run (and stays under the
        // service's 8 KiB cap): one long header line after the first.
        std::string head = "GET /cgi/version.pl?prg=Brimhollow&show&type=0 HTTP/1.1\r\nHost: bench\r\nX-Pad: ";
        head += std::string(8000 - head.size(), 'a');
        for (auto _ : state) {
            std::vector<int> fds;
            for (int a = 0; a < 4; ++a) {
                for (int i = 0; i < 64; ++i) fds.push_back(test_support::ConnectFrom("127.0.0." + std::to_string(2 + a), service.Port()));
            }
            std::atomic<bool> stop{false};
            long bytes = 0;
            std::thread sender([&] {
                auto next = Clock::now();
                for (std::size_t at = 0; !stop && at < head.size(); ++at) {
                    for (int fd : fds) {
                        if (fd >= 0 && ::send(fd, head.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++bytes;
                    }
                    next += std::chrono::milliseconds(1);
                    std::this_thread::sleep_until(next);
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them under way
            const auto before = processes.Sample();
            const long bytesBefore = bytes;
            const auto start = Clock::now();
            std::vector<double> probe;
            long failures = 0;
            {
                Client player(service.Port());
                while (Clock::now() - start < seconds) {
                    const auto t0 = Clock::now();
                    if (!ReadBrotliPage(player, 0)) ++failures;
                    probe.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const auto after = processes.Sample();
            const long sent = bytes - bytesBefore;
            stop = true;
            sender.join();
            for (int fd : fds) ::close(fd);
            std::sort(probe.begin(), probe.end());
            state.counters["service_cpu_s_per_s"] = (after.at("service") - before.at("service")) / elapsed;
            state.counters["head_bytes_per_s"] = static_cast<double>(sent) / elapsed;
            state.counters["probe_p50_ms"] = Percentile(probe, 50);
            state.counters["probe_p99_ms"] = Percentile(probe, 99);
            state.counters["probe_max_ms"] = probe.empty() ? 0 : probe.back();
            state.counters["failed"] = static_cast<double>(failures);
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

void BM_SlowHeads_sqlite(benchmark::State& s) { SlowHeads(s, BRIM_SCORES_EXE); }
void BM_SlowHeads_before_sqlite(benchmark::State& s) {
    const char* before = std::getenv("BRIM_SCORES_BEFORE");
    if (!before) {
        s.SkipWithError("BRIM_SCORES_BEFORE names no binary of the service before");
        return;
    }
    SlowHeads(s, before);
}

void BM_Submissions_before_sqlite(benchmark::State& s) { BeforeSqlite(s, SubmitOnce); }
void BM_Submissions_sqlite(benchmark::State& s) { SqliteSetUp(s, BRIM_SCORES_EXE, kSqlite, SubmitOnce); }
void BM_Submissions_pg_one(benchmark::State& s) { PgSetUp(s, 1, SubmitOnce); }
void BM_Submissions_pg_cluster(benchmark::State& s) { PgSetUp(s, 2, SubmitOnce); }
void BM_Pages_before_sqlite(benchmark::State& s) { BeforeSqlite(s, ReadPage); }
void BM_Pages_sqlite(benchmark::State& s) { SqliteSetUp(s, BRIM_SCORES_EXE, kSqlite, ReadPage); }
void BM_Pages_pg_one(benchmark::State& s) { PgSetUp(s, 1, ReadPage); }
void BM_Pages_pg_cluster(benchmark::State& s) { PgSetUp(s, 2, ReadPage); }

void BM_Submissions_sqlite_verifying(benchmark::State& s) { SqliteVerifying(s, SubmitOnce); }
void BM_Pages_sqlite_verifying(benchmark::State& s) { SqliteVerifying(s, ReadPage); }

void BM_BrotliPages_sqlite(benchmark::State& s) { SqliteSetUp(s, BRIM_SCORES_EXE, kSqlite, ReadBrotliPage); }
void BM_BrotliPages_pg_one(benchmark::State& s) { PgSetUp(s, 1, ReadBrotliPage); }
void BM_Uploads_sqlite(benchmark::State& s) { SqliteSetUp(s, BRIM_SCORES_EXE, kSqliteUnchecked, UploadOnce); }
void BM_Uploads_pg_one(benchmark::State& s) { PgSetUp(s, 1, UploadOnce); }
// The same on the binary before several event loops (BRIM_SCORES_BEFORE;
// it takes no --page-rate: a wrapper may drop it).
void BeforeUnchecked(benchmark::State& s, bool (*op)(Client&, int)) {
    const char* before = std::getenv("BRIM_SCORES_BEFORE");
    if (!before) {
        s.SkipWithError("BRIM_SCORES_BEFORE names no binary of the service before");
        return;
    }
    SqliteSetUp(s, before, kSqliteUnchecked, op);
}
void BM_BrotliPages_before_sqlite(benchmark::State& s) { BeforeUnchecked(s, ReadBrotliPage); }
void BM_Uploads_before_sqlite(benchmark::State& s) { BeforeUnchecked(s, UploadOnce); }
void BM_Mixed_before_sqlite(benchmark::State& s) { BeforeUnchecked(s, nullptr); }
void BM_Mixed_sqlite(benchmark::State& s) { SqliteSetUp(s, BRIM_SCORES_EXE, kSqliteUnchecked, nullptr); }
void BM_Mixed_pg_one(benchmark::State& s) { PgSetUp(s, 1, nullptr); }

#define SCALE_BENCHMARK(f) BENCHMARK(f)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Checks_sqlite)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Checks_pg)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
SCALE_BENCHMARK(BM_Submissions_before_sqlite);
SCALE_BENCHMARK(BM_Submissions_sqlite);
SCALE_BENCHMARK(BM_Submissions_sqlite_verifying);
SCALE_BENCHMARK(BM_Submissions_pg_one);
SCALE_BENCHMARK(BM_Submissions_pg_cluster);
SCALE_BENCHMARK(BM_Pages_before_sqlite);
SCALE_BENCHMARK(BM_Pages_sqlite);
SCALE_BENCHMARK(BM_Pages_sqlite_verifying);
SCALE_BENCHMARK(BM_Pages_pg_one);
SCALE_BENCHMARK(BM_Pages_pg_cluster);
SCALE_BENCHMARK(BM_BrotliPages_before_sqlite);
SCALE_BENCHMARK(BM_BrotliPages_sqlite);
SCALE_BENCHMARK(BM_BrotliPages_pg_one);
SCALE_BENCHMARK(BM_Uploads_before_sqlite);
SCALE_BENCHMARK(BM_Uploads_sqlite);
SCALE_BENCHMARK(BM_Uploads_pg_one);
SCALE_BENCHMARK(BM_Mixed_before_sqlite);
SCALE_BENCHMARK(BM_Mixed_sqlite);
SCALE_BENCHMARK(BM_Mixed_pg_one);
SCALE_BENCHMARK(BM_SlowHeads_before_sqlite);
SCALE_BENCHMARK(BM_SlowHeads_sqlite);

}  // namespace
