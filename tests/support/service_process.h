// The score service as a child process on a free port of 127.0.0.1.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// SIGTERM to `pid`, then its exit status (-1 when it did not end within ten
// seconds); `pid` is -1 once it has ended.
inline int StopProcess(pid_t& pid) {
    using namespace std::chrono_literals;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// brimhollow-scores as a child process on a free port.
class ServiceProcess {
public:
    // `extra` follows the service's own arguments; `wrapper` (e.g. setpriv
    // with its arguments) runs it.
    explicit ServiceProcess(const std::string& db, const std::vector<std::string>& extra = {},
                            const std::vector<std::string>& wrapper = {}) {
        using namespace std::chrono_literals;
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string exe = BRIM_SCORES_EXE;
        std::vector<std::string> args = wrapper;
        for (const std::string& a : {exe, std::string("--db"), db, std::string("--port"), std::string("0"),
                                     std::string("--listen"), std::string("127.0.0.1"),
                                     std::string("--rate"), std::string("0")}) {
            args.push_back(a);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The first line is the port; wait for it at most ten seconds.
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
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // SIGTERM, then the exit status (-1 when it did not end within ten seconds).
    int Stop() { return StopProcess(pid_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace test_support
