// What the two window backends share: the SDL window, the display's refresh,
// full screen, and the real clock.
#pragma once

#include <SDL.h>

#include "impact/backend.h"

namespace impact::sdl {

class WindowBackend : public Backend {
public:
    double Now() override;
    void Wait(double seconds) override;
    double RefreshPeriod() override;

protected:
    // The window behind the handle; null for none.
    SDL_Window* Attach(plat::WindowHandle handle);
    // Full screen on the desktop's mode, or back to the window.
    bool SetFullScreen(bool fullScreen);
    void Detach();
    SDL_Window* window_ = nullptr;
};

}  // namespace impact::sdl
