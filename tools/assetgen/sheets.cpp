// Contact sheets: every entry of a pack on a checkerboard (so transparency
// shows), labelled with its entry number and size, for review.
#include <algorithm>
#include <cmath>

#include "assetgen/art.h"

namespace assets {

// An empty pack still gives a valid sheet: one column, no rows, 16 x 48 pixels.
Image ContactSheet(const std::string& title, const Images& entries) {
    // Cells sized to the largest entry, shrunk when an entry is very wide.
    const double maxCell = entries.size() > 16 ? 260 : 420;
    double cellW = 0, cellH = 0;
    for (const Image& e : entries) {
        // Entries are only ever shrunk, and only by width; the height follows in proportion. In a
        // pack of more than 16, a 500 x 400 panel becomes 260 x 208.
        double s = std::min(1.0, maxCell / e.w());
        cellW = std::max(cellW, e.w() * s);
        cellH = std::max(cellH, e.h() * s);
    }
    // Cells 260 px wide give 1400 / 276 = 5 columns, and rounding up puts 59 entries in (59 + 4) /
    // 5 = 12 rows. The outer max keeps one column for an empty pack, as cols is a divisor below.
    const int cols = std::max(1, std::min(static_cast<int>(entries.size()),
                                          static_cast<int>(1400 / (cellW + 16))));
    const int rows = static_cast<int>((entries.size() + cols - 1) / cols);
    const double pad = 8, label = 18;
    const int w = static_cast<int>(cols * (cellW + pad) + pad);
    const int h = static_cast<int>(40 + rows * (cellH + label + pad) + pad);
    Image sheet(w, h);
    cairo_t* cr = sheet.cr();
    SetColor(cr, 0x202020);
    cairo_paint(cr);
    TextLeft(cr, {"DejaVu Sans", 18, true}, title, 10, 26, 0xffffff);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Image& e = entries[i];
        double x = pad + (i % cols) * (cellW + pad);
        double y = 40 + (i / cols) * (cellH + label + pad);
        double s = std::min(1.0, maxCell / e.w());
        double dw = e.w() * s, dh = e.h() * s;
        for (int cy = 0; cy * 8 < dh; ++cy)
            for (int cx = 0; cx * 8 < dw; ++cx) {
                // The last square in a row or column is trimmed, so the board ends exactly at the
                // entry's edge and shows its true size.
                cairo_rectangle(cr, x + cx * 8, y + label + cy * 8, std::min(8.0, dw - cx * 8),
                                std::min(8.0, dh - cy * 8));
                SetColor(cr, (cx + cy) % 2 ? 0x9a9a9a : 0x6a6a6a);
                cairo_fill(cr);
            }
        PaintFitted(cr, e, x, y + label, dw, dh);
        TextLeft(cr, {"DejaVu Sans", 12, true},
                 std::to_string(i) + "  (" + std::to_string(e.w()) + "x" + std::to_string(e.h()) + ")",
                 x, y + 13, 0xffe070);
    }
    return sheet;
}

}  // namespace assets
