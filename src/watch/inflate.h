// A small inflater for zlib streams (RFC 1950 around RFC 1951) and CRC-32:
// what the replay reader needs of zlib, for builds that have no zlib (the
// browser's WebAssembly module). Slow next to zlib and fine for a replay's
// few kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brim_inflate {

enum class Result { Ok, Damaged, TooLong };

// Unpacks one whole zlib stream that fills `in` exactly into `out`, which
// may grow to at most `limit` bytes (TooLong past it). Checks the header,
// the Adler-32 at its end and every code on the way.
Result Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t limit);

// CRC-32 as zlib's crc32() computes it, continuing from `crc`.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace brim_inflate
