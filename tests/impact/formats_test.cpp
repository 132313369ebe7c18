// Hostile and well-formed files for the engine's own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixture.h"
#include "impact/formats.h"

namespace impact_test {
namespace {

// Builds small well-formed DDS, font, quad and WAV inputs, checks what the readers return for
// them, then feeds spoiled variants and expects a refusal. The byte vectors from Dds and Wid are
// the starting point: a test copies one, patches it by offset and passes it to a parser directly,
// or to the engine through a scratch file or a memory buffer. Put32 stores the lowest byte first,
// as DDS headers do, and checks no bounds, so four bytes must already exist at the offset.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A 2 x 1 DDS in B8G8R8A8 order: a red and a half-transparent blue pixel.
std::vector<std::uint8_t> Dds() {
    // The magic (4 bytes) and the header (124) end at 128, where the two four-byte pixels start.
    std::vector<std::uint8_t> b(128 + 8, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    Put32(b, 12, 1);   // height
    Put32(b, 16, 2);   // width
    Put32(b, 76, 32);  // pixel format size
    Put32(b, 80, 0x40 | 0x1);
    Put32(b, 88, 32);
    Put32(b, 92, 0x00ff0000);
    Put32(b, 96, 0x0000ff00);
    Put32(b, 100, 0x000000ff);
    Put32(b, 104, 0xff000000);
    // Stored lowest byte first, 0xffff0000 becomes 00 00 ff ff: blue, green, red, alpha.
    Put32(b, 128, 0xffff0000);
    Put32(b, 132, 0x800000ff);
    return b;
}

TEST(DdsReader, HonoursChannelMasks) {
    const auto dds = Dds();
    const auto image = impact::DecodeDds(dds.data(), dds.size());
    ASSERT_TRUE(image);
    // Decoded pixels are R, G, B, A bytes whatever the order in the file, and the alpha byte 0x80
    // comes out as 128.
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

    auto noAlpha = Dds();
    Put32(noAlpha, 80, 0x40);  // no alpha pixels: opaque
    EXPECT_EQ(impact::DecodeDds(noAlpha.data(), noAlpha.size())->pixels[7], 255);
}

TEST(DdsReader, RejectsHostileHeaders) {
    // "huge" sets both sides to 0xffffffff, whose product is 1 in 32-bit arithmetic, so a size
    // check that wrapped would let it pass. "pixels missing" asks for 3 x 4 = 12 bytes where 8
    // exist.
    const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>>
        cases = {
            {"bad magic", [](auto& b) { b[0] = 'X'; }},
            {"header size", [](auto& b) { Put32(b, 4, 100); }},
            {"zero width", [](auto& b) { Put32(b, 16, 0); }},
            {"huge", [](auto& b) { Put32(b, 12, 0xffffffff); Put32(b, 16, 0xffffffff); }},
            {"pixels missing", [](auto& b) { Put32(b, 16, 3); }},
            {"compressed", [](auto& b) { Put32(b, 80, 0x4); }},
            {"24 bits", [](auto& b) { Put32(b, 88, 24); }},
            {"no red mask", [](auto& b) { Put32(b, 92, 0); }},
            {"overlapping masks", [](auto& b) { Put32(b, 96, 0x00ffff00); }},
            {"split mask", [](auto& b) { Put32(b, 92, 0x00f0f000); }},
            {"truncated", [](auto& b) { b.resize(100); }},
        };
    for (const auto& [what, spoil] : cases) {
        auto dds = Dds();
        spoil(dds);
        EXPECT_FALSE(impact::DecodeDds(dds.data(), dds.size())) << what;
    }
}

std::vector<std::uint8_t> Wid() {
    return TinyWid(std::filesystem::temp_directory_path());
}

TEST(WidReader, ReadsMetricsAndRejectsHostileFiles) {
    const auto good = Wid();
    const auto font = impact::ParseWid(good.data(), good.size());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->unitPixels, 8);
    EXPECT_TRUE(font->glyphs['A'].present);
    EXPECT_FALSE(font->glyphs['B'].present);
    EXPECT_EQ(font->glyphs['A'].advance, 8);

    // Offsets: header 14 bytes, the glyph record 14..29, PNG size at 30.
    const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>>
        cases = {
            {"magic", [](auto& b) { b[3] = '2'; }},
            {"zero unit", [](auto& b) { b[4] = b[5] = 0; }},
            {"zero atlas", [](auto& b) { b[8] = b[9] = 0; }},
            {"too many glyphs", [](auto& b) { b[12] = 0x01; b[13] = 0x01; }},
            {"glyph count past end", [](auto& b) { b[12] = 200; }},
            {"glyph outside atlas", [](auto& b) { b[16] = 4; }},
            {"negative width", [](auto& b) { b[20] = 0xff; b[21] = 0xff; }},
            {"negative advance", [](auto& b) { b[28] = 0xf0; b[29] = 0xff; }},
            {"png size past end", [](auto& b) { b[33] = 0x7f; }},
            {"cut in the header", [](auto& b) { b.resize(10); }},
            {"cut in the png", [](auto& b) { b.pop_back(); }},
        };
    // The patched fields are little-endian: 01 01 at 12 means 257 glyphs, one more than a byte can
    // index, and f0 ff at 28 is an advance of -16. Byte 33 is the top byte of the PNG size.
    // Starting again from the good file keeps one defect from hiding another.
    for (const auto& [what, spoil] : cases) {
        auto wid = good;
        spoil(wid);
        EXPECT_FALSE(impact::ParseWid(wid.data(), wid.size())) << what;
    }
}

TEST_F(EngineTest, FontWhoseAtlasDoesNotMatchIsRejected) {
    auto wid = TinyWid(scratch_);
    // A wider claim still contains the glyph, so checking the glyph record against the header
    // cannot find the lie; the size has to be compared with the decoded picture.
    wid[8] = 16;  // claims a 16-pixel atlas; the picture is 8 wide
    WriteBytes("data/liar.wid", wid);
    EXPECT_EQ(iFontCreate("data/liar.wid", 0), 0);
    EXPECT_EQ(impact::TakeEvents().at(0).kind, impact::EventKind::BadFile);
    EXPECT_EQ(impact::Live().decodedPictures, 0);
}

TEST_F(EngineTest, DdsTexturesDecodeThroughTheEngine) {
    const auto dds = Dds();
    WriteBytes("data/pixels.dds", dds);
    EXPECT_NE(iTextureCreate("data/pixels.dds"), 0);
    EXPECT_NE(iTextureCreateFromMemory(dds.data(), int(dds.size()), 77), 0);
    auto bad = dds;
    Put32(bad, 88, 16);
    // A fresh id, so that the picture already decoded under 77 cannot stand in for the spoiled
    // bytes.
    EXPECT_EQ(iTextureCreateFromMemory(bad.data(), int(bad.size()), 78), 0);
    EXPECT_EQ(impact::Live().decodedPictures, 2);
}

TEST(QuadReader, AcceptsOnlyTheQuadDescription) {
    const auto quad = impact::ParseQuad("xquad\r\nsize 2 0.5\n");
    ASSERT_TRUE(quad);
    EXPECT_FLOAT_EQ(quad->width, 2.f);
    EXPECT_FLOAT_EQ(quad->height, 0.5f);
    // NaN compares false with everything, so a plain "not positive" test would accept it; it needs
    // its own refusal.
    for (const char* bad : {"", "xof 0303txt", "xquad\n", "xquad\nsize 1\n", "xquad\nsize 0 1\n",
                            "xquad\nsize nan 1\n", "xquad\nscale 1 1\n"})
        EXPECT_FALSE(impact::ParseQuad(bad)) << bad;
}

TEST(WavProbe, LengthFromTheHeaderAndBrokenFilesRejected) {
    const auto wav = TinyWav(0.25);
    const auto length = impact::ProbeWav(wav.data(), wav.size());
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 0.25, 1e-9);
    auto noFormat = wav;
    noFormat.at(12) = 'j';  // "fmt " becomes an unknown chunk
    auto zeroRate = wav;
    // Bytes 28 to 31 hold the byte rate, the divisor that turns a data size into seconds.
    zeroRate[28] = zeroRate[29] = zeroRate[30] = zeroRate[31] = 0;
    auto cut = wav;
    // Thirty bytes end the file inside the format chunk, halfway through the byte rate.
    cut.resize(30);
    for (const auto* bad : {&noFormat, &zeroRate, &cut})
        EXPECT_FALSE(impact::ProbeWav(bad->data(), bad->size()));
}

}  // namespace
}  // namespace impact_test
