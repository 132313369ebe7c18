/*
 * Gives a backend its clock, waits and full-screen switching through SDL; Attach must store a
 * window before SetFullScreen can succeed, and Detach forgets it again.
 */
#include "impact/sdl/window_backend.h"

#include <algorithm>
#include <cstdint>

#if __has_include("platform/sdl/sdl_window.h")
#include "platform/sdl/sdl_window.h"
#else
namespace plat::sdl {
SDL_Window* NativeWindow(plat::WindowHandle window);
}
#endif

namespace impact::sdl {

double WindowBackend::Now() {
    const std::int64_t f = plat::PerformanceFrequency();
    return f > 0 ? double(plat::PerformanceCounter()) / double(f) : 0.0;
}

void WindowBackend::Wait(double seconds) {
    // Each sleep stays within 1 to 100 ms: a request for 0.25 s becomes 250 and is cut to 100.
    plat::Sleep(std::uint32_t(std::clamp(seconds * 1000.0, 1.0, 100.0)));
}

double WindowBackend::RefreshPeriod() {
    SDL_DisplayMode mode{};
    const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    // A failed query, or a rate outside 24 to 500 such as SDL's 0 for unknown, falls through to
    // 1/60 s.
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 500)
        return 1.0 / mode.refresh_rate;
    return 1.0 / 60.0;
}

SDL_Window* WindowBackend::Attach(plat::WindowHandle handle) {
    window_ = plat::sdl::NativeWindow(handle);
    return window_;
}

bool WindowBackend::SetFullScreen(bool fullScreen) {
    return window_ &&
           SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void WindowBackend::Detach() {
    if (window_) SDL_SetWindowFullscreen(window_, 0);
    window_ = nullptr;
}

}  // namespace impact::sdl
