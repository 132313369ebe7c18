/*
 * Draws vector art and text into memory pictures with Cairo and turns the finished pixels into PNG
 * bytes, a mirrored copy or straight RGBA. An Image owns a surface and its context; the free
 * functions take that context and work on its current path, colour and font. RoundRect, Ellipse
 * and Star just add to the path, which a later fill or stroke consumes, while Limb, Glow and the
 * text-drawing functions paint at once and restore the caller's colour and font. SetColor,
 * FillGradient and InkOutline change the context for whatever is drawn next.
 */
#include "assetgen/canvas.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace assets {

namespace {
// Cairo calls this once per chunk of encoded data, so it must append; `closure` is the Bytes
// object that Png passes in.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

Image::Image(int w, int h) : w_(w), h_(h) {
    s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(s_);
    // A context made on a failed surface carries that surface's error, so this one check covers
    // both calls above.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo: cannot draw");
    // Fixed font options, so the output never depends on the user's font settings.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    // With hinting and metric rounding off, text width scales smoothly with size, which the
    // half-point steps of FitFont depend on.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fo);
    cairo_font_options_destroy(fo);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
}

Image::~Image() {
    if (cr_) cairo_destroy(cr_);
    if (s_) cairo_surface_destroy(s_);
}

// The source keeps its width and height but loses both handles, so a moved-from Image must not be
// drawn on or encoded.
Image::Image(Image&& o) noexcept
    : w_(o.w_), h_(o.h_), s_(std::exchange(o.s_, nullptr)), cr_(std::exchange(o.cr_, nullptr)) {}

Image& Image::operator=(Image&& o) noexcept {
    // Without this test a self-move would destroy the handles and then keep using them.
    if (this != &o) {
        if (cr_) cairo_destroy(cr_);
        if (s_) cairo_surface_destroy(s_);
        w_ = o.w_;
        h_ = o.h_;
        s_ = std::exchange(o.s_, nullptr);
        cr_ = std::exchange(o.cr_, nullptr);
    }
    return *this;
}

Bytes Image::Png() const {
    cairo_surface_flush(s_);
    Bytes out;
    if (cairo_surface_write_to_png_stream(s_, AppendPng, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo: cannot encode PNG");
    return out;
}

// Copies whole pixels instead of drawing under a flipped matrix, so nothing is resampled. At width
// 97, column 0 takes column 96 and column 48 keeps its own.
Image Image::Mirrored() const {
    cairo_surface_flush(s_);
    Image m(w_, h_);
    cairo_surface_flush(m.s_);
    const int stride = cairo_image_surface_get_stride(s_);
    const unsigned char* src = cairo_image_surface_get_data(s_);
    unsigned char* dst = cairo_image_surface_get_data(m.s_);
    for (int y = 0; y < h_; ++y) {
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
        auto* in = reinterpret_cast<const std::uint32_t*>(src + y * stride);
        auto* out = reinterpret_cast<std::uint32_t*>(dst + y * stride);
        for (int x = 0; x < w_; ++x) out[x] = in[w_ - 1 - x];
    }
    // Tells Cairo that the pixels changed behind its back; a flush has to come before such a write
    // and this call after it.
    cairo_surface_mark_dirty(m.s_);
    return m;
}

std::vector<std::uint8_t> Image::Rgba() const {
    cairo_surface_flush(s_);
    std::vector<std::uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
    const int stride = cairo_image_surface_get_stride(s_);
    const unsigned char* src = cairo_image_surface_get_data(s_);
    for (int y = 0; y < h_; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(src + y * stride);
        for (int x = 0; x < w_; ++x) {
            std::uint32_t p = in[x];
            // ARGB32 is a native-endian word with alpha in the top byte, so shifts read it
            // correctly on either byte order.
            unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Alpha 0 would divide by zero and alpha 255 needs no change. Half of alpha is added
            // to round: alpha 128 with red 64 gives (16320 + 64) / 128 = 128.
            if (a > 0 && a < 255) {  // undo premultiplication
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            std::uint8_t* o = &out[(static_cast<size_t>(y) * w_ + x) * 4];
            o[0] = static_cast<std::uint8_t>(r > 255 ? 255 : r);
            o[1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
            o[2] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

// Blends each 8-bit channel on its own and drops bits above 23. Darken(0x35314a, 0.3) turns 53,
// 49, 74 into 37, 34, 52, which is 0x252234. The clamp matters when t lies outside 0..1.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t) {
    auto ch = [&](int sh) {
        double x = ((a >> sh) & 255) * (1 - t) + ((b >> sh) & 255) * t;
        int v = static_cast<int>(std::lround(x));
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << sh;
    };
    return ch(16) | ch(8) | ch(0);
}
std::uint32_t Lighten(std::uint32_t c, double t) { return Mix(c, 0xffffff, t); }
std::uint32_t Darken(std::uint32_t c, double t) { return Mix(c, 0x000000, t); }

void SetColor(cairo_t* cr, std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                          (rgb & 255) / 255.0, alpha);
}

void FillGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                  std::initializer_list<GradientStop> stops, bool keepPath) {
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const GradientStop& s : stops) {
        cairo_pattern_add_color_stop_rgba(g, s.at, ((s.rgb >> 16) & 255) / 255.0,
                                          ((s.rgb >> 8) & 255) / 255.0, (s.rgb & 255) / 255.0,
                                          s.alpha);
    }
    // The context holds its own reference to the pattern, so destroying ours below is fine, and
    // the gradient stays the current source until another is set.
    cairo_set_source(cr, g);
    if (keepPath) {
        cairo_fill_preserve(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_pattern_destroy(g);
}

void InkOutline(cairo_t* cr, double width, double alpha) {
    cairo_set_line_width(cr, width);
    SetColor(cr, pal::kInk, alpha);
    cairo_stroke(cr);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Caps the radius at half the shorter side: 40 by 10 with r = 8 uses 5, which makes both ends
    // half circles.
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Cairo stores path points already transformed, so the ellipse outlives the restore and a later
// stroke has an even width. Both radii must be non-zero, since a zero scale puts the context in an
// error state.
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// The stroke also paints and clears any path left pending, so finish earlier shapes first. Round
// caps reach width / 2 past each end.
void Limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width,
          std::uint32_t rgb, double alpha) {
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    SetColor(cr, rgb, alpha);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Glow(cairo_t* cr, double cx, double cy, double r, std::uint32_t rgb, double a) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    double R = ((rgb >> 16) & 255) / 255.0, G = ((rgb >> 8) & 255) / 255.0, B = (rgb & 255) / 255.0;
    cairo_pattern_add_color_stop_rgba(p, 0, R, G, B, a);
    cairo_pattern_add_color_stop_rgba(p, 0.4, R, G, B, a * 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, R, G, B, 0);
    cairo_save(cr);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
}

void Star(cairo_t* cr, double cx, double cy, double r, int points, double inner) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Steps half a point at a time from straight up; with 5 points that is 36 degrees, odd
        // steps using the inner radius.
        double a = -M_PI / 2 + i * M_PI / points;
        double rr = (i % 2) ? r * inner : r;
        double x = cx + std::cos(a) * rr, y = cy + std::sin(a) * rr;
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void UseFont(cairo_t* cr, const Font& f) {
    cairo_select_font_face(cr, f.family, CAIRO_FONT_SLANT_NORMAL,
                           f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f.size);
}

double TextWidth(cairo_t* cr, const Font& f, const std::string& s) {
    cairo_save(cr);
    UseFont(cr, f);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    // The advance includes side bearings and trailing spaces, so it can differ from the width of
    // the visible ink.
    return e.x_advance;
}

namespace {
// Baseline origin that centres the ink of `s` on (cx, cy).
void CentredOrigin(cairo_t* cr, const std::string& s, double cx, double cy, double* x, double* y) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Font extents don't depend on the string, so labels in one font share a baseline. An ascent
    // of 20 gives a capital height of 14.4 and a baseline 7.2 below cy. The font must already be
    // selected.
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    *x = cx - e.x_advance / 2;
    // Centre on the capital height so labels with and without descenders line up.
    double cap = fe.ascent * 0.72;
    *y = cy + cap / 2;
}
}  // namespace

void TextCentered(cairo_t* cr, const Font& f, const std::string& s, double cx, double cy,
                  std::uint32_t rgb, double alpha) {
    cairo_save(cr);
    UseFont(cr, f);
    double x, y;
    CentredOrigin(cr, s, cx, cy, &x, &y);
    SetColor(cr, rgb, alpha);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void TextLeft(cairo_t* cr, const Font& f, const std::string& s, double x, double baseline,
              std::uint32_t rgb, double alpha) {
    cairo_save(cr);
    UseFont(cr, f);
    SetColor(cr, rgb, alpha);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void TextOutlined(cairo_t* cr, const Font& f, const std::string& s, double cx, double cy,
                  std::uint32_t fill, std::uint32_t outline, double outlineWidth) {
    cairo_save(cr);
    UseFont(cr, f);
    double x, y;
    CentredOrigin(cr, s, cx, cy, &x, &y);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    SetColor(cr, outline, 0.95);
    cairo_set_line_width(cr, outlineWidth);
    // The fill goes on top and covers the inner half of this stroke, so about half of outlineWidth
    // shows around the letters.
    cairo_stroke_preserve(cr);
    SetColor(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

Font FitFont(cairo_t* cr, Font f, const std::string& s, double maxWidth) {
    while (f.size > 6 && TextWidth(cr, f, s) > maxWidth) f.size -= 0.5;
    // The text may still be too wide here, because shrinking stops once the size is 6 or less.
    return f;
}

// Zero would map to zero for good, which is why the constructor replaces a zero seed with 1. Seed
// 1 first yields 270369.
std::uint32_t Rng::Next() {
    // xorshift32: small, fast and the same everywhere.
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
}
// Keeps the top 24 bits and divides by 2^24, so the result can be 0 but stays below 1.
double Rng::Unit() { return (Next() >> 8) / 16777216.0; }
double Rng::Range(double a, double b) { return a + (b - a) * Unit(); }

}  // namespace assets
