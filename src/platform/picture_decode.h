// Decoding of the picture files the program ships: PNG and JPEG, told apart
// by their signature. A file's structure and declared size are checked before
// a decoder sees it, and the decoders are libraries made for hostile input
// (libspng, libjpeg-turbo) run with limits; anything else is refused. Shared
// by the engine's textures and the window icon, so it sits at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

// No side longer than this, and no more pixels than this in all: a decoded
// picture costs at most 64 MiB whatever its header claims.
constexpr std::uint32_t kMaxPictureSide = 8192;
constexpr std::uint64_t kMaxPicturePixels = 4096ull * 4096ull;
bool PictureSizeAcceptable(std::uint64_t width, std::uint64_t height);

enum class PictureFormat { Unknown, Png, Jpeg };
PictureFormat SniffPicture(const std::uint8_t* bytes, std::size_t size);

struct PictureSize {
    std::uint32_t width = 0, height = 0;
};
// The structure walks: every PNG chunk inside the file with a good checksum,
// one header first, data, palette where needed, the end chunk; every JPEG
// segment up to the scan inside the file, one supported frame header, an end
// marker after the scan. The declared size when the file passes.
std::optional<PictureSize> CheckPngStructure(const std::uint8_t* bytes, std::size_t size);
std::optional<PictureSize> CheckJpegStructure(const std::uint8_t* bytes, std::size_t size);

// Pixels as R, G, B, A bytes, row by row from the top.
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
// Nothing for anything that is not a whole, sound PNG or JPEG of acceptable size.
std::optional<RgbaPicture> DecodePicture(const std::uint8_t* bytes, std::size_t size);

}  // namespace plat
