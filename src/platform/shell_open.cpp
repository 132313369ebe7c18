// Shell open: which address a target stands for, and starting the desktop's
// opener with it as one argument. Never through a shell, so no character of
// the target is interpreted by anything but the opener.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform_internal.h"

extern char** environ;

namespace plat::detail {
namespace {

constexpr std::size_t kMaxShortcutBytes = 64 * 1024;
constexpr std::size_t kMaxAddressLength = 4096;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool EndsWithUrl(const std::string& target) {
    return target.size() >= 4 && Lower(target.substr(target.size() - 4)) == ".url";
}

bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7F;
    });
}

// Only addresses a browser or mail program takes; a shortcut must not open a
// local file or hand a program some other scheme.
bool IsWebOrMailAddress(const std::string& address) {
    if (address.empty() || address.size() > kMaxAddressLength) return false;
    if (HasControlCharacters(address) || address.find(' ') != std::string::npos) return false;
    std::string lower = Lower(address);
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        std::string prefix(scheme);
        if (lower.compare(0, prefix.size(), prefix) == 0 && lower.size() > prefix.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> ShortcutAddress(const std::string& text) {
    // An Internet shortcut is an INI file; the address is the URL= key of its
    // [InternetShortcut] section (or of the whole file when it has none).
    std::istringstream lines(text);
    std::string line;
    std::string section;
    bool anySection = text.find('[') != std::string::npos;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            section = Lower(line);
            continue;
        }
        if (anySection && section != "[internetshortcut]") continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (Lower(Trim(line.substr(0, equals))) != "url") continue;
        std::string address = Trim(line.substr(equals + 1));
        if (IsWebOrMailAddress(address)) return address;
        return std::nullopt;  // the first URL line counts, good or not
    }
    return std::nullopt;
}

std::optional<std::string> ResolveShellTarget(const std::string& target) {
    if (target.empty() || HasControlCharacters(target)) return std::nullopt;
    if (EndsWithUrl(target)) {
        std::ifstream file(target, std::ios::binary);
        if (!file) return std::nullopt;
        std::string text(kMaxShortcutBytes, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(file.gcount()));
        return ShortcutAddress(text);
    }
    // A target that looks like an option would be taken as one by the opener.
    if (target[0] == '-') return "./" + target;
    return target;
}

int SpawnWithArgument(const char* program, const std::string& argument) {
    std::string programCopy(program);
    std::string argumentCopy(argument);
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    // The opener's complaints are not the player's business: the game says
    // itself when nothing opened.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : static_cast<int>(pid);
}

bool OpenerSucceeded(int pid, int milliseconds) {
    if (pid <= 0) return false;
    constexpr int kPollMs = 10;
    for (int waited = 0;; waited += kPollMs) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (done == static_cast<pid_t>(pid)) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (waited >= milliseconds) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Still busy: a browser being started. Taken as opened.
    ReapInBackground(pid);
    return true;
}

void ReapInBackground(int pid) {
    if (pid <= 0) return;
    std::thread([pid] {
        int status = 0;
        while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace plat::detail
