// The backend-independent half of the platform layer: window classes and
// windows, the message queue and its dispatch, hot-key bookkeeping. The
// backends add the native window, the events, the boxes and the clock.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/platform_internal.h"

namespace plat {
namespace {

// The pair of window and id names an entry, and a combination of modifiers and key appears once in
// the whole table. RegisterHotKey keeps both rules. Window 0 makes the entry match whichever
// window has the key press.
struct HotKey {
    WindowHandle window;
    int id;
    std::uint32_t modifiers, virtualKey;
};

// Only the queue and the two quit fields are guarded by queueMutex. The rest is read and written
// without a lock, so the functions that use it belong on one thread.
struct State {
    bool initialised = false;
    bool started = false;  // the backend's Start succeeded
    Backend backend = Backend::Headless;
    std::unique_ptr<detail::BackendOps> ops;
    std::map<std::string, WindowClass> classes;
    // Held by pointer so that a record keeps its address when the vector grows; FindWindow hands
    // out that address, which is good until the window is destroyed.
    std::vector<std::unique_ptr<detail::WindowRecord>> windows;  // creation order
    // Shutdown leaves this counter alone, so a handle kept from before it does not name a window
    // made afterwards.
    WindowHandle nextHandle = 1;
    std::vector<HotKey> hotKeys;
    InputHook inputHook = nullptr;

    // The queue may be posted to from any thread.
    std::mutex queueMutex;
    std::deque<Message> queue;
    // Quit is a flag beside the queue, not an entry in it: it can wait behind queued messages, and
    // posting it twice yields one quit with the later code.
    bool quitPosted = false;
    int quitCode = 0;
};

State& S() {
    static State state;
    return state;
}

// Init stores its backend object even when Start fails, so the dereference below has something to
// point at. The reference dies with Shutdown.
detail::BackendOps& Ops() {
    State& s = S();
    if (!s.ops) Init(Backend::Headless);  // tests that forget Init get the harmless one
    return *s.ops;
}

// Takes the first queued message for `window` (0: any window).
bool TakeQueued(Message& out, WindowHandle window) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    // The first match is taken from wherever it stands, which keeps the order within a window.
    // With messages queued for windows 1, 2, 2, asking for 2 takes the second entry and leaves the
    // others in place.
    auto it = std::find_if(s.queue.begin(), s.queue.end(), [window](const Message& m) {
        return window == 0 || m.window == window;
    });
    if (it == s.queue.end()) return false;
    out = *it;
    s.queue.erase(it);
    return true;
}

bool TakeQuit(Message& out) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    if (!s.quitPosted) return false;
    // Cleared on the way out, so one posted quit is reported once.
    s.quitPosted = false;
    out = Message{0, kMsgQuit, static_cast<std::uintptr_t>(s.quitCode), 0};
    return true;
}

}  // namespace

// ---- Backend choice ---------------------------------------------------------

bool Init(Backend backend, std::string* why) {
    State& s = S();
    if (s.initialised) {
        // A repeated call returns the first result and does not try Start again; after a failure,
        // Shutdown has to come before another attempt.
        if (s.backend == backend) return s.started;
        // Existing native windows must be destroyed by the backend that made them, so it is torn
        // down before its replacement is built.
        Shutdown();
    }
    auto ops = backend == Backend::Sdl ? detail::MakeSdlBackend() : detail::MakeHeadlessBackend();
    std::string reason;
    s.started = ops->Start(reason);
    if (!s.started) {
        if (reason.empty())
            reason = std::string("the ") + (backend == Backend::Sdl ? "SDL" : "headless") +
                     " backend could not start";
        if (why)
            *why = reason;
        else
            std::fprintf(stderr, "platform: %s\n", reason.c_str());
    }
    // Kept even when it failed: every later call then fails harmlessly.
    s.ops = std::move(ops);
    s.backend = backend;
    s.initialised = true;
    return s.started;
}

void Shutdown() {
    State& s = S();
    if (!s.initialised) return;
    // Native windows go while the backend is still running and their records still exist; Stop and
    // the release of the backend come last.
    for (auto& w : s.windows) s.ops->DestroyNative(*w);
    s.windows.clear();
    s.classes.clear();
    s.hotKeys.clear();
    {
        // The lock ends with this block, before Stop. The mutex is not recursive, so a message
        // posted from inside Stop would otherwise deadlock.
        std::lock_guard lock(s.queueMutex);
        s.queue.clear();
        s.quitPosted = false;
        s.quitCode = 0;
    }
    s.ops->Stop();
    s.ops.reset();
    s.initialised = false;
    s.started = false;
}

Backend CurrentBackend() { return S().backend; }
bool IsHeadless() { return S().backend == Backend::Headless; }

// ---- Windows ----------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass) {
    // Called only to make sure a backend is running. A later Init with the other backend therefore
    // goes through Shutdown, which drops the class registered here.
    Ops();
    if (windowClass.name.empty()) return false;
    // Windows store the class name and look the class up at each dispatch, so a replaced procedure
    // also takes over windows that are already open.
    auto [it, added] = S().classes.emplace(windowClass.name, windowClass);
    if (!added) it->second = windowClass;  // re-registering after a restart replaces it
    return true;
}

WindowHandle CreateGameWindow(const std::string& className, const std::string& caption, int x,
                              int y, int width, int height) {
    State& s = S();
    auto& ops = Ops();
    auto cls = s.classes.find(className);
    if (cls == s.classes.end() || width <= 0 || height <= 0) return 0;
    auto record = std::make_unique<detail::WindowRecord>();
    record->handle = s.nextHandle++;
    record->className = className;
    record->caption = caption;
    record->x = x;
    record->y = y;
    record->width = width;
    record->height = height;
    // The record joins the list only once its native window exists, so a failure leaves nothing to
    // undo, merely a skipped handle number. Until then FindWindow does not know the handle, and a
    // message sent to it returns 0.
    if (!ops.CreateNative(*record, cls->second)) return 0;
    s.windows.push_back(std::move(record));
    return s.windows.back()->handle;
}

void ShowWindow(WindowHandle window, ShowMode mode) {
    if (auto* w = detail::FindWindow(window)) Ops().Show(*w, mode);
}

bool IsWindowMinimized(WindowHandle window) {
    auto* w = detail::FindWindow(window);
    return w && Ops().IsMinimized(*w);
}

void DestroyWindow(WindowHandle window) {
    State& s = S();
    auto it = std::find_if(s.windows.begin(), s.windows.end(),
                           [window](const auto& w) { return w->handle == window; });
    if (it == s.windows.end()) return;
    Ops().DestroyNative(**it);
    s.windows.erase(it);
    // Nothing may reach a destroyed window: its queued messages and its hot
    // keys go with it.
    std::erase_if(s.hotKeys, [window](const HotKey& k) { return k.window == window; });
    // Locked only after DestroyNative has returned, so the backend may post while destroying, and
    // whatever it posted for this window is removed too.
    std::lock_guard lock(s.queueMutex);
    std::erase_if(s.queue, [window](const Message& m) { return m.window == window; });
}

bool IsWindow(WindowHandle window) { return detail::FindWindow(window) != nullptr; }

WindowHandle FindWindowByCaption(const std::string& caption) {
    State& s = S();
    // Searched from the newest back, so of several windows with the same caption the last created
    // wins.
    for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
        if ((*it)->caption == caption) return (*it)->handle;
    }
    return 0;
}

// ---- Messages ---------------------------------------------------------------

bool PeekMessage(Message& out) {
    Ops().Pump();
    detail::ConvertQuitSignal();
    // Quit is looked at only when the queue is empty, so messages already posted are delivered
    // ahead of it.
    return TakeQueued(out, 0) || TakeQuit(out);
}

int GetMessage(Message& out, WindowHandle window) {
    auto& ops = Ops();
    // Tested before the queue is touched, so a failing call loses no message.
    if (ops.TakeGetMessageFailure()) return -1;
    for (;;) {
        ops.Pump();
        detail::ConvertQuitSignal();
        if (TakeQueued(out, window)) return 1;
        // The quit ignores the window filter: it is returned even while messages for other windows
        // are still queued.
        if (TakeQuit(out)) return 0;
        // Negative means the wait failed, zero that nothing more can come, and a positive value
        // goes round again to pump and look.
        int waited = ops.Wait();
        if (waited < 0) return -1;
        // A signal may have arrived during the wait; converting it here lets the last look below
        // find its message.
        detail::ConvertQuitSignal();
        if (waited == 0) {
            // Nothing more will arrive: a last look, then report the end.
            if (TakeQueued(out, window)) return 1;
            // Without a posted quit one is made up with code 0, so a message loop ends instead of
            // blocking for good.
            if (!TakeQuit(out)) out = Message{0, kMsgQuit, 0, 0};
            return 0;
        }
    }
}

void PostQuitMessage(int exitCode) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    s.quitPosted = true;
    s.quitCode = exitCode;
}

void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    // Diverted to the flag so that quit never enters the queue. The window is dropped: posting
    // kMsgQuit to window 5 with wParam 3 comes out as window 0, wParam 3.
    if (message == kMsgQuit) {
        PostQuitMessage(static_cast<int>(wParam));
        return;
    }
    detail::Post(Message{window, message, wParam, lParam});
}

void TranslateMessage(const Message&) {}  // no character messages are used

std::intptr_t DispatchMessage(const Message& message) {
    auto* w = detail::FindWindow(message.window);
    if (!w || message.message == kMsgQuit) return 0;
    State& s = S();
    auto cls = s.classes.find(w->className);
    if (cls == s.classes.end() || !cls->second.procedure) {
        return DefWindowProc(message.window, message.message, message.wParam, message.lParam);
    }
    // No lock is held here, so the procedure may post messages. The record is not used after the
    // call, so the procedure may also destroy its own window.
    return cls->second.procedure(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    // Runs the procedure at once on the caller's thread, ahead of anything still queued.
    return DispatchMessage(Message{window, message, wParam, lParam});
}

std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t) {
    if (message == kMsgSysCommand) {
        // The low four bits of a system command are the system's own.
        switch (wParam & 0xFFF0) {
            // For example, 0xF023 is masked to 0xF020 and still minimises.
            case kScMinimize: ShowWindow(window, ShowMode::Minimized); break;
            case kScRestore: ShowWindow(window, ShowMode::Normal); break;
            default: break;
        }
    }
    return 0;
}

// ---- Hot keys ---------------------------------------------------------------

bool RegisterHotKey(WindowHandle window, int id, std::uint32_t modifiers,
                    std::uint32_t virtualKey) {
    State& s = S();
    if (window != 0 && !IsWindow(window)) return false;
    if (virtualKey == 0 || virtualKey > 0xFF) return false;
    // Other bits are dropped before storing, because both the conflict test and MatchHotKey
    // compare modifiers for equality.
    modifiers &= kModAlt | kModControl | kModShift;
    for (auto& k : s.hotKeys) {
        // Skipping its own entry lets a window register the same combination again under the same
        // id.
        if (k.window == window && k.id == id) continue;  // replaced below
        if (k.modifiers == modifiers && k.virtualKey == virtualKey) return false;  // taken
    }
    // Changes start only after the whole table has been checked, so a refused request leaves the
    // earlier combination in force.
    for (auto& k : s.hotKeys) {
        if (k.window == window && k.id == id) {
            k.modifiers = modifiers;
            k.virtualKey = virtualKey;
            return true;
        }
    }
    s.hotKeys.push_back(HotKey{window, id, modifiers, virtualKey});
    return true;
}

bool UnregisterHotKey(WindowHandle window, int id) {
    return std::erase_if(S().hotKeys, [&](const HotKey& k) {
               return k.window == window && k.id == id;
           }) > 0;
}

// ---- Shell, boxes, cursor, display, time --------------------------------------

bool ShellOpen(const std::string& target) {
    // An unresolved target is not refused here: the backend receives the original text with an
    // empty resolved one and decides the result.
    auto resolved = detail::ResolveShellTarget(target);
    return Ops().Open(target, resolved.value_or(std::string()));
}

BoxAnswer WarningYesNo(const std::string& text, const std::string& caption) {
    // A program asked to end shows nothing more.
    if (QuitSignalled()) return BoxAnswer::No;
    return Ops().YesNo(text, caption);
}

void ShowError(const std::string& text, const std::string& caption) {
    // Written first, so the text is on record even when a quit signal suppresses the box.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (!QuitSignalled()) Ops().Error(text, caption);
}

bool GetCursorPos(int& x, int& y) { return Ops().CursorPos(x, y); }
void ShowSystemCursor(bool visible) { Ops().ShowCursor(visible); }

bool GetWindowRect(WindowHandle window, Rect& out) {
    auto* w = detail::FindWindow(window);
    return w && Ops().WindowRect(*w, out);
}

int CaptionHeight() { return Ops().Caption(); }
bool CurrentDisplaySettings(DisplaySettings& out) { return Ops().Display(out); }

std::int64_t PerformanceCounter() { return Ops().Counter(); }
std::int64_t PerformanceFrequency() { return Ops().Frequency(); }
std::uint32_t TickCount() { return Ops().Ticks(); }
void Sleep(std::uint32_t milliseconds) {
    // In short slices, so that a quit signal cuts a long wait short.
    constexpr std::uint32_t kSlice = 25;
    while (milliseconds > 0 && !QuitSignalled()) {
        // A wait of 60 ms becomes slices of 25, 25 and 10, with the signal checked before each
        // one.
        const std::uint32_t slice = std::min(milliseconds, kSlice);
        Ops().Delay(slice);
        milliseconds -= slice;
    }
}

void SetInputHook(InputHook hook) { S().inputHook = hook; }

// ---- For the backends -----------------------------------------------------------

namespace detail {

WindowRecord* FindWindow(WindowHandle window) {
    if (window == 0) return nullptr;
    for (auto& w : S().windows) {
        if (w->handle == window) return w.get();
    }
    return nullptr;
}

WindowRecord* FindNativeWindow(const void* native) {
    // Without this test, a null argument would match a record that has no native window.
    if (!native) return nullptr;
    for (auto& w : S().windows) {
        if (w->native == native) return w.get();
    }
    return nullptr;
}

WindowRecord* NewestWindow() {
    auto& windows = S().windows;
    return windows.empty() ? nullptr : windows.back().get();
}

void Post(const Message& message) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    s.queue.push_back(message);
}

void PostPaint(WindowHandle window) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    // One waiting paint per window is enough, so further requests fold into it. The search and the
    // push share one lock; calling Post here would lock the mutex twice.
    for (auto& m : s.queue) {
        if (m.window == window && m.message == kMsgPaint) return;
    }
    s.queue.push_back(Message{window, kMsgPaint, 0, 0});
}

void PostActivation(WindowRecord& window, bool active, bool minimized) {
    // Only a change is reported, so repeated focus events from a backend produce no extra
    // messages.
    if (window.active == active) return;
    window.active = active;
    // Activation: the application first, then the window; deactivation the
    // other way round. The high word of an activation says "minimised".
    std::uintptr_t state = (active ? 1u : 0u) | (minimized ? 0x10000u : 0u);
    if (active) Post(Message{window.handle, kMsgActivateApp, 1, 0});
    // A plain activation sends 1 and a loss of focus through minimising sends 0x10000.
    Post(Message{window.handle, kMsgActivate, state, 0});
    if (!active) Post(Message{window.handle, kMsgActivateApp, 0, 0});
}

void DeliverInput(const void* nativeEvent) {
    // Called directly, not queued; with no hook set the event is dropped.
    if (auto hook = S().inputHook) hook(nativeEvent);
}

std::optional<int> MatchHotKey(WindowHandle window, std::uint32_t modifiers,
                               std::uint32_t virtualKey) {
    for (auto& k : S().hotKeys) {
        // Modifiers must match exactly: a key registered with Alt does not fire for Alt and Shift.
        // Since combinations are unique in the table, the order of the entries does not matter.
        if ((k.window == window || k.window == 0) && k.modifiers == modifiers &&
            k.virtualKey == virtualKey) {
            return k.id;
        }
    }
    return std::nullopt;
}

}  // namespace detail
}  // namespace plat
