// What the engine's core draws, presents and waits through. One backend is
// chosen when the engine opens: SDL's OpenGL renderer on a GPU, the pixman
// compositor without one, or the headless one for tests and scripts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "impact/draw_list.h"
#include "platform/platform.h"

namespace impact {

// A frame read back: ARGB8888 rows, alpha always full.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;  // "gl", "cpu" or "headless"
    // What draws: OpenGL's renderer string for "gl", else the name.
    virtual std::string Renderer() const { return Name(); }

    // Takes the window's drawing over; false when it cannot.
    virtual bool Open(plat::WindowHandle window) = 0;
    virtual void Close() = 0;
    // Windowed or full screen (the desktop's mode, the picture letterboxed).
    virtual bool ApplySettings(bool fullScreen) = 0;

    // Whether the next Draw is looked at; the headless backend draws only
    // when a picture was asked for.
    virtual bool WantsFrame() const { return true; }
    virtual void Draw(const DrawList& list) = 0;
    // Shows the drawn frame. `paced` is false for screens shown between
    // frames (loading), which do not wait for the display.
    virtual void Present(bool paced) = 0;
    // The whole window in one colour, shown at once.
    virtual void Wipe(float r, float g, float b) = 0;
    // The last drawn frame as the window shows it, bars included.
    virtual bool ReadPixels(Pixels& out) = 0;

    // Clock in seconds, and waiting on it.
    virtual double Now() = 0;
    virtual void Wait(double seconds) = 0;
    // Seconds between the display's refreshes, and whether presenting waits for one.
    virtual double RefreshPeriod() = 0;
    virtual bool Vsync() const = 0;
    // Headless: every pass of the main loop is exactly one step.
    virtual bool OneStepPerPass() const { return false; }
    virtual bool Audio() const { return true; }

    // A window position of the pointer as fractions of the picture (clamped);
    // false when it lies beside the picture, over a bar or outside the window.
    virtual bool PointerToPicture(float x, float y, float& fx, float& fy) = 0;
    virtual void WarpPointer(float /*fx*/, float /*fy*/) {}
};

std::unique_ptr<Backend> MakeGlBackend();
std::unique_ptr<Backend> MakeCompositorBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();

enum class RendererChoice { Auto, Gl, Cpu };
// BRIMHOLLOW_RENDERER's value: "gl", "cpu", anything else (or unset) automatic.
RendererChoice ParseRendererChoice(const char* value);
// True for the renderer strings of Mesa's and others' software rasterisers.
bool IsSoftwareRasterizer(std::string_view glRenderer);

// Whether the machine has a GPU render node (renderD*) in `driFolder`.
bool HasRenderNode(const std::filesystem::path& driFolder = "/dev/dri");

// The backend for this window: the headless one under the headless
// platform; else OpenGL unless there is no GPU render node, it is a software
// rasteriser or cannot be made, or as `choice` forces. Null when nothing can
// draw on the window.
std::unique_ptr<Backend> OpenBackend(plat::WindowHandle window, RendererChoice choice);

}  // namespace impact
