// Menu art: the main menu's buttons, the panels, titles and buttons of the
// forms, the loading bar, the cursor, the window icon, the death dimmer and
// the game-over banner. A button's glow picture is the same plaque and label,
// lit up: brighter stone, a bright rim, a halo and a glowing label.
#include <cairo-svg.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "assetgen/art.h"

namespace assets {

namespace {

// The label is not owned; the callers here pass string literals. The plaque should be smaller than
// its picture, since the margin between them holds the halo.
struct Plaque {
    double w, h;        // visible plaque, centred in the picture
    double fontSize;
    const char* label;
};

// Paints from back to front: halo, body, rim, diamonds, label. The glow flag changes colours and
// line strength and adds light, but not the plaque's size, the font size or the label's place, so
// nothing jumps when one picture of a pair replaces the other.
void DrawPlaque(Image& img, const Plaque& p, bool glow) {
    cairo_t* cr = img.cr();
    const double cx = img.w() / 2.0, cy = img.h() / 2.0;
    // The corner radius is 12, or a third of the height for low plaques: 52 high gives 12, 32 high
    // gives about 10.7.
    const double x = cx - p.w / 2, y = cy - p.h / 2, r = std::min(12.0, p.h / 3);
    if (glow) {
        // Halo into the margin, strongest just around the plaque.
        for (int i = 6; i >= 1; --i) {
            // The margin is counted over both sides, so 7/14 of it would reach the picture's edge;
            // the widest ring, at 6/14, stops short of that. A 290 by 52 plaque in a 366 by 133
            // picture has a smaller margin of 76, and its widest ring grows by 32.6 of the 38
            // available. The rings are filled shapes laid over one another, so just outside the
            // plaque six layers of 0.07 add up to about 0.35.
            double g = i * std::min(img.w() - p.w, img.h() - p.h) / 14.0;
            RoundRect(cr, x - g, y - g, p.w + 2 * g, p.h + 2 * g, r + g);
            SetColor(cr, pal::kMoonGlow, 0.07);
            cairo_fill(cr);
        }
    }
    // Body: stone with a vertical gradient.
    std::uint32_t top = glow ? Lighten(pal::kStone, 0.25) : Darken(pal::kStone, 0.15);
    std::uint32_t bottom = glow ? pal::kStone : pal::kStoneDark;
    RoundRect(cr, x, y, p.w, p.h, r);
    // InkOutline is given no shape, so the path made above must survive this fill. The true
    // argument appears wherever an outline follows, and is left out where none does.
    FillGradient(cr, 0, y, 0, y + p.h, {{0, top, 0.96}, {1, bottom, 0.96}}, true);
    // Rim: dark outline, then a light inner line.
    InkOutline(cr, 2.5, 0.9);
    // The radius shrinks with the inset so that the inner line runs parallel to the outer corner,
    // with 2 as the least.
    RoundRect(cr, x + 3, y + 3, p.w - 6, p.h - 6, std::max(2.0, r - 3));
    cairo_set_line_width(cr, glow ? 2.0 : 1.2);
    SetColor(cr, glow ? pal::kMoon : pal::kStoneLight, glow ? 0.95 : 0.7);
    cairo_stroke(cr);
    // Small diamonds at both ends, where the label leaves room for them.
    Font f{"DejaVu Serif", p.fontSize, true};
    // Measured at the wanted font size, before any fitting. A plaque 120 wide gets diamonds only
    // if its label is narrower than 76.
    const bool diamonds = TextWidth(cr, f, p.label) + 44 < p.w;
    // A diamond covers 6 to 14 pixels from the plaque's end. The 34 keeps 17 free on each side, 3
    // more than the diamond needs; without diamonds 7 on each side are enough.
    f = FitFont(cr, f, p.label, p.w - (diamonds ? 34 : 14));
    // Runs for -1 and 1, the left and right ends, or not at all when there is no room for
    // diamonds.
    for (int side = -1; diamonds && side <= 1; side += 2) {
        double dx = cx + side * (p.w / 2 - 10);
        cairo_move_to(cr, dx, cy - 5);
        cairo_line_to(cr, dx + 4, cy);
        cairo_line_to(cr, dx, cy + 5);
        cairo_line_to(cr, dx - 4, cy);
        cairo_close_path(cr);
        SetColor(cr, glow ? pal::kGold : pal::kAmber, glow ? 1.0 : 0.7);
        cairo_fill(cr);
    }
    // Label.
    if (glow) {
        double tw = TextWidth(cr, f, p.label);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // Stretches a round glow into an ellipse that reaches 12 beyond the label on each side. A
        // label 100 wide on a plaque 52 high gives 62 / 26, about 2.4. The width comes from the
        // fitted font, so it has to be measured after the fitting.
        cairo_scale(cr, (tw / 2 + 12) / (p.h / 2), 1.0);
        Glow(cr, 0, 0, p.h / 2, pal::kGold, 0.35);
        cairo_restore(cr);
    }
    TextOutlined(cr, f, p.label, cx, cy, glow ? 0xfff6d8 : pal::kBone, pal::kInk, 3.0);
}

// The plain picture comes first and the lit one second. Both packs number their entries on that
// order, so swapping it would show every button lit at the wrong time.
Images ButtonPair(int w, int h, const Plaque& p) {
    Images out;
    for (bool glow : {false, true}) {
        Image img(w, h);
        DrawPlaque(img, p, glow);
        out.push_back(std::move(img));
    }
    return out;
}

// Moves the pictures rather than copying them, which leaves the source list holding moved-from
// images; callers pass temporaries.
void Append(Images& to, Images&& from) {
    for (Image& i : from) to.push_back(std::move(i));
}

// A slate tablet filling most of the picture, with a double rim and corner studs.
void Tablet(Image& img, double inset) {
    cairo_t* cr = img.cr();
    // The inset is left empty on all four sides: a 500 by 400 picture with inset 22 holds a tablet
    // of 456 by 356.
    const double x = inset, y = inset, w = img.w() - 2 * inset, h = img.h() - 2 * inset;
    RoundRect(cr, x, y, w, h, 18);
    FillGradient(cr, 0, y, 0, y + h, {{0, 0x1c223c, 0.92}, {1, 0x0b0e1c, 0.92}}, true);
    InkOutline(cr, 4, 0.9);
    // The two rim lines lie 6 and 11 inside the edge, and their radii drop from 18 to 13 and 9 so
    // that the corners stay roughly parallel.
    RoundRect(cr, x + 6, y + 6, w - 12, h - 12, 13);
    cairo_set_line_width(cr, 2);
    SetColor(cr, pal::kStoneLight, 0.8);
    cairo_stroke(cr);
    RoundRect(cr, x + 11, y + 11, w - 22, h - 22, 9);
    cairo_set_line_width(cr, 1);
    SetColor(cr, pal::kMoonGlow, 0.35);
    cairo_stroke(cr);
    // Moonlight from the top left.
    Glow(cr, x + w * 0.2, y + h * 0.1, std::max(w, h) * 0.6, pal::kMoonGlow, 0.10);
    // The two loops give the four corners. The studs come last because they lie over the inner rim
    // line.
    for (double sx : {x + 14.0, x + w - 14}) {
        for (double sy : {y + 14.0, y + h - 14}) {
            Ellipse(cr, sx, sy, 5, 5);
            SetColor(cr, pal::kStoneLight);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1.5);
            SetColor(cr, pal::kInk);
            cairo_stroke(cr);
        }
    }
}

Image Panel(int w, int h, double inset) {
    Image img(w, h);
    Tablet(img, inset);
    return img;
}

void Caption(cairo_t* cr, const std::string& s, double x, double cy, double size,
             std::uint32_t rgb = pal::kBone) {
    Font f{"DejaVu Serif", size, true};
    cairo_save(cr);
    UseFont(cr, f);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Puts the baseline 0.36 of the font's ascent below cy, which roughly centres capital letters
    // on it. Using the font's measure and not the text's keeps captions level whatever letters
    // they contain.
    cairo_move_to(cr, x, cy + fe.ascent * 0.36);
    cairo_text_path(cr, s.c_str());
    // The outline is stroked first and the letters filled over it, so only the outer 1.5 of the 3
    // pixels stays visible and the letter shapes keep their full weight.
    cairo_set_line_width(cr, 3);
    SetColor(cr, pal::kInk, 0.9);
    cairo_stroke_preserve(cr);
    SetColor(cr, rgb);
    cairo_fill(cr);
    cairo_restore(cr);
}

// An inset field where the game prints a value.
void Field(cairo_t* cr, double cx, double cy, double w, double h) {
    // Takes the centre, not the corner: a field at 245, 247 of 300 by 30 covers x 95 to 395 and y
    // 232 to 262.
    RoundRect(cr, cx - w / 2, cy - h / 2, w, h, 6);
    SetColor(cr, pal::kInk, 0.75);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, pal::kStoneLight, 0.6);
    cairo_stroke(cr);
}

// Options: row captions at the rows' hit areas (panel placed at (-20, 120)).
Image OptionsPanel() {
    Image img = Panel(500, 400, 22);
    cairo_t* cr = img.cr();
    // Positions are in panel pixels. With the panel at (-20, 120), a caption at (68, 66) appears
    // on screen at (48, 186), so moving the panel means moving these too.
    Caption(cr, "Screen", 68, 66, 19);
    Caption(cr, "Music", 68, 111, 19);
    Caption(cr, "Sound", 68, 155, 19);
    TextCentered(cr, {"DejaVu Serif", 17, true}, "Your country", 245, 196, pal::kAmber);
    Field(cr, 245, 247, 300, 30);
    TextCentered(cr, {"DejaVu Serif", 17, true}, "Boss key", 245, 290, pal::kAmber);
    TextCentered(cr, {"DejaVu Sans", 10, false}, "hides the game at once", 245, 306,
                 pal::kStoneLight);
    Field(cr, 245, 338, 300, 30);
    return img;
}

// Records: rank numbers beside the ten printed rows.
Image RecordsPanel() {
    Image img = Panel(500, 400, 22);
    cairo_t* cr = img.cr();
    for (int r = 1; r <= 10; ++r) {
        // The game's row positions are in screen pixels, and taking off 120 turns them into panel
        // pixels. Row 1 starts at 93.25 and row 10 at 325.
        double top = 187.5 + 25.75 * r - 120;  // the printed row's top, panel pixels
        double cy = top + 11;
        if (r % 2 == 0) {
            // The band is as high as the row spacing, so the shaded even rows alternate evenly
            // with the plain odd ones.
            cairo_rectangle(cr, 40, top - 2, 420, 25.75);
            SetColor(cr, pal::kMoonGlow, 0.06);
            cairo_fill(cr);
        }
        std::string n = std::to_string(r) + ".";
        Font f{"DejaVu Serif", 15, true};
        double tw = TextWidth(cr, f, n);
        // The centre is moved left by half the text's width, which puts the right edge at 168 for
        // every number, so "1." and "10." line up at their dots.
        TextCentered(cr, f, n, 168 - tw / 2, cy, r <= 3 ? pal::kGold : pal::kStoneLight);
    }
    return img;
}

Image RecordEntryPanel() {
    Image img = Panel(500, 400, 22);
    cairo_t* cr = img.cr();
    TextOutlined(cr, {"DejaVu Serif", 30, true}, "New Record!", 250, 50, pal::kGold, pal::kInk, 4);
    // The two fields, each as far under its text's top as the other (screen
    // rows 297 to 327 and 394 to 424): the country's label ends above its box.
    Field(cr, 250, 192, 300, 30);
    Field(cr, 250, 289.5, 300, 30);
    return img;
}

Image DialogPanel() {
    Image img = Panel(512, 256, 14);
    cairo_t* cr = img.cr();
    // A small candle on each side of the question.
    for (double x : {60.0, 452.0}) {
        Glow(cr, x, 86, 34, pal::kAmber, 0.35);
        cairo_rectangle(cr, x - 6, 96, 12, 40);
        SetColor(cr, pal::kBone);
        cairo_fill(cr);
        Ellipse(cr, x, 88, 4, 8);
        SetColor(cr, pal::kAmber);
        cairo_fill(cr);
    }
    return img;
}

// Big engraved title, centred where the picture shows on screen.
Image Title(const char* text, int w, int h, double cx) {
    Image img(w, h);
    cairo_t* cr = img.cr();
    Font f{"DejaVu Serif", 44, true};
    // Fitting leaves 40 of the width free. With the 400 wide pictures and cx 190 used here, the
    // longest title runs from 10 to 370 and stays inside.
    f = FitFont(cr, f, text, w - 40);
    cairo_save(cr);
    cairo_translate(cr, cx, h / 2.0);
    // Widens the round glow to suit a line of text: for a height of 100 the radius is about 45,
    // which becomes about 145 to each side.
    cairo_scale(cr, 3.2, 1.0);
    Glow(cr, 0, 0, h / 2.2, pal::kMoonGlow, 0.35);
    cairo_restore(cr);
    TextOutlined(cr, f, text, cx, h / 2.0, pal::kMoon, pal::kInk, 5);
    // Measured with the fitted font, so the underline is as long as the title really is.
    double tw = TextWidth(cr, f, text);
    Limb(cr, cx - tw / 2, h / 2.0 + f.size * 0.55, cx + tw / 2, h / 2.0 + f.size * 0.55, 2,
         pal::kAmber, 0.8);
    return img;
}

// A soft band behind the focused row.
Image RowMark(int variant) {
    Image img(450, 80);
    cairo_t* cr = img.cr();
    cairo_save(cr);
    cairo_translate(cr, 225, 40);
    // Flattens a round glow of radius 210 into a band, slightly thicker for each variant. Variant
    // 0 reaches 31.5 above and below the middle and variant 6 reaches 37.8, still within the 40
    // available; a variant above 8 would be cut off.
    cairo_scale(cr, 1.0, 0.15 + 0.005 * variant);
    Glow(cr, 0, 0, 210, pal::kAmber, 0.7);
    cairo_restore(cr);
    for (int side = -1; side <= 1; side += 2) {
        // The arrowheads point outwards, with their tips at x 17 and 433.
        double x = 225 + side * 200;
        cairo_move_to(cr, x, 32);
        cairo_line_to(cr, x + side * 8, 40);
        cairo_line_to(cr, x, 48);
        cairo_close_path(cr);
        SetColor(cr, pal::kGold, 0.9);
        cairo_fill(cr);
    }
    return img;
}

// The height is that of the wax alone; the flame stands up to 19 above it. With the base at 185
// and height 60, the wax starts at 125 and the flame's tip is at 106.
void Candle(cairo_t* cr, double x, double baseY, double height) {
    Glow(cr, x, baseY - height - 10, 40, pal::kAmber, 0.4);
    cairo_rectangle(cr, x - 7, baseY - height, 14, height);
    SetColor(cr, pal::kBone);
    cairo_fill(cr);
    // A lighter strip over the left 4 of the 14 pixels makes the flat rectangle look round.
    cairo_rectangle(cr, x - 7, baseY - height, 4, height);
    SetColor(cr, 0xffffff, 0.5);
    cairo_fill(cr);
    Ellipse(cr, x, baseY - height - 9, 5, 10);
    SetColor(cr, pal::kAmber);
    cairo_fill(cr);
    Ellipse(cr, x, baseY - height - 6, 2.5, 5);
    SetColor(cr, 0xfffbe0);
    cairo_fill(cr);
    // Drawn last so that the dish covers the lower edge of the wax.
    Ellipse(cr, x, baseY, 14, 4);
    SetColor(cr, pal::kStoneDark);
    cairo_fill(cr);
}

// Below the difficulty buttons: a skull between two candles, leaving the
// middle free for the start button.
Image StartPicture() {
    Image img(450, 200);
    cairo_t* cr = img.cr();
    // The candles' glows reach 40 to each side, so the picture stays empty from about x 118 to
    // 365, where the button goes.
    Candle(cr, 45, 185, 60);
    Candle(cr, 405, 185, 46);
    Candle(cr, 78, 190, 34);
    return img;
}

Image Caption400(const char* text) {
    Image img(400, 100);
    TextOutlined(img.cr(), {"DejaVu Serif", 24, true}, text, 215, 50, pal::kAmber, pal::kInk, 4);
    return img;
}

}  // namespace

Images MainMenuPack() {
    Images out;
    // The order fixes the entry numbers, two for each label: "Options" is entries 2 and 3. With
    // the two smaller pairs below, the pack has the 16 entries that the manifest lists.
    const char* labels[] = {"New Game", "Options", "Records", "Help", "Home Page", "Exit"};
    for (const char* l : labels) Append(out, ButtonPair(366, 133, {290, 52, 27, l}));
    Append(out, ButtonPair(256, 128, {184, 42, 18, "Tell a Friend"}));
    Append(out, ButtonPair(256, 128, {184, 42, 18, "Subscribe"}));
    return out;
}

// An entry's number is simply its place in the list, and the sizes must match the manifest's list
// one by one, from 0 to 58. Inserting or removing a picture in the middle shifts every later
// number, so the manifest and the users of the pack would have to change with it.
Images FormsPack() {
    Images out;
    out.push_back(OptionsPanel());                 // 0
    out.push_back(Panel(500, 400, 22));            // 1
    out.push_back(RecordsPanel());                 // 2
    out.push_back(DialogPanel());                  // 3
    Append(out, ButtonPair(200, 100, {120, 42, 22, "Yes"}));           // 4, 5
    Append(out, ButtonPair(200, 100, {120, 42, 22, "No"}));            // 6, 7
    Append(out, ButtonPair(200, 50, {132, 32, 16, "Window"}));         // 8, 9
    Append(out, ButtonPair(200, 50, {132, 32, 16, "Full Screen"}));    // 10, 11
    Append(out, ButtonPair(100, 50, {64, 32, 16, "On"}));              // 12, 13
    Append(out, ButtonPair(100, 50, {64, 32, 16, "Off"}));             // 14, 15
    Append(out, ButtonPair(300, 200, {150, 46, 21, "< Back"}));        // 16, 17
    Append(out, ButtonPair(300, 200, {150, 46, 21, "Next >"}));        // 18, 19
    Append(out, ButtonPair(250, 150, {162, 46, 20, "Clear"}));         // 20, 21
    Append(out, ButtonPair(250, 150, {162, 46, 20, "World Top"}));     // 22, 23
    Append(out, ButtonPair(300, 200, {134, 46, 21, "Easy"}));          // 24, 25
    Append(out, ButtonPair(300, 200, {134, 46, 21, "Normal"}));        // 26, 27
    Append(out, ButtonPair(300, 200, {134, 46, 21, "Hard"}));          // 28, 29
    Append(out, ButtonPair(200, 100, {150, 46, 24, "Start"}));         // 30, 31
    // These run from hard to easy, the reverse of the three table buttons above.
    Append(out, ButtonPair(200, 100, {150, 40, 20, "Hard"}));          // 32, 33
    Append(out, ButtonPair(200, 100, {150, 40, 20, "Normal"}));        // 34, 35
    Append(out, ButtonPair(200, 100, {150, 40, 20, "Easy"}));          // 36, 37
    out.push_back(Caption400("Choose difficulty"));                    // 38
    out.push_back(Title("Options", 400, 100, 190));                    // 39
    out.push_back(Title("High Scores", 400, 100, 190));                // 40
    out.push_back(Title("Help", 400, 100, 190));                       // 41
    out.push_back(Title("New Game", 400, 100, 190));                   // 42
    for (int i = 0; i < 5; ++i) out.push_back(RowMark(i));             // 43-47
    Append(out, ButtonPair(200, 100, {120, 42, 22, "OK"}));            // 48, 49
    Append(out, ButtonPair(200, 100, {120, 42, 20, "Cancel"}));        // 50, 51
    // Variants 5 and 6 continue the series of the five marks at 43 to 47, so no two marks in the
    // pack are equally thick.
    out.push_back(RowMark(5));                                         // 52
    out.push_back(RowMark(6));                                         // 53
    out.push_back(RecordEntryPanel());                                 // 54
    out.push_back(StartPicture());                                     // 55
    Append(out, ButtonPair(200, 50, {132, 32, 16, "Controls"}));       // 56, 57
    out.push_back(Title("Controls", 400, 100, 190));                   // 58
    return out;
}

Images ProgressBarPack() {
    Images out;
    // Picture n shows n tenths, so the first is already one tenth full and there is no picture of
    // an empty bar.
    for (int n = 1; n <= 10; ++n) {
        Image img(465, 57);
        cairo_t* cr = img.cr();
        RoundRect(cr, 2, 2, 461, 53, 14);
        SetColor(cr, pal::kInk, 0.92);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        SetColor(cr, pal::kStoneLight);
        cairo_stroke(cr);
        // The trough is centred: 14 + 437 + 14 is the width of 465 and 14 + 29 + 14 the height of
        // 57.
        const double x0 = 14, y0 = 14, fullW = 437, h = 29;
        double w = fullW * n / 10.0;
        RoundRect(cr, x0, y0, w, h, 8);
        // The gradient spans the full bar and not just the filled part, so a given spot has the
        // same colour in every picture and the bar seems to grow instead of being recoloured.
        FillGradient(cr, x0, 0, x0 + fullW, 0, {{0, 0x2a8f6a}, {1, 0x8dffc4}});
        RoundRect(cr, x0 + 3, y0 + 3, std::max(0.0, w - 6), 7, 3);
        SetColor(cr, 0xffffff, 0.25);
        cairo_fill(cr);
        // Tick marks for the ten steps.
        for (int k = 1; k < 10; ++k) {
            double x = x0 + fullW * k / 10.0;
            Limb(cr, x, y0 + 2, x, y0 + h - 2, 1.2, pal::kInk, 0.5);
        }
        // Marks the leading end of the fill, at x 145.1 for the third picture.
        Glow(cr, x0 + w, y0 + h / 2, 22, pal::kGhost, 0.7);
        img.cr();
        out.push_back(std::move(img));
    }
    return out;
}

Image CursorPicture() {
    Image img(32, 32);
    cairo_t* cr = img.cr();
    // Arrow with its tip at the top-left pixel: sprites are placed by that corner.
    cairo_move_to(cr, 1.5, 1.5);
    // The left side lies at 1.5 and not 0 to leave room for the outline, which takes 0.9 on the
    // outer side.
    cairo_line_to(cr, 1.5, 25);
    cairo_line_to(cr, 8, 19);
    cairo_line_to(cr, 13, 29);
    cairo_line_to(cr, 17.5, 27);
    cairo_line_to(cr, 12.5, 17.5);
    cairo_line_to(cr, 21, 17.5);
    cairo_close_path(cr);
    FillGradient(cr, 0, 0, 20, 28, {{0, 0xffffff}, {1, 0xc9d6ff}}, true);
    InkOutline(cr, 1.8);
    return img;
}

namespace {

// The icon on a 64-unit square: a moon over a cross-topped grave on a mound.
void DrawIcon(cairo_t* cr) {
    // Used for both the pixel icon and the SVG, so a change here alters both. It works in units of
    // a 64 square and leaves scaling to the caller. The order matters: the grave is painted after
    // the mound and the moon, and the cross after the grave.
    RoundRect(cr, 1, 1, 62, 62, 12);
    FillGradient(cr, 0, 0, 0, 64, {{0, pal::kSky}, {1, pal::kNight}});
    Glow(cr, 40, 20, 24, pal::kMoonGlow, 0.6);
    Ellipse(cr, 40, 20, 11, 11);
    SetColor(cr, pal::kMoon);
    cairo_fill(cr);
    Ellipse(cr, 30, 62, 30, 9);
    SetColor(cr, pal::kGrass);
    cairo_fill(cr);
    RoundRect(cr, 17, 30, 22, 30, 10);
    SetColor(cr, pal::kStone);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    Limb(cr, 28, 36, 28, 52, 3, pal::kStoneDark);
    Limb(cr, 22, 41, 34, 41, 3, pal::kStoneDark);
}

// cairo may hand over the document in several pieces, so each one is added at the end. The closure
// is the Bytes object given when the surface was created, and it must live until the surface is
// finished.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Image IconPicture(int size) {
    Image img(size, size);
    cairo_t* cr = img.cr();
    // Must come before the drawing. A size of 32 gives a scale of 0.5, which thins the lines along
    // with the shapes.
    cairo_scale(cr, size / 64.0, size / 64.0);
    DrawIcon(cr);
    return img;
}

Bytes IconSvg() {
    Bytes out;
    cairo_surface_t* s = cairo_svg_surface_create_for_stream(AppendBytes, &out, 64, 64);
    // Has to be chosen before anything is drawn on the surface.
    cairo_svg_surface_restrict_to_version(s, CAIRO_SVG_VERSION_1_1);
    cairo_t* cr = cairo_create(s);
    DrawIcon(cr);
    cairo_destroy(cr);
    // Finishing makes cairo write out whatever it still holds, so the bytes are complete only
    // after this call.
    cairo_surface_finish(s);
    // Read before the surface is destroyed, as it may not be used afterwards. cairo reports a
    // failed creation through the status of the returned surface and not by a null pointer, so
    // this check covers creation as well as output.
    const cairo_status_t status = cairo_surface_status(s);
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("icon.svg: ") + cairo_status_to_string(status));
    return out;
}

Image SplashPicture() {
    // Shown at 30 % over the scene while the hero dies: red at the middle, dark edges.
    Image img(800, 600);
    cairo_t* cr = img.cr();
    // The colour is even within 60 of the centre and then darkens up to 520. The corners are 500
    // away, so they come close to the darkest colour without quite reaching it.
    cairo_pattern_t* g = cairo_pattern_create_radial(400, 300, 60, 400, 300, 520);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x8a / 255.0, 0x08 / 255.0, 0x12 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x10 / 255.0, 0x00 / 255.0, 0x04 / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so ours must be given up here to avoid a
    // leak.
    cairo_pattern_destroy(g);
    return img;
}

Image GameOverPicture() {
    Image img(793, 425);
    cairo_t* cr = img.cr();
    const double cx = 396.5;
    // Dark cloud behind the words.
    cairo_save(cr);
    cairo_translate(cr, cx, 212);
    // Stretches the radius of 180 to 396 sideways, almost exactly half the picture's width, so the
    // cloud fades out at the edges.
    cairo_scale(cr, 2.2, 1.0);
    Glow(cr, 0, 0, 180, 0x000000, 0.8);
    cairo_restore(cr);
    // Crossed bones and a skull above.
    Limb(cr, cx - 60, 40, cx + 60, 120, 12, pal::kBone);
    Limb(cr, cx + 60, 40, cx - 60, 120, 12, pal::kBone);
    for (double bx : {cx - 60, cx + 60})
        for (double by : {40.0, 120.0}) {
            // Two overlapping circles, 5 to either side of the bone's end, form its knob.
            Ellipse(cr, bx - 5, by, 9, 9);
            Ellipse(cr, bx + 5, by, 9, 9);
            SetColor(cr, pal::kBone);
            cairo_fill(cr);
        }
    Ellipse(cr, cx, 72, 38, 36);
    SetColor(cr, pal::kBone);
    cairo_fill(cr);
    RoundRect(cr, cx - 22, 90, 44, 30, 8);
    // The jaw takes the bone colour still set from the skull; the nose further down relies in the
    // same way on the ink colour of the eyes. A colour change in between would affect them.
    cairo_fill(cr);
    Ellipse(cr, cx - 14, 72, 10, 11);
    Ellipse(cr, cx + 14, 72, 10, 11);
    SetColor(cr, pal::kInk);
    cairo_fill(cr);
    cairo_move_to(cr, cx, 84);
    cairo_line_to(cr, cx - 5, 95);
    cairo_line_to(cr, cx + 5, 95);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Five strokes, 7 apart and centred on the skull, split the jaw into teeth.
    for (int i = -2; i <= 2; ++i) Limb(cr, cx + i * 7, 108, cx + i * 7, 118, 2.5, pal::kInk);
    // The words, with drips under the letters.
    Font f{"DejaVu Serif", 104, true};
    TextOutlined(cr, f, "GAME OVER", cx, 250, pal::kBlood, pal::kInk, 8);
    // The fixed seed gives the same drips on each run. Every drip takes two numbers, first the
    // place and then the length, so an extra draw would change all the drips after it.
    Rng rng(7);
    double tw = TextWidth(cr, f, "GAME OVER");
    for (int i = 0; i < 14; ++i) {
        // Keeps the drips 20 inside both ends of the words. With Unit() between 0 and 1, lengths
        // run from 14 to 54, so the lowest drop ends at 348, above the line of text at 380.
        double x = cx - tw / 2 + 20 + rng.Unit() * (tw - 40);
        double len = 14 + rng.Unit() * 40;
        Limb(cr, x, 286, x, 286 + len, 5, pal::kBlood);
        Ellipse(cr, x, 288 + len, 4.5, 6);
        SetColor(cr, pal::kBlood);
        cairo_fill(cr);
    }
    TextOutlined(cr, {"DejaVu Serif", 26, true}, "The graveyard claims another soul", cx, 380,
                 pal::kBone, pal::kInk, 4);
    return img;
}

}  // namespace assets
