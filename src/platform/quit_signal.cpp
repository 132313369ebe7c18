// SIGINT and SIGTERM: the handler only sets a flag and wakes a pipe; the
// program ends by leaving its loops, so no file is left half-written.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/platform_internal.h"

namespace plat {
namespace {

volatile std::sig_atomic_t signalled = 0;
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
bool converted = false;  // the close for the current signal has been posted

void OnQuitSignal(int) {
    const int saved = errno;
    signalled = 1;
    const int fd = wakeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns early
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchQuitSignals() {
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite.store(fds[1]);
        }
    }
    SetHandler(OnQuitSignal);
}

bool QuitSignalled() { return signalled != 0; }

void ReleaseQuitSignals() {
    SetHandler(SIG_DFL);
    signalled = 0;
    converted = false;
    if (wakeRead >= 0) {
        char buffer[64];
        while (::read(wakeRead, buffer, sizeof buffer) > 0) {
        }
    }
}

namespace detail {

int QuitSignalFd() { return wakeRead; }

void ConvertQuitSignal() {
    if (!signalled || converted) return;
    converted = true;
    if (WindowRecord* window = NewestWindow())
        Post(Message{window->handle, kMsgClose, 0, 0});
    else
        PostQuitMessage(0);
}

}  // namespace detail
}  // namespace plat
