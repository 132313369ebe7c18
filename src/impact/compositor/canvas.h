// Drawing a frame's draw list on the CPU with pixman, and scaling the
// finished 800 x 600 picture into a window of any size.
#pragma once

#include <cstdint>
#include <vector>

#include "impact/draw_list.h"

union pixman_image;

namespace impact::compositor {

// A target for drawing: pixels in memory that someone else owns (a window's
// surface) or the canvas's own.
class Target {
public:
    Target() = default;
    // `format` is a pixman format code; false when pixman cannot wrap it.
    bool Wrap(void* pixels, int width, int height, int pitch, std::uint32_t format);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    union pixman_image* Image() const { return image_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void Release();
    union pixman_image* image_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Draws the list into the target's top-left 800 x 600 pixels.
void DrawList(const impact::DrawList& list, const Target& target);
// The whole target in one colour.
void Fill(const Target& target, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// `picture` scaled (bilinear) into the viewport of `target`, bars black.
void ScaleInto(const Target& picture, const Target& target, const Viewport& viewport);

// An 800 x 600 picture of its own (x8r8g8b8).
class Canvas {
public:
    Canvas();
    const Target& target() const { return target_; }
    // ARGB rows, alpha full.
    void Read(std::vector<std::uint32_t>& argb) const;

private:
    std::vector<std::uint32_t> pixels_;
    Target target_;
};

// The pixman format code of an SDL pixel format, 0 when there is none.
std::uint32_t PixmanFormat(std::uint32_t sdlFormat);

}  // namespace impact::compositor
