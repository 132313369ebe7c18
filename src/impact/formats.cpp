/*
 * Checks and unpacks the engine's small file formats, giving an empty optional as soon as a field
 * is out of range or the bytes run short. The binary parsers share one pattern: the remaining
 * length is compared before a read, multi-byte fields go through U16, I16 and U32, and sizes are
 * bounded before memory is allocated for them. Nothing is kept between calls. For sound, ReadWav
 * finds the format and the range of samples, ProbeWav keeps just the duration, and CanonicalWav
 * builds a new header and copies the samples behind it, so the bytes given to ReadWav must still
 * be alive then.
 */
#include "impact/formats.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/picture_decode.h"

namespace impact {
namespace {

// Little-endian, put together byte by byte, so neither the host's byte order nor the alignment of
// p matters. The caller must already know that the bytes exist.
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::int16_t I16(const std::uint8_t* p) { return std::int16_t(U16(p)); }
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a high p[3] would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// One colour channel of a DDS pixel scaled to 8 bits; `fallback` when the
// mask is empty.
struct Channel {
    std::uint32_t mask = 0;
    // The number of zero bits below the mask and the number of bits set in it: 16 and 8 for
    // 0x00FF0000.
    int shift = 0, bits = 0;
    bool Valid() const {
        // A contiguous run of set bits, at most 16 wide.
        if (mask == 0) return true;
        std::uint32_t run = mask >> shift;
        // A run of ones plus one shares no bit with itself: 0xFF & 0x100 is 0. A mask with a gap
        // such as 0xF0F leaves 0xF0F & 0xF10 = 0xF00 and is refused.
        return (run & (run + 1)) == 0 && bits <= 16;
    }
    std::uint8_t Get(std::uint32_t pixel, std::uint8_t fallback) const {
        if (mask == 0) return fallback;
        const std::uint32_t v = (pixel & mask) >> shift;
        const std::uint32_t max = (1u << bits) - 1;
        // Scales with rounding to nearest: in a 5-bit channel, 16 becomes (4080 + 15) / 31 = 132,
        // and the full 31 becomes 255. The 16-bit limit in Valid keeps v * 255 within 32 bits, so
        // Valid must have passed before this is called.
        return std::uint8_t((v * 255 + max / 2) / max);
    }
};
Channel MakeChannel(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask) {
        // Done only for a non-zero mask: countr_zero(0) is 32, and shifting a 32-bit value by that
        // is undefined.
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
    }
    return c;
}

}  // namespace

std::optional<QuadShape> ParseQuad(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string first, word;
    if (!std::getline(in, first)) return std::nullopt;
    // getline leaves the '\r' of a Windows line ending in place, which would make the comparison
    // fail.
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first != "xquad") return std::nullopt;
    QuadShape shape;
    if (!(in >> word) || word != "size" || !(in >> shape.width >> shape.height))
        return std::nullopt;
    // The finite test is needed besides the range: a NaN makes every one of these comparisons
    // false and would slip through.
    if (!std::isfinite(shape.width) || !std::isfinite(shape.height) || shape.width <= 0 ||
        shape.height <= 0 || shape.width > 1000 || shape.height > 1000)
        return std::nullopt;
    return shape;
}

bool LooksLikeDds(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0;
}

std::optional<RgbaImage> DecodeDds(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kHeader = 128;
    constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000;
    constexpr std::uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40;
    if (size < kHeader || !LooksLikeDds(bytes, size)) return std::nullopt;
    // Offsets from here on count from behind the four magic bytes, so the pixel format at h + 72
    // is byte 76 of the file.
    const std::uint8_t* h = bytes + 4;
    const std::uint32_t flags = U32(h + 4);
    if (U32(h) != 124 || (flags & (kCaps | kHeight | kWidth | kPixelFormat)) !=
                             (kCaps | kHeight | kWidth | kPixelFormat))
        return std::nullopt;
    const std::uint32_t height = U32(h + 8), width = U32(h + 12);
    // The size is settled before it is multiplied out and used for the allocation.
    if (!plat::PictureSizeAcceptable(width, height)) return std::nullopt;
    const std::uint8_t* pf = h + 72;
    const std::uint32_t pfFlags = U32(pf + 4);
    if (U32(pf) != 32 || !(pfFlags & kRgb) || (pfFlags & kFourCc) || U32(pf + 12) != 32)
        return std::nullopt;
    // Without the alpha flag the alpha mask field is ignored and taken as 0, which makes Get
    // return the fallback 255: an opaque picture.
    const Channel r = MakeChannel(U32(pf + 16)), g = MakeChannel(U32(pf + 20)),
                  b = MakeChannel(U32(pf + 24)),
                  a = MakeChannel((pfFlags & kAlphaPixels) ? U32(pf + 28) : 0);
    if (!r.mask || !g.mask || !b.mask || !r.Valid() || !g.Valid() || !b.Valid() || !a.Valid())
        return std::nullopt;
    // No bit may belong to two channels. The alpha mask alone may be empty.
    if ((r.mask & g.mask) || (r.mask & b.mask) || (g.mask & b.mask) ||
        (a.mask & (r.mask | g.mask | b.mask)))
        return std::nullopt;
    const std::size_t count = std::size_t(width) * height;
    // Dividing the bytes at hand, rather than multiplying count by 4, cannot overflow. Bytes after
    // the first picture are ignored.
    if ((size - kHeader) / 4 < count) return std::nullopt;  // truncated pixel data

    RgbaImage image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(count * 4);
    const std::uint8_t* src = bytes + kHeader;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = U32(src + i * 4);
        image.pixels[i * 4 + 0] = r.Get(p, 0);
        image.pixels[i * 4 + 1] = g.Get(p, 0);
        image.pixels[i * 4 + 2] = b.Get(p, 0);
        image.pixels[i * 4 + 3] = a.Get(p, 255);
    }
    return image;
}

std::optional<WidFont> ParseWid(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kHead = 14, kRecord = 16;
    if (size < kHead || std::memcmp(bytes, "WID1", 4) != 0) return std::nullopt;
    WidFont font;
    font.unitPixels = U16(bytes + 4);
    font.lineHeight = U16(bytes + 6);
    font.atlasWidth = U16(bytes + 8);
    font.atlasHeight = U16(bytes + 10);
    const int glyphCount = U16(bytes + 12);
    if (font.unitPixels < 1 || font.unitPixels > 1024 || font.lineHeight < 1 ||
        font.lineHeight > 4096 || font.atlasWidth < 1 || font.atlasWidth > 8192 ||
        font.atlasHeight < 1 || font.atlasHeight > 8192 || glyphCount > 256)
        return std::nullopt;
    std::size_t at = kHead;
    // Covers all the records at once, so the loop can read each of them without its own length
    // check.
    if ((size - at) / kRecord < std::size_t(glyphCount)) return std::nullopt;
    for (int i = 0; i < glyphCount; ++i, at += kRecord) {
        const std::uint8_t* r = bytes + at;
        // The character code is a single byte, so it cannot index outside the 256 glyphs.
        Glyph& g = font.glyphs[r[0]];
        if (g.present) return std::nullopt;  // the same character twice
        g.present = true;
        g.atlasX = I16(r + 2);
        g.atlasY = I16(r + 4);
        g.width = I16(r + 6);
        g.height = I16(r + 8);
        g.bearingX = I16(r + 10);
        g.bearingY = I16(r + 12);
        g.advance = I16(r + 14);
        // The glyph's rectangle has to lie inside the atlas. The fields are 16-bit values held in
        // int, so the sums cannot overflow.
        if (g.atlasX < 0 || g.atlasY < 0 || g.width < 0 || g.height < 0 ||
            g.atlasX + g.width > font.atlasWidth || g.atlasY + g.height > font.atlasHeight ||
            g.advance < 0 || g.advance > 4096 || std::abs(g.bearingX) > 4096 ||
            std::abs(g.bearingY) > 4096)
            return std::nullopt;
    }
    if (size - at < 4) return std::nullopt;
    const std::uint32_t pngSize = U32(bytes + at);
    at += 4;
    // Compared with what is left after the length field. The PNG is copied here without being
    // decoded, so its real dimensions are not compared with atlasWidth and atlasHeight.
    if (pngSize < 8 || pngSize > size - at) return std::nullopt;
    font.atlasPng.assign(bytes + at, bytes + at + pngSize);
    return font;
}

std::optional<WavSound> ReadWav(const std::uint8_t* bytes, std::size_t size) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavSound sound;
    bool haveFormat = false;
    std::size_t at = 12;
    // at never passes size, because a chunk is skipped only when it fits; the unsigned subtraction
    // therefore cannot wrap.
    while (size - at >= 8) {
        const std::uint8_t* chunk = bytes + at;
        const std::size_t length = U32(chunk + 4);
        const std::size_t available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) return std::nullopt;
            // Plain PCM only, as we ship it: the mixer's other decoders
            // (ADPCM, floating point, ...) never see a file of ours.
            const std::uint16_t tag = U16(chunk + 8);
            sound.channels = U16(chunk + 10);
            sound.rate = U32(chunk + 12);
            sound.blockAlign = U16(chunk + 20);
            sound.bits = U16(chunk + 22);
            // The lower bounds also keep the divisions further down from dividing by zero. The
            // header's own figures must agree: 16-bit stereo at 44100 needs a blockAlign of 4 and
            // 176400 bytes a second.
            if (tag != 1 || sound.channels < 1 || sound.channels > 2 ||
                (sound.bits != 8 && sound.bits != 16) || sound.rate < 1000 ||
                sound.rate > 192000 || sound.blockAlign != sound.channels * sound.bits / 8 ||
                U32(chunk + 16) != sound.rate * sound.blockAlign)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come first, since cutting to whole frames needs blockAlign.
            if (!haveFormat) return std::nullopt;
            // A data chunk longer than the file is played up to the end, in
            // whole sample frames.
            sound.samples = chunk + 8;
            sound.samplesSize = std::min(length, available);
            // With a blockAlign of 4, 10 bytes are cut to 8.
            sound.samplesSize -= sound.samplesSize % sound.blockAlign;
            sound.seconds = double(sound.samplesSize) / (double(sound.rate) * sound.blockAlign);
            return sound;
        }
        if (length > available) return std::nullopt;
        // An odd chunk is followed by a pad byte, which a writer may leave
        // out of the last chunk: then nothing follows.
        if (length + (length & 1) > available) break;
        // Reached by a format chunk and by chunks of other kinds, which are stepped over unread: 8
        // bytes of chunk header, the contents and the pad byte.
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<double> ProbeWav(const std::uint8_t* bytes, std::size_t size) {
    const auto sound = ReadWav(bytes, size);
    if (!sound) return std::nullopt;
    return sound->seconds;
}

std::vector<std::uint8_t> CanonicalWav(const WavSound& sound) {
    // 44 is the fixed header: 12 bytes of RIFF, 8 + 16 of format and 8 in front of the samples.
    // put and tag advance at without a bounds check, so the calls below must add up to exactly
    // that.
    std::vector<std::uint8_t> out(44 + sound.samplesSize);
    std::size_t at = 0;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at++] = std::uint8_t(v >> (8 * i));
    };
    // A four-letter literal has five chars with its terminator, which is not copied.
    auto tag = [&](const char (&t)[5]) {
        std::memcpy(out.data() + at, t, 4);
        at += 4;
    };
    const auto samples = std::uint32_t(sound.samplesSize);
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples.
    put(36 + samples, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(sound.channels, 2);
    put(sound.rate, 4);
    put(sound.rate * sound.blockAlign, 4);
    put(sound.blockAlign, 2);
    put(sound.bits, 2);
    tag("data");
    put(samples, 4);
    // A sound without samples may hold a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (sound.samplesSize) std::memcpy(out.data() + at, sound.samples, sound.samplesSize);
    return out;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t limit) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Tested before the block is appended, so data never grows past limit; a file of exactly
        // limit bytes is accepted.
        if (data.size() + got > limit) return std::nullopt;
        data.insert(data.end(), buffer, buffer + got);
    }
    // fread returns 0 at the end and on an error alike; this keeps a partly read file from passing
    // as whole. An empty file gives an empty vector, not nullopt.
    if (std::ferror(file.get())) return std::nullopt;
    return data;
}

std::string NormalisePath(const char* path) {
    // A null path becomes an empty string, as constructing a std::string from null is undefined.
    std::string out = path ? path : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

}  // namespace impact
