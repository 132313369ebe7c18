// Scenery: the night sky, hills, chapel, trees and graves of the menu
// backdrop and of the endless game band, the platforms, the graves, the
// loading screen and the particle picture.
#include <cmath>

#include "assetgen/art.h"

namespace assets {

namespace {

// One full turn in radians; Hills uses it to turn a distance in pixels into a phase.
constexpr double kTau = 2 * M_PI;

// Paints only down to `h`, which the callers set below the horizon: in the 600-pixel scenes the
// sky ends at 480 and Ground starts at 468, so no bare strip shows between them.
void Sky(cairo_t* cr, int w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    FillGradient(cr, 0, 0, 0, h, {{0, pal::kNight}, {0.6, pal::kSky}, {1, pal::kDusk}});
}

// Stars over [x0, x0 + w); `period` > 0 repeats them so a band joins end to start.
void Stars(cairo_t* cr, double x0, double w, double maxY, int count, std::uint32_t seed,
           double period = 0) {
    // A generator local to the call makes the star field depend only on the arguments, so the same
    // seed gives the same sky on each run.
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // Position, size and brightness are drawn before the shift loop, so the copies of a star
        // are identical. Drawing them inside it would make the two ends of a band differ.
        double x = x0 + rng.Unit() * w, y = rng.Unit() * maxY;
        double r = 0.5 + rng.Unit() * 1.1, a = 0.35 + rng.Unit() * 0.6;
        for (double shift : {-period, 0.0, period}) {
            if (shift != 0 && period == 0) continue;
            Ellipse(cr, x + shift, y, r, r);
            SetColor(cr, pal::kMoon, a);
            cairo_fill(cr);
            // The radius is 0.5 plus 1.1 times a draw, so only a draw above about 0.73 gives a
            // star large enough for a halo.
            if (r > 1.3) Glow(cr, x + shift, y, r * 4, pal::kMoonGlow, 0.25);
        }
    }
}

// Paints back to front: a wide halo, a tighter one, the disc, then the craters. All sizes are
// multiples of `r`, so the moon scales as a whole.
void Moon(cairo_t* cr, double x, double y, double r) {
    Glow(cr, x, y, r * 4, pal::kMoonGlow, 0.35);
    Glow(cr, x, y, r * 1.8, pal::kMoon, 0.35);
    Ellipse(cr, x, y, r, r);
    // The inner circle sits 0.3 r up and to the left of the centre, which puts the white highlight
    // there and lets the disc darken towards the lower right.
    cairo_pattern_t* g = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, 0xc9 / 255.0, 0xd2 / 255.0, 0xf0 / 255.0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Each crater is an x offset, a y offset and a radius, in fractions of the moon's radius.
    // Offset length plus radius must stay below 1 or the crater spills over the rim; the largest
    // here is about 0.6.
    const double craters[][3] = {{-0.3, -0.2, 0.18}, {0.25, 0.15, 0.22}, {-0.1, 0.4, 0.12},
                                 {0.35, -0.35, 0.1}};
    for (auto& c : craters) {
        Ellipse(cr, x + c[0] * r, y + c[1] * r, c[2] * r, c[2] * r);
        SetColor(cr, 0x9aa3c4, 0.35);
        cairo_fill(cr);
    }
}

// A hill line made of whole sine periods of `period`, so it joins seamlessly.
void Hills(cairo_t* cr, double w, double baseY, double amp, double period, double phase,
           std::uint32_t rgb, double bottom) {
    cairo_move_to(cr, 0, bottom);
    // Running to w + 4 makes the last sample land on or past the right edge whatever the width:
    // for 3191 it is at 3192.
    for (double x = 0; x <= w + 4; x += 4) {
        double t = kTau * x / period;
        // The multipliers 2, 5 and 11 must stay whole numbers, or the line would not return to its
        // starting height after one period. The weights add up to 1, so the line stays within
        // `amp` of baseY: 390 with 55 keeps it between 335 and 445.
        double y = baseY - amp * (0.55 * std::sin(2 * t + phase) + 0.3 * std::sin(5 * t + phase * 2) +
                                  0.15 * std::sin(11 * t + phase * 3));
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, w, bottom);
    cairo_close_path(cr);
    SetColor(cr, rgb);
    cairo_fill(cr);
}

// Draws one limb and then calls itself from its tip with shorter, thinner limbs until depth
// reaches 0. The generator is shared by reference through the whole tree, so one extra draw
// anywhere changes all the branches after it.
void Branch(cairo_t* cr, Rng& rng, double x, double y, double angle, double len, double width,
            int depth, std::uint32_t rgb) {
    double x1 = x + std::cos(angle) * len, y1 = y + std::sin(angle) * len;
    Limb(cr, x, y, x1, y1, width, rgb);
    if (depth == 0) return;
    int n = 2 + static_cast<int>(rng.Unit() * 2);
    for (int i = 0; i < n; ++i) {
        // The child's direction is relative to its parent's, so bends add up and outer twigs can
        // point sideways or down.
        double a = angle + rng.Range(-0.9, 0.9);
        Branch(cr, rng, x1, y1, a, len * rng.Range(0.55, 0.75), width * 0.62, depth - 1, rgb);
    }
}

void DeadTree(cairo_t* cr, double x, double baseY, double height, std::uint32_t seed,
              std::uint32_t rgb) {
    Rng rng(seed);
    // y grows downwards, so minus a quarter turn points up. `height` is a scale, not a limit: at
    // 190 the trunk is 85.5 long and 13.3 wide, and after four steps of 0.62 the twigs are about 2
    // wide.
    Branch(cr, rng, x, baseY, -M_PI / 2 + rng.Range(-0.15, 0.15), height * 0.45, height * 0.07, 4,
           rgb);
    // Roots.
    Limb(cr, x - height * 0.08, baseY, x + height * 0.08, baseY, height * 0.06, rgb);
}

// Offsets are in units of `s` from a point on the ground line that is not the middle: the building
// reaches from x - 50 s to x + 62 s, and its cross to 190 s above baseY.
void Chapel(cairo_t* cr, double x, double baseY, double s, std::uint32_t rgb, bool litWindow) {
    cairo_move_to(cr, x - 50 * s, baseY);
    cairo_line_to(cr, x - 50 * s, baseY - 60 * s);
    cairo_line_to(cr, x - 5 * s, baseY - 95 * s);
    cairo_line_to(cr, x + 40 * s, baseY - 60 * s);
    cairo_line_to(cr, x + 40 * s, baseY);
    cairo_close_path(cr);
    // Tower with a spire.
    cairo_rectangle(cr, x + 30 * s, baseY - 110 * s, 28 * s, 110 * s);
    // Nave, tower and spire form one path with a single fill. All three run clockwise on the
    // screen, so under cairo's default winding rule the strip where nave and tower overlap stays
    // filled.
    cairo_move_to(cr, x + 26 * s, baseY - 110 * s);
    cairo_line_to(cr, x + 44 * s, baseY - 170 * s);
    cairo_line_to(cr, x + 62 * s, baseY - 110 * s);
    cairo_close_path(cr);
    SetColor(cr, rgb);
    cairo_fill(cr);
    // The cross starts 2 s below the spire's tip, so the two join without a gap.
    Limb(cr, x + 44 * s, baseY - 168 * s, x + 44 * s, baseY - 190 * s, 2.5 * s, rgb);
    Limb(cr, x + 37 * s, baseY - 182 * s, x + 51 * s, baseY - 182 * s, 2.5 * s, rgb);
    if (litWindow) {
        Glow(cr, x + 44 * s, baseY - 80 * s, 22 * s, pal::kAmber, 0.45);
        RoundRect(cr, x + 39 * s, baseY - 90 * s, 10 * s, 18 * s, 5 * s);
        SetColor(cr, pal::kAmber);
        cairo_fill(cr);
        RoundRect(cr, x - 20 * s, baseY - 50 * s, 12 * s, 20 * s, 6 * s);
        SetColor(cr, pal::kAmber, 0.8);
        cairo_fill(cr);
    }
}

void Fence(cairo_t* cr, double x0, double x1, double baseY, double height, std::uint32_t rgb) {
    Limb(cr, x0, baseY - height * 0.25, x1, baseY - height * 0.25, 2, rgb);
    Limb(cr, x0, baseY - height * 0.8, x1, baseY - height * 0.8, 2, rgb);
    // Pickets stand 0.28 of the height apart, counted from x0: a height of 34 gives 9.52 pixels.
    // The points rise 7 pixels above `height`.
    for (double x = x0; x <= x1; x += height * 0.28) {
        Limb(cr, x, baseY, x, baseY - height, 2.2, rgb);
        cairo_move_to(cr, x - 3, baseY - height);
        cairo_line_to(cr, x, baseY - height - 7);
        cairo_line_to(cr, x + 3, baseY - height);
        cairo_close_path(cr);
        SetColor(cr, rgb);
        cairo_fill(cr);
    }
}

// A headstone standing on baseY. Style 0: round top, 1: cross, 2: obelisk, 3: slab.
void Headstone(cairo_t* cr, double cx, double baseY, double w, double h, int style,
               double light) {
    std::uint32_t body = Mix(pal::kStoneDark, pal::kStone, light);
    std::uint32_t edge = Mix(pal::kStone, pal::kStoneLight, light);
    // Drops any path left by the caller, which would otherwise be filled and outlined along with
    // the stone.
    cairo_new_path(cr);
    switch (style) {
    case 0:
        cairo_move_to(cr, cx - w / 2, baseY);
        // The sides stop half a width below the top, where the arc takes over. With baseY 120, w
        // 70 and h 108 the arc's centre is at y 47 and its top at 12, exactly h above the base.
        cairo_line_to(cr, cx - w / 2, baseY - h + w / 2);
        cairo_arc(cr, cx, baseY - h + w / 2, w / 2, M_PI, 2 * M_PI);
        cairo_line_to(cr, cx + w / 2, baseY);
        cairo_close_path(cr);
        break;
    case 1: {
        double t = w * 0.3;
        cairo_rectangle(cr, cx - t / 2, baseY - h, t, h);
        cairo_rectangle(cr, cx - w / 2, baseY - h * 0.72, w, t);
        break;
    }
    case 2:
        cairo_move_to(cr, cx - w / 2, baseY);
        cairo_line_to(cr, cx - w * 0.3, baseY - h * 0.85);
        cairo_line_to(cr, cx, baseY - h);
        cairo_line_to(cr, cx + w * 0.3, baseY - h * 0.85);
        cairo_line_to(cr, cx + w / 2, baseY);
        cairo_close_path(cr);
        break;
    default:
        RoundRect(cr, cx - w / 2, baseY - h, w, h, w * 0.12);
        break;
    }
    // Style 1 is two overlapping rectangles. The winding rule fills their crossing, where the
    // even-odd rule would leave a hole.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    SetColor(cr, body);
    // Keeps the path, because the outline below strokes the same shape.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    SetColor(cr, pal::kInk, 0.9);
    cairo_stroke(cr);
    // Moonlit left edge.
    if (style == 0 || style == 3) {
        // Only these two styles have an upright left side for the highlight to follow; on the
        // cross or the tapering obelisk it would run outside the stone.
        Limb(cr, cx - w / 2 + 3, baseY - 4, cx - w / 2 + 3, baseY - h + w * 0.35, 2.5, edge, 0.8);
    }
}

void Grass(cairo_t* cr, double x0, double x1, double baseY, double height, std::uint32_t seed,
           std::uint32_t rgb) {
    // Each call starts its own generator, so calls with the same seed, height and length grow the
    // same blades. GameBackPack relies on this when it repeats a strip one period away.
    Rng rng(seed);
    for (double x = x0; x < x1; x += 2.5 + rng.Unit() * 3) {
        double hh = height * (0.4 + rng.Unit() * 0.6);
        double lean = rng.Range(-4, 4);
        cairo_move_to(cr, x - 1.5, baseY);
        cairo_line_to(cr, x + lean, baseY - hh);
        cairo_line_to(cr, x + 1.5, baseY);
        cairo_close_path(cr);
        SetColor(cr, rgb);
        cairo_fill(cr);
    }
}

// Covers everything already painted below topY, so what is drawn before it looks sunk behind the
// horizon and what is drawn after it stands in front.
void Ground(cairo_t* cr, double w, double topY, double h) {
    cairo_rectangle(cr, 0, topY, w, h - topY);
    FillGradient(cr, 0, topY, 0, h, {{0, 0x1d2c2e}, {0.45, 0x1a1b24}, {1, 0x0a0a10}});
}

void Mist(cairo_t* cr, double cx, double cy, double rx, double ry, double a) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // A round glow of radius `ry` is stretched sideways into an ellipse: 260 by 26 gives a factor
    // of 10. The translation comes first so that the stretch is about the mist's own centre; `ry`
    // must not be zero.
    cairo_scale(cr, rx / ry, 1.0);
    Glow(cr, 0, 0, ry, 0xc8d4ff, a);
    cairo_restore(cr);
}

void Title(cairo_t* cr, double cx, double cy, double size) {
    Font f{"DejaVu Serif", size, true};
    Glow(cr, cx, cy, size * 2.2, pal::kMoonGlow, 0.18);
    TextOutlined(cr, f, "Brimhollow", cx, cy, pal::kMoon, pal::kInk, size / 9);
    Font sub{"DejaVu Serif", size * 0.3, false};
    // The subtitle follows the title's size: at 46 it is 13.8 high and 34.5 lower, at 72 it is
    // 21.6 high and 54 lower.
    TextCentered(cr, sub, "~ night of the restless dead ~", cx, cy + size * 0.75, pal::kAmber, 0.9);
}

}  // namespace

// Paints from far to near, so the order of the calls is the depth of the scene. The fence stands
// at 0.8 h but is drawn before the ground, which starts at 0.78 h and hides its foot.
Image NightScene(int w, int h, bool withTitle) {
    Image img(w, h);
    cairo_t* cr = img.cr();
    Sky(cr, w, h * 0.8);
    Stars(cr, 0, w, h * 0.6, 140, 11);
    Moon(cr, w * 0.7, h * 0.23, 46);
    Hills(cr, w, h * 0.66, 40, w, 0.5, pal::kHill, h);
    Chapel(cr, w * 0.18, h * 0.7, 1.0, 0x0b1026, true);
    DeadTree(cr, w * 0.92, h * 0.78, 190, 5, 0x090c1a);
    DeadTree(cr, w * 0.42, h * 0.75, 120, 9, 0x0c1022);
    Fence(cr, 0, w, h * 0.8, 34, 0x0b0e1c);
    Ground(cr, w, h * 0.78, h);
    Grass(cr, 0, w, h * 0.785, 10, 3, 0x1d3030);
    // Positions and sizes are in pixels for a scene 800 wide, unlike the other parts, which are
    // placed by fractions of w and h. The last field is Headstone's style.
    const struct { double x, w, h; int s; } graves[] = {
        {40, 40, 62, 0}, {130, 34, 70, 1}, {215, 44, 54, 3}, {300, 30, 78, 2}, {390, 42, 60, 0},
        {520, 36, 66, 1}, {640, 46, 58, 0}, {740, 34, 74, 2}};
    for (auto& g : graves) Headstone(cr, g.x, h * 0.9, g.w, g.h, g.s, 0.6);
    // Starts slightly below the stones' base at 0.9 h and is drawn after them, so the blades cover
    // their feet.
    Grass(cr, 0, w, h * 0.905, 14, 8, 0x142424);
    Mist(cr, w * 0.3, h * 0.9, w * 0.45, 40, 0.18);
    Mist(cr, w * 0.75, h * 0.93, w * 0.35, 30, 0.15);
    if (withTitle) Title(cr, w * 0.26, h * 0.085, 46);
    return img;
}

Images BackgroundPack() {
    Images out;
    {   // D1: a lantern's flicker on the nearest grave.
        Image img(115, 100);
        cairo_t* cr = img.cr();
        Glow(cr, 60, 48, 50, pal::kAmber, 0.55);
        Glow(cr, 60, 48, 14, 0xfff2c0, 0.9);
        out.push_back(std::move(img));
    }
    {   // D2: a drifting band of mist.
        Image img(304, 92);
        cairo_t* cr = img.cr();
        // The three banks span x 0 to 220, 100 to 300 and 12 to 292, so they overlap into one band
        // and stay inside the 304-pixel picture.
        Mist(cr, 110, 50, 110, 30, 0.45);
        Mist(cr, 200, 56, 100, 26, 0.40);
        Mist(cr, 152, 44, 140, 18, 0.30);
        out.push_back(std::move(img));
    }
    {   // D3: will-o'-the-wisps low over the ground.
        Image img(212, 47);
        cairo_t* cr = img.cr();
        const double wisps[][2] = {{24, 26}, {70, 18}, {112, 30}, {150, 16}, {190, 28}};
        for (auto& p : wisps) {
            Glow(cr, p[0], p[1], 14, pal::kGhost, 0.6);
            Glow(cr, p[0], p[1], 4, 0xeafff4, 1.0);
        }
        out.push_back(std::move(img));
    }
    out.push_back(NightScene(800, 600, true));
    return out;
}

Images GameBackPack() {
    // One band of 4 x 797 pixels drawn with whole periods, cut into four
    // 800-pixel panels 797 apart, so panel 4 joins panel 1 again.
    const int period = 4 * 797;
    // Panel 4 starts at 3 * 797 = 2391 and needs 800 columns, up to 3191, which is the period of
    // 3188 plus 3. Those three extra columns must show the same as columns 0 to 2.
    Image band(period + 3, 600);
    cairo_t* cr = band.cr();
    Sky(cr, band.w(), 480);
    Stars(cr, 0, period, 330, 520, 21, period);
    // Drawn once, without `each`: its widest glow reaches 176 pixels, from x 384 to 736, and so
    // touches neither end of the band.
    Moon(cr, 560, 190, 44);
    Hills(cr, band.w(), 390, 55, period, 0.3, 0x111a3a, 600);
    // Half the period still fits a whole number of times into the band, so this nearer range joins
    // up as well.
    Hills(cr, band.w(), 430, 35, period / 2.0, 1.7, pal::kHill, 600);
    // Draws an item at its place and one period to either side, so that whatever hangs over one
    // end of the band also appears at the other. Anything that varies along the band and can reach
    // an end has to go through this.
    auto each = [&](double x, auto&& draw) {
        // The same order at both ends, so overlapping strokes blend alike across the join.
        for (double s : {-static_cast<double>(period), 0.0, static_cast<double>(period)}) draw(x + s);
    };
    each(1250, [&](double x) { Chapel(cr, x, 440, 1.1, 0x0a0e22, true); });
    each(2700, [&](double x) { Chapel(cr, x, 445, 0.8, 0x0a0e22, false); });
    const double trees[] = {180, 900, 1700, 2250, 3000};
    for (int i = 0; i < 5; ++i)
        each(trees[i], [&](double x) { DeadTree(cr, x, 470, 150 + 30 * (i % 3), 40 + i, 0x080b18); });
    Ground(cr, band.w(), 468, 600);
    each(0, [&](double x) { Fence(cr, x, x + period, 480, 30, 0x0b0e1c); });
    // Far graves between the fence and the path, and the path itself.
    Rng rng(77);
    for (int i = 0; i < 40; ++i) {
        double x = rng.Unit() * period;
        double w = 14 + rng.Unit() * 10, hh = 18 + rng.Unit() * 16;
        int style = static_cast<int>(rng.Unit() * 4);
        each(x, [&](double xx) { Headstone(cr, xx, 494, w, hh, style, 0.2); });
    }
    each(0, [&](double x) { Grass(cr, x, x + period, 492, 9, 5, 0x1d3232); });
    cairo_rectangle(cr, 0, 528, band.w(), 40);
    SetColor(cr, 0x2a2733, 0.55);
    cairo_fill(cr);
    for (int i = 0; i < 160; ++i) {  // pebbles along the path
        double x = rng.Unit() * period, y = 530 + rng.Unit() * 36, r = 2 + rng.Unit() * 2;
        each(x, [&](double xx) {
            Ellipse(cr, xx, y, r, 1.2);
            SetColor(cr, 0x4a4658, 0.7);
            cairo_fill(cr);
        });
    }
    each(0, [&](double x) { Grass(cr, x, x + period, 600, 18, 6, 0x101c1c); });
    // The first bank is centred at 120 and reaches from -140 to 380; its copy one period on covers
    // 3048 onwards and fills the right end to match.
    for (int i = 0; i < 8; ++i) {
        double x = i * period / 8.0 + 120;
        each(x, [&](double xx) { Mist(cr, xx, 505, 260, 26, 0.12); });
    }
    // Cairo must finish any pending drawing on the band before its surface is read as a source for
    // the panels.
    cairo_surface_flush(band.surface());

    Images out;
    for (int n = 0; n < 4; ++n) {
        Image panel(800, 600);
        // Moves the band left so that its column 797 n lands on the panel's column 0. Neighbouring
        // panels therefore share three columns, and panel 4 ends on column 3190, the band's last.
        cairo_set_source_surface(panel.cr(), band.surface(), -797.0 * n, 0);
        cairo_paint(panel.cr());
        out.push_back(std::move(panel));
    }
    return out;
}

Images PlatformsPack() {
    Images out;
    {   // Small ledge: the walking surface is the top edge.
        Image img(189, 75);
        cairo_t* cr = img.cr();
        // The jagged rock goes first; the stone cap is painted over its straight top edge
        // afterwards.
        cairo_move_to(cr, 8, 6);
        cairo_line_to(cr, 181, 6);
        cairo_line_to(cr, 168, 30);
        cairo_line_to(cr, 140, 44);
        cairo_line_to(cr, 118, 72);
        cairo_line_to(cr, 100, 50);
        cairo_line_to(cr, 80, 66);
        cairo_line_to(cr, 62, 42);
        cairo_line_to(cr, 36, 38);
        cairo_line_to(cr, 18, 26);
        cairo_close_path(cr);
        FillGradient(cr, 0, 6, 0, 72, {{0, 0x3b333a}, {1, 0x121018}}, true);
        InkOutline(cr, 2);
        // Stone cap with a moonlit edge, and hanging roots.
        RoundRect(cr, 4, 2, 181, 16, 5);
        SetColor(cr, pal::kStone);
        cairo_fill_preserve(cr);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        Limb(cr, 10, 4.5, 178, 4.5, 2, pal::kStoneLight);
        for (double x : {40.0, 75.0, 112.0, 150.0}) Limb(cr, x, 18, x + 6, 16 + 14, 1.5, pal::kInk);
        Grass(cr, 14, 176, 4, 7, 31, pal::kGrass);
        out.push_back(std::move(img));
    }
    {   // Crypt whose flat roof is the walking surface (107 px from the top).
        Image img(482, 435);
        cairo_t* cr = img.cr();
        // The crypt is measured from this height, so moving it moves urns, slab, columns and ivy
        // together, while the doorway and the base steps keep fixed positions.
        const double roof = 108;
        // Urns on the roof ends.
        for (double x : {36.0, 446.0}) {
            Ellipse(cr, x, roof - 20, 12, 16);
            cairo_rectangle(cr, x - 8, roof - 8, 16, 8);
            SetColor(cr, pal::kStone);
            cairo_fill(cr);
            Glow(cr, x, roof - 40, 16, pal::kGhost, 0.5);
        }
        // Body and columns.
        cairo_rectangle(cr, 36, roof + 24, 410, 435 - roof - 34);
        SetColor(cr, 0x24283a);
        cairo_fill(cr);
        for (double x : {56.0, 140.0, 342.0, 426.0}) {
            cairo_rectangle(cr, x - 14, roof + 24, 28, 435 - roof - 34);
            SetColor(cr, pal::kStone);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 2);
            SetColor(cr, pal::kInk);
            cairo_stroke(cr);
            Limb(cr, x - 9, roof + 30, x - 9, 420, 3, pal::kStoneLight, 0.6);
        }
        // Arched doorway with a faint light inside.
        cairo_move_to(cr, 196, 425);
        cairo_line_to(cr, 196, 290);
        // The arc begins at (196, 290), where the left side ended, and ends at (286, 290) above
        // the right side, so the outline is continuous with its top at y 245.
        cairo_arc(cr, 241, 290, 45, M_PI, 2 * M_PI);
        cairo_line_to(cr, 286, 425);
        cairo_close_path(cr);
        SetColor(cr, 0x07080f);
        cairo_fill(cr);
        Glow(cr, 241, 380, 60, pal::kGhost, 0.25);
        Limb(cr, 241, 250, 241, 425, 2, 0x1a1d2a);
        // Roof slab and pediment frieze.
        RoundRect(cr, 12, roof - 2, 458, 30, 4);
        SetColor(cr, pal::kStone);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        Limb(cr, 18, roof + 1, 464, roof + 1, 2.5, pal::kStoneLight);
        // These marks lie on the slab, between y 120 and 132, so they have to be drawn after its
        // fill.
        for (double x = 30; x < 460; x += 22) Limb(cr, x, roof + 12, x, roof + 24, 2, pal::kStoneDark);
        // Base steps.
        cairo_rectangle(cr, 24, 420, 434, 15);
        SetColor(cr, pal::kStoneDark);
        cairo_fill(cr);
        // Ivy on the left column.
        Rng rng(5);
        for (int i = 0; i < 40; ++i) {
            // The leaves stray up to 16 pixels from the column's centre line, while the column is
            // 14 wide on each side, so some hang over its edge.
            double y = roof + 30 + rng.Unit() * 230, x = 56 + rng.Range(-16, 16);
            Ellipse(cr, x, y, 4, 2.5);
            SetColor(cr, pal::kGrass, 0.9);
            cairo_fill(cr);
        }
        Grass(cr, 14, 468, roof - 1, 6, 33, pal::kGrass);
        out.push_back(std::move(img));
    }
    return out;
}

Images GravesPack() {
    Images out;
    {   // A single headstone with an engraved cross, bottom on the ground.
        Image img(103, 127);
        cairo_t* cr = img.cr();
        Ellipse(cr, 51.5, 120, 48, 7);
        SetColor(cr, 0x141b1c);
        cairo_fill(cr);
        Headstone(cr, 51.5, 120, 70, 108, 0, 0.7);
        Limb(cr, 51.5, 30, 51.5, 70, 5, pal::kStoneDark);
        Limb(cr, 38, 44, 65, 44, 5, pal::kStoneDark);
        TextCentered(cr, {"DejaVu Serif", 9, true}, "R.I.P.", 51.5, 88, pal::kStoneDark);
        Rng rng(3);
        for (int i = 0; i < 18; ++i) {  // moss
            Ellipse(cr, 22 + rng.Unit() * 22, 95 + rng.Unit() * 22, 3, 2);
            SetColor(cr, pal::kGrass, 0.8);
            cairo_fill(cr);
        }
        // Rooted 4 pixels below the stone's base and drawn last, so the grass hides the line where
        // stone meets ground.
        Grass(cr, 4, 99, 124, 12, 4, pal::kGrass);
        out.push_back(std::move(img));
    }
    {   // A fenced row of graves, wider than the screen.
        Image img(1055, 132);
        cairo_t* cr = img.cr();
        Fence(cr, 4, 1051, 118, 70, 0x1a1e2e);
        Rng rng(12);
        double x = 40;
        while (x < 1020) {
            double w = 32 + rng.Unit() * 26, hh = 50 + rng.Unit() * 60;
            int style = static_cast<int>(rng.Unit() * 4);
            Headstone(cr, x, 124, w, hh, style, 0.5 + rng.Unit() * 0.4);
            // `x` is a stone's centre. Widths run from 32 to 58, so even the narrowest stone
            // followed by the widest leaves 16 + 30 - 29 = 17 pixels between them.
            x += w + 30 + rng.Unit() * 50;
        }
        // The strip starts 2 pixels above the stones' base at 124 and is drawn after them, which
        // sets them into the ground.
        cairo_rectangle(cr, 0, 122, 1055, 10);
        SetColor(cr, 0x141b1c);
        cairo_fill(cr);
        Grass(cr, 0, 1055, 128, 14, 6, pal::kGrass);
        out.push_back(std::move(img));
    }
    return out;
}

Image LoadingPicture() {
    // Takes the scene without its title, because a larger centred one is drawn below, after the
    // darkening layer, and so keeps its full brightness.
    Image img = NightScene(800, 600, false);
    cairo_t* cr = img.cr();
    cairo_rectangle(cr, 0, 0, 800, 600);
    SetColor(cr, 0x000000, 0.35);
    cairo_fill(cr);
    Title(cr, 400, 200, 72);
    TextOutlined(cr, {"DejaVu Serif", 26, true}, "Loading...", 400, 470, pal::kBone, pal::kInk, 4);
    RoundRect(cr, 155, 494, 482, 74, 18);  // bed for the bar drawn over it
    SetColor(cr, pal::kInk, 0.7);
    cairo_fill(cr);
    return img;
}

Image ParticleBlob() {
    Image img(32, 32);
    cairo_t* cr = img.cr();
    // The fade ends at 15.5, half a pixel short of the picture's edge, so no hard border shows.
    // Beyond that radius the last stop continues, which leaves the corners fully transparent
    // although the whole surface is painted.
    cairo_pattern_t* g = cairo_pattern_create_radial(16, 16, 0, 16, 16, 15.5);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    return img;
}

}  // namespace assets
