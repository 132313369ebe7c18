// One frame as a list of textured rectangles, in drawing order, in the
// pixels of the 800 x 600 picture. The scene makes it; every backend draws it.
#pragma once

#include <cstdint>
#include <vector>

namespace impact {

struct Picture;

constexpr int kPictureWidth = 800, kPictureHeight = 600;

enum class Blend : std::uint8_t {
    Copy,  // an opaque picture at full alpha: nothing under it shows
    Over,  // alpha blending
    Add,   // additive (glowing particles)
};

struct DrawItem {
    Picture* picture;
    int sx, sy, sw, sh;       // source rectangle in the picture's pixels
    float x, y, w, h;         // destination, positive size
    std::uint8_t r, g, b, a;  // what the picture's colour and alpha are multiplied by
    Blend blend;
    bool flipX, flipY;
    bool nearest;  // sampling; linear otherwise
    // A particle: a few pixels of one small picture, thousands a frame.
    // Backends draw a run of them in one pass instead of quad by quad.
    bool particle;
};

struct DrawList {
    bool clear = true;  // black first; not when the first item hides the whole picture
    std::vector<DrawItem> items;
};

// The place of the 800 x 600 picture in a window of another size: scaled to
// fit, centred, bars on the two other sides (as SDL's logical size does).
struct Viewport {
    int x = 0, y = 0, w = kPictureWidth, h = kPictureHeight;
};
Viewport Letterbox(int windowWidth, int windowHeight);
// A window position as fractions 0..1 of the picture (clamped); false when
// the position lies outside the picture (over a bar, or off the window).
bool WindowToPicture(const Viewport& v, float windowX, float windowY, float& fx, float& fy);
// The inverse, to put the pointer on a picture position.
void PictureToWindow(const Viewport& v, float fx, float fy, int& windowX, int& windowY);

}  // namespace impact
