// scripts/scores-cluster.sh as a child process: PostgreSQL, the service
// instances and nginx on loopback. The script follows its standard input,
// so the whole cluster stops when this object (or the test process) goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts the cluster script with pipes on its standard input and output, then reads the addresses
// it announces. The constructor blocks until a line arrives, the script's output ends or a minute
// passes, and it reports failure only through Ready(), so callers check that before using a port
// or URL. The write end of the input pipe stays open for the object's whole life, and closing it
// in the destructor is what tells the script to stop.
extern char** environ;

namespace test_support {

class ClusterProcess {
public:
    // Filled from braces as {pid, port}, so the order of these two fields matters.
    struct Instance {
        pid_t pid = -1;
        int port = 0;
        std::string Root() const { return "http://127.0.0.1:" + std::to_string(port); }
    };

    explicit ClusterProcess(const std::vector<std::string>& extra = {}) {
        int in[2], out[2];
        // Close-on-exec keeps the script from inheriting our ends; holding a copy of its own
        // input's write end, it would never see that input close. The copies made by adddup2 below
        // do stay open in it.
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args = {"/bin/bash", std::string(BRIM_SOURCE_DIR) + "/scripts/scores-cluster.sh",
                                         "--exe", BRIM_SCORES_EXE, "--follow-stdin"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // These pointers reach into the strings of args, so args must not change from here until
        // the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns the error itself; -1 then skips the reading loop and the
        // destructor's wait.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        // The READY line, within a minute (initdb is the slow part).
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            // Waiting in slices of a second lets the loop look at its deadline even when the
            // script is silent.
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // A word without '=' such as READY becomes a key with an empty value. In
            // instance=4711:8101, atoi stops at the colon for pid 4711 and starts after it for
            // port 8101.
            const std::size_t eq = word.find('=');
            const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (key == "nginx") nginxPort_ = std::atoi(value.c_str());
            if (key == "pg") pgPort_ = std::atoi(value.c_str());
            if (key == "dir") folder_ = value;
            if (key == "instance" || key == "verifier") {
                const std::size_t colon = value.find(':');
                (key == "instance" ? instances_ : verifiers_)
                    .push_back({std::atoi(value.c_str()), std::atoi(value.c_str() + colon + 1)});
            }
        }
        // A missing or unreadable port is 0 and so not ready; the instance lists are not checked.
        ready_ = line.starts_with("READY") && nginxPort_ > 0 && pgPort_ > 0;
    }

    ~ClusterProcess() {
        if (input_ >= 0) ::close(input_);  // the script's cue to stop everything
        if (pid_ <= 0) return;
        // Up to 300 waits of 100 ms give the script about 30 s to stop by itself before SIGTERM.
        // The waitpid call also reaps it, so no zombie is left.
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    bool Ready() const { return ready_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(nginxPort_); }
    std::string Database() const { return "postgresql://brim@127.0.0.1:" + std::to_string(pgPort_) + "/brim"; }
    const std::vector<Instance>& Instances() const { return instances_; }
    // The verify workers: each process and the port of its /metrics and /healthz.
    const std::vector<Instance>& Verifiers() const { return verifiers_; }
    int NginxPort() const { return nginxPort_; }
    // The cluster's folder: PostgreSQL's data under pg/data, nginx.pid.
    const std::string& Folder() const { return folder_; }

private:
    // Stays -1 when a pipe or the spawn fails, and the destructor must then return early, as
    // waitpid(-1) would wait for any child of the test.
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
    int nginxPort_ = 0, pgPort_ = 0;
    std::string folder_;
    std::vector<Instance> instances_, verifiers_;
};

}  // namespace test_support
