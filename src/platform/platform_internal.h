// Shared inside the platform layer: the window list, the message queue, the
// hot keys and the interface both backends implement. Not for game code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace plat::detail {

struct WindowRecord {
    WindowHandle handle = 0;
    std::string className, caption;
    int x = 0, y = 0, width = 0, height = 0;  // outer rectangle as created
    bool visible = false;
    bool minimized = false;
    bool active = false;      // last activation state reported by a message
    void* native = nullptr;   // SDL_Window* in the SDL backend
};

// What differs between the backends. The common code owns the windows and
// the queue and calls these for the native side.
class BackendOps {
public:
    virtual ~BackendOps() = default;
    // False, with `why` set to one line for the player, when it cannot start.
    virtual bool Start(std::string& why) = 0;
    virtual void Stop() = 0;

    virtual bool CreateNative(WindowRecord& window, const WindowClass& windowClass) = 0;
    virtual void DestroyNative(WindowRecord& window) = 0;
    virtual void Show(WindowRecord& window, ShowMode mode) = 0;
    virtual bool IsMinimized(const WindowRecord& window) = 0;

    // Turns every pending native event into messages or input; never blocks.
    virtual void Pump() = 0;
    // Called by GetMessage when nothing is queued for it. SDL: waits for the
    // next native event and handles it (1), or fails (-1). Headless: gives
    // the script one chance to inject (0: nothing more will come).
    virtual int Wait() = 0;
    // Headless only: a scripted failure of the next GetMessage.
    virtual bool TakeGetMessageFailure() { return false; }

    virtual bool Open(const std::string& target, const std::string& resolved) = 0;
    virtual BoxAnswer YesNo(const std::string& text, const std::string& caption) = 0;
    virtual void Error(const std::string& text, const std::string& caption) = 0;

    virtual bool CursorPos(int& x, int& y) = 0;
    virtual void ShowCursor(bool visible) = 0;
    virtual bool WindowRect(const WindowRecord& window, Rect& out) = 0;
    virtual int Caption() = 0;
    virtual bool Display(DisplaySettings& out) = 0;

    virtual std::int64_t Counter() = 0;
    virtual std::int64_t Frequency() = 0;
    virtual std::uint32_t Ticks() = 0;
    virtual void Delay(std::uint32_t milliseconds) = 0;
};

std::unique_ptr<BackendOps> MakeSdlBackend();
std::unique_ptr<BackendOps> MakeHeadlessBackend();

// Window list and queue access for the backends.
WindowRecord* FindWindow(WindowHandle window);
WindowRecord* FindNativeWindow(const void* native);
WindowRecord* NewestWindow();
void Post(const Message& message);
// Queues kMsgPaint unless one is already waiting for that window (paints
// coalesce, as the system's own do).
void PostPaint(WindowHandle window);
void PostActivation(WindowRecord& window, bool active, bool minimized);
void DeliverInput(const void* nativeEvent);

// Quit signals: a pipe that becomes readable when one arrives (-1 before
// CatchQuitSignals), for waits that poll; and the step the message functions
// take: the first time after a signal, a close for the newest window.
int QuitSignalFd();
void ConvertQuitSignal();

// Hot keys: the id registered for this exact combination, if any.
std::optional<int> MatchHotKey(WindowHandle window, std::uint32_t modifiers,
                               std::uint32_t virtualKey);

// The address a shell-open target stands for: a ".url" shortcut becomes the
// http, https or mailto address of its URL= line; anything else is the
// target itself. Nothing when there is nothing safe to open.
std::optional<std::string> ResolveShellTarget(const std::string& target);
// The address of a shortcut file's text, or nothing.
std::optional<std::string> ShortcutAddress(const std::string& text);

// Starts `program` (searched on PATH) with exactly one argument, without a
// shell and without waiting, its output thrown away. Returns the child's id, or -1.
int SpawnWithArgument(const char* program, const std::string& argument);
// The opener's verdict, waited for up to `milliseconds`: false when it could
// not start (pid < 0) or exited with a failure; true when it succeeded or is
// still running by then (it is then collected in the background).
bool OpenerSucceeded(int pid, int milliseconds);
// Collects the child's exit status on a background thread so no zombie stays.
void ReapInBackground(int pid);

}  // namespace plat::detail
