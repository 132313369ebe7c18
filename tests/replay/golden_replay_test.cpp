// The golden replays: games recorded by the scenario runner through the whole
// program. Each must re-run with every checkpoint equal; a change that alters
// any game's result fails here until the logic version is raised and they
// are recorded again. Together they cover the three difficulties, a level
// change, deaths, bonuses, the strong cord, pause, the boss key, a re-open
// and the leave question answered both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/game_events.h"
#include "replay_check/replay_player.h"
#include "replay_check/replay_check.h"
#include "storage/replay_file.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
namespace ev = game_event;

// What one re-run went through, seen frame by frame.
struct Seen {
    std::uint32_t difficulties = 0;  // bit d
    std::int32_t highestLevel = 0;
    int livesLost = 0, bonuses = 0, strongCordFrames = 0;
    std::uint32_t events = 0;
    bool leftByPlayer = false;
};

Replay ReadGolden(const fs::path& path) {
    const auto bytes = test_support::ReadFile(path);
    std::string error;
    std::optional<Replay> replay = DecodeReplay(bytes, error);
    EXPECT_TRUE(replay) << path << ": " << error;
    return replay.value_or(Replay{});
}

TEST(GoldenReplayTest, EachRunsAgainWithEveryCheckpointAndTogetherTheyCoverThePlay) {
    Seen seen;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BRIM_SOURCE_DIR) / "tests/replay/golden")) {
        if (entry.path().extension() != kReplayExtension) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const Replay replay = ReadGolden(entry.path());
        const ReplayCheck check = CheckReplay(replay);
        EXPECT_TRUE(check.ok) << check.message;

        // The same through the player, watching what the game goes through.
        GameSim game;
        TReplayPlayer player(replay, game);
        seen.difficulties |= 1u << replay.difficulty;
        std::int32_t lives = game.GetLives();
        while (player.status() == TReplayPlayer::Status::Running) {
            const int collectedBefore = static_cast<int>(
                std::count_if(game.bonuses.begin(), game.bonuses.end(), [](const auto& b) { return b->collected; }));
            const std::int32_t levelBefore = game.GetLevel();
            if (player.FramesRun() < replay.frames.size()) seen.events |= replay.frames[player.FramesRun()].events;
            player.Step();
            if (game.GetLevel() == levelBefore) {
                seen.bonuses += static_cast<int>(std::count_if(game.bonuses.begin(), game.bonuses.end(),
                                                               [](const auto& b) { return b->collected; })) -
                                collectedBefore;
            }
            if (game.GetLives() < lives) ++seen.livesLost;
            lives = game.GetLives();
            seen.highestLevel = std::max(seen.highestLevel, game.GetLevel());
            if (game.strongWeapon) ++seen.strongCordFrames;
        }
        EXPECT_EQ(player.status(), TReplayPlayer::Status::Ended) << player.Error();
        EXPECT_EQ(player.Reached(), replay.summary);
        seen.leftByPlayer |= replay.summary.ending == ReplayEnding::LeftByPlayer;
    }
    EXPECT_GE(files, 3);
    EXPECT_EQ(seen.difficulties, 0b1110u);
    EXPECT_GE(seen.highestLevel, 2);
    EXPECT_GE(seen.livesLost, 2);
    EXPECT_GE(seen.bonuses, 3);
    EXPECT_GT(seen.strongCordFrames, 0);
    for (const std::uint32_t e : {ev::Pause, ev::Resume, ev::BossKey, ev::Reopen, ev::LeaveAsked, ev::LeaveNo})
        EXPECT_NE(seen.events & e, 0u) << "no golden replay has event " << e;
    EXPECT_TRUE(seen.leftByPlayer);
}

}  // namespace
