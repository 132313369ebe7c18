// The compositor's one pass over a run of particles makes the pixels pixman
// makes for each particle drawn alone: every blend, tint and alpha, sizes from
// a pixel to a large trail puff, positions off the pixel grid, both samplings,
// the picture's edges.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "impact/compositor/canvas.h"
#include "impact/core.h"

namespace {

using impact::Blend;
using impact::DrawItem;

// A soft round blob like the particle picture: clear at the rim, opaque in
// the middle, with a colour that changes across it.
std::unique_ptr<impact::Picture> Blob(int size) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    auto* px = static_cast<std::uint32_t*>(s->pixels);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            const double a = std::clamp(1.0 - 2.0 * std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            const auto alpha = std::uint32_t(std::lround(255 * a));
            px[y * s->pitch / 4 + x] = alpha << 24 | std::uint32_t(200 + x) << 16 | std::uint32_t(40 + 5 * y) << 8 | 90u;
        }
    }
    return std::make_unique<impact::Picture>(s, "blob");
}

// An opaque background of every colour, so blending shows in each channel.
std::unique_ptr<impact::Picture> Background() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    auto* px = static_cast<std::uint32_t*>(s->pixels);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            px[y * s->pitch / 4 + x] = 0xff000000u | std::uint32_t(x * 255 / 799) << 16 |
                                       std::uint32_t(y * 255 / 599) << 8 | std::uint32_t((x ^ y) & 255);
    return std::make_unique<impact::Picture>(s, "background");
}

DrawItem Item(impact::Picture& picture, float x, float y, float w, float h) {
    DrawItem d{};
    d.picture = &picture;
    d.sw = picture.surface->w;
    d.sh = picture.surface->h;
    d.x = x;
    d.y = y;
    d.w = w;
    d.h = h;
    d.r = d.g = d.b = d.a = 255;
    d.blend = Blend::Over;
    return d;
}

TEST(ParticlePass, MakesThePixelsOfEachParticleDrawnAlone) {
    auto background = Background();
    auto blob = Blob(32);
    struct Look {
        Blend blend;
        std::uint8_t r, g, b, a;
        bool nearest;
    };
    const Look looks[] = {
        {Blend::Over, 255, 255, 255, 255, false},  // white, opaque
        {Blend::Over, 255, 255, 255, 120, false},  // white, faded
        {Blend::Over, 50, 100, 10, 255, false},    // the zombies' green drips
        {Blend::Over, 150, 111, 150, 77, false},   // tinted and faded
        {Blend::Add, 255, 128, 0, 255, false},     // the hero's glowing trail
        {Blend::Add, 255, 255, 255, 200, false},
        {Blend::Add, 255, 255, 255, 255, false},
        {Blend::Over, 78, 78, 78, 255, true},      // nearest sampling
    };
    // Sizes as play draws them (dust 2.56 x 1.28, drips 2.56, trail puffs up
    // to 19 x 38) and a one-to-one one; places on and off the pixel grid and
    // over the picture's edges.
    struct Size {
        float w, h;
    };
    const Size sizes[] = {{2.56f, 2.56f}, {2.56f, 1.28f}, {0.6f, 0.6f}, {12.8f, 25.6f}, {19.2f, 38.4f}, {32, 32}};
    const float places[][2] = {{100, 100}, {200.3f, 150.7f}, {-1.2f, 300.49f}, {798.9f, 599.1f},
                               {400.5f, 10.5f}, {-30, -30}};
    impact::DrawList onePass, alone;
    DrawItem back = Item(*background, 0, 0, 800, 600);
    back.blend = Blend::Copy;
    back.nearest = true;
    onePass.items.push_back(back);
    alone.items.push_back(back);
    int n = 0;
    for (const Look& look : looks) {
        for (const Size& size : sizes) {
            for (const auto& place : places) {
                // Spread over the picture, overlapping now and then.
                const float x = std::fmod(place[0] + 37.f * float(n), 840.f) - 20.f;
                const float y = std::fmod(place[1] + 23.f * float(n), 640.f) - 20.f;
                ++n;
                DrawItem d = Item(*blob, x, y, size.w, size.h);
                d.blend = look.blend;
                d.r = look.r;
                d.g = look.g;
                d.b = look.b;
                d.a = look.a;
                d.nearest = look.nearest;
                alone.items.push_back(d);
                d.particle = true;
                onePass.items.push_back(d);
            }
        }
    }
    impact::compositor::Canvas a, b;
    impact::compositor::DrawList(onePass, a.target());
    impact::compositor::DrawList(alone, b.target());
    std::vector<std::uint32_t> got, want;
    a.Read(got);
    b.Read(want);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (++differing <= 5)
            ADD_FAILURE() << "pixel (" << i % 800 << ", " << i / 800 << "): " << std::hex << got[i]
                          << " where pixman makes " << want[i];
    }
    EXPECT_EQ(differing, 0);
    // The particles did draw: the picture is not the background alone.
    impact::compositor::Canvas plain;
    impact::DrawList backOnly;
    backOnly.items.push_back(back);
    impact::compositor::DrawList(backOnly, plain.target());
    std::vector<std::uint32_t> under;
    plain.Read(under);
    EXPECT_NE(got, under);
}

}  // namespace
