#include "impact/backend.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/platform.h"

namespace impact {

RendererChoice ParseRendererChoice(const char* value) {
    const std::string v = value ? value : "";
    if (v == "gl") return RendererChoice::Gl;
    if (v == "cpu") return RendererChoice::Cpu;
    return RendererChoice::Auto;
}

bool IsSoftwareRasterizer(std::string_view glRenderer) {
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    // SDL's own software renderer, when no OpenGL could be made.
    return lower == "software";
}

std::unique_ptr<Backend> OpenBackend(plat::WindowHandle window, RendererChoice choice) {
    if (plat::IsHeadless()) {
        auto headless = MakeHeadlessBackend();
        return headless->Open(window) ? std::move(headless) : nullptr;
    }
    if (choice != RendererChoice::Cpu) {
        auto gl = MakeGlBackend();
        if (gl->Open(window)) {
            if (choice == RendererChoice::Gl || !IsSoftwareRasterizer(gl->Renderer())) return gl;
            gl->Close();
        }
    }
    auto cpu = MakeCompositorBackend();
    if (cpu->Open(window)) return cpu;
    // No surface the compositor can draw on: OpenGL after all, whatever it is.
    if (choice != RendererChoice::Gl) {
        auto gl = MakeGlBackend();
        if (gl->Open(window)) return gl;
    }
    return nullptr;
}

}  // namespace impact
