#include "impact/backend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace impact {

namespace fs = std::filesystem;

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

bool HasRenderNode(const std::filesystem::path& driFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(driFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

std::unique_ptr<Backend> OpenBackend(plat::WindowHandle window, RendererChoice choice) {
    if (plat::IsHeadless()) {
        auto headless = MakeHeadlessBackend();
        return headless->Open(window) ? std::move(headless) : nullptr;
    }
    // Without a GPU, OpenGL can only be a software rasteriser, and merely
    // asking it its name would leave Mesa's LLVM mapped for the whole run.
    if (choice == RendererChoice::Gl || (choice == RendererChoice::Auto && HasRenderNode())) {
        auto gl = MakeGlBackend();
        if (gl->Open(window)) {
            if (choice == RendererChoice::Gl || !IsSoftwareRasterizer(gl->Renderer())) return gl;
            gl->Close();  // its renderer and OpenGL context with it
        }
    }
    auto cpu = MakeCompositorBackend();
    if (cpu->Open(window)) return cpu;
    // No surface the compositor can draw on: OpenGL after all, whatever it is.
    if (choice != RendererChoice::Gl) {
        auto gl = MakeGlBackend();
        if (gl->Open(window)) {
            if (choice == RendererChoice::Cpu)
                std::fprintf(stderr,
                             "brimhollow: BRIMHOLLOW_RENDERER=cpu, but the CPU compositor cannot "
                             "draw on this window; drawing with OpenGL (%s)\n",
                             gl->Renderer().c_str());
            return gl;
        }
    }
    return nullptr;
}

}  // namespace impact
