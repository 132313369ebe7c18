// A scratch folder per test, named for the test and the process; with
// LinkAssets its data/ links the generated pictures, packs and fonts and its
// sound/ the generated sounds, while the player's files stay its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

inline fs::path ScratchFolder(const std::string& prefix) {
    const fs::path path =
        fs::temp_directory_path() /
        (prefix + "-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path / "data");
    return path;
}

inline void LinkAssets(const fs::path& work) {
    const fs::path game = BRIM_GAME_DIR;
    fs::create_directories(work / "data");
    for (const auto& entry : fs::directory_iterator(game / "data")) {
        const std::string name = entry.path().filename().string();
        if (name == "settings.dat" || name == "records.dat" || name == "boss.dat") continue;
        fs::create_symlink(entry.path(), work / "data" / name);
    }
    fs::create_directory_symlink(game / "sound", work / "sound");
}

inline std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
