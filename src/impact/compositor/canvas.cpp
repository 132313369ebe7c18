#include "impact/compositor/canvas.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "impact/core.h"

namespace impact {

// Gives up one reference; pixman frees the image when the last one goes.
void PixmanImageUnref::operator()(pixman_image_t* image) const {
    if (image) pixman_image_unref(image);
}

namespace compositor {
namespace {

// The picture's premultiplied copy, made on its first draw and kept with it.
pixman_image_t* ImageOf(Picture& picture) {
    // Once made, the copy is returned without another look at the surface, so later changes to the
    // surface's pixels do not show.
    if (picture.image) return picture.image.get();
    const SDL_Surface* s = picture.surface;
    // With null for the bits, pixman allocates the pixels and frees them with the image. Rows are
    // s->w * 4 bytes with no padding, which the indexing of out relies on.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, s->w, s->h, nullptr, s->w * 4);
    if (!image) return nullptr;
    auto* out = pixman_image_get_data(image);
    for (int y = 0; y < s->h; ++y) {
        // The surface's rows are pitch bytes apart, which may be more than its width needs. Its
        // pixels are read as 32 bits with alpha in the top byte.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 std::ptrdiff_t(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Multiplies by alpha and rounds: a channel of 200 at alpha 128 becomes (25600 + 127)
            // / 255 = 100. Opaque pixels need no change and are copied whole.
            auto channel = [&](int shift) { return ((((p >> shift) & 0xff) * a + 127) / 255) << shift; };
            out[std::ptrdiff_t(y) * s->w + x] = a == 255 ? p : (a << 24) | channel(16) | channel(8) | channel(0);
        }
    }
    // The picture owns the image from here; the returned pointer is only borrowed and must not be
    // unreferenced.
    picture.image.reset(image);
    return image;
}

// Spreads 0..255 over pixman's 16-bit range exactly: 255 * 257 = 65535.
std::uint16_t Wide(unsigned v) { return std::uint16_t(v * 257); }

// A solid mask: every channel of the source multiplied by its own value
// (component alpha) or all by the alpha.
pixman_image_t* Mask(unsigned r, unsigned g, unsigned b, unsigned a) {
    const pixman_color_t c{Wide(r), Wide(g), Wide(b), Wide(a)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&c);
    // With four equal values the alpha alone gives the same result, so component alpha is left
    // off. The caller must unreference the mask, and gets null if pixman could not make one.
    if (mask && !(r == g && g == b && b == a)) pixman_image_set_component_alpha(mask, 1);
    return mask;
}

// One source, destination and rectangle, kept together so a blend can run several operators over
// the same pixels. It holds borrowed pointers and releases neither image.
struct Composite {
    pixman_image_t* src;
    pixman_image_t* dest;
    int srcX, srcY, x, y, w, h;
    void operator()(pixman_op_t op, pixman_image_t* mask) const {
        pixman_image_composite32(op, src, mask, dest, srcX, srcY, 0, 0, x, y, w, h);
    }
    void operator()(pixman_op_t op, unsigned r, unsigned g, unsigned b, unsigned a) const {
        // A mask of all 255 would change nothing, so none is made.
        if (r == 255 && g == 255 && b == 255 && a == 255) return (*this)(op, nullptr);
        pixman_image_t* mask = Mask(r, g, b, a);
        if (!mask) return;
        (*this)(op, mask);
        pixman_image_unref(mask);
    }
};

unsigned Times(unsigned v, unsigned a) { return (v * a + 127) / 255; }

void DrawItem(const impact::DrawItem& d, pixman_image_t* dest) {
    // The pixels whose centres lie inside the rectangle, as a GPU rasterises.
    const int x0 = std::max(0, int(std::ceil(d.x - 0.5f)));
    // A pixel is taken when its centre is inside: y = 10.3 with height 5 gives rows 10 to 14,
    // while y = 10.6 starts at row 11.
    const int y0 = std::max(0, int(std::ceil(d.y - 0.5f)));
    const int x1 = std::min(kPictureWidth, int(std::ceil(d.x + d.w - 0.5f)));
    const int y1 = std::min(kPictureHeight, int(std::ceil(d.y + d.h - 0.5f)));
    // Getting past this test also means d.w and d.h are above zero, which the divisions for the
    // scale below need.
    if (x0 >= x1 || y0 >= y1 || d.sw <= 0 || d.sh <= 0) return;
    pixman_image_t* src = ImageOf(*d.picture);
    if (!src) return;
    // The source origin is set to the destination's, so that a transform on the source receives
    // picture coordinates. The one-to-one case has no transform and replaces it.
    Composite draw{src, dest, x0, y0, x0, y0, x1 - x0, y1 - y0};
    const bool oneToOne = !d.flipX && !d.flipY && d.w == float(d.sw) && d.h == float(d.sh) &&
                          d.x == std::round(d.x) && d.y == std::round(d.y);
    if (oneToOne) {
        // A plain copy of whole pixels: pixman's fastest paths.
        pixman_image_set_transform(src, nullptr);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
        // Skips what was clipped off: with x = -20 and sx = 5, x0 is 0 and reading starts at
        // source column 25.
        draw.srcX = d.sx + x0 - int(d.x);
        draw.srcY = d.sy + y0 - int(d.y);
    } else {
        // Destination pixel centres to source positions; a flip runs the
        // source backwards. Edges repeat their pixels, as clamped textures do.
        const double kx = double(d.sw) / d.w, ky = double(d.sh) / d.h;
        const double ax = d.flipX ? -kx : kx, ay = d.flipY ? -ky : ky;
        // Flipped, the left edge of the destination meets the right edge of the source. With sx =
        // 0, x = 50 and both widths 100, bx is 150, so centre 50.5 reads 99.5 and centre 149.5
        // reads 0.5.
        const double bx = d.flipX ? d.sx + d.sw + d.x * kx : d.sx - d.x * kx;
        const double by = d.flipY ? d.sy + d.sh + d.y * ky : d.sy - d.y * ky;
        pixman_transform_t t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = pixman_double_to_fixed(ax);
        t.matrix[0][2] = pixman_double_to_fixed(bx);
        t.matrix[1][1] = pixman_double_to_fixed(ay);
        t.matrix[1][2] = pixman_double_to_fixed(by);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, d.nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                                nullptr, 0);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    }
    const bool white = d.r == 255 && d.g == 255 && d.b == 255;
    switch (d.blend) {
        case Blend::Copy:
            // The item's alpha is ignored here, and so is what lay beneath; the colour still
            // tints.
            draw(PIXMAN_OP_SRC, d.r, d.g, d.b, 255);
            break;
        case Blend::Add:
            // The source is premultiplied, so its colour factors must carry the item's alpha as
            // well.
            draw(PIXMAN_OP_ADD, Times(d.r, d.a), Times(d.g, d.a), Times(d.b, d.a), d.a);
            break;
        case Blend::Over:
            if (white) {
                draw(PIXMAN_OP_OVER, d.a, d.a, d.a, d.a);
            } else {
                // A coloured blend is two steps: what shows through, then the
                // tinted picture added. One OVER with a coloured mask would let
                // the background through wherever the colour is dark.
                draw(PIXMAN_OP_OUT_REVERSE, d.a, d.a, d.a, d.a);
                draw(PIXMAN_OP_ADD, Times(d.r, d.a), Times(d.g, d.a), Times(d.b, d.a), d.a);
            }
            break;
    }
}

// ---- Particles ------------------------------------------------------------
// Hundreds of quads of two to four pixels each: set-up per pixman call costs
// far more than the pixels. A run of them is drawn here in one pass, straight
// into the target's pixels, with pixman's own arithmetic: the transform in
// 16.16 fixed point, bilinear weights of 7 bits, edges padded, and its
// rounded 8-bit products, so the pixels are the ones pixman would make.

std::uint32_t Mul(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

struct Rgba {
    std::uint32_t a, r, g, b;
};

Rgba Unpack(std::uint32_t p) { return {p >> 24, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff}; }

// What pixman's transform gives for a pixel centre (whole pixel `i`).
std::int64_t Transformed(pixman_fixed_t scale, pixman_fixed_t offset, int i) {
    const std::int64_t centre = std::int64_t(i) * 65536 + 0x8000;
    return (std::int64_t(scale) * centre + std::int64_t(offset) * 65536 + 0x8000) >> 16;
}

struct Sampler {
    const std::uint32_t* pixels;
    int width, height, stride;  // stride in pixels
    bool nearest;

    std::uint32_t At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels[std::ptrdiff_t(y) * stride + x];
    }
    Rgba Sample(std::int64_t vx, std::int64_t vy) const {
        if (nearest) {
            // pixman_fixed_e off, so a centre on a texel edge takes the left one.
            return Unpack(At(int((vx - 1) >> 16), int((vy - 1) >> 16)));
        }
        vx -= 0x8000;
        vy -= 0x8000;
        const int x1 = int(vx >> 16), y1 = int(vy >> 16);
        const std::uint32_t dx = std::uint32_t(vx >> 9) & 0x7f, dy = std::uint32_t(vy >> 9) & 0x7f;
        const std::uint32_t tl = At(x1, y1), tr = At(x1 + 1, y1), bl = At(x1, y1 + 1),
                            br = At(x1 + 1, y1 + 1);
        const std::uint32_t wtl = (128 - dx) * (128 - dy), wtr = dx * (128 - dy),
                            wbl = (128 - dx) * dy, wbr = dx * dy;
        auto channel = [&](int shift) {
            return (((tl >> shift) & 0xff) * wtl + ((tr >> shift) & 0xff) * wtr +
                    ((bl >> shift) & 0xff) * wbl + ((br >> shift) & 0xff) * wbr) >>
                   14;
        };
        return {channel(24), channel(16), channel(8), channel(0)};
    }
};

std::uint32_t Saturate(std::uint32_t v) { return std::min(v, 255u); }

// One particle into x8r8g8b8 pixels: the same operations as DrawItem's.
void BlendParticle(const impact::DrawItem& d, const Sampler& sampler, std::uint32_t* dest,
                   int destStride) {
    const int x0 = std::max(0, int(std::ceil(d.x - 0.5f)));
    const int y0 = std::max(0, int(std::ceil(d.y - 0.5f)));
    const int x1 = std::min(kPictureWidth, int(std::ceil(d.x + d.w - 0.5f)));
    const int y1 = std::min(kPictureHeight, int(std::ceil(d.y + d.h - 0.5f)));
    if (x0 >= x1 || y0 >= y1 || d.sw <= 0 || d.sh <= 0) return;
    const double kx = double(d.sw) / d.w, ky = double(d.sh) / d.h;
    const pixman_fixed_t ax = pixman_double_to_fixed(kx), ay = pixman_double_to_fixed(ky);
    const pixman_fixed_t bx = pixman_double_to_fixed(d.sx - d.x * kx);
    const pixman_fixed_t by = pixman_double_to_fixed(d.sy - d.y * ky);
    // The masks DrawItem hands pixman, as 8-bit factors.
    const bool white = d.r == 255 && d.g == 255 && d.b == 255;
    const std::uint32_t a = d.a;
    const std::uint32_t mr = d.blend == Blend::Over && white ? a : Times(d.r, a);
    const std::uint32_t mg = d.blend == Blend::Over && white ? a : Times(d.g, a);
    const std::uint32_t mb = d.blend == Blend::Over && white ? a : Times(d.b, a);
    const bool over = d.blend == Blend::Over;
    for (int y = y0; y < y1; ++y) {
        const std::int64_t vy = Transformed(ay, by, y);
        std::uint32_t* row = dest + std::ptrdiff_t(y) * destStride;
        for (int x = x0; x < x1; ++x) {
            const Rgba s = sampler.Sample(Transformed(ax, bx, x), vy);
            const Rgba t = Unpack(row[x]);
            std::uint32_t r = t.r, g = t.g, b = t.b;
            if (over && white) {
                // OVER with the alpha as mask: s * a + d * (1 - sa * a).
                const std::uint32_t keep = 255 - Mul(s.a, a);
                r = Mul(s.r, a) + Mul(r, keep);
                g = Mul(s.g, a) + Mul(g, keep);
                b = Mul(s.b, a) + Mul(b, keep);
            } else {
                if (over) {
                    // OUT_REVERSE by the alpha, then the tinted picture added.
                    const std::uint32_t keep = 255 - Mul(s.a, a);
                    r = Mul(r, keep);
                    g = Mul(g, keep);
                    b = Mul(b, keep);
                }
                r = Saturate(r + Mul(s.r, mr));
                g = Saturate(g + Mul(s.g, mg));
                b = Saturate(b + Mul(s.b, mb));
            }
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
}

// Whether a run of particles can be drawn by BlendParticle: flipped ones
// (none the engine makes) and other targets go to pixman quad by quad.
bool DirectParticle(const impact::DrawItem& d) { return d.particle && !d.flipX && !d.flipY; }

// The particles from `first` on that share one picture and sampling, drawn
// in one pass; returns the item after the run.
std::size_t DrawParticles(const std::vector<impact::DrawItem>& items, std::size_t first,
                          pixman_image_t* dest) {
    const impact::DrawItem& head = items[first];
    pixman_image_t* src = ImageOf(*head.picture);
    std::size_t end = first + 1;
    while (end < items.size() && DirectParticle(items[end]) && items[end].picture == head.picture &&
           items[end].nearest == head.nearest)
        ++end;
    if (!src) return end;
    const Sampler sampler{pixman_image_get_data(src), pixman_image_get_width(src),
                          pixman_image_get_height(src), pixman_image_get_stride(src) / 4,
                          head.nearest};
    std::uint32_t* pixels = pixman_image_get_data(dest);
    const int stride = pixman_image_get_stride(dest) / 4;
    for (std::size_t i = first; i < end; ++i) BlendParticle(items[i], sampler, pixels, stride);
    return end;
}

}  // namespace

// Lets go of the former image first, so after a failure the target is empty and the drawing
// functions skip it. The pixels are not copied: they must outlive the target or its next Wrap.
bool Target::Wrap(void* pixels, int width, int height, int pitch, std::uint32_t format) {
    Release();
    if (!pixels || width <= 0 || height <= 0 || format == 0) return false;
    image_ = pixman_image_create_bits(pixman_format_code_t(format), width, height,
                                      static_cast<std::uint32_t*>(pixels), pitch);
    if (!image_) return false;
    width_ = width;
    height_ = height;
    return true;
}

void Target::Release() {
    if (image_) pixman_image_unref(image_);
    image_ = nullptr;
    width_ = height_ = 0;
}

Target::~Target() { Release(); }

void DrawList(const impact::DrawList& list, const Target& target) {
    pixman_image_t* dest = target.Image();
    if (!dest) return;
    if (list.clear) {
        const pixman_color_t black{0, 0, 0, 0xffff};
        const pixman_rectangle16_t all{0, 0, kPictureWidth, kPictureHeight};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &black, 1, &all);
    }
    // The one pass writes x8r8g8b8 pixels, the picture's and most windows' format.
    const bool direct = pixman_image_get_format(dest) == PIXMAN_x8r8g8b8;
    for (std::size_t i = 0; i < list.items.size();) {
        const impact::DrawItem& d = list.items[i];
        if (direct && DirectParticle(d)) {
            i = DrawParticles(list.items, i, dest);
        } else {
            DrawItem(d, dest);
            ++i;
        }
    }
}

void Fill(const Target& target, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (!target.Image()) return;
    const pixman_color_t c{Wide(r), Wide(g), Wide(b), 0xffff};
    // Rectangle sizes are 16-bit fields, so larger targets are cut to 65535 instead of wrapping
    // round.
    const pixman_rectangle16_t all{0, 0, std::uint16_t(std::min(target.Width(), 65535)),
                                   std::uint16_t(std::min(target.Height(), 65535))};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, target.Image(), &c, 1, &all);
}

void ScaleInto(const Target& picture, const Target& target, const Viewport& v) {
    pixman_image_t* src = picture.Image();
    pixman_image_t* dest = target.Image();
    if (!src || !dest || v.w <= 0 || v.h <= 0) return;
    // The bars only: the picture covers the rest.
    const pixman_color_t black{0, 0, 0, 0xffff};
    const int w = target.Width(), h = target.Height();
    // Top, bottom, left, right. A 1000 x 600 target with an 800 x 600 viewport at x = 100 gets two
    // side bars 100 wide, and the other two have no height.
    const pixman_rectangle16_t bars[] = {
        {0, 0, std::uint16_t(w), std::uint16_t(v.y)},
        {0, std::int16_t(v.y + v.h), std::uint16_t(w), std::uint16_t(std::max(0, h - v.y - v.h))},
        {0, std::int16_t(v.y), std::uint16_t(v.x), std::uint16_t(v.h)},
        {std::int16_t(v.x + v.w), std::int16_t(v.y), std::uint16_t(std::max(0, w - v.x - v.w)),
         std::uint16_t(v.h)},
    };
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &black, 4, bars);
    pixman_transform_t t;
    // The transform leads from target back to picture, so it is the inverse of the enlargement: a
    // viewport 1600 wide gives a factor of 0.5.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kPictureWidth) / v.w),
                                pixman_double_to_fixed(double(kPictureHeight) / v.h));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, v.x, v.y, v.w, v.h);
    // Puts the plain settings back, as the scaling would otherwise stay on the picture's image
    // after this call.
    pixman_image_set_transform(src, nullptr);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The target points into pixels_, so the vector must not be resized. Being declared first, it is
// also destroyed after the target.
Canvas::Canvas() : pixels_(std::size_t(kPictureWidth) * kPictureHeight, 0) {
    target_.Wrap(pixels_.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4, PIXMAN_x8r8g8b8);
}

void Canvas::Read(std::vector<std::uint32_t>& argb) const {
    argb.resize(pixels_.size());
    // The canvas format leaves the top byte unused, so alpha is filled in here.
    std::transform(pixels_.begin(), pixels_.end(), argb.begin(),
                   [](std::uint32_t p) { return p | 0xff000000u; });
}

// Formats with alpha map to ones that ignore it, so a window's alpha byte has no effect on
// drawing. Wrap refuses the 0 given for other formats.
std::uint32_t PixmanFormat(std::uint32_t sdlFormat) {
    switch (sdlFormat) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888: return PIXMAN_x8r8g8b8;
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_ABGR8888: return PIXMAN_x8b8g8r8;
        case SDL_PIXELFORMAT_RGB565: return PIXMAN_r5g6b5;
        default: return 0;
    }
}

}  // namespace compositor
}  // namespace impact
