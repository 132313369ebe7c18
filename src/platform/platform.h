// The operating-system services the game calls: one window with a window
// procedure, a message queue, hot keys, shell open, a yes/no box, the cursor,
// the display and time. Two backends: SDL2 for the real program and a
// headless one (virtual window, virtual clock) for tests and the scenario
// runner. The backend is chosen once, by plat::Init, before anything else.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum class Backend { Sdl, Headless };

// Chooses the backend for the rest of the process (SDL: initialises SDL's
// video, event and game-controller subsystems). Calling it again with the same backend is a
// no-op; Shutdown undoes it. False when the backend could not start (SDL: no
// display, or SDL's video failed), with the reason in one line in `why`, or
// on standard error when `why` is null.
bool Init(Backend backend, std::string* why = nullptr);
void Shutdown();
Backend CurrentBackend();
bool IsHeadless();

using WindowHandle = std::uint32_t;  // 0 = none

// Messages the program answers, with the familiar numbers.
enum : std::uint32_t {
    kMsgActivate = 0x0006,     // wParam low word: 0 inactive, 1 active, 2 click-active
    kMsgPaint = 0x000F,
    kMsgClose = 0x0010,
    kMsgQuit = 0x0012,         // never dispatched; GetMessage returns 0 for it
    kMsgActivateApp = 0x001C,  // wParam: 0 the application is being deactivated, 1 activated
    kMsgSysCommand = 0x0112,   // wParam: kScMinimize / kScRestore
    kMsgHotKey = 0x0312,       // wParam: hot-key id
};
enum : std::uintptr_t { kScMinimize = 0xF020, kScRestore = 0xF120 };
enum : std::uint32_t { kModAlt = 1, kModControl = 2, kModShift = 4 };

struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);

struct WindowClass {
    std::string name;
    WindowProc procedure = nullptr;
    std::string iconResource;  // "MAINICON": the SDL backend loads data/icon.png for it
};

bool RegisterWindowClass(const WindowClass& windowClass);
// A popup window with caption and system menu; not shown until ShowWindow.
// (x, y) is the outer top-left corner; width/height are the outer size, so the
// client area is height - CaptionHeight() high.
WindowHandle CreateGameWindow(const std::string& className, const std::string& caption, int x,
                              int y, int width, int height);
enum class ShowMode { Hide, Normal, Minimized };
void ShowWindow(WindowHandle window, ShowMode mode);
bool IsWindowMinimized(WindowHandle window);
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// Message queue. Window events (close, focus, expose, minimise) become
// messages; keyboard, mouse and game-pad events (pads coming and going too)
// go to the input hook, and so does a loss of focus.
bool PeekMessage(Message& out);  // removes the message if there is one
// Blocks for the next message of `window` (0: any). > 0 a message, 0 quit, < 0 failure.
int GetMessage(Message& out, WindowHandle window);
void PostQuitMessage(int exitCode);
void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam);
void TranslateMessage(const Message& message);
std::intptr_t DispatchMessage(const Message& message);
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
// Default processing: kMsgSysCommand/kScMinimize minimises, kScRestore restores;
// everything else returns 0.
std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);

// Hot keys. In the SDL backend a registered combination pressed while the
// window is in full screen becomes a kMsgHotKey message instead of a key press.
bool RegisterHotKey(WindowHandle window, int id, std::uint32_t modifiers, std::uint32_t virtualKey);
bool UnregisterHotKey(WindowHandle window, int id);

WindowHandle FindWindowByCaption(const std::string& caption);

// Opens a file or URL with the desktop's default handler (xdg-open, started
// with posix_spawnp and the target as one argument: never through a shell).
// A ".url" shortcut file opens the address of its "URL=" line. Waits about a
// second for the opener's verdict: false when nothing could open the target.
bool ShellOpen(const std::string& target);

enum class BoxAnswer { Yes, No };
// Warning box with Yes and No, no owner, always on top. No when a quit
// signal dismissed it.
BoxAnswer WarningYesNo(const std::string& text, const std::string& caption);
// Error box with an OK button (also written to standard error), for the
// start-up failure that ends the program before its window opens.
void ShowError(const std::string& text, const std::string& caption);

// SIGINT and SIGTERM ask the program to end. From CatchQuitSignals on, a
// signal is noted (nothing else happens inside the handler): the message
// functions turn it into one kMsgClose for the newest window (a quit when
// there is none), so the program leaves its loops the normal way, and a box
// that is up, or about to be shown, is dismissed with No.
void CatchQuitSignals();
bool QuitSignalled();
// Back to the default handlers and no signal noted (for tests).
void ReleaseQuitSignals();

// Cursor and window geometry in desktop pixels.
bool GetCursorPos(int& x, int& y);
void ShowSystemCursor(bool visible);
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool GetWindowRect(WindowHandle window, Rect& out);  // outer rectangle, caption included
int CaptionHeight();

struct DisplaySettings {
    int width = 0, height = 0, refreshHz = 0;
};
bool CurrentDisplaySettings(DisplaySettings& out);

// Time. Headless: a virtual clock that only moves when told to (AdvanceTime)
// or by Sleep, which advances it at once instead of waiting.
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();
std::uint32_t TickCount();  // milliseconds
void Sleep(std::uint32_t milliseconds);  // returns early once a quit signal came

// Raw input events reach the engine through this hook; the platform never
// depends on the engine. `nativeEvent` is the backend's own event record
// (an SDL_Event* in the SDL backend).
using InputHook = void (*)(const void* nativeEvent);
void SetInputHook(InputHook hook);

}  // namespace plat
