// The hero's movement as rules: one GameSim stepped with the player's
// actions, no engine.
#include <gtest/gtest.h>

#include <memory>

#include "sim/game_sim.h"

namespace {

class HeroTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.SetUp();
        // Play runs: no sequence, a full clock.
        game.gameOver = false;
        game.deathTimer = -1;
        game.clock = 150;
    }
    // One frame of play at 75 Hz with these actions held (or pressed),
    // through the sim's one step.
    void Frame(const HeroInput& input = {}) {
        FrameInput in;
        in.hero = input;
        game.Step(in);
    }
    void Frames(int n, const HeroInput& input = {}) {
        for (int i = 0; i < n; ++i) Frame(input);
    }
    TPlatform& AddPlatform(std::uint8_t kind, double x, double y) {
        auto platform = std::make_unique<TPlatform>();
        platform->Init(kind);
        platform->x = x;
        platform->y = y;
        game.platforms.push_back(std::move(platform));
        return *game.platforms.back();
    }

    static constexpr HeroInput kJump{false, false, false, true, false, false};
    static constexpr HeroInput kLeft{true, false, false, false, false, false};
    static constexpr HeroInput kRight{false, true, false, false, false, false};

    GameSim game;
    THero& hero = game.hero;
};

TEST_F(HeroTest, LandsOnAPlatformFromAbove) {
    struct Case {
        std::uint8_t kind;
        double platformY;
        double standsAt;
    };
    for (const Case c : {Case{1, -4.5, -2.25}, Case{2, 2.5, 4.75}}) {
        game.platforms.clear();
        AddPlatform(1, 20, -4.5);  // elsewhere: the index of the one he lands on counts
        AddPlatform(c.kind, -10, c.platformY);
        const double top = c.platformY + 0.4;
        // Falling from rest with his feet 0.1 above the top: the first
        // step of 0.3 sinks him into the platform, the next lands him.
        hero.y = top + 1.8 + 0.1;
        hero.pose = HeroPose::Falling;
        hero.jumpCounter = 0;
        Frame();
        EXPECT_NEAR(hero.y, top + 1.8 - 0.2, 1e-9);
        EXPECT_EQ(hero.pose, HeroPose::Falling);
        Frame();
        EXPECT_NEAR(hero.y, c.standsAt, 1e-9);
        EXPECT_EQ(hero.pose, HeroPose::Standing);
        EXPECT_EQ(hero.supportPlatform, 1);
        EXPECT_EQ(hero.jumpCounter, 0);
        // And he stays there.
        Frames(20);
        EXPECT_NEAR(hero.y, c.standsAt, 1e-9);
        EXPECT_EQ(hero.pose, HeroPose::Standing);
    }
}

TEST_F(HeroTest, JumpsUpThroughAPlatformAndLandsOnIt) {
    AddPlatform(1, -10, -4.5);
    Frame(kJump);
    for (int f = 0; f < 60 && hero.pose != HeroPose::Standing; ++f) Frame();
    EXPECT_EQ(hero.pose, HeroPose::Standing);
    EXPECT_NEAR(hero.y, -2.25, 1e-9);
}

TEST_F(HeroTest, NoStepLeftOfTheScreenEdge) {
    hero.x = -15.9;
    Frames(5, kLeft);
    EXPECT_EQ(hero.facing, 0);
    EXPECT_LE(hero.x, -15.95);
    EXPECT_GT(hero.x, -16.05 - 1e-9);
    const double stopped = hero.x;
    Frames(3, kLeft);
    EXPECT_DOUBLE_EQ(hero.x, stopped);
}

TEST_F(HeroTest, AfterTheLastScrollStepHeWalksOn) {
    hero.x = 0;
    hero.scrollSteps = 11998;
    Frame(kRight);
    EXPECT_EQ(hero.scrollSteps, 12000);
    EXPECT_NEAR(hero.x, 0.1, 1e-9);
    Frame(kRight);
    EXPECT_NEAR(hero.x, 0.3, 1e-9);
}

}  // namespace
