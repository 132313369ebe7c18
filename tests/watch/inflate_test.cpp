// The browser build's inflater against zlib itself: what zlib packs at any
// level comes back whole, and damage is refused rather than read wrong.
#include "watch/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& in, int level) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<std::uint8_t> out(size);
    const std::uint8_t empty = 0;
    EXPECT_EQ(compress2(out.data(), &size, in.empty() ? &empty : in.data(), static_cast<uLong>(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// Replay-like columns: long runs of a few values, some noise.
std::vector<std::uint8_t> Sample(std::size_t n, unsigned seed, int alphabet) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < n) {
        const std::uint8_t b = static_cast<std::uint8_t>(random() % alphabet);
        const std::size_t run = 1 + random() % 40;
        for (std::size_t i = 0; i < run && bytes.size() < n; ++i) bytes.push_back(b);
    }
    return bytes;
}

TEST(Inflate, UnpacksWhatZlibPacks) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int level;
    };
    std::vector<std::uint8_t> noise(70000);
    std::mt19937 random(7);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    const Case cases[] = {
        {"empty", {}, 6},
        {"one byte", {42}, 6},
        {"stored blocks (level 0)", Sample(100000, 1, 256), 0},
        {"fixed codes (level 1, short)", Sample(300, 2, 4), 1},
        {"dynamic codes, long matches", Sample(200000, 3, 3), 6},
        {"dynamic codes, best level", Sample(50000, 4, 200), 9},
        {"incompressible", noise, 6},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        EXPECT_EQ(brim_inflate::Inflate(Pack(c.data, c.level), out, c.data.size()), brim_inflate::Result::Ok) << c.what;
        EXPECT_EQ(out, c.data) << c.what;
    }
}

TEST(Inflate, RefusesDamageAndOverruns) {
    const std::vector<std::uint8_t> data = Sample(20000, 5, 8);
    const std::vector<std::uint8_t> packed = Pack(data, 6);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(brim_inflate::Inflate(packed, out, data.size() - 1), brim_inflate::Result::TooLong);
    std::vector<std::uint8_t> cut(packed.begin(), packed.end() - 5);
    EXPECT_NE(brim_inflate::Inflate(cut, out, data.size()), brim_inflate::Result::Ok);
    std::vector<std::uint8_t> longer = packed;
    longer.push_back(0);
    EXPECT_NE(brim_inflate::Inflate(longer, out, data.size()), brim_inflate::Result::Ok);
    // A flipped bit never gives other bytes: it is caught by a code, a
    // distance or the Adler-32 (a bit of an unused code length may change
    // nothing at all, and a distance inside a run of one byte neither).
    for (std::size_t i = 0; i < packed.size(); i += 7) {
        std::vector<std::uint8_t> bad = packed;
        bad[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
        if (brim_inflate::Inflate(bad, out, data.size() * 2) == brim_inflate::Result::Ok) {
            EXPECT_EQ(out, data) << "byte " << i;
        }
    }
}

TEST(Inflate, Crc32AsZlib) {
    const std::vector<std::uint8_t> data = Sample(5000, 6, 256);
    const uLong expected = crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
    EXPECT_EQ(brim_inflate::Crc32(0, data), expected);
    EXPECT_EQ(brim_inflate::Crc32(brim_inflate::Crc32(0, std::span(data).first(100)), std::span(data).subspan(100)),
              expected);
    EXPECT_EQ(brim_inflate::Crc32(0, {}), 0u);
}

}  // namespace
