// The entry's start-up: the command line, the asset root found from the
// executable's folder, and where the player's files go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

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
#include "storage/controls_file.h"
#include "storage/player_files.h"

namespace fs = std::filesystem;

namespace {

TEST(StartOptions, CommandLine) {
    // A Case that names neither `help` nor `version` expects both to be false.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string dataDir;
        bool help = false, version = false;
    };
    // Both spellings, "--data-dir /x" and "--data-dir=/y", are taken. A missing value, an empty
    // one, an unknown option and a stray word are each refused.
    for (const Case& c : {Case{{}, true, ""}, Case{{"--data-dir", "/x"}, true, "/x"},
                          Case{{"--help"}, true, "", true}, Case{{"-h"}, true, "", true},
                          Case{{"--version"}, true, "", false, true},
                          Case{{"--data-dir=/y"}, true, "/y"}, Case{{"--data-dir"}, false, ""},
                          Case{{"--data-dir", ""}, false, ""}, Case{{"--fullscreen"}, false, ""},
                          Case{{"stray"}, false, ""}}) {
        // The first case has no arguments, so there is no args[0] to show.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        StartOptions options;
        std::string error;
        EXPECT_EQ(ParseStartOptions(c.args, options, error), c.ok);
        // The error text must be there exactly when parsing fails. The options are compared only
        // after a success.
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.dataDir, fs::path(c.dataDir));
            EXPECT_EQ(options.help, c.help);
            EXPECT_EQ(options.version, c.version);
        }
    }
}

TEST(StartOptions, AReplayFileAloneIsWatchedAsWithReplay) {
    // What a file manager or the desktop entry passes.
    struct Case {
        // Paths may be given bare or after --replay, and both must end up in options.replayFile.
        std::vector<std::string> args;
        std::string replayFile;  // empty: refused
    };
    // Refused are a bare extension with no name before it, a name that starts like an option, two
    // files, and a file given together with --check-replay.
    for (const Case& c : {Case{{"/d/best.bhreplay"}, "/d/best.bhreplay"}, Case{{"--replay", "a.bhreplay"}, "a.bhreplay"},
                          Case{{".bhreplay"}, ""}, Case{{"-x.bhreplay"}, ""}, Case{{"a.bhreplay", "b.bhreplay"}, ""},
                          Case{{"a.bhreplay", "--check-replay", "b.bhreplay"}, ""}}) {
        SCOPED_TRACE(c.args[0]);
        StartOptions options;
        std::string error;
        EXPECT_EQ(ParseStartOptions(c.args, options, error), !c.replayFile.empty()) << error;
        if (!c.replayFile.empty()) {
            EXPECT_EQ(options.replayFile, fs::path(c.replayFile));
        }
    }
}

// The file names come from the program's own constants, so renaming one without updating the help
// fails here. The list is kept by hand: a new option needs a new entry.
TEST(StartOptions, HelpNamesEveryOptionAndVariableTheProgramReads) {
    for (const char* name : {"--data-dir", "--help", "--version", "BRIMHOLLOW_SCORES_URL",
                             "XDG_DATA_HOME", "HOME", kSettingsName, kRecordsName, kBossStateName,
                             kControlsName})
        EXPECT_NE(std::string(kUsage).find(name), std::string::npos) << name;
    // regex_match must cover the whole text, so the closing newline is required and a suffix such
    // as "-beta" after the third number would fail.
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex("brimhollow [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << VersionText();
}

// SettleFolders sets the asset root and data folder for the whole process and reads the
// environment. The fixture therefore gives each test a folder of its own and puts the variables
// and both folders back afterwards. The process id and test name in the path keep runs side by
// side apart.
class SettleFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::Reset();
        root_ = fs::temp_directory_path() / ("brim-start-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name());
        // Clears what a run that was killed may have left under the same name.
        fs::remove_all(root_);
        // The data folder starts empty, which alone does not make bin an asset root; the test
        // without assets relies on that.
        fs::create_directories(root_ / "bin/data");
        // Copied into strings, because later setenv calls may invalidate the pointers getenv
        // returns. A variable that was not set is not recorded.
        for (const char* name : {"XDG_DATA_HOME", "HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        // XDG_DATA_HOME was unset just before, so if it was missing at the start it stays missing.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        // The asset root may still name a folder inside root_, which is deleted below.
        plat::SetAssetRoot({});
        SetDataFolder("data");
        plat::headless::Reset();
        fs::remove_all(root_);
    }
    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SettleFoldersTest, AssetsBesideTheExecutableAndPlayerFilesInTheDataHome) {
    // With a file in bin/data, bin is accepted. The root is the folder that holds data, not data
    // itself.
    std::ofstream(root_ / "bin/data/sprite.x") << "quad\n";
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    // An empty `dataDir` means the option was not given, so XDG_DATA_HOME decides. A given folder
    // wins over the variable, and a relative one is made absolute from the current folder with its
    // ".." resolved.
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
    // Taken after the loop, so one message box from any of the three cases fails the test.
    EXPECT_TRUE(plat::headless::TakeBoxesShown().empty());
}

TEST_F(SettleFoldersTest, NoAssetsAnywhereIsOneMessageNamingTheFolders) {
    // (Not the build's own prefix: a game installed there would be found.)
    StartOptions options;
    // The candidates are passed in directly: bin has an empty data folder, and share/brimhollow
    // does not exist.
    EXPECT_FALSE(SettleFolders(options, {root_ / "bin", root_ / "share/brimhollow"}));
    const auto boxes = plat::headless::TakeBoxesShown();
    // Has to be an ASSERT, as the checks below read boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find((root_ / "bin").string()), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find((root_ / "share/brimhollow").string()), std::string::npos)
        << boxes[0].text;
}

// The real game with nothing but the variables given: where no display can
// answer it must say so in one line and end with 1, never run unseen.
TEST(NoDisplay, OneLineAndStatusOne) {
    struct Case {
        std::vector<std::string> env;
        const char* says;
    };
    // Naming a video driver outright changes the expected message: the failure is then that
    // driver's, not a missing display.
    const Case cases[] = {
        {{}, "no display found"},
        {{"DISPLAY=:199"}, "no display found"},
        {{"SDL_VIDEODRIVER=x11"}, "could not start"},
    };
    const fs::path home = fs::temp_directory_path() / ("brim-nodisplay-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // The same folder serves as XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
    fs::permissions(home, fs::perms::owner_all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "nothing" : c.env.front());
        // A runtime folder of its own, without the Wayland socket a session's has.
        // Under the sanitizers, a leak report at exit would be more lines than
        // this test is about; the leak checks belong to the other tests.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.string(),
                                        "XDG_RUNTIME_DIR=" + home.string(),
                                        "ASAN_OPTIONS=detect_leaks=0"};
        // The child gets this list and nothing from the test's own environment, so a display the
        // test itself runs under stays out of its sight.
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::vector<char*> envp, argv = {const_cast<char*>(BRIM_GAME_EXE), nullptr};
        // The pointers reach into the strings of `env`, so `env` must not change from here until
        // the spawn.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard error goes into the pipe for the test to read, and its standard
        // output is thrown away.
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        // posix_spawn returns the error number itself, not -1, so 0 is the one success.
        ASSERT_EQ(spawned, 0);
        // The game ends by itself at once here; a hang is what this test is about, so
        // a run that has not ended after a few seconds is killed and fails.
        pollfd wait{err[0], POLLIN, 0};
        std::string text;
        // The end shows only once all copies of the pipe's write end are closed, which is why the
        // test has just closed its own.
        bool ended = false;  // standard error closed: the game has ended
        // A hundred waits of at most 100 ms make ten seconds the limit for a silent child. A wait
        // that times out uses up one turn.
        for (int polls = 0; polls < 100 && !ended; ++polls) {
            if (::poll(&wait, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::read(err[0], buffer, sizeof buffer);
            if (got > 0) text.append(buffer, std::size_t(got));
            ended = got <= 0;
        }
        ::close(err[0]);
        // Without the kill, waitpid would wait for as long as the game hangs.
        if (!ended) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!ended) {
            ADD_FAILURE() << "still running: " << text;
            // The status of a killed run would only repeat the failure just added.
            continue;
        }
        // The exit code means something only if the child ended by itself, so WIFEXITED is asked
        // first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Turned into a string so that the text is compared, not two pointers.
        if (std::string(c.says) == "no display found") {
            EXPECT_NE(text.find("DISPLAY"), std::string::npos) << text;
            EXPECT_NE(text.find("WAYLAND_DISPLAY"), std::string::npos) << text;
        }
    }
    fs::remove_all(home);
}

}  // namespace
