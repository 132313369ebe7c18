// A headless engine opened in a scratch folder with tiny pictures, a quad
// description and a font made on the spot.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "impact/impact.h"
#include "impact/headless.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace impact_test {

// Replaces an existing file. The folder must exist, and a failed write is not reported. Relative
// paths land in the scratch folder once `SetUp` has changed to it.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Stream buffer iterators copy every byte, whitespace included. A file that cannot be opened gives
// an empty vector, not an error.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A w x h PNG of one colour (RGBA).
inline std::vector<std::uint8_t> SolidPng(const std::filesystem::path& scratch, int w, int h,
                                          std::uint32_t rgba) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // The top byte is red and the lowest is alpha: 0x11223380 is red 0x11 at alpha 0x80. Filling
    // stores the alpha as given, without blending.
    SDL_FillRect(s, nullptr,
                 SDL_MapRGBA(s->format, Uint8(rgba >> 24), Uint8(rgba >> 16), Uint8(rgba >> 8),
                             Uint8(rgba)));
    // The PNG goes through a file of fixed name in `scratch`, removed after reading, so two calls
    // must not share a folder at the same time.
    const auto path = scratch / "solid.tmp.png";
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    auto bytes = ReadBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// Low byte first, as WAV and .wid files store numbers: 300 becomes 2c 01. Bits above the lowest 16
// are lost.
inline void Put16(std::vector<std::uint8_t>& b, int v) {
    b.push_back(std::uint8_t(v & 0xff));
    b.push_back(std::uint8_t((v >> 8) & 0xff));
}

// A font whose only glyph, 'A', is an 8 x 8 white block advancing 8 pixels,
// 8 atlas pixels a unit: at scale 1 the block is 25 x 25 screen pixels.
inline std::vector<std::uint8_t> TinyWid(const std::filesystem::path& scratch) {
    std::vector<std::uint8_t> b = {'W', 'I', 'D', '1'};
    Put16(b, 8);   // unit pixels
    Put16(b, 8);   // line height
    Put16(b, 8);   // atlas width
    Put16(b, 8);   // atlas height
    Put16(b, 1);   // glyphs
    b.push_back('A');
    b.push_back(0);
    // With the two bytes of the character code, these seven numbers make a 16-byte glyph record.
    for (int v : {0, 0, 8, 8, 0, 0, 8}) Put16(b, v);
    const auto png = SolidPng(scratch, 8, 8, 0xffffffff);
    const auto n = std::uint32_t(png.size());
    // The atlas is a whole PNG behind its 32-bit length, again low byte first.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(n >> (8 * i)));
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

// 16-bit mono PCM of `seconds` length.
inline std::vector<std::uint8_t> TinyWav(double seconds) {
    // The cast drops a partial sample before doubling, so the byte count stays even: 0.5 seconds
    // is 4000 samples, 8000 bytes.
    const std::uint32_t rate = 8000, data = std::uint32_t(seconds * rate) * 2;
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F'};
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    // The RIFF size leaves out its own 8 bytes. The 36 are the WAVE tag (4), the format chunk (24)
    // and the data chunk's header (8).
    put32(36 + data);
    for (char c : std::string("WAVEfmt ")) b.push_back(std::uint8_t(c));
    put32(16);
    Put16(b, 1);
    Put16(b, 1);
    put32(rate);
    put32(rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    for (char c : std::string("data")) b.push_back(std::uint8_t(c));
    put32(data);
    // All samples are zero, which is silence. The header before them is 44 bytes, and tests patch
    // it by fixed offsets.
    b.resize(b.size() + data, 0);
    return b;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        // Process id and test name keep tests running side by side out of each other's folders.
        scratch_ = std::filesystem::temp_directory_path() /
                   ("impact-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch_ / "data");
        previous_ = std::filesystem::current_path();
        // From here relative names such as "data/red.png" resolve in the scratch folder, for the
        // tests and the engine alike, so this comes before the files are written and the engine
        // opens.
        std::filesystem::current_path(scratch_);
        std::ofstream("data/quad.x") << "xquad\nsize 1.6 1.6\n";
        WriteBytes("data/red.png", SolidPng(scratch_, 16, 16, 0xff0000ff));
        WriteBytes("data/green.png", SolidPng(scratch_, 16, 16, 0x00ff00ff));
        WriteBytes("data/blue.png", SolidPng(scratch_, 10, 10, 0x0000ffff));
        WriteBytes("data/font.wid", TinyWid(scratch_));
        WriteBytes("data/beep.wav", TinyWav(0.5));
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        // Drops what opening recorded, so a test sees only its own events.
        impact::TakeEvents();
    }
    void TearDown() override {
        i3ImpactClose();
        // These settings are not part of the fixture object; resetting them keeps one test's
        // choice from reaching the next.
        impact::headless::SetDisplayRefresh(0);
        impact::headless::RequestPicture(nullptr);
        // Leave the folder before deleting it, or the next `SetUp` could not read its current
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(scratch_);
    }

    // A shown mesh w x h pixels centred at pixel (cx, cy), showing `picture`.
    EngineHandle Quad(const char* picture, float cx, float cy, float w, float h, int priority = 0) {
        const EngineHandle mesh = iMeshCreate("data\\quad.x");
        // Eight pixels a unit, with the origin at the centre of an 800 x 600 picture and y
        // upwards: pixel (200, 150) becomes (-25, 18.75).
        const Vec3 at{(cx - 400) / 8, (300 - cy) / 8, 0};
        iMeshLocationSet(mesh, &at);
        // The quad is 1.6 units, or 12.8 pixels, wide at scale 1, and 20 / 256 is 1 / 12.8. A
        // width of 800 gives scale 62.5, which is 100 units.
        iMeshScaleSet(mesh, w * 20 / 256, h * 20 / 256, 1);
        iMeshRenderPrioritySet(mesh, priority);
        iMeshTextureSet(mesh, iTextureCreate(picture));
        iMeshShow(mesh);
        return mesh;
    }

    // One run phase, as the main loop brackets it.
    template <typename F>
    void RunPhase(F&& body) {
        // A failed ASSERT inside a lambda returns from the lambda alone, so the phase is still
        // ended.
        i3ImpactRunBegin();
        body();
        i3ImpactRunEnd();
    }

    std::filesystem::path scratch_, previous_;
};

// The picture's pixel as 0xRRGGBB.
inline std::uint32_t PixelAt(const std::string& png, int x, int y) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    // The top byte is set, so this cannot equal any 0xRRGGBB colour a test expects.
    if (!loaded) return 0xdeadbeef;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    // Rows are `pitch` bytes apart, which may be more than four times the width. The point must
    // lie inside the picture, as nothing checks it.
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    const std::uint32_t rgb = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    SDL_FreeSurface(s);
    return rgb;
}

}  // namespace impact_test
