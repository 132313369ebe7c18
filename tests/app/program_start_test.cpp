// The entry's start-up: the command line, the asset root found from the
// executable's folder, and where the player's files go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "platform/headless.h"
#include "platform/paths.h"
#include "storage/player_files.h"

namespace fs = std::filesystem;

namespace {

TEST(StartOptions, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string dataDir;
        bool help = false, version = false;
    };
    for (const Case& c : {Case{{}, true, ""}, Case{{"--data-dir", "/x"}, true, "/x"},
                          Case{{"--help"}, true, "", true}, Case{{"-h"}, true, "", true},
                          Case{{"--version"}, true, "", false, true},
                          Case{{"--data-dir=/y"}, true, "/y"}, Case{{"--data-dir"}, false, ""},
                          Case{{"--data-dir", ""}, false, ""}, Case{{"--fullscreen"}, false, ""},
                          Case{{"stray"}, false, ""}}) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        StartOptions options;
        std::string error;
        EXPECT_EQ(ParseStartOptions(c.args, options, error), c.ok);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.dataDir, fs::path(c.dataDir));
            EXPECT_EQ(options.help, c.help);
            EXPECT_EQ(options.version, c.version);
        }
    }
}

TEST(StartOptions, HelpNamesEveryOptionAndVariableTheProgramReads) {
    for (const char* name : {"--data-dir", "--help", "--version", "BRIMHOLLOW_SCORES_URL",
                             "XDG_DATA_HOME", "HOME"})
        EXPECT_NE(std::string(kUsage).find(name), std::string::npos) << name;
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex("brimhollow [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << VersionText();
}

class SettleFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::Reset();
        root_ = fs::temp_directory_path() / ("brim-start-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin/data");
        for (const char* name : {"XDG_DATA_HOME", "HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        plat::SetAssetRoot({});
        SetDataFolder("data");
        plat::headless::Reset();
        fs::remove_all(root_);
    }
    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SettleFoldersTest, AssetsBesideTheExecutableAndPlayerFilesInTheDataHome) {
    std::ofstream(root_ / "bin/data/sprite.x") << "quad\n";
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    struct Case {
        const char* dataDir;
        fs::path expected;
    };
    for (const Case& c : {Case{"", root_ / "xdg/brimhollow"}, Case{"/elsewhere", "/elsewhere"},
                          Case{"rel/../mine", fs::current_path() / "mine"}}) {
        SCOPED_TRACE(c.dataDir);
        StartOptions options;
        options.dataDir = c.dataDir;
        ASSERT_TRUE(SettleFolders(options, plat::AssetRootCandidates(root_ / "bin")));
        EXPECT_EQ(plat::AssetRoot(), root_ / "bin");
        EXPECT_EQ(DataFolder(), c.expected);
    }
    EXPECT_TRUE(plat::headless::TakeBoxesShown().empty());
}

TEST_F(SettleFoldersTest, NoAssetsAnywhereIsOneMessageNamingTheFolders) {
    // (Not the build's own prefix: a game installed there would be found.)
    StartOptions options;
    EXPECT_FALSE(SettleFolders(options, {root_ / "bin", root_ / "share/brimhollow"}));
    const auto boxes = plat::headless::TakeBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find((root_ / "bin").string()), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find((root_ / "share/brimhollow").string()), std::string::npos)
        << boxes[0].text;
}

}  // namespace
