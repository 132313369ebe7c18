// The backend without a GPU: pixman draws the frame on the CPU into the
// window's own surface (shared memory on X11, wl_shm on Wayland). A window of
// exactly 800 x 600 is drawn straight into; any other size gets the picture
// drawn at 800 x 600 and scaled once, letterboxed.
#include <SDL.h>

#include <memory>

#include "impact/compositor/canvas.h"
#include "impact/compositor/wayland_window.h"
#include "impact/core.h"
#include "impact/sdl/window_backend.h"

namespace impact {
namespace {

class CompositorBackend final : public sdl::WindowBackend {
public:
    const char* Name() const override { return "cpu"; }

    bool Open(plat::WindowHandle handle) override {
        if (!Attach(handle)) return false;
        // Otherwise SDL presents the window surface through its own OpenGL
        // renderer: on a software rasteriser the very cost this backend avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Surfaces in a format pixman does not draw on (none SDL makes on
        // X11) are left to the OpenGL backend.
        if (Surface() && windowTarget_) return true;
        // SDL makes no window surface on Wayland without its OpenGL
        // renderer: our own shared-memory buffers on its wl_surface.
        wayland_ = compositor::WaylandWindow::Make(window_);
        if (wayland_) return true;
        Detach();
        return false;
    }

    void Close() override {
        wayland_.reset();
        windowTarget_.reset();
        surface_ = nullptr;
        Detach();
    }

    bool ApplySettings(bool fullScreen) override { return SetFullScreen(fullScreen); }

    void Draw(const DrawList& list) override {
        if (wayland_) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            // Every buffer still on screen: this frame is skipped.
            if (const compositor::Target* target = wayland_->Begin(w, h)) DrawInto(list, *target);
            return;
        }
        SDL_Surface* s = Surface();
        if (!s || !windowTarget_) return;
        DrawInto(list, *windowTarget_);
    }

    void Present(bool) override {
        if (wayland_) return wayland_->Present();
        // A surface SDL has given up on is asked for again next frame.
        if (window_ && surface_ && SDL_UpdateWindowSurface(window_) != 0) windowW_ = -1;
    }

    void Wipe(float r, float g, float b) override {
        if (wayland_) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (const compositor::Target* target = wayland_->Begin(w, h)) {
                compositor::Fill(*target, Uint8(r * 255), Uint8(g * 255), Uint8(b * 255));
                wayland_->Present();
            }
            return;
        }
        SDL_Surface* s = Surface();
        if (!s) return;
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, Uint8(r * 255), Uint8(g * 255), Uint8(b * 255)));
        SDL_UpdateWindowSurface(window_);
    }

    bool ReadPixels(Pixels& out) override {
        if (wayland_) return wayland_->Read(out);
        SDL_Surface* s = Surface();
        if (!s) return false;
        out.width = s->w;
        out.height = s->h;
        out.argb.assign(std::size_t(s->w) * std::size_t(s->h), 0);
        if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch,
                              SDL_PIXELFORMAT_ARGB8888, out.argb.data(), s->w * 4) != 0)
            return false;
        for (std::uint32_t& p : out.argb) p |= 0xff000000u;
        return true;
    }

    // Presents are paced by the engine to the display's refresh.
    bool Vsync() const override { return false; }

    bool PointerToPicture(float x, float y, float& fx, float& fy) override {
        return WindowToPicture(WindowViewport(), x, y, fx, fy);
    }
    void WarpPointer(float fx, float fy) override {
        int x = 0, y = 0;
        PictureToWindow(WindowViewport(), fx, fy, x, y);
        SDL_WarpMouseInWindow(window_, x, y);
    }

private:
    // A window of exactly the picture's size is drawn straight into.
    void DrawInto(const DrawList& list, const compositor::Target& target) {
        if (target.Width() == kPictureWidth && target.Height() == kPictureHeight) {
            compositor::DrawList(list, target);
            return;
        }
        if (!canvas_) canvas_ = std::make_unique<compositor::Canvas>();
        compositor::DrawList(list, canvas_->target());
        compositor::ScaleInto(canvas_->target(), target, Letterbox(target.Width(), target.Height()));
    }

    // The window's surface, asked for again only when the window's size
    // changed: asking SDL every frame may make it a new one every frame (SDL's
    // offscreen driver at sizes beyond its display does), a fresh allocation
    // and clear of the whole surface each time.
    SDL_Surface* Surface() {
        if (!window_) return nullptr;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (surface_ && windowTarget_ && w == windowW_ && h == windowH_) return surface_;
        windowW_ = w;
        windowH_ = h;
        surface_ = SDL_GetWindowSurface(window_);
        windowTarget_.reset();
        if (surface_) {
            auto target = std::make_unique<compositor::Target>();
            if (target->Wrap(surface_->pixels, surface_->w, surface_->h, surface_->pitch,
                             compositor::PixmanFormat(surface_->format->format)))
                windowTarget_ = std::move(target);
        }
        return surface_;
    }

    Viewport WindowViewport() {
        int w = 0, h = 0;
        if (window_) SDL_GetWindowSize(window_, &w, &h);
        return Letterbox(w, h);
    }

    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<compositor::Target> windowTarget_;
    int windowW_ = 0, windowH_ = 0;  // the size the surface was made for
    std::unique_ptr<compositor::Canvas> canvas_;
    std::unique_ptr<compositor::WaylandWindow> wayland_;  // in place of the surface on Wayland
};

}  // namespace

std::unique_ptr<Backend> MakeCompositorBackend() { return std::make_unique<CompositorBackend>(); }

}  // namespace impact
