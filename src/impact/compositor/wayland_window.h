// Shared-memory buffers of our own on the wl_surface of an SDL window under
// Wayland, where SDL gives no window surface without its OpenGL renderer.
// The same shape as presenting through X11's shared memory: draw into a
// buffer the compositor is not reading, attach it, damage it, commit.
#pragma once

#include <SDL.h>

#include <memory>

#include "impact/backend.h"
#include "impact/compositor/canvas.h"

namespace impact::compositor {

class WaylandWindow {
public:
    // Null when the window is not on Wayland or shared memory cannot be had.
    static std::unique_ptr<WaylandWindow> Make(SDL_Window* window);
    ~WaylandWindow();
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    // A buffer of the window's size the compositor has released, to draw the
    // next frame into; null when every buffer is still being read (the frame
    // is then skipped) or none can be made.
    const Target* Begin(int width, int height);
    // Shows what was drawn into the buffer Begin handed out.
    void Present();
    // The frame drawn last (presented or not yet), as ARGB rows.
    bool Read(Pixels& out) const;

    struct State;

private:
    explicit WaylandWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace impact::compositor
