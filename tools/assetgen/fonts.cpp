// The two bitmap fonts (.wid): glyphs of printable ASCII rendered from the
// DejaVu faces into one atlas, with metrics calibrated so that at print scale
// 1 a character of ordinary text advances about one world unit.
//
// Layout (little-endian): "WID1"; u16 unitPixels, lineHeight, atlasWidth,
// atlasHeight, glyphCount; glyphCount 16-byte records (u8 code, u8 reserved,
// i16 atlasX, atlasY, width, height, bearingX, bearingY, advance); u32 PNG
// size; the atlas PNG (white glyphs, alpha = coverage).
#include <cmath>
#include <string>
#include <vector>

#include "assetgen/art.h"
#include "assetgen/formats.h"

namespace assets {

namespace {

struct FaceSpec {
    const char* family;
    bool bold;
    double size;        // pixels per em in the atlas
    bool smallCaps;     // lower case drawn as smaller capitals
    const char* sample;  // text whose mean advance becomes one world unit
    double unitsPerChar; // wanted mean advance of the sample, world units
};

struct Glyph {
    int code, x = 0, y = 0, w = 0, h = 0, bearingX = 0, bearingY = 0, advance = 0;
    double drawX = 0, drawY = 0, scale = 1;
    std::string text;
};

Bytes BuildFont(const FaceSpec& face) {
    Image probe(8, 8);
    cairo_t* cr = probe.cr();
    UseFont(cr, {face.family, face.size, face.bold});
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const int ascent = static_cast<int>(std::ceil(fe.ascent));
    const int lineHeight = static_cast<int>(std::ceil(fe.ascent + fe.descent));
    const int pad = 1;

    // Printable ASCII first (the sample's advances are looked up by code - 32),
    // then the Latin-1 letters that players' names and countries may hold.
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c) codes.push_back(c);
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7) codes.push_back(c);
    std::vector<Glyph> glyphs;
    for (const int c : codes) {
        Glyph g;
        g.code = c;
        int shown = c;
        const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c != 0xF7 && c != 0xFF && c != 0xDF);
        if (face.smallCaps && small) {
            shown = c - 0x20;
            g.scale = 0.8;
        }
        // Cairo takes UTF-8.
        g.text = shown < 0x80 ? std::string(1, static_cast<char>(shown))
                              : std::string{static_cast<char>(0xC0 | (shown >> 6)),
                                            static_cast<char>(0x80 | (shown & 0x3F))};
        cairo_save(cr);
        cairo_set_font_size(cr, face.size * g.scale);
        cairo_text_extents_t e;
        cairo_text_extents(cr, g.text.c_str(), &e);
        cairo_restore(cr);
        g.advance = static_cast<int>(std::lround(e.x_advance));
        if (e.width > 0 && e.height > 0) {
            int ox = static_cast<int>(std::floor(e.x_bearing)) - pad;
            int oy = static_cast<int>(std::floor(e.y_bearing)) - pad;
            g.w = static_cast<int>(std::ceil(e.x_bearing + e.width)) + pad - ox;
            g.h = static_cast<int>(std::ceil(e.y_bearing + e.height)) + pad - oy;
            g.bearingX = ox;
            g.bearingY = ascent + oy;
            g.drawX = -ox;
            g.drawY = -oy;
        }
        glyphs.push_back(g);
    }

    // Shelf packing into a 512-pixel-wide atlas.
    const int atlasW = 512;
    int x = 0, y = 0, shelf = 0;
    for (Glyph& g : glyphs) {
        if (g.w == 0) continue;
        if (x + g.w > atlasW) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + 1;
        shelf = std::max(shelf, g.h);
    }
    const int atlasH = y + shelf;
    Image atlas(atlasW, atlasH);
    cairo_t* ac = atlas.cr();
    cairo_set_source_rgba(ac, 1, 1, 1, 1);
    for (const Glyph& g : glyphs) {
        if (g.w == 0) continue;
        UseFont(ac, {face.family, face.size * g.scale, face.bold});
        cairo_set_source_rgba(ac, 1, 1, 1, 1);
        cairo_move_to(ac, g.x + g.drawX, g.y + g.drawY);
        cairo_show_text(ac, g.text.c_str());
    }
    Bytes png = atlas.Png();

    // One world unit at scale 1 is the sample's mean advance over the wanted units per character.
    double total = 0;
    int n = 0;
    for (const char* p = face.sample; *p; ++p, ++n) total += glyphs[static_cast<unsigned char>(*p) - 32].advance;
    const int unitPixels = static_cast<int>(std::lround(total / n / face.unitsPerChar));

    Bytes out{'W', 'I', 'D', '1'};
    PutU16(out, static_cast<unsigned>(unitPixels));
    PutU16(out, static_cast<unsigned>(lineHeight));
    PutU16(out, atlasW);
    PutU16(out, static_cast<unsigned>(atlasH));
    PutU16(out, static_cast<unsigned>(glyphs.size()));
    for (const Glyph& g : glyphs) {
        out.push_back(static_cast<std::uint8_t>(g.code));
        out.push_back(0);
        PutI16(out, g.x);
        PutI16(out, g.y);
        PutI16(out, g.w);
        PutI16(out, g.h);
        PutI16(out, g.bearingX);
        PutI16(out, g.bearingY);
        PutI16(out, g.advance);
    }
    PutU32(out, static_cast<std::uint32_t>(png.size()));
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

}  // namespace

Bytes MenuFont() {
    // A condensed sans for the menus' texts; calibrated on the kind of lines they print.
    return BuildFont({"DejaVu Sans Condensed", true, 48, false,
                      "Exit The Game? Please wait... Your score is 12345 Can't connect "
                      "to server! Repeat? Anonymous1 3000 LEVEL COMPLETE! TIME IS OVER!",
                      0.95});
}

Bytes ClockFont() {
    // Serif capitals for the clock; calibrated on its digits.
    return BuildFont({"DejaVu Serif", true, 48, true, "0123456789:", 1.0});
}

}  // namespace assets
