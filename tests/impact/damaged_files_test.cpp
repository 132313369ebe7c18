// Damaged and foreign files are undecodable, never a crash or a hang: the
// faults fuzzing found, and the picture checks that stop them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "fixture.h"
#include "impact/formats.h"
#include "platform/picture_decode.h"

namespace impact_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time and stops when a pair is incomplete, so a lone last digit is dropped.
// A pair that does not start with a hex digit makes `std::stoi` throw.
Bytes Hex(const char* hex) {
    Bytes b;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        b.push_back(std::uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return b;
}

// The inputs fuzzing found; tests/fuzz/regressions keeps them for the fuzzers.
const Bytes kOddLastChunkWav = Hex("524946460d000000574156456a756e6b0100000000");
const Bytes kTruncatedPng =
    Hex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c48900000006624b4744");
const Bytes kGimpHeader = Hex("67696d70207863662066696c65000000100000001000000000000000000000000000");
// Readable text instead of hex, and well formed: it has to be refused for its format, not for any
// damage.
const Bytes kSvg = [] {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    return Bytes(text.begin(), text.end());
}();

// A .wid without glyphs whose atlas is `picture`.
Bytes WidAround(const Bytes& picture) {
    Bytes b = {'W', 'I', 'D', '1'};
    // The same header order as `TinyWid`: unit and line height 8, a 1 x 1 atlas, no glyphs. With a
    // count of zero the atlas length follows at once, with no glyph records between.
    for (int v : {8, 8, 1, 1, 0}) Put16(b, v);
    const auto n = std::uint32_t(picture.size());
    // The length goes low byte first: 300 bytes would be written as 2c 01 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(n >> (8 * i)));
    b.insert(b.end(), picture.begin(), picture.end());
    return b;
}

// Each case goes through the engine's public create calls, so it checks the whole path: a zero
// handle for the caller, one event for the log and nothing left allocated.
TEST_F(EngineTest, FoundFaultsGiveNoResourceAndAreRecordedAsUndecodable) {
    struct Case {
        const char* what;
        Bytes file;
        EngineHandle (*create)(const char*);
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in `Case`. They
    // also fix the second argument of the font and sound calls, giving all three the same
    // signature.
    auto texture = [](const char* p) { return iTextureCreate(p); };
    auto font = [](const char* p) { return iFontCreate(p, 0); };
    auto sound = [](const char* p) { return iSoundCreate(p, 0); };
    const Case cases[] = {
        {"odd last chunk as a sound", kOddLastChunkWav, sound},
        {"truncated PNG as a picture", kTruncatedPng, texture},
        {"truncated PNG as a font atlas", WidAround(kTruncatedPng), font},
        {"foreign format as a picture", kGimpHeader, texture},
        {"foreign format as a font atlas", WidAround(kGimpHeader), font},
        {"SVG as a picture", kSvg, texture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same name, which has no extension to hint at the format. A
        // refusal must therefore come from the content, and must be reported afresh each time.
        WriteBytes("data/damaged", c.file);
        EXPECT_EQ(c.create("data/damaged"), 0);
        const auto events = impact::TakeEvents();
        // Exactly one: `SetUp` took the events of opening the engine, and each round takes its
        // own. ASSERT, because the next lines index the first element.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, impact::EventKind::BadFile);
        EXPECT_EQ(events[0].subject, "data/damaged");
    }
    // A pack entry reaches the engine from memory.
    for (const Bytes* entry : {&kTruncatedPng, &kGimpHeader, &kSvg}) {
        EXPECT_EQ(iTextureCreateFromMemory(entry->data(), int(entry->size()), 5), 0);
        // `at(0)` throws if nothing was recorded, which fails the test instead of reading past an
        // empty list.
        EXPECT_EQ(impact::TakeEvents().at(0).kind, impact::EventKind::BadFile);
    }
    // The fixture itself creates no meshes, pictures or sounds, so anything counted here was left
    // behind by a refused file.
    EXPECT_EQ(impact::Live().total(), 0);
    EXPECT_EQ(impact::Live().decodedPictures, 0);
}

TEST(WavProbe, OddChunksArePaddedAndOnlyPlainPcmPasses) {
    // An odd chunk with its pad byte before the format and data chunks.
    auto wav = TinyWav(0.01);
    // The first 12 bytes are the RIFF tag, its size and the WAVE tag; chunks start after them. The
    // inserted chunk takes 12 bytes: 8 of header, 3 of body and 1 of padding. The RIFF size stays
    // as it was, so the probe has to pass a file longer than that field says.
    Bytes padded(wav.begin(), wav.begin() + 12);
    padded.insert(padded.end(), {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0});
    padded.insert(padded.end(), wav.begin() + 12, wav.end());
    EXPECT_TRUE(impact::ProbeWav(padded.data(), padded.size()));

    // A data chunk that claims 4 GB: the mixer is handed only what is there.
    auto claims = wav;
    // Bytes 40 to 43 hold the data length, low byte first, so this claims 0xffff0f80 bytes where
    // 160 are present.
    claims[40] = 0x80;
    claims[41] = 0x0f;
    claims[42] = claims[43] = 0xff;
    const auto sound = impact::ReadWav(claims.data(), claims.size());
    ASSERT_TRUE(sound);
    // 44 is the size of the header `TinyWav` writes: 204 bytes in all leave 160 of samples.
    EXPECT_EQ(sound->samplesSize, wav.size() - 44);
    const auto canonical = impact::CanonicalWav(*sound);
    // Rebuilding the header from what was really found must undo the false length, giving the
    // original file byte for byte.
    EXPECT_EQ(canonical, wav);

    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"odd last chunk without its pad", [](Bytes& b) { b = kOddLastChunkWav; }},
        {"floating point", [](Bytes& b) { b[20] = 3; }},
        {"ADPCM", [](Bytes& b) { b[20] = 2; }},
        {"24 bits", [](Bytes& b) { b[34] = 24; }},
        {"six channels", [](Bytes& b) { b[22] = 6; }},
        {"byte rate not rate times block", [](Bytes& b) { b[28] ^= 1; }},
    };
    // Offsets in `TinyWav`'s layout: format tag at 20, channels at 22, byte rate at 28, bits per
    // sample at 34. Each case spoils a fresh copy, so faults never add up.
    for (const auto& [what, spoil] : cases) {
        auto bad = wav;
        spoil(bad);
        EXPECT_FALSE(impact::ProbeWav(bad.data(), bad.size())) << what;
    }
}

// PNG numbers are stored high byte first, unlike those in WAV and .wid files: 200 becomes 00 00 00
// c8. It overwrites in place, so the four bytes must already exist.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
// Recomputes the checksum of the chunk at `at` after a change to its body.
void FixCrc(Bytes& b, std::size_t at) {
    // A chunk is length, type, body, checksum, and the checksum covers type and body but not the
    // length. For the header chunk at 8, with 13 bytes of body, it covers 17 bytes from 12 and is
    // stored at 29. Call this after the last change to the body.
    const std::uint32_t length = (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) |
                                 (b[at + 2] << 8) | b[at + 3];
    PutBe32(b, at + 8 + length, std::uint32_t(crc32(0, b.data() + at + 4, length + 4)));
}

TEST(PictureDecoder, DecodesOurPngAndRefusesDamagedOrOversizedOnes) {
    const auto png = SolidPng(std::filesystem::temp_directory_path(), 3, 2, 0x11223380);
    const auto picture = plat::DecodePicture(png.data(), png.size());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    // The colour must come back as stored, not multiplied by the alpha of 0x80, in the byte order
    // red, green, blue, alpha.
    EXPECT_EQ(Bytes(picture->pixels.begin(), picture->pixels.begin() + 4),
              (Bytes{0x11, 0x22, 0x33, 0x80}));

    // The header chunk is at 8; its width at 16, height at 20.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"cut in the last chunk", [](Bytes& b) { b.resize(b.size() - 3); }},
        {"no end chunk", [](Bytes& b) { b.resize(b.size() - 12); }},
        {"bad checksum", [](Bytes& b) { b[29] ^= 1; }},
        {"chunk longer than the file", [](Bytes& b) { PutBe32(b, 33, 0x7fff0000); }},
        {"9000 wide", [](Bytes& b) { PutBe32(b, 16, 9000); FixCrc(b, 8); }},
        {"8000 x 8000 pixels", [](Bytes& b) { PutBe32(b, 16, 8000); PutBe32(b, 20, 8000); FixCrc(b, 8); }},
        {"zero high", [](Bytes& b) { PutBe32(b, 20, 0); FixCrc(b, 8); }},
        {"bit depth 3", [](Bytes& b) { b[24] = 3; FixCrc(b, 8); }},
        {"bigger than its data", [](Bytes& b) { PutBe32(b, 20, 200); FixCrc(b, 8); }},
    };
    // Cases that change the header's fields also refresh its checksum; otherwise they would be
    // refused for the checksum and the field would go untested. 8000 x 8000 asks for 256 million
    // bytes of pixels at four each. "Bigger than its data" claims 200 rows where the compressed
    // data holds 2.
    for (const auto& [what, spoil] : cases) {
        auto bad = png;
        spoil(bad);
        EXPECT_FALSE(plat::DecodePicture(bad.data(), bad.size())) << what;
    }
    for (const Bytes* foreign : {&kTruncatedPng, &kGimpHeader, &kSvg})
        EXPECT_FALSE(plat::DecodePicture(foreign->data(), foreign->size()));
}

TEST(PictureDecoder, DecodesOurJpegAndRefusesDamagedOnes) {
    const auto jpeg = ReadBytes(std::filesystem::path(BRIM_GAME_DIR) / "data/loading.jpg");
    // `ReadBytes` gives an empty vector for a missing file, so this catches a wrong game folder.
    // The cases below also need the length, as one cuts the file to 30 bytes.
    ASSERT_GT(jpeg.size(), 100u);
    const auto size = plat::CheckJpegStructure(jpeg.data(), jpeg.size());
    ASSERT_TRUE(size);
    const auto picture = plat::DecodePicture(jpeg.data(), jpeg.size());
    ASSERT_TRUE(picture);
    // The structure check reads the size from the headers alone; it has to agree with what the
    // decoder produces.
    EXPECT_EQ(std::uint32_t(picture->width), size->width);
    EXPECT_EQ(picture->pixels.size(), std::size_t(picture->width) * picture->height * 4);

    // Finds the frame header, so cases can change it.
    auto frameAt = [](const Bytes& b) {
        // FF C0 marks a baseline frame header. Adding 4 skips the marker and the two-byte segment
        // length, so the result points at the sample precision, followed by two bytes of height.
        for (std::size_t i = 2; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) return i + 4;  // its body
        return std::size_t(0);
    };
    // Zero means not found, since a real result is at least 6. Without this stop, the case that
    // writes at `frameAt(b) - 3` would index below the start.
    ASSERT_NE(frameAt(jpeg), 0u);
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"cut in the scan", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"no end marker", [](Bytes& b) { b.resize(b.size() - 2); }},
        {"cut in the headers", [](Bytes& b) { b.resize(30); }},
        {"12-bit samples", [&](Bytes& b) { b[frameAt(b)] = 12; }},
        {"height from a later marker", [&](Bytes& b) { b[frameAt(b) + 1] = b[frameAt(b) + 2] = 0; }},
        {"arithmetic coding", [&](Bytes& b) { b[frameAt(b) - 3] = 0xC9; }},
        {"second start marker", [](Bytes& b) { b.insert(b.begin() + 2, {0xFF, 0xD8}); }},
        {"segment past the end", [](Bytes& b) { b[4] = 0xff; b[5] = 0xff; }},
    };
    // The index minus 3 is the marker's second byte, so C0 becomes C9 there. Bytes 4 and 5 are the
    // length of the first segment after the start marker.
    for (const auto& [what, spoil] : cases) {
        auto bad = jpeg;
        spoil(bad);
        EXPECT_FALSE(plat::DecodePicture(bad.data(), bad.size())) << what;
    }
}

// The checks refuse nothing we ship: every picture file and pack entry.
TEST(PictureDecoder, EveryShippedPictureDecodes) {
    namespace fs = std::filesystem;
    int pictures = 0;
    for (const auto& file : fs::directory_iterator(fs::path(BRIM_GAME_DIR) / "data")) {
        if (!file.is_regular_file()) continue;
        const auto name = file.path().filename().string();
        const auto ext = file.path().extension().string();
        const auto bytes = ReadBytes(file.path());
        if (ext == ".png" || ext == ".jpg") {
            EXPECT_TRUE(plat::DecodePicture(bytes.data(), bytes.size())) << name;
            ++pictures;
        } else if (ext == ".dat") {
            // A directory of (offset, length) pairs up to the first entry.
            const auto u32 = [&](std::size_t at) {
                return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) |
                       (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
            };
            ASSERT_GE(bytes.size(), 8u) << name;
            // The first entry's offset is also the directory's size: an offset of 24 means three
            // pairs, at 0, 8 and 16.
            const std::size_t first = u32(0);
            for (std::size_t d = 0; d + 8 <= first; d += 8) {
                const std::size_t at = u32(d), length = u32(d + 4);
                // An empty slot holds no picture; it is neither decoded nor counted.
                if (length == 0) continue;
                // Checked before decoding, so that a wrong pair fails here and the decoder is not
                // given a range beyond the file.
                ASSERT_LE(at + length, bytes.size()) << name;
                EXPECT_TRUE(plat::DecodePicture(bytes.data() + at, length)) << name << " " << d / 8;
                ++pictures;
            }
        }
    }
    // Keeps the test from passing on a folder where the loop found little or nothing to decode.
    EXPECT_GT(pictures, 50);

    // The fuzzers' small pictures: every PNG colour type and depth, grey,
    // colour and progressive JPEG.
    int seeds = 0;
    for (const auto& file : fs::directory_iterator(fs::path(BRIM_SOURCE_DIR) / "tests/fuzz/seeds/picture")) {
        const auto bytes = ReadBytes(file.path());
        EXPECT_TRUE(plat::DecodePicture(bytes.data(), bytes.size())) << file.path().filename();
        ++seeds;
    }
    EXPECT_GE(seeds, 9);
}

}  // namespace
}  // namespace impact_test
