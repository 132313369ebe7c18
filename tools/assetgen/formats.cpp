/*
 * Builds the byte layouts of texture packs, sounds and pictures in memory and puts finished
 * buffers on disk. The encoders share no state: each returns a new byte vector, and the numbers in
 * pack, WAV and DDS data go through the little-endian writers, so the result does not depend on
 * the host's byte order. Both WAV functions hand their channels to one common routine.
 * Output::Write is the part that touches the file system; it takes complete data and replaces the
 * target as its last step.
 */
#include "assetgen/formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <jpeglib.h>

namespace assets {

// Stores the low byte first, so 0x1234 becomes 34 12. Bits above the lowest 16 are dropped without
// an error.
void PutU16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 255));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}
void PutU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 255));
}
// The conversion to unsigned keeps the two's complement bits of a negative value: -2 becomes fffe
// and is stored as fe ff.
void PutI16(Bytes& b, int v) { PutU16(b, static_cast<unsigned>(v) & 0xffff); }

void Output::Write(const std::string& relPath, const Bytes& data) const {
    namespace fs = std::filesystem;
    fs::path target = fs::path(root_) / relPath;
    fs::create_directories(target.parent_path());
    fs::path tmp = target;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + tmp.string());
    size_t done = 0;
    // write may accept fewer bytes than offered, so the loop goes on where the last call stopped.
    // Empty data skips it and yields an empty file.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp.string());
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot flush " + tmp.string());
    }
    // Comes after the flush, so the final name does not point at data still waiting to be written.
    // A rename works only within one file system, which is why the temporary file is a sibling of
    // the target.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot rename to " + target.string());
    }
}

Bytes Pack(const std::vector<Bytes>& entries) {
    Bytes out;
    // Offsets count from the start of the pack, so the first data byte follows the 8-byte table
    // rows. Entries of 10 and 20 bytes give the rows (16, 10) and (26, 20).
    std::uint32_t offset = static_cast<std::uint32_t>(entries.size() * 8);
    for (const Bytes& e : entries) {
        PutU32(out, offset);
        PutU32(out, static_cast<std::uint32_t>(e.size()));
        offset += static_cast<std::uint32_t>(e.size());
    }
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

namespace {

// Needs at least one channel, and takes the frame count from the first; the others must be as
// long, which StereoWav checks beforehand.
Bytes PcmWav(const std::vector<const std::vector<float>*>& channels, int rate) {
    Bytes b;
    const auto count = static_cast<std::uint32_t>(channels.size());
    const std::uint32_t frames = static_cast<std::uint32_t>(channels[0]->size());
    const std::uint32_t dataSize = frames * 2 * count;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte chunk head: 44 header bytes less 8 is 36.
    PutU32(b, 36 + dataSize);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(b, 16);
    PutU16(b, 1);  // PCM
    PutU16(b, static_cast<std::uint16_t>(count));
    PutU32(b, static_cast<std::uint32_t>(rate));
    PutU32(b, static_cast<std::uint32_t>(rate) * 2 * count);
    PutU16(b, static_cast<std::uint16_t>(2 * count));
    PutU16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutU32(b, dataSize);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (const std::vector<float>* channel : channels) {
            const float s = (*channel)[i];
            // Clamping first keeps the scaled value within -32767 to 32767, which fits 16 bits; a
            // louder sample would wrap round in PutI16.
            const float c = s < -1.f ? -1.f : s > 1.f ? 1.f : s;
            PutI16(b, static_cast<int>(std::lround(c * 32767.0f)));
        }
    }
    return b;
}

}  // namespace

Bytes Wav(const std::vector<float>& samples, int rate) { return PcmWav({&samples}, rate); }

Bytes StereoWav(const std::vector<float>& left, const std::vector<float>& right, int rate) {
    if (left.size() != right.size()) throw std::runtime_error("stereo channels of unequal length");
    return PcmWav({&left, &right}, rate);
}

Bytes Dds(const Image& img) {
    Bytes b;
    b.insert(b.end(), {'D', 'D', 'S', ' '});
    const std::uint32_t w = static_cast<std::uint32_t>(img.w()), h = static_cast<std::uint32_t>(img.h());
    PutU32(b, 124);                               // dwSize
    PutU32(b, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);    // CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT
    PutU32(b, h);
    PutU32(b, w);
    PutU32(b, w * 4);                             // pitch
    PutU32(b, 0);                                 // depth
    PutU32(b, 0);                                 // mip map count
    for (int i = 0; i < 11; ++i) PutU32(b, 0);    // reserved
    PutU32(b, 32);                                // pixel format size
    PutU32(b, 0x41);                              // RGB | ALPHAPIXELS
    PutU32(b, 0);                                 // four CC
    PutU32(b, 32);                                // bit count
    // Red, green, blue and alpha masks of a little-endian 32-bit pixel. They put blue in the
    // lowest byte, so the loop below has to write B, G, R, A.
    PutU32(b, 0x00ff0000);
    PutU32(b, 0x0000ff00);
    PutU32(b, 0x000000ff);
    PutU32(b, 0xff000000);
    PutU32(b, 0x1000);                            // DDSCAPS_TEXTURE
    for (int i = 0; i < 4; ++i) PutU32(b, 0);     // caps 2..4, reserved
    std::vector<std::uint8_t> rgba = img.Rgba();
    for (size_t i = 0; i < rgba.size(); i += 4) {
        b.push_back(rgba[i + 2]);
        b.push_back(rgba[i + 1]);
        b.push_back(rgba[i]);
        b.push_back(rgba[i + 3]);
    }
    return b;
}

Bytes Jpeg(const Image& img, int quality) {
    std::vector<std::uint8_t> rgba = img.Rgba();
    std::vector<std::uint8_t> rgb(static_cast<size_t>(img.w()) * img.h() * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null buffer and size 0 the library allocates the memory itself and leaves it to the
    // caller to free.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(img.w());
    c.image_height = static_cast<JDIMENSION>(img.h());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Reads the input colour space set above and resets the other parameters, so the transform and
    // quality must be set after it.
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_ISLOW;  // integer transform: the same bytes on every machine
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * img.w() * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer pointer and size are final only once jpeg_finish_compress has run.
    Bytes out(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace assets
