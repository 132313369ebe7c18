// What the fuzz targets share: a scratch folder for readers that take a path, a headless engine opened once,
// and a stop that a sanitizer reports as a finding.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "impact/impact.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace fuzz {

// A broken promise of a reader: reported and stopped, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition,     \
                         __FILE__, __LINE__);                                        \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// BRIM_FUZZ_SCRATCH when set (scripts/fuzz.sh makes one and removes it
// afterwards), else a folder of our own, left behind for a look.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path path;
        if (const char* given = std::getenv("BRIM_FUZZ_SCRATCH"); given && *given) {
            path = given;
        } else {
            std::filesystem::path base = std::filesystem::temp_directory_path();
            if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
                base = "/dev/shm";
            path = base / ("brim-fuzz-" + std::to_string(::getpid()));
        }
        std::filesystem::create_directories(path / "data", ec);
        return path;
    }();
    return folder;
}

// The bytes as a file in the scratch folder; its path.
inline std::string WriteScratch(const std::string& name, const std::uint8_t* data,
                                std::size_t size) {
    const auto path = Scratch() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    FUZZ_CHECK(out.good());
    return path.string();
}

// The engine open on the headless backend, for readers that create engine
// resources. Nothing drawn, no audio.
inline void OpenEngine() {
    static const bool opened = [] {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        return i3ImpactOpen(0, 0) == 1;
    }();
    FUZZ_CHECK(opened);
}

// Every undecodable file is recorded; nothing may stay open between inputs.
inline void ExpectNothingLive() {
    impact::TakeEvents();
    FUZZ_CHECK(impact::Live().total() == 0);
    FUZZ_CHECK(impact::Live().decodedPictures == 0);
}

}  // namespace fuzz
