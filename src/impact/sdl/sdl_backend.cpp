// The GPU backend: SDL's accelerated, vsynced renderer (OpenGL) on the game
// window, the 800 x 600 picture scaled and letterboxed to fit.
#include <SDL.h>

#include <cstring>
#include <utility>
#include <vector>

#include "impact/core.h"
#include "impact/offscreen.h"
#include "impact/sdl/window_backend.h"

namespace impact {
namespace {

// Drawn once at picture size, then scaled in one copy: every quad drawn
// straight at the window's scale would cost the scale squared in pixels.
class GlBackend final : public sdl::WindowBackend {
public:
    const char* Name() const override { return "gl"; }
    std::string Renderer() const override { return rendererString_; }

    bool Open(plat::WindowHandle handle) override {
        if (!Attach(handle)) return false;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // Flat quads need no depth buffer, and without one a software OpenGL
        // copies opaque pictures on its fast path (the window is recreated for
        // OpenGL with these attributes).
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        r_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!r_) r_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!r_) {
            Detach();
            return false;
        }
        SDL_RendererInfo info{};
        vsync_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
        rendererString_ = info.name ? info.name : "";
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (rendererString_ == "opengl" && get && SDL_GL_GetCurrentContext())
            if (const unsigned char* s = get(kGlRenderer))
                rendererString_ = reinterpret_cast<const char*>(s);
        SDL_RenderSetLogicalSize(r_, kPictureWidth, kPictureHeight);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
        return true;
    }

    void Close() override {
        if (target_) SDL_DestroyTexture(target_);
        target_ = nullptr;
        // Textures made for this renderer die with it; the pictures forget them.
        for (auto& [key, weak] : E().pictureCache)
            if (PicturePtr p = weak.lock()) p->DropTextures();
        if (r_) SDL_DestroyRenderer(r_);
        r_ = nullptr;
        Detach();
    }

    bool ApplySettings(bool fullScreen) override {
        if (!SetFullScreen(fullScreen)) return false;
        // The renderer's output size changed with the mode; the logical size rescales.
        SDL_RenderSetLogicalSize(r_, kPictureWidth, kPictureHeight);
        return true;
    }

    void Draw(const DrawList& list) override {
        // A window of exactly the picture's size draws straight: the copy
        // would cost as much as the scene's opaque background again.
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(r_, &w, &h);
        if (w == kPictureWidth && h == kPictureHeight) return DrawItems(list);
        if (!target_) {
            target_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        kPictureWidth, kPictureHeight);
            if (target_) {
                SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
                SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
            }
        }
        if (!target_ || SDL_SetRenderTarget(r_, target_) != 0) return DrawItems(list);
        DrawItems(list);
        SDL_SetRenderTarget(r_, nullptr);
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);  // the bars
        SDL_RenderCopy(r_, target_, nullptr, nullptr);
    }

    void Present(bool) override { SDL_RenderPresent(r_); }

    void Wipe(float r, float g, float b) override {
        SDL_SetRenderDrawColor(r_, Uint8(r * 255), Uint8(g * 255), Uint8(b * 255), 255);
        SDL_RenderClear(r_);
        SDL_RenderPresent(r_);
    }

    bool ReadPixels(Pixels& out) override {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(r_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
        out.width = w;
        out.height = h;
        out.argb.assign(std::size_t(w) * std::size_t(h), 0);
        SDL_RenderSetLogicalSize(r_, 0, 0);  // every output pixel, bars included
        const bool ok = SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.argb.data(),
                                             w * 4) == 0;
        SDL_RenderSetLogicalSize(r_, kPictureWidth, kPictureHeight);
        for (std::uint32_t& p : out.argb) p |= 0xff000000u;
        return ok;
    }

    bool Vsync() const override { return vsync_; }

    // With a logical size set, SDL reports positions in the 800 x 600 picture.
    bool PointerToPicture(float x, float y, float& fx, float& fy) override {
        return WindowToPicture(Viewport{}, x, y, fx, fy);
    }
    void WarpPointer(float fx, float fy) override {
        int wx = 0, wy = 0;
        SDL_RenderLogicalToWindow(r_, fx * kPictureWidth, fy * kPictureHeight, &wx, &wy);
        SDL_WarpMouseInWindow(window_, wx, wy);
    }

private:
    void DrawItems(const DrawList& list) {
        if (list.clear) {
            SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
            SDL_RenderClear(r_);
        }
        for (std::size_t i = 0; i < list.items.size();) {
            if (list.items[i].particle) {
                i = DrawParticles(list.items, i);
                continue;
            }
            const DrawItem& d = list.items[i++];
            SDL_Texture* t = d.picture->Texture(r_, d.nearest);
            if (!t) continue;
            SDL_SetTextureColorMod(t, d.r, d.g, d.b);
            SDL_SetTextureAlphaMod(t, d.a);
            SDL_SetTextureBlendMode(t, BlendMode(d.blend));
            const SDL_Rect src{d.sx, d.sy, d.sw, d.sh};
            const SDL_FRect dst{d.x, d.y, d.w, d.h};
            const bool whole = d.sx == 0 && d.sy == 0 && d.sw == d.picture->surface->w &&
                               d.sh == d.picture->surface->h;
            const int flip = (d.flipX ? SDL_FLIP_HORIZONTAL : 0) | (d.flipY ? SDL_FLIP_VERTICAL : 0);
            if (flip)
                SDL_RenderCopyExF(r_, t, whole ? nullptr : &src, &dst, 0.0, nullptr,
                                  SDL_RendererFlip(flip));
            else
                SDL_RenderCopyF(r_, t, whole ? nullptr : &src, &dst);
        }
    }

    static SDL_BlendMode BlendMode(Blend blend) {
        return blend == Blend::Copy  ? SDL_BLENDMODE_NONE
               : blend == Blend::Add ? SDL_BLENDMODE_ADD
                                     : SDL_BLENDMODE_BLEND;
    }

    // The particles from `first` on that share a picture, sampling and blend,
    // as one list of triangles: each its own colour in its vertices, one
    // draw call for the run. Returns the item after the run.
    std::size_t DrawParticles(const std::vector<DrawItem>& items, std::size_t first) {
        const DrawItem& head = items[first];
        std::size_t end = first + 1;
        while (end < items.size() && items[end].particle && items[end].picture == head.picture &&
               items[end].nearest == head.nearest && items[end].blend == head.blend)
            ++end;
        SDL_Texture* t = head.picture->Texture(r_, head.nearest);
        if (!t) return end;
        const float pw = float(head.picture->surface->w), ph = float(head.picture->surface->h);
        vertices_.clear();
        indices_.clear();
        for (std::size_t i = first; i < end; ++i) {
            const DrawItem& d = items[i];
            float u0 = float(d.sx) / pw, u1 = float(d.sx + d.sw) / pw;
            float v0 = float(d.sy) / ph, v1 = float(d.sy + d.sh) / ph;
            if (d.flipX) std::swap(u0, u1);
            if (d.flipY) std::swap(v0, v1);
            const SDL_Color c{d.r, d.g, d.b, d.a};
            const int at = int(vertices_.size());
            vertices_.push_back({{d.x, d.y}, c, {u0, v0}});
            vertices_.push_back({{d.x + d.w, d.y}, c, {u1, v0}});
            vertices_.push_back({{d.x + d.w, d.y + d.h}, c, {u1, v1}});
            vertices_.push_back({{d.x, d.y + d.h}, c, {u0, v1}});
            for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(at + k);
        }
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SDL_SetTextureBlendMode(t, BlendMode(head.blend));
        SDL_RenderGeometry(r_, t, vertices_.data(), int(vertices_.size()), indices_.data(),
                           int(indices_.size()));
        return end;
    }

    SDL_Renderer* r_ = nullptr;
    std::vector<SDL_Vertex> vertices_;  // kept: their storage serves every frame
    std::vector<int> indices_;
    SDL_Texture* target_ = nullptr;  // the 800 x 600 picture, scaled in one copy
    std::string rendererString_;
    bool vsync_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeGlBackend() { return std::make_unique<GlBackend>(); }

void FinishWindowFrame() {
    if (!SDL_GL_GetCurrentContext()) return;
    using Finish = void (*)();  // looked up each time: the GL library may be reloaded
    auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"));
    if (finish) finish();
}

}  // namespace impact
