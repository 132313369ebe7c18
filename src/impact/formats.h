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

// A RIFF/WAVE file with a format and a data chunk; its length in seconds.
std::optional<double> ProbeWav(const std::uint8_t* bytes, std::size_t size);

// Reads a whole file, refusing anything larger than `limit` bytes.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t limit);
// '\' and '/' both separate folders.
std::string NormalisePath(const char* path);

}  // namespace impact
