// The SDL platform backend: one event pump for the whole program. Window
// events become the messages the window procedure answers; keyboard, mouse
// and controller events go to the engine's input hook; in full screen a
// registered hot key becomes a message instead of a key press.
#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/picture_decode.h"
#include "platform/platform_internal.h"
#include "platform/sdl/sdl_window.h"

namespace plat {
namespace {

// When the window manager's frame cannot be measured: a common title bar.
constexpr int kFallbackCaptionHeight = 23;
// The smallest window the player can size it to: half the picture.
constexpr int kMinimumWidth = 400, kMinimumHeight = 300;

SDL_Window* Native(const detail::WindowRecord& window) {
    return static_cast<SDL_Window*>(window.native);
}

// Virtual-key codes for the keys a hot key can name.
std::uint32_t VirtualKey(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 112 + (code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_RETURN: return 13;
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_PAUSE: return 19;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_SPACE: return 32;
        case SDL_SCANCODE_PAGEUP: return 33;
        case SDL_SCANCODE_PAGEDOWN: return 34;
        case SDL_SCANCODE_END: return 35;
        case SDL_SCANCODE_HOME: return 36;
        case SDL_SCANCODE_LEFT: return 37;
        case SDL_SCANCODE_UP: return 38;
        case SDL_SCANCODE_RIGHT: return 39;
        case SDL_SCANCODE_DOWN: return 40;
        case SDL_SCANCODE_INSERT: return 45;
        case SDL_SCANCODE_DELETE: return 46;
        default: return 0;
    }
}

constexpr const char* kNoDisplay =
    "no display found: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) names one that answers";

// SDL's drivers that draw nowhere a player can see.
bool IsInvisibleDriver(const char* driver) {
    const std::string name = driver ? driver : "";
    return name == "offscreen" || name == "dummy";
}

// Whether `driver` is among SDL_VIDEODRIVER's comma-separated names.
bool AskedForDriver(const char* driver, const char* requested) {
    if (!driver || !requested) return false;
    const std::string list = requested, name = driver;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), name.c_str()) == 0) return true;
        start = end + 1;
    }
    return false;
}

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports every device it fails to find on standard error; on a machine
// without a sound card that is a screenful at each start, while the engine
// simply runs silent. The library SDL will load is the one set up here.
void QuietAlsa() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);  // kept for the run
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(SilentAlsa);
}

// SDL 2.26 with libdecor's client-side decorations crashes in its event pump
// when a window is destroyed and another made (a frame callback reaching the
// freed frame), and the main loop makes its window anew at every re-opening of
// the engine (window and full screen, the boss key in full screen). Without
// libdecor SDL makes a plain xdg-shell window, which the compositor decorates
// where it offers to (KDE, wlroots desktops) and which outlives any number of
// such cycles. It also spares the start libdecor's words on standard error
// when it finds no decoration plugin. SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=1 in
// the environment brings libdecor back.
void PlainWaylandWindows() {
    if (SDL_GetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR)) return;  // the player's own choice
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
}

// Shows the box in a child process, so the program can still end while it is
// up: SDL's box waits for its button with every signal ignored. The child
// leads its own process group (SDL may start a helper for the box), which is
// killed when a quit signal arrives. The button's id, or -1 when the box
// could not be shown or was dismissed by a signal.
int BoxInChild(const SDL_MessageBoxData& box) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        int hit = -1;
        return SDL_ShowMessageBox(&box, &hit) == 0 ? hit : -1;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        int hit = -1;
        const int shown = SDL_ShowMessageBox(&box, &hit);
        ::_exit(shown != 0 || hit < 0 || hit > 100 ? 255 : hit);
    }
    ::setpgid(pid, pid);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (QuitSignalled()) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        pollfd wake{detail::QuitSignalFd(), POLLIN, 0};
        ::poll(&wake, wake.fd >= 0 ? 1 : 0, 100);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The window icon goes through the same checked decoding as every picture;
// a damaged icon file leaves the window without one.
void SetIcon(SDL_Window* native, const char* path) {
    constexpr std::size_t kMaxIconFile = 4u << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::vector<std::uint8_t> bytes(kMaxIconFile + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto got = std::size_t(in.gcount());
    if (got > kMaxIconFile) return;
    auto picture = DecodePicture(bytes.data(), got);
    if (!picture) return;
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            picture->pixels.data(), picture->width, picture->height, 32, picture->width * 4,
            SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(native, icon);
        SDL_FreeSurface(icon);
    }
}

class SdlOps final : public detail::BackendOps {
public:
    bool Start(std::string& why) override {
        // Closing the window is a message for the window procedure, not a quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // SIGINT and SIGTERM are the platform layer's own (CatchQuitSignals).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QuietAlsa();
        PlainWaylandWindows();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            why = std::string("the SDL backend could not start: ") + SDL_GetError();
            return false;
        }
        // Without a display SDL falls back to a driver that shows nothing,
        // and the game would run unseen for ever.
        if (const char* driver = SDL_GetCurrentVideoDriver();
            IsInvisibleDriver(driver) && !AskedForDriver(driver, SDL_GetHint("SDL_VIDEODRIVER"))) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            why = kNoDisplay;
            return false;
        }
        started_ = true;
        // Game pads: those present now and those plugged in later arrive as
        // device events for the engine's input hook. A machine whose SDL has
        // no joystick support plays with the keyboard.
        pads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!pads_) std::fprintf(stderr, "platform: no game pads: %s\n", SDL_GetError());
        return true;
    }
    void Stop() override {
        if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        started_ = pads_ = false;
    }

    bool CreateNative(detail::WindowRecord& window, const WindowClass& windowClass) override {
        if (!started_) return false;
        int caption = Caption();
        int clientHeight = window.height - caption;
        if (clientHeight <= 0) return false;
        // The player may size and maximise it; the engine letterboxes its picture.
        SDL_Window* native = SDL_CreateWindow(window.caption.c_str(), window.x, window.y + caption,
                                              window.width, clientHeight,
                                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!native) {
            std::fprintf(stderr, "platform: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetWindowMinimumSize(native, kMinimumWidth, kMinimumHeight);
        if (windowClass.iconResource == "MAINICON") {
            SetIcon(native, AssetPath("data/icon.png").c_str());
        }
        window.native = native;
        return true;
    }
    void DestroyNative(detail::WindowRecord& window) override {
        awaitingIconify_.erase(window.handle);
        if (window.native) SDL_DestroyWindow(Native(window));
        window.native = nullptr;
    }
    void Show(detail::WindowRecord& window, ShowMode mode) override {
        SDL_Window* native = Native(window);
        switch (mode) {
            case ShowMode::Hide:
                SDL_HideWindow(native);
                window.visible = false;
                break;
            case ShowMode::Normal:
                SDL_ShowWindow(native);
                if (window.minimized) SDL_RestoreWindow(native);
                window.minimized = false;
                awaitingIconify_.erase(window.handle);
                SDL_RaiseWindow(native);
                window.visible = true;
                break;
            case ShowMode::Minimized:
                // Put away without taking the focus: the events that showing
                // the window causes before the window manager has iconified
                // it are not an activation by the player.
                SDL_ShowWindow(native);
                SDL_MinimizeWindow(native);
                window.minimized = true;
                window.visible = true;
                awaitingIconify_[window.handle] = true;
                // Not every window manager reports the iconifying; the window
                // is inactive from now on either way.
                detail::PostActivation(window, false, true);
                break;
        }
    }
    bool IsMinimized(const detail::WindowRecord& window) override { return window.minimized; }

    void Pump() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
    }
    int Wait() override {
        // In tenths of a second, so a quit signal is seen while nothing else happens.
        SDL_Event event;
        while (!QuitSignalled()) {
            if (SDL_WaitEventTimeout(&event, 100)) {
                Handle(event);
                return 1;
            }
        }
        return 1;
    }

    bool Open(const std::string&, const std::string& resolved) override {
        if (resolved.empty()) return false;
        // About a second for the opener to say it found nothing to open with.
        return detail::OpenerSucceeded(detail::SpawnWithArgument("xdg-open", resolved), 1000);
    }
    BoxAnswer YesNo(const std::string& text, const std::string& caption) override {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        };
        SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, caption.c_str(), text.c_str(),
                               2, buttons, nullptr};
        const int hit = BoxInChild(box);
        if (hit < 0 && !QuitSignalled()) {
            // No way to ask: take the answer that does not loop.
            std::fprintf(stderr, "%s: %s (answered No: no box could be shown)\n",
                         caption.c_str(), text.c_str());
        }
        return hit == 1 ? BoxAnswer::Yes : BoxAnswer::No;
    }
    void Error(const std::string& text, const std::string& caption) override {
        // The text is on standard error already.
        const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                              SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                          0, "OK"};
        SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, caption.c_str(), text.c_str(),
                               1, &ok, nullptr};
        BoxInChild(box);
    }

    bool CursorPos(int& x, int& y) override {
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }
    void ShowCursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
    bool WindowRect(const detail::WindowRecord& window, Rect& out) override {
        // The client area exactly, with the caption added above it: so the
        // rectangle less the caption height is the picture, pixel for pixel.
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(Native(window), &x, &y);
        SDL_GetWindowSize(Native(window), &w, &h);
        out = Rect{x, y - Caption(), x + w, y + h};
        return true;
    }
    int Caption() override {
        // Measured once and then kept, so the window size asked for and the
        // rectangle reported stay consistent for the whole run.
        if (caption_ > 0) return caption_;
        caption_ = kFallbackCaptionHeight;
        if (auto* window = detail::NewestWindow(); window && window->native && window->visible) {
            int top = 0;
            if (SDL_GetWindowBordersSize(Native(*window), &top, nullptr, nullptr, nullptr) == 0 &&
                top > 0) {
                caption_ = top;
            }
        }
        return caption_;
    }
    bool Display(DisplaySettings& out) override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        out = DisplaySettings{mode.w, mode.h, mode.refresh_rate > 0 ? mode.refresh_rate : 60};
        return true;
    }

    std::int64_t Counter() override {
        return static_cast<std::int64_t>(SDL_GetPerformanceCounter());
    }
    std::int64_t Frequency() override {
        return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
    }
    std::uint32_t Ticks() override { return SDL_GetTicks(); }
    void Delay(std::uint32_t milliseconds) override { SDL_Delay(milliseconds); }

private:
    detail::WindowRecord* WindowOf(std::uint32_t windowId) {
        return detail::FindNativeWindow(SDL_GetWindowFromID(windowId));
    }

    static bool IsInputEvent(std::uint32_t type) {
        return (type >= SDL_KEYDOWN && type < SDL_MOUSEMOTION) ||       // keyboard
               (type >= SDL_MOUSEMOTION && type < SDL_JOYAXISMOTION) ||  // mouse
               (type >= SDL_JOYAXISMOTION && type < SDL_FINGERDOWN);     // joystick, controller
    }

    void Restored(detail::WindowRecord& window) {
        window.minimized = false;
        awaitingIconify_.erase(window.handle);
        detail::PostActivation(window, true, false);
    }

    void HandleWindowEvent(const SDL_WindowEvent& event) {
        detail::WindowRecord* window = WindowOf(event.windowID);
        if (!window) return;
        bool settling = awaitingIconify_.count(window->handle) > 0;
        switch (event.event) {
            case SDL_WINDOWEVENT_CLOSE:
                detail::Post(Message{window->handle, kMsgClose, 0, 0});
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                detail::PostPaint(window->handle);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                awaitingIconify_.erase(window->handle);
                window->minimized = true;
                detail::PostActivation(*window, false, true);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                if (window->minimized && !settling) Restored(*window);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (settling) break;
                if (window->minimized) {
                    // Some window managers give the focus before they say the
                    // window is no longer iconified.
                    if (SDL_GetWindowFlags(Native(*window)) & SDL_WINDOW_MINIMIZED) break;
                    Restored(*window);
                    break;
                }
                detail::PostActivation(*window, true, false);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                if (settling) break;
                detail::PostActivation(*window, false, window->minimized);
                break;
            default:
                break;
        }
    }

    // True when the key press was a hot key and is not to be passed on.
    bool HandleHotKey(const SDL_KeyboardEvent& key) {
        detail::WindowRecord* window = WindowOf(key.windowID);
        if (!window) window = detail::NewestWindow();
        if (!window || !window->native) return false;
        if (!(SDL_GetWindowFlags(Native(*window)) & SDL_WINDOW_FULLSCREEN)) return false;
        std::uint32_t modifiers = 0;
        if (key.keysym.mod & KMOD_ALT) modifiers |= kModAlt;
        if (key.keysym.mod & KMOD_CTRL) modifiers |= kModControl;
        if (key.keysym.mod & KMOD_SHIFT) modifiers |= kModShift;
        std::uint32_t virtualKey = VirtualKey(key.keysym.scancode);
        if (virtualKey == 0) return false;
        auto id = detail::MatchHotKey(window->handle, modifiers, virtualKey);
        if (!id) return false;
        if (!key.repeat) {
            detail::Post(Message{window->handle, kMsgHotKey, static_cast<std::uintptr_t>(*id),
                                 static_cast<std::intptr_t>(modifiers | (virtualKey << 16))});
        }
        return true;
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                // A signal or the session ending: close the game as its window would.
                if (auto* window = detail::NewestWindow()) {
                    detail::Post(Message{window->handle, kMsgClose, 0, 0});
                } else {
                    PostQuitMessage(0);
                }
                return;
            case SDL_WINDOWEVENT:
                HandleWindowEvent(event.window);
                // The engine releases what is held when the focus goes, and
                // knows the pointer gone when it leaves the window.
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                    event.window.event == SDL_WINDOWEVENT_LEAVE)
                    detail::DeliverInput(&event);
                return;
            case SDL_KEYDOWN:
                if (HandleHotKey(event.key)) return;
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Without a window manager nothing iconifies the window, and a
                // click on it is the only way back.
                if (auto* window = WindowOf(event.button.windowID); window && window->minimized &&
                    !(SDL_GetWindowFlags(Native(*window)) & SDL_WINDOW_MINIMIZED)) {
                    Restored(*window);
                }
                break;
            default:
                break;
        }
        if (IsInputEvent(event.type)) detail::DeliverInput(&event);
    }

    bool started_ = false;
    bool pads_ = false;
    int caption_ = 0;
    std::map<WindowHandle, bool> awaitingIconify_;
};

}  // namespace

namespace detail {
std::unique_ptr<BackendOps> MakeSdlBackend() { return std::make_unique<SdlOps>(); }
}  // namespace detail

namespace sdl {
SDL_Window* NativeWindow(plat::WindowHandle window) {
    if (CurrentBackend() != Backend::Sdl) return nullptr;
    auto* record = detail::FindWindow(window);
    return record ? Native(*record) : nullptr;
}
}  // namespace sdl

}  // namespace plat
