// The one drawing path, for the window's renderer and the software picture.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "impact/core.h"

namespace impact {
namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kUnitPixels = 25.f;  // world units (prints, sprites)
constexpr float kEnginePixels = 8.f;  // engine units (meshes, particles)

Uint8 Byte(float v) { return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

bool Touches(const SDL_FRect& r) {
    return r.x < kWidth && r.y < kHeight && r.x + r.w > 0 && r.y + r.h > 0;
}

// Whole-pixel edges, so quads that share an edge meet without a gap or seam.
SDL_FRect Snap(const SDL_FRect& r) {
    const float left = std::round(r.x), top = std::round(r.y);
    return {left, top, std::round(r.x + r.w) - left, std::round(r.y + r.h) - top};
}

struct LightMod {
    float r, g, b;
};
LightMod MeshLight() {
    const Color4& c = E().light;
    auto f = [](float v) { return std::isfinite(v) ? std::clamp(v * 0.577f, 0.f, 1.f) : 1.f; };
    return {f(c.r), f(c.g), f(c.b)};
}

// Blending reads every covered pixel back; a picture without a transparent
// pixel, drawn at full alpha, looks the same without it.
void SetBlend(SDL_Texture* t, const Picture& picture, Uint8 alpha) {
    SDL_SetTextureBlendMode(t, picture.opaque && alpha == 255 ? SDL_BLENDMODE_NONE
                                                             : SDL_BLENDMODE_BLEND);
}

struct MeshDraw {
    const MeshRes* mesh;
    SDL_FRect dst;
    Uint8 alpha;
    int flip;
};

bool CoversPicture(const MeshDraw& d) {
    return d.mesh->shown.picture->opaque && d.alpha == 255 && d.dst.x <= 0 && d.dst.y <= 0 &&
           d.dst.x + d.dst.w >= kWidth && d.dst.y + d.dst.h >= kHeight;
}

// The meshes that show, in drawing order, from the last one that hides
// everything before it (an opaque picture over the whole screen) on.
std::vector<MeshDraw> VisibleMeshes(bool snapAll) {
    std::vector<MeshDraw> out;
    for (const auto& [h, m] : MeshesInOrder()) {
        if (!m->visible || !m->shown.picture || m->alpha <= 0.f) continue;
        const float w = m->shape.width * kEnginePixels * m->scale.x;
        const float ht = m->shape.height * kEnginePixels * m->scale.y;
        SDL_FRect dst{400.f + kEnginePixels * m->location.x - std::fabs(w) / 2,
                      300.f - kEnginePixels * m->location.y - std::fabs(ht) / 2, std::fabs(w),
                      std::fabs(ht)};
        if (!Touches(dst) || dst.w < 0.01f || dst.h < 0.01f) continue;
        if (snapAll || m->textureMode == 3) dst = Snap(dst);
        const int flip = (w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (ht < 0 ? SDL_FLIP_VERTICAL : 0);
        out.push_back({m, dst, Byte(m->alpha), flip});
        if (CoversPicture(out.back())) out.erase(out.begin(), out.end() - 1);
    }
    return out;
}

bool Whole(float v) { return std::fabs(v - std::round(v)) < 0.01f; }

// A picture drawn at its own size on whole pixels samples every texel at its
// centre, where nearest and linear sampling agree; nearest is the cheaper.
bool OneToOne(const SDL_FRect& dst, const SDL_Surface* pixels) {
    return Whole(dst.x) && Whole(dst.y) && std::fabs(dst.w - float(pixels->w)) < 0.01f &&
           std::fabs(dst.h - float(pixels->h)) < 0.01f;
}

void DrawMeshes(SDL_Renderer* r, const std::vector<MeshDraw>& draws, const LightMod& light) {
    for (MeshDraw d : draws) {
        const MeshRes* m = d.mesh;
        const bool oneToOne = r != E().canvasRenderer && OneToOne(d.dst, m->shown.picture->surface);
        if (oneToOne) d.dst = Snap(d.dst);
        SDL_Texture* t = m->shown.picture->Texture(r, m->shown.nearest || oneToOne);
        if (!t) continue;
        SDL_SetTextureColorMod(t, Byte(light.r), Byte(light.g), Byte(light.b));
        SDL_SetTextureAlphaMod(t, d.alpha);
        SetBlend(t, *m->shown.picture, d.alpha);
        if (d.flip)
            SDL_RenderCopyExF(r, t, nullptr, &d.dst, 0.0, nullptr, SDL_RendererFlip(d.flip));
        else
            SDL_RenderCopyF(r, t, nullptr, &d.dst);
    }
}

void DrawParticles(SDL_Renderer* r, const LightMod& light) {
    for (auto& [h, s] : E().particleSystems) {
        if (!s.visible || s.particles.empty() || !s.picture) continue;
        SDL_Texture* t = s.picture->Texture(r, s.nearest);
        if (!t) continue;
        SDL_SetTextureBlendMode(t, s.mode == 1 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        for (const Particle& p : s.particles) {
            const float k = std::clamp(p.age / s.lifeTime, 0.f, 1.f);
            auto mix = [k](float a, float b) { return a + (b - a) * k; };
            const float w = std::fabs(p.width) * 1.6f * kEnginePixels;
            const float ht = std::fabs(p.height) * 1.6f * kEnginePixels;
            const SDL_FRect dst{400.f + kEnginePixels * p.x - w / 2,
                                300.f - kEnginePixels * p.y - ht / 2, w, ht};
            if (!Touches(dst)) continue;
            SDL_SetTextureColorMod(t, Byte(mix(s.start.r, s.end.r) * light.r),
                                   Byte(mix(s.start.g, s.end.g) * light.g),
                                   Byte(mix(s.start.b, s.end.b) * light.b));
            SDL_SetTextureAlphaMod(t, Byte(mix(s.start.a, s.end.a)));
            SDL_RenderCopyF(r, t, nullptr, &dst);
        }
    }
}

float Advance(const WidFont& f, unsigned char c, float sx, float spacingPx) {
    const Glyph& g = f.glyphs[c].present ? f.glyphs[c] : f.glyphs[' '];
    const float advance = g.present ? float(g.advance) : f.unitPixels * 0.5f;
    return advance * sx + spacingPx;
}

void DrawPrints(SDL_Renderer* r, const std::vector<PrintView>& prints) {
    for (const PrintView& p : prints) {
        auto it = E().fonts.find(p.font);
        if (it == E().fonts.end()) continue;
        const FontRes& font = it->second;
        SDL_Texture* t = font.atlas->Texture(r, font.nearest);
        if (!t) continue;
        const WidFont& f = font.metrics;
        const float sx = p.scaleX * kUnitPixels / f.unitPixels;
        const float sy = p.scaleY * kUnitPixels / f.unitPixels;
        const float spacingPx = p.spacing * kUnitPixels;
        float pen = (p.x + 16.f) * kUnitPixels;
        const float top = (12.f - p.y) * kUnitPixels;
        if (p.centred && !p.text.empty()) {
            float width = -spacingPx;  // no spacing after the last character
            for (unsigned char c : p.text) width += Advance(f, c, sx, spacingPx);
            pen -= width / 2;
        }
        SDL_SetTextureColorMod(t, Byte(p.r), Byte(p.g), Byte(p.b));
        SDL_SetTextureAlphaMod(t, Byte(p.a));
        SetBlend(t, *font.atlas, Byte(p.a));
        for (unsigned char c : p.text) {
            const Glyph& g = f.glyphs[c];
            if (g.present && g.width > 0 && g.height > 0) {
                const SDL_Rect src{g.atlasX, g.atlasY, g.width, g.height};
                const SDL_FRect dst{pen + g.bearingX * sx, top + g.bearingY * sy, g.width * sx,
                                    g.height * sy};
                if (Touches(dst)) SDL_RenderCopyF(r, t, &src, &dst);
            }
            pen += Advance(f, c, sx, spacingPx);
        }
    }
}

void DrawSprites(SDL_Renderer* r) {
    for (const auto& [h, s] : SpritesInOrder()) {
        if (!s->visible || !s->shown.picture) continue;
        const SDL_Surface* pixels = s->shown.picture->surface;
        const SDL_FRect dst{(s->location.x + 16.f) * kUnitPixels,
                            (12.f - s->location.y) * kUnitPixels, pixels->w * s->scale.x,
                            pixels->h * s->scale.y};
        if (!Touches(dst)) continue;
        SDL_Texture* t = s->shown.picture->Texture(r, s->shown.nearest);
        if (!t) continue;
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SetBlend(t, *s->shown.picture, 255);
        SDL_RenderCopyF(r, t, nullptr, &dst);
    }
}

}  // namespace

bool AllOpaque(const SDL_Surface* surface) {
    if (!surface || surface->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          std::ptrdiff_t(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

void DrawScene(SDL_Renderer* r, const std::vector<PrintView>& prints) {
    // The software renderer works in whole pixels anyway; snapping keeps its
    // pictures free of one-pixel seams.
    const std::vector<MeshDraw> meshes = VisibleMeshes(r == E().canvasRenderer);
    if (meshes.empty() || !CoversPicture(meshes.front())) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    const LightMod light = MeshLight();
    DrawMeshes(r, meshes, light);
    DrawParticles(r, light);
    DrawPrints(r, prints);
    DrawSprites(r);
}

void DrawWindowFrame(const std::vector<PrintView>& prints) {
    Engine& e = E();
    SDL_Renderer* r = e.renderer;
    if (!r) return;
    // Drawn once at picture size, then scaled in one copy: every quad drawn
    // straight at the window's scale would cost the scale squared in pixels.
    // A window of exactly the picture's size draws straight: the copy would
    // cost as much as the scene's opaque background again.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    if (w == kWidth && h == kHeight) {
        DrawScene(r, prints);
        return;
    }
    if (!e.frameTarget) {
        e.frameTarget = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          kWidth, kHeight);
        if (e.frameTarget) {
            SDL_SetTextureBlendMode(e.frameTarget, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(e.frameTarget, SDL_ScaleModeLinear);
        }
    }
    if (!e.frameTarget || SDL_SetRenderTarget(r, e.frameTarget) != 0) {
        DrawScene(r, prints);
        return;
    }
    DrawScene(r, prints);
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);  // the bars
    SDL_RenderCopy(r, e.frameTarget, nullptr, nullptr);
}

void DropWindowTarget() {
    Engine& e = E();
    if (e.frameTarget) SDL_DestroyTexture(e.frameTarget);
    e.frameTarget = nullptr;
}

const std::vector<PrintView>& PrintsForNextFrame() {
    return E().inRunPhase ? E().pendingPrints : E().prints;
}

SDL_Renderer* EnsureCanvas() {
    Engine& e = E();
    if (e.canvasRenderer) return e.canvasRenderer;
    e.canvas = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!e.canvas) return nullptr;
    e.canvasRenderer = SDL_CreateSoftwareRenderer(e.canvas);
    if (!e.canvasRenderer) {
        SDL_FreeSurface(e.canvas);
        e.canvas = nullptr;
    }
    return e.canvasRenderer;
}

void DestroyCanvas() {
    Engine& e = E();
    if (e.canvasRenderer) SDL_DestroyRenderer(e.canvasRenderer);
    if (e.canvas) SDL_FreeSurface(e.canvas);
    e.canvasRenderer = nullptr;
    e.canvas = nullptr;
}

bool DrawOffscreen() {
    SDL_Renderer* r = E().open ? EnsureCanvas() : nullptr;
    if (!r) return false;
    DrawScene(r, PrintsForNextFrame());
    SDL_RenderFlush(r);
    return true;
}

bool WriteCanvas(const std::string& path) {
    Engine& e = E();
    if (!e.canvasRenderer || path.empty()) return false;
    SDL_RenderFlush(e.canvasRenderer);
    // Written beside the target and renamed, so a reader never sees half a file.
    const std::string temporary = path + ".part";
    if (IMG_SavePNG(e.canvas, temporary.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace impact
