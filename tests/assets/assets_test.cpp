// The generated game folder holds every file the game reads, in the formats
// the engine parses, and the generator makes the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "assetgen/manifest.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

const fs::path kGame = BRIM_GAME_DIR;

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
int U16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
int I16(const Bytes& b, size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
std::uint32_t BE32(const Bytes& b, size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Width and height of a PNG starting at `at`, or {-1, -1} when it is not one.
assets::Size PngSize(const Bytes& b, size_t at, size_t len) {
    static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (len < 24 || at + len > b.size() || !std::equal(kSig, kSig + 8, b.begin() + at)) return {-1, -1};
    return {static_cast<int>(BE32(b, at + 16)), static_cast<int>(BE32(b, at + 20))};
}

std::vector<std::string> AllPaths() {
    std::vector<std::string> p;
    for (auto& s : assets::kPacks) p.push_back(s.path);
    for (auto& s : assets::kPictures) p.push_back(s.path);
    for (auto* s : assets::kFonts) p.push_back(s);
    for (auto* s : assets::kMusic) p.push_back(s);
    for (auto* s : assets::kEffects) p.push_back(s);
    p.push_back(assets::kMesh);
    p.push_back(assets::kParticle);
    return p;
}

}  // namespace

TEST(Assets, EveryFileTheGameReadsExists) {
    for (const std::string& p : AllPaths()) {
        EXPECT_TRUE(fs::is_regular_file(kGame / p)) << p;
        EXPECT_GT(fs::exists(kGame / p) ? fs::file_size(kGame / p) : 0u, 0u) << p;
    }
    // Names are case-sensitive here: these two are spelled as the game spells them.
    EXPECT_TRUE(fs::exists(kGame / "sound/mainmenuchg.WAV"));
    EXPECT_TRUE(fs::exists(kGame / "data/_fontw/Lezvie KK.wid"));
}

TEST(Assets, PacksHoldTheirEntriesAtTheirSizes) {
    for (const assets::PackSpec& pack : assets::kPacks) {
        SCOPED_TRACE(pack.path);
        Bytes b = ReadAll(kGame / pack.path);
        const size_t n = pack.entries.size();
        ASSERT_GE(b.size(), n * 8);
        // The directory ends where the first entry's data begins: exactly n entries.
        EXPECT_EQ(U32(b, 0), n * 8);
        for (size_t k = 0; k < n; ++k) {
            std::uint32_t off = U32(b, 8 * k), len = U32(b, 8 * k + 4);
            ASSERT_LE(static_cast<std::uint64_t>(off) + len, b.size()) << "entry " << k;
            assets::Size s = PngSize(b, off, len);
            EXPECT_EQ(s.w, pack.entries[k].w) << "entry " << k;
            EXPECT_EQ(s.h, pack.entries[k].h) << "entry " << k;
        }
    }
}

TEST(Assets, SizesFixedByTheGame) {
    // Sizes the game's code draws at, restated here so a manifest slip shows.
    struct Case {
        const char* pack;
        int entry, w, h;
    };
    const Case cases[] = {
        {"data/Interface.dat", 0, 814, 110}, {"data/Interface.dat", 5, 61, 63},
        {"data/Platforms.dat", 0, 189, 75},  {"data/Platforms.dat", 1, 482, 435},
        {"data/Graves.dat", 0, 103, 127},    {"data/Graves.dat", 1, 1055, 132},
        {"data/GameBack.dat", 3, 800, 600},  {"data/Background.dat", 3, 800, 600},
        {"data/Hero.dat", 0, 97, 123},       {"data/Hero.dat", 28, 53, 17},
        {"data/Hero.dat", 35, 124, 50},      {"data/Zombie.dat", 17, 122, 130},
        {"data/Witch.dat", 7, 254, 150},     {"data/Skelet.dat", 19, 134, 130},
        {"data/Forms.dat", 55, 450, 200},    {"data/MainMenu.dat", 15, 256, 128},
    };
    for (const Case& c : cases) {
        Bytes b = ReadAll(kGame / c.pack);
        ASSERT_GE(b.size(), 8u * (c.entry + 1)) << c.pack;
        assets::Size s = PngSize(b, U32(b, 8 * c.entry), U32(b, 8 * c.entry + 4));
        EXPECT_EQ(s.w, c.w) << c.pack << " " << c.entry;
        EXPECT_EQ(s.h, c.h) << c.pack << " " << c.entry;
    }
    for (const assets::PictureSpec& p : assets::kPictures) {
        Bytes b = ReadAll(kGame / p.path);
        if (std::string(p.path).ends_with(".jpg")) {
            ASSERT_GE(b.size(), 4u);
            EXPECT_EQ(b[0], 0xff);
            EXPECT_EQ(b[1], 0xd8);  // JPEG start of image
            continue;
        }
        assets::Size s = PngSize(b, 0, b.size());
        EXPECT_EQ(s.w, p.size.w) << p.path;
        EXPECT_EQ(s.h, p.size.h) << p.path;
    }
}

TEST(Assets, FontsParseAndAreCalibrated) {
    for (const char* path : assets::kFonts) {
        SCOPED_TRACE(path);
        Bytes b = ReadAll(kGame / path);
        ASSERT_GE(b.size(), 14u);
        ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "WID1");
        const int unit = U16(b, 4), lineH = U16(b, 6), aw = U16(b, 8), ah = U16(b, 10), n = U16(b, 12);
        ASSERT_GT(unit, 0);
        ASSERT_GT(lineH, 0);
        const size_t recs = 14, pngAt = recs + 16u * n + 4;
        ASSERT_GE(b.size(), pngAt);
        std::vector<bool> seen(256, false);
        double digits = 0;
        for (int i = 0; i < n; ++i) {
            size_t r = recs + 16u * i;
            int code = b[r], x = I16(b, r + 2), y = I16(b, r + 4), w = I16(b, r + 6), h = I16(b, r + 8);
            int adv = I16(b, r + 14);
            seen[code] = true;
            EXPECT_TRUE(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= aw && y + h <= ah) << code;
            EXPECT_GT(adv, 0) << code;
            if (code >= '0' && code <= '9') digits += adv;
        }
        for (int c = 32; c <= 126; ++c) EXPECT_TRUE(seen[c]) << "missing glyph " << c;
        // The Latin-1 letters of players' names and countries.
        for (int c = 0xC0; c <= 0xFF; ++c) {
            if (c == 0xD7 || c == 0xF7) continue;  // multiplication and division signs
            EXPECT_TRUE(seen[c]) << "missing glyph " << c;
        }
        // A digit advances about one world unit at scale 1, so the clock and
        // the centred menu lines land where the game's formulas put them.
        EXPECT_NEAR(digits / 10 / unit, 1.0, 0.25);
        const std::uint32_t pngSize = U32(b, pngAt - 4);
        ASSERT_EQ(pngAt + pngSize, b.size());
        assets::Size s = PngSize(b, pngAt, pngSize);
        EXPECT_EQ(s.w, aw);
        EXPECT_EQ(s.h, ah);
    }
}

TEST(Assets, ParticleDdsAndQuadMeshParse) {
    Bytes d = ReadAll(kGame / assets::kParticle);
    ASSERT_GE(d.size(), 128u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "DDS ");
    EXPECT_EQ(U32(d, 4), 124u);
    const std::uint32_t h = U32(d, 12), w = U32(d, 16);
    EXPECT_EQ(static_cast<int>(w), assets::kParticleSize.w);
    EXPECT_EQ(static_cast<int>(h), assets::kParticleSize.h);
    EXPECT_EQ(U32(d, 20), w * 4);          // pitch
    EXPECT_EQ(U32(d, 76), 32u);            // pixel format size
    EXPECT_EQ(U32(d, 80), 0x41u);          // RGB | alpha
    EXPECT_EQ(U32(d, 88), 32u);            // bits per pixel
    EXPECT_EQ(U32(d, 92), 0x00ff0000u);    // red mask
    EXPECT_EQ(U32(d, 104), 0xff000000u);   // alpha mask
    EXPECT_EQ(d.size(), 128u + w * h * 4);
    // A soft blob: opaque in the middle, clear in the corner.
    EXPECT_GT(d[128 + ((h / 2) * w + w / 2) * 4 + 3], 200);
    EXPECT_EQ(d[128 + 3], 0);

    Bytes x = ReadAll(kGame / assets::kMesh);
    EXPECT_EQ(std::string(x.begin(), x.end()), "xquad\nsize 1.6 1.6\n");
}

TEST(Assets, SoundsAre16BitPcmAndMusicLoopsCleanly) {
    auto check = [](const std::string& path, bool music) {
        SCOPED_TRACE(path);
        Bytes b = ReadAll(kGame / path);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U16(b, 20), 1);   // PCM
        EXPECT_EQ(U16(b, 34), 16);  // bits
        const int channels = U16(b, 22), rate = static_cast<int>(U32(b, 24));
        const std::uint32_t dataSize = U32(b, 40);
        ASSERT_EQ(44u + dataSize, b.size());
        const size_t frames = dataSize / 2 / channels;
        EXPECT_GT(frames, 0u);
        if (!music) return;
        EXPECT_GE(static_cast<double>(frames) / rate, 30.0);
        // Music is in stereo: its two sides are not one signal twice.
        ASSERT_EQ(channels, 2);
        size_t differing = 0;
        for (size_t i = 0; i < frames; ++i) differing += I16(b, 44 + 4 * i) != I16(b, 46 + 4 * i);
        EXPECT_GT(differing, frames / 2);
        // The last sample runs on into the first, on each side: the step
        // across the loop point is no larger than ordinary steps inside the music.
        for (int side = 0; side < channels; ++side) {
            SCOPED_TRACE(side);
            auto sample = [&](size_t i) { return I16(b, 44 + 2 * (channels * i + side)); };
            int maxStep = 0;
            for (size_t i = 1; i < frames; ++i) maxStep = std::max(maxStep, std::abs(sample(i) - sample(i - 1)));
            EXPECT_LE(std::abs(sample(0) - sample(frames - 1)), maxStep);
        }
    };
    for (const char* p : assets::kMusic) check(p, true);
    for (const char* p : assets::kEffects) check(p, false);
}

TEST(Assets, GeneratorIsDeterministic) {
    const fs::path root = fs::temp_directory_path() / ("brim-assets-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string exe = BRIM_ASSETGEN_EXE;
    for (const char* run : {"a", "b"}) {
        std::string cmd = "\"" + exe + "\" --out \"" + (root / run).string() + "\" --icons \"" +
                          (root / run / "icons").string() + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    size_t files = 0;
    for (const std::string& p : AllPaths()) {
        ++files;
        EXPECT_EQ(ReadAll(root / "a" / p), ReadAll(root / "b" / p)) << p;
        // ... and the build's own copy came from the same generator.
        EXPECT_EQ(ReadAll(root / "a" / p), ReadAll(kGame / p)) << p;
    }
    EXPECT_GT(files, 0u);
    // The menu entry's icons: the window icon's drawing at the sizes desktops
    // ask for, and as a scalable document.
    for (const char* name : {"icon-128.png", "icon-256.png", "icon.svg"})
        EXPECT_EQ(ReadAll(root / "a/icons" / name), ReadAll(root / "b/icons" / name)) << name;
    for (int size : {128, 256}) {
        const Bytes png = ReadAll(root / "a/icons" / ("icon-" + std::to_string(size) + ".png"));
        const assets::Size got = PngSize(png, 0, png.size());
        EXPECT_EQ(got.w, size);
        EXPECT_EQ(got.h, size);
    }
    const Bytes svg = ReadAll(root / "a/icons/icon.svg");
    const std::string text(svg.begin(), svg.end());
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("viewBox=\"0 0 64 64\""), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    fs::remove_all(root);
}
