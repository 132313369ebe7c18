// The part of zlib's interface the replay reader uses, for the WebAssembly
// build, where there is no zlib: checksums and unpacking come from our own
// inflater. Packing is not offered (the browser only reads replays).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "watch/inflate.h"

using uInt = unsigned int;
using uLong = unsigned long;
using uLongf = unsigned long;
using Bytef = unsigned char;

#define Z_NULL nullptr
inline constexpr int Z_OK = 0;
inline constexpr int Z_MEM_ERROR = -4;
inline constexpr int Z_BUF_ERROR = -5;
inline constexpr int Z_DATA_ERROR = -3;

inline uLong crc32(uLong crc, const Bytef* bytes, uInt length) {
    if (bytes == nullptr) return 0;
    return brim_inflate::Crc32(static_cast<std::uint32_t>(crc), std::span<const std::uint8_t>(bytes, length));
}

inline uLong compressBound(uLong n) { return n + n / 1000 + 64; }

inline int compress2(Bytef*, uLongf*, const Bytef*, uLong, int) { return Z_MEM_ERROR; }

// As zlib's: `*outLength` is the room on entry and what was written on
// return; `*inLength` what was read (all of it, or nothing on failure).
inline int uncompress2(Bytef* out, uLongf* outLength, const Bytef* in, uLong* inLength) {
    std::vector<std::uint8_t> unpacked;
    const auto result = brim_inflate::Inflate(std::span<const std::uint8_t>(in, *inLength), unpacked, *outLength);
    if (result == brim_inflate::Result::TooLong) return Z_BUF_ERROR;
    if (result != brim_inflate::Result::Ok) return Z_DATA_ERROR;
    for (std::size_t i = 0; i < unpacked.size(); ++i) out[i] = unpacked[i];
    *outLength = unpacked.size();
    return Z_OK;
}
