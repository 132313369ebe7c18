// Finding the game's own files: the asset root from the executable's folder
// or the share folder beside it, the message when neither has them, and the
// program's relative paths taken from the root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a temp folder named after the process id, so test processes running at the
// same time do not share one. The asset root is state that outlives a test, hence the reset in
// TearDown.
class AssetRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = fs::temp_directory_path() / ("brim-paths-" + std::to_string(::getpid()));
        fs::remove_all(prefix_);
        fs::create_directories(prefix_ / "bin");
    }
    void TearDown() override {
        plat::SetAssetRoot({});
        fs::remove_all(prefix_);
    }
    // Writes one file as well as the folder, since a bare data folder does not count as holding
    // the assets. The temporary stream closes at the end of its statement, so the file is complete
    // before any search.
    void PutAssets(const fs::path& folder) {
        fs::create_directories(folder / "data");
        std::ofstream(folder / "data/sprite.x") << "quad\n";
    }
    fs::path prefix_;
};

TEST_F(AssetRootTest, FoundBesideTheExecutableOrInTheShareFolder) {
    const fs::path bin = prefix_ / "bin", share = prefix_ / "share/brimhollow";
    struct Case {
        const char* name;
        bool inBin, inShare;
        fs::path expected;
    };
    for (const Case& c : {Case{"beside", true, false, bin}, Case{"share", false, true, share},
                          Case{"both: the executable's folder first", true, true, bin}}) {
        SCOPED_TRACE(c.name);
        // The cases share prefix_, so both places are emptied first. Otherwise the data put in bin
        // for "beside" would still be there for "share", and the search would return bin.
        fs::remove_all(bin / "data");
        fs::remove_all(prefix_ / "share");
        if (c.inBin) PutAssets(bin);
        if (c.inShare) PutAssets(share);
        const auto candidates = plat::AssetRootCandidates(bin);
        // Guards the indexing below; further candidates after these two are allowed.
        ASSERT_GE(candidates.size(), 2u);
        EXPECT_EQ(candidates[0], bin);
        EXPECT_EQ(candidates[1], share);
        EXPECT_EQ(plat::FindAssetRoot(candidates), c.expected);
    }
}

TEST_F(AssetRootTest, NeitherFolderHoldingTheDataGivesOneMessageNamingEveryFolder) {
    fs::create_directories(prefix_ / "bin/data");  // a data folder without the files
    const auto candidates = plat::AssetRootCandidates(prefix_ / "bin");
    // Searches just the two folders under prefix_, not the whole candidate list, so that data
    // elsewhere on the machine cannot change the result.
    EXPECT_EQ(plat::FindAssetRoot({prefix_ / "bin", prefix_ / "share/brimhollow"}), std::nullopt);
    const std::string text = plat::NoAssetsMessage(candidates);
    for (const fs::path& folder : candidates)
        EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
    EXPECT_NE(text.find((prefix_ / "share/brimhollow").string()), std::string::npos) << text;
}

TEST(AssetPath, ProgramPathsAreTakenFromTheRoot) {
    struct Case {
        const char *root, *path, *expected;
    };
    // Backslashes become slashes and the root goes in front: "data\\Forms.dat" under /opt/game
    // gives /opt/game/data/Forms.dat. An absolute path ignores the root, an empty root leaves the
    // path relative, and an empty path stays empty instead of naming the root folder.
    for (const Case c : {Case{"/opt/game", "data\\Forms.dat", "/opt/game/data/Forms.dat"},
                         Case{"/opt/game", "sound/step.wav", "/opt/game/sound/step.wav"},
                         Case{"/opt/game", "/abs/file.png", "/abs/file.png"},
                         Case{"", "data\\_fontw\\a.wid", "data/_fontw/a.wid"},
                         Case{"/opt/game", "", ""}}) {
        SCOPED_TRACE(c.path);
        plat::SetAssetRoot(c.root);
        EXPECT_EQ(plat::AssetPath(c.path), c.expected);
    }
    // No fixture here, so the test clears the root itself for whatever runs next in the process.
    plat::SetAssetRoot({});
}

}  // namespace
