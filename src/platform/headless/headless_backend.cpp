// The headless platform backend: virtual windows, a message queue filled by
// scripts, recorded boxes and shell opens, and a clock that moves only when
// told to, so no test ever waits in real time.
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>

#include "platform/headless.h"
#include "platform/platform_internal.h"

namespace plat::headless {
namespace {

constexpr std::int64_t kFrequency = 1'000'000'000;  // counter ticks are nanoseconds
constexpr long double kStartSeconds = 1000.0L;
constexpr int kCaptionHeight = 23;

struct HeadlessState {
    std::mutex clockMutex;
    long double nanoseconds = kStartSeconds * kFrequency;  // keeps fractions of 1/75 s exact enough

    std::deque<BoxAnswer> answers;
    std::vector<BoxShown> boxes;
    std::vector<std::string> shellOpens;
    int cursorX = 0, cursorY = 0;
    bool cursorVisible = true;
    DisplaySettings display{1024, 768, 60};
    bool failNextGetMessage = false;
    bool failNextShellOpen = false;
    bool holdBoxes = false;
    IdleHook idleHook = nullptr;
    void* idleContext = nullptr;

    // Virtual pads. SDL's pad subsystem starts with the first one and then
    // stays up for the process, so pads the engine opened stay valid objects.
    bool padsStarted = false;
    std::array<SDL_Joystick*, kMaxVirtualPads> pads{};
};

HeadlessState& H() {
    static HeadlessState state;
    return state;
}

// A held box: the script has its turn (it may raise a signal), then the box
// waits for a quit signal, at most a minute of real time. True when a signal
// dismissed it.
bool HoldUntilSignal() {
    auto& h = H();
    if (!h.holdBoxes) return false;
    if (h.idleHook) h.idleHook(h.idleContext);
    pollfd wake{detail::QuitSignalFd(), POLLIN, 0};
    for (int tenths = 0; tenths < 600 && !QuitSignalled(); ++tenths)
        ::poll(&wake, wake.fd >= 0 ? 1 : 0, 100);
    return QuitSignalled();
}

// Hands the pads' pending events to the engine's input hook, as the SDL
// backend's pump does.
void PumpPads() {
    if (!H().padsStarted) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type >= SDL_JOYAXISMOTION && event.type < SDL_FINGERDOWN) detail::DeliverInput(&event);
    }
}

SDL_Joystick* VirtualPad(int n) {
    return n >= 1 && n <= kMaxVirtualPads ? H().pads[std::size_t(n - 1)] : nullptr;
}

int DeviceIndexOf(SDL_Joystick* joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
}

void Unplug(int n) {
    SDL_Joystick* joystick = VirtualPad(n);
    if (!joystick) return;
    const int index = DeviceIndexOf(joystick);
    SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    H().pads[std::size_t(n - 1)] = nullptr;
}

std::int64_t NowTicks() {
    auto& h = H();
    std::lock_guard lock(h.clockMutex);
    return std::llround(h.nanoseconds);
}

class HeadlessOps final : public detail::BackendOps {
public:
    bool Start(std::string&) override { return true; }
    void Stop() override {
        for (int n = 1; n <= kMaxVirtualPads; ++n) Unplug(n);
        PumpPads();
    }

    bool CreateNative(detail::WindowRecord&, const WindowClass&) override { return true; }
    void DestroyNative(detail::WindowRecord&) override {}
    void Show(detail::WindowRecord& window, ShowMode mode) override {
        window.visible = mode != ShowMode::Hide;
        if (mode == ShowMode::Minimized) window.minimized = true;
        if (mode == ShowMode::Normal) window.minimized = false;
    }
    bool IsMinimized(const detail::WindowRecord& window) override { return window.minimized; }

    void Pump() override { PumpPads(); }
    int Wait() override {
        auto& h = H();
        if (h.idleHook) h.idleHook(h.idleContext);
        return 0;
    }
    bool TakeGetMessageFailure() override {
        auto& h = H();
        bool fail = h.failNextGetMessage;
        h.failNextGetMessage = false;
    h.failNextShellOpen = false;
        return fail;
    }

    bool Open(const std::string& target, const std::string& resolved) override {
        auto& h = H();
        h.shellOpens.push_back(target);
        const bool fail = h.failNextShellOpen;
        h.failNextShellOpen = false;
        return !resolved.empty() && !fail;
    }
    BoxAnswer YesNo(const std::string& text, const std::string& caption) override {
        auto& h = H();
        if (HoldUntilSignal()) {
            h.boxes.push_back(BoxShown{text, caption, BoxAnswer::No, true});
            return BoxAnswer::No;
        }
        BoxAnswer answer = BoxAnswer::Yes;
        if (!h.answers.empty()) {
            answer = h.answers.front();
            h.answers.pop_front();
        }
        h.boxes.push_back(BoxShown{text, caption, answer});
        return answer;
    }
    void Error(const std::string& text, const std::string& caption) override {
        const bool dismissed = HoldUntilSignal();
        H().boxes.push_back(BoxShown{text, caption, BoxAnswer::Yes, dismissed});
    }

    bool CursorPos(int& x, int& y) override {
        x = H().cursorX;
        y = H().cursorY;
        return true;
    }
    void ShowCursor(bool visible) override { H().cursorVisible = visible; }
    bool WindowRect(const detail::WindowRecord& window, Rect& out) override {
        out = Rect{window.x, window.y, window.x + window.width, window.y + window.height};
        return true;
    }
    int Caption() override { return kCaptionHeight; }
    bool Display(DisplaySettings& out) override {
        out = H().display;
        return true;
    }

    std::int64_t Counter() override { return NowTicks(); }
    std::int64_t Frequency() override { return kFrequency; }
    std::uint32_t Ticks() override {
        return static_cast<std::uint32_t>(NowTicks() / (kFrequency / 1000));
    }
    void Delay(std::uint32_t milliseconds) override { AdvanceTime(milliseconds / 1000.0); }
};

}  // namespace

void InjectMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto* window = detail::NewestWindow();
    detail::Post(Message{window ? window->handle : 0, message, wParam, lParam});
}

void QueueBoxAnswer(BoxAnswer answer) { H().answers.push_back(answer); }

std::vector<BoxShown> TakeBoxesShown() {
    std::vector<BoxShown> boxes;
    boxes.swap(H().boxes);
    return boxes;
}

std::vector<std::string> TakeShellOpens() {
    std::vector<std::string> opens;
    opens.swap(H().shellOpens);
    return opens;
}

void SetCursorPos(int x, int y) {
    H().cursorX = x;
    H().cursorY = y;
}

bool SystemCursorVisible() { return H().cursorVisible; }
void SetDisplay(const DisplaySettings& display) { H().display = display; }
void FailNextGetMessage() { H().failNextGetMessage = true; }
void FailNextShellOpen() { H().failNextShellOpen = true; }
void HoldBoxes(bool hold) { H().holdBoxes = hold; }

void AdvanceTime(double seconds) {
    if (!(seconds > 0)) return;  // the clock never runs backwards
    auto& h = H();
    std::lock_guard lock(h.clockMutex);
    h.nanoseconds += static_cast<long double>(seconds) * kFrequency;
}

double Now() {
    auto& h = H();
    std::lock_guard lock(h.clockMutex);
    return static_cast<double>(h.nanoseconds / kFrequency);
}

bool PlugPad(int n) {
    auto& h = H();
    if (n < 1 || n > kMaxVirtualPads) return false;
    if (VirtualPad(n)) return true;
    if (!h.padsStarted) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
        h.padsStarted = true;
    }
    // Of the game-controller kind with the standard buttons and axes, SDL
    // maps it by itself: button b is the controller's button b.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1209;
    desc.product_id = std::uint16_t(0xB000 + n);
    const std::string name = "Virtual pad " + std::to_string(n);
    desc.name = name.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return false;
    // Kept open: a virtual joystick moves only while someone holds it.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    h.pads[std::size_t(n - 1)] = joystick;
    PumpPads();
    return true;
}

void UnplugPad(int n) {
    Unplug(n);
    PumpPads();
}

void SetPadButton(int n, int button, bool down) {
    if (SDL_Joystick* joystick = VirtualPad(n)) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        PumpPads();
    }
}

void SetPadStick(int n, int x, int y) {
    if (SDL_Joystick* joystick = VirtualPad(n)) {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(std::clamp(x, -32768, 32767)));
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, Sint16(std::clamp(y, -32768, 32767)));
        PumpPads();
    }
}

void SetIdleHook(IdleHook hook, void* context) {
    H().idleHook = hook;
    H().idleContext = context;
}

void Reset() {
    // Windows, classes, hot keys and the queue belong to the common layer:
    // starting the backend afresh clears them.
    Shutdown();
    Init(Backend::Headless);
    auto& h = H();
    {
        std::lock_guard lock(h.clockMutex);
        h.nanoseconds = kStartSeconds * kFrequency;
    }
    h.answers.clear();
    h.boxes.clear();
    h.shellOpens.clear();
    h.cursorX = h.cursorY = 0;
    h.cursorVisible = true;
    h.display = DisplaySettings{1024, 768, 60};
    h.failNextGetMessage = false;
    h.failNextShellOpen = false;
    h.holdBoxes = false;
    h.idleHook = nullptr;
    h.idleContext = nullptr;
}

}  // namespace plat::headless

namespace plat::detail {
std::unique_ptr<BackendOps> MakeHeadlessBackend() {
    return std::make_unique<headless::HeadlessOps>();
}
}  // namespace plat::detail
