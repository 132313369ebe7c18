// The real backend: an accelerated, vsynced renderer on the game window with
// the 800 x 600 picture scaled and letterboxed to fit.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "impact/core.h"

#if __has_include("platform/sdl/sdl_window.h")
#include "platform/sdl/sdl_window.h"
#else
namespace plat::sdl {
SDL_Window* NativeWindow(plat::WindowHandle window);
}
#endif

namespace impact::sdl {
namespace {
SDL_Window* window = nullptr;
bool vsync = false;
}  // namespace

bool OpenWindowRenderer(plat::WindowHandle handle) {
    Engine& e = E();
    window = plat::sdl::NativeWindow(handle);
    if (!window) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Flat quads need no depth buffer, and without one a software OpenGL
    // copies opaque pictures on its fast path (the window is recreated for
    // OpenGL with these attributes).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    e.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!e.renderer) e.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!e.renderer) {
        window = nullptr;
        return false;
    }
    SDL_RendererInfo info{};
    vsync = SDL_GetRendererInfo(e.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    SDL_RenderSetLogicalSize(e.renderer, 800, 600);
    SDL_SetRenderDrawBlendMode(e.renderer, SDL_BLENDMODE_BLEND);
    return true;
}

bool ApplySettings(bool fullScreen) {
    if (!window) return false;
    if (SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    // The renderer's output size changed with the mode; the logical size rescales.
    if (E().renderer) SDL_RenderSetLogicalSize(E().renderer, 800, 600);
    return true;
}

void CloseWindowRenderer() {
    Engine& e = E();
    if (window) SDL_SetWindowFullscreen(window, 0);
    DropWindowTarget();
    if (e.renderer) SDL_DestroyRenderer(e.renderer);
    e.renderer = nullptr;
    window = nullptr;
    vsync = false;
}

double DisplayPeriod() {
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 500)
        return 1.0 / mode.refresh_rate;
    return 1.0 / 60.0;
}

bool VsyncActive() { return vsync; }

void WarpMouse(float fx, float fy) {
    if (!window || !E().renderer) return;
    int wx = 0, wy = 0;
    SDL_RenderLogicalToWindow(E().renderer, fx * 800.f, fy * 600.f, &wx, &wy);
    SDL_WarpMouseInWindow(window, wx, wy);
}

}  // namespace impact::sdl

namespace impact {

const char* WindowRendererName() {
    SDL_RendererInfo info{};
    if (!E().renderer || SDL_GetRendererInfo(E().renderer, &info) != 0 || !info.name) return "";
    return info.name;
}

void FinishWindowFrame() {
    if (!E().renderer) return;
    SDL_RenderFlush(E().renderer);
    using Finish = void (*)();  // looked up each time: the GL library may be reloaded
    auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"));
    if (finish && SDL_GL_GetCurrentContext()) finish();
}

bool SaveWindowPicture(const char* pngPath) {
    SDL_Renderer* r = E().renderer;
    int w = 0, h = 0;
    if (!r || !pngPath || SDL_GetRendererOutputSize(r, &w, &h) != 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    // Drawn again and read before the present: a presented buffer is undefined.
    DrawWindowFrame(PrintsForNextFrame());
    SDL_RenderSetLogicalSize(r, 0, 0);  // read every output pixel, bars included
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    SDL_RenderSetLogicalSize(r, 800, 600);
    SDL_RenderPresent(r);
    const std::string temporary = std::string(pngPath) + ".part";
    ok = ok && IMG_SavePNG(s, temporary.c_str()) == 0;
    SDL_FreeSurface(s);
    ok = ok && std::rename(temporary.c_str(), pngPath) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace impact
