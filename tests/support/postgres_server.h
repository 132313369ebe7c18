// A throwaway PostgreSQL on 127.0.0.1 for the tests of this process: its own
// cluster in a temporary folder, run as an unprivileged user when the tests
// run as root (PostgreSQL refuses root). The cluster is made once by initdb
// into a shared template and copied for each process, since initdb takes
// seconds. The server dies with the process that started it (also when a
// test crashes) and is stopped and removed at exit.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A process and its children (from /proc): a PostgreSQL server is its
// postmaster and the backends and helpers it forked.
inline std::vector<pid_t> ProcessAndChildren(pid_t pid) {
    std::vector<pid_t> pids;
    if (pid <= 0) return pids;
    pids.push_back(pid);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!stat) continue;
        int self = 0, parent = 0;
        char state = 0;
        // pid (comm) state ppid: no ')' in the names of these processes.
        if (std::fscanf(stat, "%d %*[^)]) %c %d", &self, &state, &parent) == 3 && parent == pid) {
            pids.push_back(self);
        }
        std::fclose(stat);
    }
    return pids;
}

class PostgresServer {
public:
    // The one server of this process, started on first use.
    static PostgresServer& Shared() {
        static PostgresServer server;
        return server;
    }

    bool Ok() const { return error_.empty(); }
    // Why it could not start, for the test's failure message.
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }

    // A new, empty database; its postgresql:// address.
    std::string NewDatabase() {
        const std::string name = "brim_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
        if (!Execute("postgres", "CREATE DATABASE " + name)) return {};
        return Address(name);
    }
    std::string Address(const std::string& database) const {
        return "postgresql://brim@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }
    // A statement without parameters on `database`; false when it failed.
    bool Execute(const std::string& database, const std::string& sql) {
        PGconn* conn = PQconnectdb(Address(database).c_str());
        PGresult* r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
        const bool ok = r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        if (!ok) std::fprintf(stderr, "postgres: %s", PQerrorMessage(conn));
        PQclear(r);
        PQfinish(conn);
        return ok;
    }

    // The server's processes: the postmaster and its children (the
    // backends and helpers), e.g. to pause them all.
    std::vector<pid_t> Processes() const;

    // A fast shutdown and a start on the same port, as a restart by the
    // administrator; false when it did not come back within 20 seconds.
    bool Restart() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGINT);
        ::waitpid(pid_, nullptr, 0);
        pid_ = Launch();
        for (int i = 0; i < 400; ++i) {
            if (PQping(Address("postgres").c_str()) == PQPING_OK) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ~PostgresServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);  // fast shutdown
            for (int i = 0; i < 500 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

private:
    PostgresServer() { error_ = Start(); }

    static std::string BinDir() {
        std::string best;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const std::string bin = entry.path().string() + "/bin";
            if (std::filesystem::exists(bin + "/postgres") && std::filesystem::exists(bin + "/initdb") &&
                bin > best) {
                best = bin;
            }
        }
        return best;
    }

    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
            port = ntohs(sa.sin_port);
        }
        ::close(fd);
        return port;
    }

    // Runs `argv` as the server's user; with `dies` the child gets SIGQUIT
    // (immediate shutdown) when this process ends. The child's pid.
    pid_t Spawn(std::vector<std::string> args, const std::string& log, bool dies) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (uid_ >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(gid_)) != 0 ||
                          ::setuid(static_cast<uid_t>(uid_)) != 0)) {
            ::_exit(126);
        }
        // After the change of user, which clears it.
        if (dies) ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    int Wait(pid_t pid) {
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    std::string Start() {
        namespace fs = std::filesystem;
        const std::string bin = BinDir();
        if (bin.empty()) {
            return "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres): "
                   "run scripts/install-deps.sh";
        }
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("nobody");
            if (!user) return "running as root and there is no user 'nobody' to run PostgreSQL as";
            uid_ = static_cast<int>(user->pw_uid);
            gid_ = static_cast<int>(user->pw_gid);
        }
        const fs::path temp = fs::temp_directory_path();
        const std::string tag = std::to_string(::geteuid()) + "-" + fs::path(bin).parent_path().filename().string();
        const fs::path tmpl = temp / ("brim-pg-template-" + tag);
        {
            // One initdb for every test process; the others wait for it.
            const int lock = ::open((tmpl.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + tmpl.string() + ".lock";
            std::string failure;
            if (!fs::exists(tmpl / "done")) {
                std::error_code ec;
                fs::remove_all(tmpl, ec);
                fs::create_directories(tmpl / "data");
                if (uid_ >= 0 && ::chown(tmpl.c_str(), uid_, gid_) + ::chown((tmpl / "data").c_str(), uid_, gid_) != 0) {
                    failure = "cannot hand " + tmpl.string() + " to user nobody";
                } else if (Wait(Spawn({bin + "/initdb", "-D", (tmpl / "data").string(), "-A", "trust",
                                       "-U", "brim", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                                      (tmpl / "initdb.log").string(), false)) != 0) {
                    failure = "initdb failed, see " + (tmpl / "initdb.log").string();
                } else {
                    std::FILE* done = std::fopen((tmpl / "done").c_str(), "w");
                    if (done) std::fclose(done);
                }
            }
            ::close(lock);
            if (!failure.empty()) return failure;
        }
        char pattern[] = "/tmp/brim-pg-XXXXXX";
        if (!::mkdtemp(pattern)) return "cannot make a temporary folder";
        folder_ = pattern;
        const std::string data = folder_ + "/data";
        const std::string copy = "cp -a '" + (tmpl / "data").string() + "' '" + data + "'";
        if (std::system(copy.c_str()) != 0) return "cannot copy the template cluster";
        if (uid_ >= 0 && ::chown(folder_.c_str(), uid_, gid_) != 0) return "cannot hand the folder to nobody";
        for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
            port_ = FreePort();
            bin_ = bin;
            pid_ = Launch();
            // Ready when it takes a connection; gone when the port was taken.
            for (int i = 0; i < 300; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                if (PQping(Address("postgres").c_str()) == PQPING_OK) return {};
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return "PostgreSQL did not start, see " + folder_ + "/server.log";
    }

    pid_t Launch() {
        return Spawn({bin_ + "/postgres", "-D", folder_ + "/data", "-k", folder_, "-h", "127.0.0.1", "-p",
                      std::to_string(port_), "-c", "fsync=off", "-c", "synchronous_commit=off",
                      "-c", "full_page_writes=off", "-c", "max_connections=200"},
                     folder_ + "/server.log", true);
    }

    std::string error_;
    std::string bin_;
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int uid_ = -1, gid_ = -1;
    int databases_ = 0;
};

inline std::vector<pid_t> PostgresServer::Processes() const { return ProcessAndChildren(pid_); }

}  // namespace test_support
