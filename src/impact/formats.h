// Readers for the small file formats the engine loads: the quad description
// (.x), uncompressed 32-bit DDS, the .wid bitmap font and the WAV header.
// Pure functions over bytes, so hostile files can be tested without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace impact {

// "xquad" then "size W H": the quad's width and height in engine units.
struct QuadShape {
    float width = 1.6f, height = 1.6f;
};
std::optional<QuadShape> ParseQuad(std::string_view text);

// Pixels as R, G, B, A bytes, row by row from the top.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
bool LooksLikeDds(const std::uint8_t* bytes, std::size_t size);
std::optional<RgbaImage> DecodeDds(const std::uint8_t* bytes, std::size_t size);

struct Glyph {
    bool present = false;
    int atlasX = 0, atlasY = 0, width = 0, height = 0;
    int bearingX = 0, bearingY = 0, advance = 0;
};
struct WidFont {
    int unitPixels = 0, lineHeight = 0, atlasWidth = 0, atlasHeight = 0;
    std::array<Glyph, 256> glyphs{};
    std::vector<std::uint8_t> atlasPng;
};
std::optional<WidFont> ParseWid(const std::uint8_t* bytes, std::size_t size);

// A RIFF/WAVE file of plain 8- or 16-bit PCM, mono or stereo, with a format
// and a data chunk. The samples point into the file's bytes, cut to what the
// file holds in whole frames.
struct WavSound {
    std::uint16_t channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t samplesSize = 0;
    double seconds = 0;
};
std::optional<WavSound> ReadWav(const std::uint8_t* bytes, std::size_t size);
// Its length in seconds.
std::optional<double> ProbeWav(const std::uint8_t* bytes, std::size_t size);
// The same sound as a file with nothing but a format chunk and an exact data
// chunk: what the mixer's loader is given, so no header it reads can ask for
// more than the samples there are.
std::vector<std::uint8_t> CanonicalWav(const WavSound& sound);

// Reads a whole file, refusing anything larger than `limit` bytes.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t limit);
// '\' and '/' both separate folders.
std::string NormalisePath(const char* path);

}  // namespace impact
