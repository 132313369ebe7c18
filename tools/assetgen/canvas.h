// Drawing helpers over Cairo shared by every art family: an owned ARGB
// picture, colours of the one palette, shapes, text with DejaVu fonts.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace assets {

using Bytes = std::vector<std::uint8_t>;

// An ARGB32 picture with its drawing context.
class Image {
public:
    Image(int w, int h);
    ~Image();
    Image(Image&& o) noexcept;
    Image& operator=(Image&& o) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int w() const { return w_; }
    int h() const { return h_; }
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return s_; }

    Bytes Png() const;
    Image Mirrored() const;  // left-right mirror, pixel exact
    // Straight (not premultiplied) RGBA rows, top-down.
    std::vector<std::uint8_t> Rgba() const;

private:
    int w_ = 0, h_ = 0;
    cairo_surface_t* s_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// The palette: a moonlit night.
namespace pal {
inline constexpr std::uint32_t kNight = 0x070b1c;      // deepest sky
inline constexpr std::uint32_t kSky = 0x15204a;        // sky near the moon
inline constexpr std::uint32_t kDusk = 0x2b2f5e;       // horizon haze
inline constexpr std::uint32_t kMoon = 0xeef1ff;       // moon and highlights
inline constexpr std::uint32_t kMoonGlow = 0x9fb4ff;   // halo, cold light
inline constexpr std::uint32_t kHill = 0x0e1530;       // far silhouettes
inline constexpr std::uint32_t kEarth = 0x1a1b24;      // ground
inline constexpr std::uint32_t kGrass = 0x223a36;      // night grass
inline constexpr std::uint32_t kStone = 0x59607a;      // grave stone
inline constexpr std::uint32_t kStoneLight = 0x8e97b4; // lit stone edge
inline constexpr std::uint32_t kStoneDark = 0x2c3044;  // stone in shadow
inline constexpr std::uint32_t kWood = 0x5a3a22;
inline constexpr std::uint32_t kWoodLight = 0x8a5e36;
inline constexpr std::uint32_t kAmber = 0xffb347;      // candle light, labels
inline constexpr std::uint32_t kGold = 0xf2c94c;
inline constexpr std::uint32_t kBlood = 0xb3202a;
inline constexpr std::uint32_t kGhost = 0x8dffc4;      // ghostly green
inline constexpr std::uint32_t kViolet = 0x8a5cc7;     // witchcraft
inline constexpr std::uint32_t kBone = 0xe6dfc8;
inline constexpr std::uint32_t kInk = 0x05060c;        // outlines
}  // namespace pal

// Colour helpers. `Mix` blends two colours, t = 0 gives a.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t);
std::uint32_t Lighten(std::uint32_t c, double t);  // towards white
std::uint32_t Darken(std::uint32_t c, double t);   // towards black
void SetColor(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0);

// Fills the current path with a linear gradient from (x0, y0) to (x1, y1);
// `keepPath` leaves the path for an outline.
struct GradientStop {
    double at;
    std::uint32_t rgb;
    double alpha = 1.0;
};
void FillGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                  std::initializer_list<GradientStop> stops, bool keepPath = false);
// Strokes the current path in the outline ink.
void InkOutline(cairo_t* cr, double width, double alpha = 1.0);

// Shapes.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
// A thick stroke from (x0, y0) to (x1, y1) with round caps.
void Limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width,
          std::uint32_t rgb, double alpha = 1.0);
// A radial glow: `rgb` at alpha `a` in the centre fading to nothing at r.
void Glow(cairo_t* cr, double cx, double cy, double r, std::uint32_t rgb, double a);
void Star(cairo_t* cr, double cx, double cy, double r, int points, double inner);

// Text. Families: "DejaVu Sans", "DejaVu Sans Condensed", "DejaVu Serif",
// "DejaVu Sans Mono". Positions are the text's centre (Centered) or its
// left end on the baseline (Left).
struct Font {
    const char* family = "DejaVu Serif";
    double size = 20;
    bool bold = true;
};
void UseFont(cairo_t* cr, const Font& f);
double TextWidth(cairo_t* cr, const Font& f, const std::string& s);
void TextCentered(cairo_t* cr, const Font& f, const std::string& s, double cx, double cy,
                  std::uint32_t rgb, double alpha = 1.0);
void TextLeft(cairo_t* cr, const Font& f, const std::string& s, double x, double baseline,
              std::uint32_t rgb, double alpha = 1.0);
// Centred text with a dark outline so it reads on any backdrop.
void TextOutlined(cairo_t* cr, const Font& f, const std::string& s, double cx, double cy,
                  std::uint32_t fill, std::uint32_t outline, double outlineWidth);
// Shrinks the font until `s` fits in `maxWidth`.
Font FitFont(cairo_t* cr, Font f, const std::string& s, double maxWidth);

// Deterministic pseudo-random numbers for scattering details.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : s_(seed ? seed : 1u) {}
    std::uint32_t Next();
    double Unit();                       // 0..1
    double Range(double a, double b);    // a..b
private:
    std::uint32_t s_;
};

}  // namespace assets
