// File formats the game reads, and the atomic writer every file goes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assetgen/canvas.h"

namespace assets {

// Writes files under one root folder. Each file is written to a temporary
// name in its own folder, flushed to disk and renamed over the old one, so a
// failed run never leaves a half-written file behind.
class Output {
public:
    explicit Output(std::string root) : root_(std::move(root)) {}
    void Write(const std::string& relPath, const Bytes& data) const;
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

// Texture pack: (int32 offset, int32 length) per entry from byte 0, then the data.
Bytes Pack(const std::vector<Bytes>& entries);

// 16-bit PCM mono WAV. Samples are clamped to -1..1.
Bytes Wav(const std::vector<float>& samples, int rate);
// Two channels of the same length, interleaved.
Bytes StereoWav(const std::vector<float>& left, const std::vector<float>& right, int rate);

// Uncompressed 32-bit DDS (BGRA rows, top-down).
Bytes Dds(const Image& img);

// Baseline JPEG of the opaque picture.
Bytes Jpeg(const Image& img, int quality);

// Little-endian writers.
void PutU16(Bytes& b, unsigned v);
void PutU32(Bytes& b, std::uint32_t v);
void PutI16(Bytes& b, int v);

}  // namespace assets
