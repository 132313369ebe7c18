// PNG through libspng and JPEG through libjpeg-turbo, each behind a walk of
// the file's structure. Both libraries are built for untrusted input and
// fuzzed upstream; the walks make a truncated or foreign file fail before any
// decoder starts, and the size limits bound what a header can ask for.
#include "platform/picture_decode.h"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace plat {
namespace {

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// libjpeg-turbo's own fuzzers stop progressive files at 500 scans; ours have one.
constexpr int kMaxJpegScans = 100;
// 256 MiB, the cap on libjpeg's working memory. A progressive file needs the coefficients of the
// whole picture at once, so its demand grows with the declared size.
constexpr long kMaxJpegMemory = 256L << 20;

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would overflow
// a signed int. The bytes 00 00 01 00 give 256.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Palette indices stop at 8 bits, so type 3 has no depth 16; types 1 and 5 do not exist and fall
// to the default.
bool PngDepthValid(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// Expects bytes that CheckPngStructure has passed. The context reads straight from the caller's
// buffer, and the unique_ptr frees it on every return.
std::optional<RgbaPicture> DecodePng(const std::uint8_t* bytes, std::size_t size) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), &spng_ctx_free);
    if (!ctx) return std::nullopt;
    spng_set_image_limits(ctx.get(), kMaxPictureSide, kMaxPictureSide);
    // No chunk larger than the file; the kept ancillary chunks (text and the
    // like, with the library's own records for them) a little more.
    spng_set_chunk_limits(ctx.get(), size, size + (1u << 20));
    if (spng_set_png_buffer(ctx.get(), bytes, size) != 0) return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || !PictureSizeAcceptable(ihdr.width, ihdr.height))
        return std::nullopt;
    std::size_t length = 0;
    // The library's byte count must equal four bytes a pixel, e.g. 64 x 32 gives 8192, because the
    // buffer is sized from it and callers index it by width and height.
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) != 0 ||
        length != std::size_t(ihdr.width) * ihdr.height * 4)
        return std::nullopt;
    RgbaPicture picture;
    picture.width = int(ihdr.width);
    picture.height = int(ihdr.height);
    picture.pixels.resize(length);
    // SPNG_DECODE_TRNS applies the file's tRNS chunk to the alpha channel; without it such pixels
    // would come out opaque.
    if (spng_decode_image(ctx.get(), picture.pixels.data(), length, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS) != 0)
        return std::nullopt;
    return picture;
}

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to DecodeJpeg. Warnings (corrupt or missing data the library
// would paper over) are counted and fail the picture too.
struct JpegErrors {
    // Must stay the first member: libjpeg only knows a pointer to the manager, and the handlers
    // cast that pointer back to the whole JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int warnings = 0;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
// libjpeg passes a negative level for warnings; levels from 0 up are trace messages and are
// ignored.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) ++reinterpret_cast<JpegErrors*>(info->err)->warnings;
}
// Replaces the default handler, which prints to stderr.
void JpegSilent(j_common_ptr) {}
void JpegProgress(j_common_ptr info) {
    // A file can hold thousands of tiny progressive scans, each a full pass.
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        JpegFail(info);
}

// Only trivially destructible locals live here: a jump out of libjpeg skips
// nothing. `out` belongs to the caller.
bool RunJpeg(const std::uint8_t* bytes, std::size_t size, RgbaPicture* out) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    std::memset(&info, 0, sizeof info);
    // Fills the manager with the default handlers, so the program's own must be assigned after it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.emit_message = JpegMessage;
    errors.manager.output_message = JpegSilent;
    progress.progress_monitor = JpegProgress;
    // Returns 0 when set and 1 when JpegFail jumps here, so it has to precede the first library
    // call that can fail. A jump in mid-picture leaves `out` partly filled, and the caller must
    // discard it.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The progress hook and the memory cap are set only now because jpeg_create_decompress clears
    // the struct and makes the memory manager.
    info.progress = &progress;
    info.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !PictureSizeAcceptable(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to stand between the header, which sets a default colour space, and the start of
    // decoding, which fixes it. JPEG has no alpha, so libjpeg-turbo fills the fourth byte with
    // 0xFF.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || !PictureSizeAcceptable(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    out->pixels.resize(std::size_t(info.output_width) * info.output_height * 4);
    const std::size_t stride = std::size_t(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels.data() + std::size_t(info.output_scanline) * stride;
        // The call itself advances output_scanline; a return of 0 means no progress, and without
        // the break the loop would spin.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    const bool whole = info.output_scanline == info.output_height;
    // Finishing before all rows are read is an error to libjpeg, hence the condition. It can still
    // raise warnings while it reads to the end marker, so they are tested afterwards.
    if (whole) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole && errors.warnings == 0;
}

}  // namespace

// Shared by the structure walks and both decoders, so they keep the same limits. Zero sides fail,
// and the sides are bounded before the area is computed.
bool PictureSizeAcceptable(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// Each size test comes before the bytes it covers are read, so short or empty input is Unknown.
PictureFormat SniffPicture(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) return PictureFormat::Unknown;
    if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return PictureFormat::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

// Walks the chunks from the signature to IEND and returns the size from IHDR. The flags enforce
// the order: IHDR first and once, at most one PLTE and before the data, then one unbroken run of
// IDAT. Bytes after IEND are not looked at.
std::optional<PictureSize> CheckPngStructure(const std::uint8_t* bytes, std::size_t size) {
    if (SniffPicture(bytes, size) != PictureFormat::Png) return std::nullopt;
    PictureSize declared;
    std::uint8_t colourType = 0;
    bool header = false, palette = false, data = false, dataEnded = false;
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its body: length, type and CRC. `at` never passes `size`, so
    // the unsigned subtraction cannot wrap.
    while (size - at >= 12) {
        const std::uint8_t* chunk = bytes + at;
        const std::uint32_t length = Be32(chunk);
        // Compared with what is left rather than added to `at`, so a huge length cannot overflow.
        // With 20 bytes left, a body of at most 8 fits.
        if (length > 0x7fffffffu || length > size - at - 12) return std::nullopt;
        const std::uint8_t* type = chunk + 4;
        if (!std::all_of(type, type + 4, IsLetter)) return std::nullopt;
        // The CRC covers the type and the body but not the length field, hence the start at `type`
        // and the 4 extra bytes.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, uInt(length) + 4);
        if (crc != Be32(chunk + 8 + length)) return std::nullopt;
        const std::uint8_t* body = chunk + 8;
        auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (!header && !is("IHDR")) return std::nullopt;
        if (data && !is("IDAT")) dataEnded = true;
        if (is("IHDR")) {
            if (header || length != 13) return std::nullopt;
            header = true;
            declared = {Be32(body), Be32(body + 4)};
            const std::uint8_t depth = body[8];
            colourType = body[9];
            // Compression and filter method have 0 as their only defined value; interlace is 0 or
            // 1.
            if (!PictureSizeAcceptable(declared.width, declared.height) ||
                !PngDepthValid(colourType, depth) || body[10] != 0 || body[11] != 0 ||
                body[12] > 1)
                return std::nullopt;
        } else if (is("PLTE")) {
            // A palette holds 1 to 256 entries of three bytes, so at most 768.
            if (palette || data || length == 0 || length % 3 != 0 || length > 768)
                return std::nullopt;
            palette = true;
        } else if (is("IDAT")) {
            if (dataEnded) return std::nullopt;  // data chunks must follow one another
            data = true;
        } else if (is("IEND")) {
            if (length != 0 || !data || (colourType == 3 && !palette)) return std::nullopt;
            return declared;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            // An upper-case first letter marks a chunk as critical. Lower-case ones are optional
            // and are stepped over once their length and CRC hold.
            return std::nullopt;  // a critical chunk we do not know
        }
        at += 12 + std::size_t(length);
    }
    return std::nullopt;  // cut short: no end chunk
}

// Walks the marker segments up to the first scan and returns the size from the one frame header,
// which must come before that scan.
std::optional<PictureSize> CheckJpegStructure(const std::uint8_t* bytes, std::size_t size) {
    if (SniffPicture(bytes, size) != PictureFormat::Jpeg) return std::nullopt;
    std::optional<PictureSize> frame;
    std::size_t at = 2;
    while (at < size) {
        if (bytes[at] != 0xFF) return std::nullopt;
        while (at < size && bytes[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        // A stuffed zero, a second start marker or an end marker has no place before the first
        // scan.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return std::nullopt;
        if (size - at < 2) return std::nullopt;
        // The length counts its own two bytes but not the marker. A three-component frame header
        // has length 17, so a body of 15 = 6 + 3 * 3.
        const std::size_t length = Be16(bytes + at);
        if (length < 2 || length > size - at) return std::nullopt;
        const std::uint8_t* body = bytes + at + 2;
        const std::size_t bodyLength = length - 2;
        if (marker >= 0xC0 && marker <= 0xC2) {  // baseline, extended, progressive Huffman
            if (frame || bodyLength < 6) return std::nullopt;
            // JPEG stores the height before the width. A height of 0, which the format lets a
            // later segment supply, is refused by the size test.
            const std::uint32_t height = Be16(body + 1), width = Be16(body + 3);
            const std::size_t components = body[5];
            if (body[0] != 8 || (components != 1 && components != 3) ||
                bodyLength != 6 + 3 * components || !PictureSizeAcceptable(width, height))
                return std::nullopt;
            for (std::size_t c = 0; c < components; ++c) {
                // Horizontal factor in the high four bits, vertical in the low four: 0x21 means 2
                // and 1, while 0x50 fails on both.
                const std::uint8_t sampling = body[6 + 3 * c + 1];
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 ||
                    (sampling & 15) > 4)
                    return std::nullopt;
            }
            frame = PictureSize{width, height};
        } else if ((marker >= 0xC3 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            // C4, C8 and CC lie inside this range but are not such frame headers, so they are
            // skipped by length like other segments.
            return std::nullopt;  // lossless, hierarchical and arithmetic coding: never shipped
        } else if (marker == 0xDA) {
            if (!frame) return std::nullopt;
            // The entropy-coded data is the decoder's to check; the file must
            // at least go on to an end marker.
            at += length;
            // Coded data writes a literal FF as FF 00, so it cannot imitate the end marker FF D9.
            for (std::size_t i = at; i + 1 < size; ++i)
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) return frame;
            return std::nullopt;
        }
        at += length;
    }
    return std::nullopt;
}

// Runs the structure walk first and the library only on what passes. No value means an unknown
// format or a failure at either stage.
std::optional<RgbaPicture> DecodePicture(const std::uint8_t* bytes, std::size_t size) {
    switch (SniffPicture(bytes, size)) {
        case PictureFormat::Png: {
            const auto declared = CheckPngStructure(bytes, size);
            if (!declared) return std::nullopt;
            auto picture = DecodePng(bytes, size);
            // The library's size must match the walk's, so both have read the same header.
            if (!picture || std::uint32_t(picture->width) != declared->width ||
                std::uint32_t(picture->height) != declared->height)
                return std::nullopt;
            return picture;
        }
        case PictureFormat::Jpeg: {
            const auto declared = CheckJpegStructure(bytes, size);
            if (!declared) return std::nullopt;
            // Local, so whatever a failed run left in it is dropped with the return.
            RgbaPicture picture;
            if (!RunJpeg(bytes, size, &picture) ||
                std::uint32_t(picture.width) != declared->width ||
                std::uint32_t(picture.height) != declared->height)
                return std::nullopt;
            return picture;
        }
        case PictureFormat::Unknown: break;
    }
    return std::nullopt;
}

}  // namespace plat
