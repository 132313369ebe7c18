// The five help pages: keys, the two weapons, the bonuses, the enemies and
// tips, illustrated with the game's own pictures.
#include <cmath>
#include <sstream>

#include "assetgen/art.h"
#include "menus/help_key_slots.h"

namespace assets {

// Uses one scale for both directions, the smaller of the two ratios, so the picture keeps its
// shape and is centred along the side with room to spare. A 100 by 50 picture in a 60 by 60 box is
// scaled by 0.6 to 60 by 30 and starts 15 below the top of the box.
void PaintFitted(cairo_t* cr, const Image& src, double x, double y, double w, double h,
                 double alpha) {
    double s = std::min(w / src.w(), h / src.h());
    double dw = src.w() * s, dh = src.h() * s;
    cairo_save(cr);
    cairo_translate(cr, x + (w - dw) / 2, y + (h - dh) / 2);
    cairo_scale(cr, s, s);
    // cairo fixes a source to the transformation in force when it is set, so the translation and
    // scale must come first. The filter belongs to that source and has to be set after it.
    cairo_set_source_surface(cr, src.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

namespace {

const Font kBody{"DejaVu Sans", 11, false};
const Font kBold{"DejaVu Sans", 11, true};

// Writes `text` wrapped to `width` from (x, y) (top of the first line); returns the y after it.
double Wrapped(cairo_t* cr, const Font& f, const std::string& text, double x, double y, double width,
               std::uint32_t rgb = pal::kBone) {
    // Splitting on white space means that runs of blanks and line breaks in the text count as one
    // space.
    std::istringstream words(text);
    std::string word, line;
    const double lineH = f.size * 1.3;
    // Draws the collected line and moves y, the top of the next line, down by 1.3 font sizes: 14.3
    // for size 11.
    auto flush = [&] {
        TextLeft(cr, f, line, x, y + f.size, rgb);
        y += lineH;
        line.clear();
    };
    while (words >> word) {
        std::string next = line.empty() ? word : line + " " + word;
        // A word is never broken: one wider than the column gets a line of its own. The test for
        // an empty line keeps such a word from pushing out a blank line first. Both the flush and
        // the assignment after the comma depend on the condition.
        if (!line.empty() && TextWidth(cr, f, next) > width) flush(), next = word;
        line = next;
    }
    // Empty text draws nothing and returns y unchanged.
    if (!line.empty()) flush();
    return y;
}

Image Page(int w, int h, const char* title) {
    Image img(w, h);
    cairo_t* cr = img.cr();
    RoundRect(cr, 1, 1, w - 2, h - 2, 10);
    SetColor(cr, 0x0d1122, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetColor(cr, pal::kStoneLight, 0.6);
    cairo_stroke(cr);
    TextOutlined(cr, {"DejaVu Serif", 17, true}, title, w / 2.0, 16, pal::kAmber, pal::kInk, 3);
    Limb(cr, 30, 30, w - 30, 30, 1, pal::kAmber, 0.6);
    return img;
}

// An empty key cap where the game prints the key the player has bound.
void KeySlot(cairo_t* cr, const help_keys::Slot& slot) {
    RoundRect(cr, slot.x, slot.y, slot.width, slot.height, 4);
    SetColor(cr, pal::kInk, 0.8);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, pal::kStoneLight, 0.7);
    cairo_stroke(cr);
}

// The page number must be the one HelpPage uses for the picture being drawn. A page without slots
// gets no caps.
void KeySlots(cairo_t* cr, int page) {
    for (const help_keys::Slot& slot : help_keys::kSlots)
        if (slot.page == page) KeySlot(cr, slot);
}

Image Keys() {
    Image img = Page(323, 241, "Controls");
    cairo_t* cr = img.cr();
    // In the order of the slots' rows; the keys are the player's own.
    const char* const rows[] = {
        "walk left",          "walk right",
        "jump (onto ledges)", "cut a jump short",
        "lash the cord",      "throw a stake",
        "pause and resume",   "leave for the menu",
        "boss key: hide the game",
    };
    KeySlots(cr, 1);
    // The count must match the rows array. Positions come from the same header as the slots, so
    // the labels stay beside their caps when the layout there changes.
    for (int row = 0; row < 9; ++row)
        TextLeft(cr, kBody, rows[row], help_keys::kCapLeft + help_keys::kCapWidth + 8,
                 help_keys::ControlsRowY(row) + 13, pal::kBone);
    TextCentered(cr, {"DejaVu Sans", 9.5, false}, "Keys change in Options and Controls.", 161.5, 228,
                 pal::kStoneLight);
    return img;
}

Image Weapons(const HelpArt& art) {
    Image img = Page(323, 241, "Cord and Stakes");
    cairo_t* cr = img.cr();
    KeySlots(cr, 2);
    PaintFitted(cr, art.hero[6], 4, 36, 70, 60);
    PaintFitted(cr, art.hero[27], 64, 46, 60, 30);
    double y = Wrapped(cr, kBody,
                       "lashes the cord at the first enemy in front of you. "
                       "It never runs out.",
                       132, 58, 180);
    PaintFitted(cr, art.hero[28], 20, 112, 70, 24);
    y = Wrapped(cr, kBody,
                "throws a stake. It flies straight on until it hits an enemy or a platform. "
                "You start each level with none: pick up bundles of stakes.",
                100, 126, 212);
    PaintFitted(cr, art.hero[33], 12, 178, 80, 32);
    // Starts 4 below the stake text, but no higher than 174, to stay beside its picture. Three
    // lines of stake text end at 168.9 and give 174; four end at 183.2 and give 187.2.
    Wrapped(cr, kBody,
            "The strong cord bonus makes every lash strike twice as hard for 15 seconds.",
            100, std::max(y, 170.0) + 4, 212, pal::kGold);
    return img;
}

Image Bonuses(const HelpArt& art) {
    Image img = Page(323, 241, "Bonuses");
    cairo_t* cr = img.cr();
    // The entry is an index into the bonus pack, whose order differs from the order shown here:
    // ammunition is entry 5 but comes fourth.
    struct Item {
        int entry;
        const char* text;
    };
    const Item items[] = {
        {0, "+10 points"},        {1, "+50 points"},   {2, "+100 points"},
        {5, "+3 stakes"},         {3, "+1 health"},    {4, "full health"},
        {6, "extra life (up to 3)"}, {7, "strong cord, 15 s"},
    };
    for (int i = 0; i < 8; ++i) {
        // Fills two columns row by row. The division is done in integers before the conversion:
        // item 5 gets column 1 and row 2, so x is 166 and y is 138.
        double col = i % 2, row = i / 2;
        double x = 8 + col * 158, y = 38 + row * 50;
        PaintFitted(cr, art.bonuses[items[i].entry], x, y, 52, 44);
        Wrapped(cr, kBody, items[i].text, x + 56, y + 10, 98);
    }
    return img;
}

Image Enemies(const HelpArt& art) {
    Image img = Page(323, 241, "The Restless Dead");
    cairo_t* cr = img.cr();
    struct Row {
        // A reference, so no picture is copied; the rows are used only while the caller's art is
        // alive.
        const Image& pic;
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {art.zombie[9], "Zombie", "shambles at you and claws. 2 blows, 50 points."},
        {art.witch[6], "Witch", "flies in waves and casts spells. 1 blow, 100 points."},
        {art.skelet[10], "Skeleton",
         "rises from the earth as you come near. 2 blows, 75 points."},
    };
    double y = 36;
    for (const Row& r : rows) {
        PaintFitted(cr, r.pic, 6, y, 62, 62);
        TextLeft(cr, kBold, r.name, 76, y + 16, pal::kGold);
        Wrapped(cr, kBody, r.text, 76, y + 20, 238);
        // A fixed step, whatever the text's height: the rows start at 36, 102 and 168. A text has
        // room for three lines of 14.3 before it reaches the next row.
        y += 66;
    }
    return img;
}

Image Tips() {
    Image img = Page(350, 250, "Tips");
    cairo_t* cr = img.cr();
    const char* tips[] = {
        "Reach the far end of each level before the clock runs out.",
        "You have 5 health and 3 lives. A lost life starts the level again.",
        "Jump onto ledges and crypt roofs to pass the crowds below.",
        "From level 5 on the dead strike faster.",
        "Each difficulty keeps its own high score table.",
    };
    double y = 38;
    for (const char* t : tips) {
        Ellipse(cr, 18, y + 7, 3, 3);
        SetColor(cr, pal::kAmber);
        cairo_fill(cr);
        // The next tip starts 6 below the last line of this one, so a tip that wraps pushes the
        // rest down. A single line moves y from 38 to 58.3.
        y = Wrapped(cr, kBody, t, 28, y, 308) + 6;
    }
    return img;
}

}  // namespace

// Any number outside 1 to 4, zero and negatives included, gives the tips page.
Image HelpPage(int page, const HelpArt& art) {
    switch (page) {
    case 1: return Keys();
    case 2: return Weapons(art);
    case 3: return Bonuses(art);
    case 4: return Enemies(art);
    default: return Tips();
    }
}

}  // namespace assets
