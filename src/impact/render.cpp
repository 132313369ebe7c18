// The frame's draw list, made from the scene: meshes by priority, particles,
// prints, then screen sprites.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "impact/core.h"

namespace impact {
namespace {

// At this scale the 800 x 600 picture is 32 by 24 world units, which is where the offsets 16 and
// 12 in AddPrints and AddSprites come from: world (0, 0) lands on pixel (400, 300).
constexpr float kUnitPixels = 25.f;   // world units (prints, sprites)
constexpr float kEnginePixels = 8.f;  // engine units (meshes, particles)

// Clamps before scaling, so an overbright product cannot wrap round in the byte; 0.577 becomes
// 147.
std::uint8_t Byte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// The comparisons are strict: a rectangle that only meets the border covers no pixel, so x = -10
// with w = 10 is out.
bool Touches(float x, float y, float w, float h) {
    return x < kPictureWidth && y < kPictureHeight && x + w > 0 && y + h > 0;
}

bool Whole(float v) { return std::fabs(v - std::round(v)) < 0.01f; }

struct LightMod {
    float r, g, b;
};
// A channel that is not finite counts as full light. A light of 1 gives 0.577, and the clamp is
// reached from about 1.73 upwards.
LightMod MeshLight() {
    const Color4& c = E().light;
    auto f = [](float v) { return std::isfinite(v) ? std::clamp(v * 0.577f, 0.f, 1.f) : 1.f; };
    return {f(c.r), f(c.g), f(c.b)};
}

// Blending reads every covered pixel back; a picture without a transparent
// pixel, drawn at full alpha, looks the same without it.
Blend BlendFor(const Picture& picture, std::uint8_t alpha) {
    return picture.opaque && alpha == 255 ? Blend::Copy : Blend::Over;
}

// Starts as the whole picture in plain white at full alpha; callers then narrow the source or tint
// it. The item keeps a bare pointer, so a list is good only while a mesh, sprite, font or particle
// system still holds the picture.
DrawItem Item(Picture* picture, float x, float y, float w, float h) {
    DrawItem d{};
    d.picture = picture;
    d.sw = picture->surface->w;
    d.sh = picture->surface->h;
    d.x = x;
    d.y = y;
    d.w = w;
    d.h = h;
    d.r = d.g = d.b = d.a = 255;
    return d;
}

bool CoversPicture(const DrawItem& d) {
    return d.blend == Blend::Copy && d.x <= 0 && d.y <= 0 && d.x + d.w >= kPictureWidth &&
           d.y + d.h >= kPictureHeight;
}

// Whether the opaque pictures the frame starts with leave no pixel of the
// black clear showing (a level's band is two such panels side by side): each
// spans the picture's height, and together its width. Pixels count as a GPU
// rasterises them, by their centres.
bool OpaqueStartCoversPicture(const DrawList& list) {
    std::vector<std::pair<int, int>> spans;
    for (const DrawItem& d : list.items) {
        // Stops at the first blended item, because that one mixes with whatever lies beneath it,
        // the clear included.
        if (d.blend != Blend::Copy) break;
        // Row 0 counts as covered while its centre, 0.5, is not above the item: y = 0.4 passes, y
        // = 0.6 does not. An item that falls short is passed over without ending the search.
        if (std::ceil(d.y - 0.5f) > 0.f || std::ceil(d.y + d.h - 0.5f) < float(kPictureHeight)) continue;
        // Half-open column ranges: x = -0.3 with w = 400.6 becomes 0 to 400, so a neighbour
        // starting at column 400 joins it exactly.
        spans.emplace_back(int(std::ceil(d.x - 0.5f)), int(std::ceil(d.x + d.w - 0.5f)));
    }
    std::sort(spans.begin(), spans.end());
    int covered = 0;
    for (const auto& [from, to] : spans) {
        // Sorted by left edge, a span that starts beyond the covered columns proves a gap no later
        // span can fill. Spans 0-400 and 400-800 pass; 0-400 and 401-800 do not.
        if (from > covered) return false;
        // A span may lie wholly inside an earlier one, so the covered edge must not move back.
        covered = std::max(covered, to);
    }
    return covered >= kPictureWidth;
}

// Whole-pixel edges, so quads that share an edge meet without a gap or seam.
void Snap(DrawItem& d) {
    // Rounds both edges rather than position and size. With x = 0.4 and w = 10.3 the edges go to 0
    // and 11, and a neighbour starting at 10.7 also goes to 11; rounding the width by itself would
    // give 10 and leave a gap. The sizes must be worked out before x and y are overwritten.
    const float left = std::round(d.x), top = std::round(d.y);
    d.w = std::round(d.x + d.w) - left;
    d.h = std::round(d.y + d.h) - top;
    d.x = left;
    d.y = top;
}

void AddMeshes(DrawList& list, const LightMod& light) {
    for (const auto& [h, m] : MeshesInOrder()) {
        if (!m->visible || !m->shown.picture || m->alpha <= 0.f) continue;
        // The sign of a scale survives here only to choose the flips below; the rectangle uses the
        // absolute size around the mesh's centre. Width 10 at scale -1 and x = 5 gives w = -80, so
        // the item is 80 wide from pixel 400 and mirrored.
        const float w = m->shape.width * kEnginePixels * m->scale.x;
        const float ht = m->shape.height * kEnginePixels * m->scale.y;
        DrawItem d = Item(m->shown.picture.get(),
                           400.f + kEnginePixels * m->location.x - std::fabs(w) / 2,
                           300.f - kEnginePixels * m->location.y - std::fabs(ht) / 2, std::fabs(w),
                           std::fabs(ht));
        if (!Touches(d.x, d.y, d.w, d.h) || d.w < 0.01f || d.h < 0.01f) continue;
        // Comes before the one-to-one test, so a mesh that reaches its picture's own size by
        // snapping gets the cheaper sampling too.
        if (m->textureMode == 3) Snap(d);
        // A picture drawn at its own size on whole pixels samples every texel
        // at its centre, where nearest and linear sampling agree; nearest is
        // the cheaper.
        const bool oneToOne = Whole(d.x) && Whole(d.y) && std::fabs(d.w - float(d.sw)) < 0.01f &&
                              std::fabs(d.h - float(d.sh)) < 0.01f;
        if (oneToOne) Snap(d);
        d.nearest = m->shown.nearest || oneToOne;
        d.flipX = w < 0;
        d.flipY = ht < 0;
        d.r = Byte(light.r);
        d.g = Byte(light.g);
        d.b = Byte(light.b);
        d.a = Byte(m->alpha);
        d.blend = BlendFor(*d.picture, d.a);
        // What a full-screen opaque picture hides is not drawn at all.
        if (CoversPicture(d)) {
            // Emptying the list is right only because meshes are added first and in drawing order:
            // everything in it lies behind this one. The clear goes as well, since no pixel of it
            // would show.
            list.items.clear();
            list.clear = false;
        }
        list.items.push_back(d);
    }
}

void AddParticles(DrawList& list, const LightMod& light) {
    for (auto& [h, s] : E().particleSystems) {
        if (!s.visible || s.particles.empty() || !s.picture) continue;
        for (const Particle& p : s.particles) {
            const float w = std::fabs(p.width) * 1.6f * kEnginePixels;
            const float ht = std::fabs(p.height) * 1.6f * kEnginePixels;
            const float x = 400.f + kEnginePixels * p.x - w / 2, y = 300.f - kEnginePixels * p.y - ht / 2;
            if (!Touches(x, y, w, ht)) continue;
            // The share of its life a particle has used: age 0.5 of 2 gives 0.25, so a red going
            // from 1 to 0 stands at 0.75 before the light is applied.
            const float k = std::clamp(p.age / s.lifeTime, 0.f, 1.f);
            auto mix = [k](float a, float b) { return a + (b - a) * k; };
            DrawItem d = Item(s.picture.get(), x, y, w, ht);
            d.nearest = s.nearest;
            d.r = Byte(mix(s.start.r, s.end.r) * light.r);
            d.g = Byte(mix(s.start.g, s.end.g) * light.g);
            d.b = Byte(mix(s.start.b, s.end.b) * light.b);
            d.a = Byte(mix(s.start.a, s.end.a));
            // Never Copy, even for an opaque picture. The light tints the colour above but leaves
            // alpha alone.
            d.blend = s.mode == 1 ? Blend::Add : Blend::Over;
            d.particle = true;
            list.items.push_back(d);
        }
    }
}

// A character without a glyph moves the pen as a space does, or by half a unit if the font has no
// space either. The spacing is already in picture pixels and so is not scaled.
float Advance(const WidFont& f, unsigned char c, float sx, float spacingPx) {
    const Glyph& g = f.glyphs[c].present ? f.glyphs[c] : f.glyphs[' '];
    const float advance = g.present ? float(g.advance) : f.unitPixels * 0.5f;
    return advance * sx + spacingPx;
}

// From the first character's pen position to the last one's advance, with
// no spacing after the last; pixels of the 800 x 600 picture.
float LineWidth(const WidFont& f, const PrintView& p) {
    if (p.text.empty()) return 0;
    const float sx = p.scaleX * kUnitPixels / f.unitPixels;
    const float spacingPx = p.spacing * kUnitPixels;
    // Every Advance adds a spacing, so starting one short removes the last: three characters of 10
    // pixels with spacing 2 give -2 + 36 = 34.
    float width = -spacingPx;
    // Read as unsigned, since a byte above 127 would otherwise be a negative glyph index.
    for (unsigned char c : p.text) width += Advance(f, c, sx, spacingPx);
    return width;
}

void AddPrints(DrawList& list, const std::vector<PrintView>& prints) {
    for (const PrintView& p : prints) {
        auto it = E().fonts.find(p.font);
        if (it == E().fonts.end()) continue;
        const FontRes& font = it->second;
        const WidFont& f = font.metrics;
        // unitPixels font pixels make one world unit at scale 1: with 50 of them the glyphs are
        // drawn at half size.
        const float sx = p.scaleX * kUnitPixels / f.unitPixels;
        const float sy = p.scaleY * kUnitPixels / f.unitPixels;
        const float spacingPx = p.spacing * kUnitPixels;
        float pen = (p.x + 16.f) * kUnitPixels;
        const float top = (12.f - p.y) * kUnitPixels;
        // A centred print's x is the middle of its line, so the pen starts half the width to the
        // left.
        if (p.centred) pen -= LineWidth(f, p) / 2;
        for (unsigned char c : p.text) {
            const Glyph& g = f.glyphs[c];
            if (g.present && g.width > 0 && g.height > 0) {
                DrawItem d = Item(font.atlas.get(), pen + g.bearingX * sx, top + g.bearingY * sy,
                                   g.width * sx, g.height * sy);
                // Only the drawing is skipped for a glyph off the picture; the pen below must
                // still move, or the following glyphs would shift.
                if (Touches(d.x, d.y, d.w, d.h)) {
                    d.sx = g.atlasX;
                    d.sy = g.atlasY;
                    d.sw = g.width;
                    d.sh = g.height;
                    d.nearest = font.nearest;
                    d.r = Byte(p.r);
                    d.g = Byte(p.g);
                    d.b = Byte(p.b);
                    d.a = Byte(p.a);
                    d.blend = BlendFor(*d.picture, d.a);
                    list.items.push_back(d);
                }
            }
            pen += Advance(f, c, sx, spacingPx);
        }
    }
}

}  // namespace

float PrintWidth(const PrintView& p) {
    auto it = E().fonts.find(p.font);
    return it == E().fonts.end() ? 0 : LineWidth(it->second.metrics, p) / kUnitPixels;
}

// Lays the print out with AddPrints itself, so the box cannot differ from what is drawn. Glyphs
// wholly off the picture are therefore not part of it.
PixelBox PrintBox(const PrintView& p) {
    PixelBox box;
    DrawList list;
    AddPrints(list, {p});
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const DrawItem& d = list.items[i];
        // The first glyph replaces the zero box; otherwise the box would always reach to the
        // picture's corner.
        if (i == 0) box = {d.x, d.y, d.x + d.w, d.y + d.h};
        box.left = std::min(box.left, d.x);
        box.top = std::min(box.top, d.y);
        box.right = std::max(box.right, d.x + d.w);
        box.bottom = std::max(box.bottom, d.y + d.h);
    }
    return box;
}

namespace {

void AddSprites(DrawList& list) {
    for (const auto& [h, s] : SpritesInOrder()) {
        if (!s->visible || s->veiled || !s->shown.picture) continue;
        const SDL_Surface* pixels = s->shown.picture->surface;
        // Location is the top left corner, unlike a mesh's centre, and the size comes from the
        // picture's own pixels, not from the quad the sprite was created with. The light does not
        // touch sprites.
        DrawItem d = Item(s->shown.picture.get(), (s->location.x + 16.f) * kUnitPixels,
                           (12.f - s->location.y) * kUnitPixels, pixels->w * s->scale.x,
                           pixels->h * s->scale.y);
        if (!Touches(d.x, d.y, d.w, d.h)) continue;
        d.nearest = s->shown.nearest;
        d.blend = BlendFor(*d.picture, 255);
        list.items.push_back(d);
    }
}

}  // namespace

// False also for no surface or another pixel format, which costs only a blend that was not needed.
bool AllOpaque(const SDL_Surface* surface) {
    if (!surface || surface->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
    for (int y = 0; y < surface->h; ++y) {
        // Rows are found by pitch, as a surface may pad them beyond four bytes a pixel.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          std::ptrdiff_t(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

// The order of the calls is the order of the layers, back to front. The result is the engine's own
// list, which the next call overwrites.
const DrawList& BuildDrawList(const std::vector<PrintView>& prints) {
    DrawList& list = E().drawList;  // kept: its storage serves every frame
    list.clear = true;
    list.items.clear();
    const LightMod light = MeshLight();
    AddMeshes(list, light);
    if (list.clear && OpaqueStartCoversPicture(list)) list.clear = false;
    AddParticles(list, light);
    AddPrints(list, prints);
    AddSprites(list);
    return list;
}

// Makes the same choice as QueuePrint, and the two must agree, or prints would go to a queue that
// is not shown.
const std::vector<PrintView>& PrintsForNextFrame() {
    return E().inRunPhase ? E().pendingPrints : E().prints;
}

bool WritePicture(Backend& backend, const std::string& path) {
    Pixels pixels;
    if (path.empty() || !backend.ReadPixels(pixels)) return false;
    // The surface borrows the pixel buffer, so pixels must outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.argb.data(), pixels.width, pixels.height,
                                                        32, pixels.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    // Written beside the target and renamed, so a reader never sees half a file.
    const std::string temporary = path + ".part";
    bool ok = IMG_SavePNG(s, temporary.c_str()) == 0;
    SDL_FreeSurface(s);
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

Viewport Letterbox(int w, int h) {
    Viewport v;
    if (w <= 0 || h <= 0) return v;
    v.w = w;
    v.h = h;
    // Compares the shapes by cross-multiplying in 64 bits, with no rounding or overflow. A 1920 x
    // 1080 window gives 1152000 against 864000, so it is wider: the picture is 1440 across with x
    // = 240.
    const std::int64_t wide = std::int64_t(w) * kPictureHeight, tall = std::int64_t(h) * kPictureWidth;
    if (wide < tall) {  // narrower than 4:3: bars above and below
        // At least one pixel: a 1 x 1 window would otherwise come out with height 0.
        v.h = std::max(1, int(std::int64_t(w) * kPictureHeight / kPictureWidth));
        v.y = (h - v.h) / 2;
    } else if (wide > tall) {  // wider: bars left and right
        v.w = std::max(1, int(std::int64_t(h) * kPictureWidth / kPictureHeight));
        v.x = (w - v.w) / 2;
    }
    return v;
}

bool WindowToPicture(const Viewport& v, float x, float y, float& fx, float& fy) {
    const float ux = (x - float(v.x)) / float(std::max(v.w, 1));
    const float uy = (y - float(v.y)) / float(std::max(v.h, 1));
    // The position is clamped even when the result is false, so a caller following a drag off the
    // picture still gets the nearest edge.
    fx = std::clamp(ux, 0.f, 1.f);
    fy = std::clamp(uy, 0.f, 1.f);
    // Window positions are whole pixels: the picture's last column is v.w - 1.
    return ux >= 0.f && ux < 1.f && uy >= 0.f && uy < 1.f;
}

void PictureToWindow(const Viewport& v, float fx, float fy, int& x, int& y) {
    x = v.x + int(std::lround(std::clamp(fx, 0.f, 1.f) * float(v.w)));
    y = v.y + int(std::lround(std::clamp(fy, 0.f, 1.f) * float(v.h)));
}

}  // namespace impact
