// The heads-up display: the panel across the top with sockets where the game
// draws the lives and health pictures, the ammunition and score digits and
// the clock; the health and lives pictures; the digits; the bonuses.
#include <cmath>

#include "assetgen/art.h"

namespace assets {

namespace {

// Panel pixels are screen pixels + (7, 5): the panel is drawn at (-7, -5).
constexpr double kPx = 7, kPy = 5;

// Dark backing for digits the game draws later. The 2 px border is centred on the edge, so it
// reaches 1 px outside the given rectangle.
void Plate(cairo_t* cr, double x, double y, double w, double h) {
    RoundRect(cr, x, y, w, h, 7);
    SetColor(cr, 0x06070d, 0.92);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    SetColor(cr, pal::kStoneLight, 0.8);
    cairo_stroke(cr);
}

// Paints a stone disc of radius r + 6 and then the dark well of radius r over it, which leaves a 6
// px rim showing. Callers must allow for the rim: the lives socket, r = 46 at panel y 57, spans y
// 5 to 109 of a panel 110 px high.
void Socket(cairo_t* cr, double cx, double cy, double r) {
    Ellipse(cr, cx, cy, r + 6, r + 6);
    SetColor(cr, pal::kStone);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    Ellipse(cr, cx, cy, r, r);
    SetColor(cr, 0x0a0c16);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetColor(cr, pal::kGold, 0.8);
    cairo_stroke(cr);
}

// Only lays down the path, mirrored about cx; the caller fills, clips or strokes it. It starts
// with a new path, so any path the caller has not painted yet is lost. The lower tip lies at cy +
// 0.9 s and the notch at cy - 0.35 s.
void Heart(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.3, cy + s * 0.1, cx - s * 0.9, cy - s * 1.0, cx, cy - s * 0.35);
    cairo_curve_to(cr, cx + s * 0.9, cy - s * 1.0, cx + s * 1.3, cy + s * 0.1, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

// Hourglass for the clock.
void Hourglass(cairo_t* cr, double cx, double cy, double s) {
    // The outline passes through the centre twice, so one path makes both bulbs, meeting at (cx,
    // cy).
    cairo_move_to(cr, cx - s, cy - s * 1.3);
    cairo_line_to(cr, cx + s, cy - s * 1.3);
    cairo_line_to(cr, cx, cy);
    cairo_line_to(cr, cx + s, cy + s * 1.3);
    cairo_line_to(cr, cx - s, cy + s * 1.3);
    cairo_line_to(cr, cx, cy);
    cairo_close_path(cr);
    SetColor(cr, pal::kMoonGlow, 0.4);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetColor(cr, pal::kBone);
    cairo_stroke(cr);
    // The sand is a separate triangle in the lower bulb. It is painted after the glass so that it
    // stays bright, and before the wooden bars, which cover its base.
    cairo_move_to(cr, cx - s * 0.6, cy + s * 1.25);
    cairo_line_to(cr, cx + s * 0.6, cy + s * 1.25);
    cairo_line_to(cr, cx, cy + s * 0.4);
    cairo_close_path(cr);
    SetColor(cr, pal::kGold);
    cairo_fill(cr);
    Limb(cr, cx - s * 1.2, cy - s * 1.35, cx + s * 1.2, cy - s * 1.35, 2.5, pal::kWoodLight);
    Limb(cr, cx - s * 1.2, cy + s * 1.35, cx + s * 1.2, cy + s * 1.35, 2.5, pal::kWoodLight);
}

}  // namespace

// A wooden stake pointing right, centred on (cx, cy), `len` long.
void Stake(cairo_t* cr, double cx, double cy, double len, double thick) {
    // The shaft keeps its full thickness up to the last 28% of the length, which tapers to the
    // point. At length 44 the taper takes 12.3 px.
    const double x0 = cx - len / 2, x1 = cx + len / 2;
    cairo_move_to(cr, x0, cy - thick / 2);
    cairo_line_to(cr, x1 - len * 0.28, cy - thick / 2);
    cairo_line_to(cr, x1, cy);
    cairo_line_to(cr, x1 - len * 0.28, cy + thick / 2);
    cairo_line_to(cr, x0, cy + thick / 2);
    cairo_close_path(cr);
    SetColor(cr, pal::kWoodLight);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    // The highlight stops at 30% from the tip, just short of the taper, so it stays on the shaft.
    Limb(cr, x0 + 2, cy - thick * 0.2, x1 - len * 0.3, cy - thick * 0.2, thick * 0.18, 0xc08a52);
    // Binding near the back end.
    Limb(cr, x0 + len * 0.12, cy - thick / 2, x0 + len * 0.12, cy + thick / 2, 2, pal::kBone);
}

// The hero's face under his wide hat, for the lives pictures and the life bonus.
void HeroHead(cairo_t* cr, double cx, double cy, double s) {
    // Painted back to front: face, eyes and mouth, then the hat over the top of the head. Lengths
    // scale with s, but the outline width does not, so a small head looks relatively bolder.
    Ellipse(cr, cx, cy + s * 0.1, s * 0.42, s * 0.5);
    SetColor(cr, 0xe9c8a4);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    Ellipse(cr, cx - s * 0.16, cy + s * 0.05, s * 0.06, s * 0.08);
    Ellipse(cr, cx + s * 0.16, cy + s * 0.05, s * 0.06, s * 0.08);
    SetColor(cr, pal::kInk);
    cairo_fill(cr);
    Limb(cr, cx - s * 0.12, cy + s * 0.32, cx + s * 0.12, cy + s * 0.32, s * 0.05, 0x7a4a3a);
    // Hat: brim and crown.
    Ellipse(cr, cx, cy - s * 0.3, s * 0.8, s * 0.14);
    SetColor(cr, 0x2a1f1c);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    RoundRect(cr, cx - s * 0.38, cy - s * 0.78, s * 0.76, s * 0.5, s * 0.12);
    SetColor(cr, 0x2a1f1c);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    // The band lies inside the crown, which runs from cy - 0.78 s to cy - 0.28 s, and has to
    // follow it or the crown's fill would hide it.
    cairo_rectangle(cr, cx - s * 0.38, cy - s * 0.42, s * 0.76, s * 0.1);
    SetColor(cr, pal::kBlood);
    cairo_fill(cr);
}

// Returns six pictures in the manifest's order: the panel first, then the hearts, so entry i from
// 1 to 5 stands for health 6 - i.
Images InterfacePack() {
    Images out;
    {
        Image img(814, 110);
        cairo_t* cr = img.cr();
        // Stone bar with a carved lower edge.
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 814, 0);
        cairo_line_to(cr, 814, 62);
        // Walks the lower edge from right to left, dipping to 66 and coming back to 62 every 37
        // px. As 814 is 22 times 37, x lands exactly on 0; that last step runs off the left side,
        // where it can't be seen.
        for (double x = 814; x >= 0; x -= 37) {
            cairo_line_to(cr, x - 18, 66);
            cairo_line_to(cr, x - 37, 62);
        }
        cairo_close_path(cr);
        FillGradient(cr, 0, 0, 0, 66, {{0, 0x3a4058}, {1, 0x1c2030}}, true);
        InkOutline(cr, 3);
        Limb(cr, 8, 6, 806, 6, 1.5, pal::kStoneLight, 0.6);
        // Lives medallion at screen (100, 52), health socket at (195, 52).
        Socket(cr, 100 + kPx, 52 + kPy, 46);
        Socket(cr, 195 + kPx, 52 + kPy, 32);
        // Ammunition: a stake beside the plate for the digits around screen (335, 21).
        Stake(cr, 255 + kPx, 21 + kPy, 44, 9);
        // The plate is centred on the digits: 293 + 84 / 2 = 335 and 6 + 31 / 2 = 21.5 in screen
        // pixels. If the game's digits move, this rectangle has to move with them.
        Plate(cr, 293 + kPx, 6 + kPy, 84, 31);
        // Score: label and plate for digits around screen (520, 27).
        TextCentered(cr, {"DejaVu Serif", 14, true}, "SCORE", 425 + kPx, 27 + kPy, pal::kAmber);
        Plate(cr, 456 + kPx, 12 + kPy, 136, 31);
        // Clock: plate for the printed time at screen (702, 30) and an hourglass.
        Hourglass(cr, 680 + kPx, 40 + kPy, 8);
        // The printed time starts 7 px right of and 5 px below this plate's corner.
        Plate(cr, 695 + kPx, 25 + kPy, 95, 32);
        out.push_back(std::move(img));
    }
    // Health 5 down to 1: a heart filled to the health left.
    for (int h = 5; h >= 1; --h) {
        Image img(61, 63);
        cairo_t* cr = img.cr();
        const double cx = 30.5, cy = 33, s = 24;
        Heart(cr, cx, cy, s);
        SetColor(cr, 0x2a0a10);
        cairo_fill(cr);
        double top = cy - s * 1.0, bottom = cy + s * 0.9;
        double level = bottom - (bottom - top) * h / 5.0;
        // The saved state is the one without a clip, so that the restore below lets the outline
        // and pips draw freely again.
        cairo_save(cr);
        Heart(cr, cx, cy, s);
        // Clipping keeps both the fill rectangle and the shine inside the heart. It also uses up
        // the path, which is why the heart is laid down again for the outline.
        cairo_clip(cr);
        cairo_rectangle(cr, 0, level, 61, 63 - level);
        // At 2 and 1 health the red is mixed with amber, so low health also differs in colour.
        std::uint32_t fill = h >= 3 ? pal::kBlood : Mix(pal::kBlood, pal::kAmber, 0.35);
        SetColor(cr, fill);
        cairo_fill(cr);
        Glow(cr, cx - 8, cy - 10, 14, 0xffffff, 0.35);
        cairo_restore(cr);
        // Drawn after the restore because half of the stroke's width falls outside the heart and
        // the clip would cut it off.
        Heart(cr, cx, cy, s);
        cairo_set_line_width(cr, 2.5);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        // Five pips under the heart.
        for (int i = 0; i < 5; ++i) {
            // The pips run from x = 14 to 47, so the middle one sits at 30.5, right under the
            // heart's centre.
            Ellipse(cr, 14 + i * 8.25, 58, 3, 3);
            // The first h pips are lit: health 2 lights pips 0 and 1 and leaves three dark.
            SetColor(cr, i < h ? pal::kBlood : 0x2a0a10);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1);
            SetColor(cr, pal::kInk);
            cairo_stroke(cr);
        }
        out.push_back(std::move(img));
    }
    return out;
}

// Entry n - 1 shows n lives. The count is drawn last so that it stays readable over the head.
Images LifesPack() {
    Images out;
    for (int n = 1; n <= 3; ++n) {
        Image img(100, 100);
        cairo_t* cr = img.cr();
        Glow(cr, 50, 50, 44, pal::kMoonGlow, 0.25);
        HeroHead(cr, 50, 47, 44);
        TextOutlined(cr, {"DejaVu Serif", 24, true}, "x" + std::to_string(n), 50, 84, pal::kGold,
                     pal::kInk, 4);
        out.push_back(std::move(img));
    }
    return out;
}

// The digit is its own index in the pack. Each one is centred in an equal 25x25 cell, so narrow
// and wide digits take the same room.
Images NumbersPack() {
    Images out;
    for (int d = 0; d <= 9; ++d) {
        Image img(25, 25);
        TextOutlined(img.cr(), {"DejaVu Sans Condensed", 22, true}, std::to_string(d), 12.5, 12.5,
                     pal::kBone, pal::kInk, 3);
        out.push_back(std::move(img));
    }
    return out;
}

namespace {

// A flat coin seen at an angle: the darker ellipse below serves as its edge, and the face is
// raised by 0.12 r, about 1.6 px at radius 13.
void Coin(cairo_t* cr, double cx, double cy, double r) {
    Ellipse(cr, cx, cy, r, r * 0.45);
    SetColor(cr, 0xb8861b);
    cairo_fill(cr);
    Ellipse(cr, cx, cy - r * 0.12, r, r * 0.45);
    SetColor(cr, pal::kGold);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, 0x5a3a06);
    cairo_stroke(cr);
    Ellipse(cr, cx, cy - r * 0.12, r * 0.6, r * 0.25);
    SetColor(cr, 0xfff0a0, 0.8);
    cairo_stroke(cr);
}

Image Money(int points, int coins) {
    Image img(102, 75);
    cairo_t* cr = img.cr();
    Glow(cr, 51, 40, 46, pal::kGold, 0.3);
    // Seeding with the points gives each picture its own scatter and still the same one on every
    // run, which the byte-for-byte output depends on.
    Rng rng(points);
    for (int i = 0; i < coins; ++i) {
        // Coins fill rows of three: the remainder picks the column, 18 px apart around x = 51, and
        // a small random shift makes the pile look loose.
        double x = 51 + (i % 3 - 1) * 18 + rng.Range(-3, 3);
        // Each full row sits 7 px higher, and the middle coin another 4 px. Coin 4 is in row 1,
        // middle column, so y = 56 - 7 - 4 = 45. Later coins overlap earlier ones.
        double y = 56 - (i / 3) * 7 - (i % 3 == 1 ? 4 : 0);
        Coin(cr, x, y, 13);
    }
    TextOutlined(cr, {"DejaVu Serif", 20, true}, "+" + std::to_string(points), 51, 18, pal::kGold,
                 pal::kInk, 3.5);
    return img;
}

}  // namespace

// The order of the pushes is the pack's index order, which the help page relies on as well. A new
// or moved picture needs the same change in the manifest and in the help page's entries.
Images BonusesPack() {
    Images out;
    out.push_back(Money(10, 3));
    out.push_back(Money(50, 6));
    {   // 100 points: a bag of gold with coins.
        Image img(102, 75);
        cairo_t* cr = img.cr();
        Glow(cr, 51, 40, 48, pal::kGold, 0.35);
        cairo_move_to(cr, 38, 30);
        cairo_curve_to(cr, 16, 44, 18, 70, 51, 70);
        cairo_curve_to(cr, 84, 70, 86, 44, 64, 30);
        cairo_close_path(cr);
        SetColor(cr, 0x7a5630);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        // The tie covers the straight edge that closing the path drew across the bag's neck at y =
        // 30.
        Limb(cr, 40, 30, 62, 30, 5, pal::kBlood);
        TextCentered(cr, {"DejaVu Serif", 16, true}, "$", 51, 52, pal::kGold);
        Coin(cr, 22, 64, 10);
        Coin(cr, 82, 64, 10);
        TextOutlined(cr, {"DejaVu Serif", 18, true}, "+100", 51, 14, pal::kGold, pal::kInk, 3.5);
        out.push_back(std::move(img));
    }
    {   // Health +1: a small heart with a plus.
        Image img(53, 48);
        cairo_t* cr = img.cr();
        Glow(cr, 26.5, 24, 24, pal::kBlood, 0.4);
        Heart(cr, 26.5, 26, 17);
        SetColor(cr, pal::kBlood);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        Limb(cr, 26.5, 16, 26.5, 32, 4, 0xffffff);
        Limb(cr, 18.5, 24, 34.5, 24, 4, 0xffffff);
        out.push_back(std::move(img));
    }
    {   // All health: a large glowing heart.
        Image img(75, 66);
        cairo_t* cr = img.cr();
        Glow(cr, 37.5, 33, 36, 0xff4060, 0.55);
        Heart(cr, 37.5, 35, 25);
        // The small inner circle lies up and left of the heart's centre, which puts the pale
        // highlight there and lets it darken outwards.
        cairo_pattern_t* g = cairo_pattern_create_radial(30, 24, 2, 37.5, 35, 30);
        cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.6, 0.65);
        // Cairo takes colour parts from 0 to 1, so the byte values are divided by 255: 0xb3
        // becomes about 0.70.
        cairo_pattern_add_color_stop_rgb(g, 1, 0xb3 / 255.0, 0x20 / 255.0, 0x2a / 255.0);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        // The context holds its own reference to the pattern, so this only gives up the one from
        // the create call; without it the pattern would leak.
        cairo_pattern_destroy(g);
        cairo_set_line_width(cr, 2.5);
        SetColor(cr, pal::kInk);
        cairo_stroke(cr);
        TextOutlined(cr, {"DejaVu Sans", 14, true}, "MAX", 37.5, 33, 0xffffff, pal::kInk, 3);
        out.push_back(std::move(img));
    }
    {   // Ammunition: a bundle of three stakes.
        Image img(68, 66);
        cairo_t* cr = img.cr();
        Glow(cr, 34, 33, 32, pal::kWoodLight, 0.35);
        for (int i = 0; i < 3; ++i) {
            // Saved and restored for each stake, otherwise the turns would add up from one to the
            // next.
            cairo_save(cr);
            cairo_translate(cr, 34, 33);
            // Turns about the picture's centre, as the move came first. The angles are -0.87,
            // -0.75 and -0.63 radians; with y pointing down, negative angles lift the points to
            // the upper right.
            cairo_rotate(cr, -0.75 + (i - 1) * 0.12);
            Stake(cr, 0, (i - 1) * 8, 58, 10);
            cairo_restore(cr);
        }
        // The binding goes across the finished bundle, in plain picture coordinates again.
        Limb(cr, 22, 38, 36, 50, 3, pal::kBone);
        TextOutlined(cr, {"DejaVu Sans", 13, true}, "+3", 52, 54, pal::kBone, pal::kInk, 3);
        out.push_back(std::move(img));
    }
    {   // Extra life: the hero's head in a golden glow.
        Image img(87, 86);
        cairo_t* cr = img.cr();
        Glow(cr, 43.5, 43, 42, pal::kGold, 0.5);
        HeroHead(cr, 43.5, 42, 40);
        TextOutlined(cr, {"DejaVu Serif", 17, true}, "1 UP", 43.5, 76, pal::kGold, pal::kInk, 3.5);
        out.push_back(std::move(img));
    }
    {   // Strong cord: a coiled, crackling cord.
        Image img(102, 75);
        cairo_t* cr = img.cr();
        Glow(cr, 51, 38, 46, pal::kViolet, 0.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // The same spiral is stroked twice, 6 px dark and then 2.5 px light on top, which leaves a
        // dark border of 1.75 px on either side.
        for (int pass = 0; pass < 2; ++pass) {
            cairo_new_path(cr);
            for (int i = 0; i <= 120; ++i) {
                // 121 points cover three full turns while the radius grows from 12 to 26.4.
                // Stretching x by 1.4 and squeezing y to 0.55 lays the coil flat: it starts at
                // (67.8, 40) and ends near (88, 40).
                double t = i / 120.0 * 3 * 2 * M_PI;
                double r = 12 + i * 0.12;
                double x = 51 + std::cos(t) * r * 1.4, y = 40 + std::sin(t) * r * 0.55;
                if (i == 0) cairo_move_to(cr, x, y);
                else cairo_line_to(cr, x, y);
            }
            cairo_set_line_width(cr, pass == 0 ? 6 : 2.5);
            SetColor(cr, pass == 0 ? pal::kInk : 0xd7b8ff);
            cairo_stroke(cr);
        }
        Limb(cr, 20, 40, 6, 60, 7, pal::kWood);  // handle
        // Two identical sparks, 42 px apart, each stroked as an open zigzag.
        for (double x : {30.0, 72.0}) {
            cairo_move_to(cr, x, 10);
            cairo_line_to(cr, x + 6, 20);
            cairo_line_to(cr, x + 1, 21);
            cairo_line_to(cr, x + 8, 32);
            cairo_set_line_width(cr, 2);
            SetColor(cr, 0xfff6a0);
            cairo_stroke(cr);
        }
        TextOutlined(cr, {"DejaVu Serif", 13, true}, "x2", 88, 66, 0xfff6a0, pal::kInk, 3);
        out.push_back(std::move(img));
    }
    return out;
}

}  // namespace assets
