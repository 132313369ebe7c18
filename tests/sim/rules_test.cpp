// The rules that need no running level: the counters, the level clock, the
// contact test, the enemies' pace and the random rows of a level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/game_sim.h"

namespace {

// Checks the sim's rules with plain numbers. Free functions such as LevelClock and BoxesOverlap
// run through tables of cases, while stateful rules are tried by setting fields on a fresh TGame
// or GameSim. No object is shared between tests; the row test alone reuses one GameSim, and clears
// its level after each build. The particle and hero tests call SetUp first, then place things by
// hand and call Update or BlockedAt without stepping frames, so the game clock moves only when the
// test advances it.
TEST(GameCounters, ScoreRefusesNegativeValuesAndSaturates) {
    TGame g;
    g.SetScore(120);
    g.SetScore(-5);
    EXPECT_EQ(g.GetScore(), 120);
    g.AddScore(-200);  // would go below zero: refused
    EXPECT_EQ(g.GetScore(), 120);
    g.SetScore(std::numeric_limits<std::int32_t>::max() - 10);
    g.AddScore(50);
    EXPECT_EQ(g.GetScore(), std::numeric_limits<std::int32_t>::max());
    // The other counters store anything.
    g.SetHealth(-1);
    g.SetAmmo(0);
    g.SetLives(7);
    g.SetLevel(-1);
    EXPECT_EQ(g.GetHealth(), -1);
    EXPECT_EQ(g.GetAmmo(), 0);
    EXPECT_EQ(g.GetLives(), 7);
    EXPECT_EQ(g.GetLevel(), -1);
}

TEST(GameClock, ByLevelAndDifficulty) {
    struct Case {
        int level, difficulty;
        double seconds;
    };
    // Both arguments shorten the clock: at level 1, difficulty 3 leaves 140 s against 180 s, and
    // at difficulty 2 it falls from 137.5 s at level 4 to 131 s at level 30.
    for (const Case& c : {Case{1, 1, 180}, Case{1, 3, 140}, Case{30, 2, 131}, Case{4, 2, 137.5}})
        EXPECT_DOUBLE_EQ(LevelClock(c.level, c.difficulty), c.seconds) << c.level << "/" << c.difficulty;
}

TEST(BoxesOverlapTest, EdgesInsideEitherBox) {
    struct Case {
        // The values run top, left, bottom, right, with y upwards: {1, 1.01, 0, 2} spans x 1.01..2
        // and y 0..1, so it misses a box ending at x 1 by 0.01.
        CollisionBox a, b;
        bool overlap;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, {1.5, 0.5, 0.5, 1.5}, true},    // corners overlap
        {{1, 0, 0, 1}, {1, 1, 0, 2}, true},            // touching edges count
        {{1, 0, 0, 1}, {1, 1.01, 0, 2}, false},
        {{2, 1, -2, 2}, {1, -1, -1, 4}, false},        // a plus sign: no edge inside
        {{10, -10, -10, 10}, {1, 0, 0, 1}, true},      // one inside the other
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxesOverlap(c.a, c.b), c.overlap);
        // Asked both ways round, since a test that looked only for a's edges inside b would miss
        // the case where a surrounds b.
        EXPECT_EQ(BoxesOverlap(c.b, c.a), c.overlap);
    }
}

TEST(EnemyRules, AttackPauseByLevel) {
    struct Case {
        std::int32_t level;
        std::uint32_t ms;
    };
    // From level 5 on the values fit 300 + 750 / level, cut to whole milliseconds: 407.14 gives
    // 407 at level 7 and 337.5 gives 337 at level 20. Level 4 would give 487 that way but stays at
    // 500, so 4 and 5 pin the change.
    for (const Case& c : {Case{1, 500}, Case{4, 500}, Case{5, 450}, Case{7, 407}, Case{10, 375},
                          Case{20, 337}, Case{1000, 300}})
        EXPECT_EQ(AttackCooldown(c.level), c.ms) << c.level;
}

TEST(LevelRows, FollowTheirRulesOverManySeeds) {
    GameSim game;
    for (std::uint8_t d = 1; d <= 3; ++d) {
        game.difficulty = d;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            // A fixed state for each seed makes a failing row repeatable.
            game.random.state = seed * 7919u;
            game.BuildLevel();
            // Fatal checks, because front() below is undefined on an empty vector.
            ASSERT_FALSE(game.graves.empty());
            ASSERT_FALSE(game.platforms.empty());
            ASSERT_FALSE(game.bonuses.empty());

            EXPECT_GE(game.graves.front()->x, -10);
            EXPECT_LE(game.graves.front()->x, -5.5);
            for (std::size_t i = 1; i < game.graves.size(); ++i) {
                const double gap = game.graves[i]->x - game.graves[i - 1]->x;
                // The slack of 1e-9 absorbs the rounding left when two positions are subtracted;
                // it does not widen the rule.
                EXPECT_GE(gap, 30 - 1e-9);
                EXPECT_LE(gap, 49.8 + 1e-9);
            }
            for (const auto& grave : game.graves) {
                EXPECT_LT(grave->x, 600);
                EXPECT_EQ(grave->y, -6);
                EXPECT_TRUE(grave->kind == 1 || grave->kind == 2);
            }
            for (const auto& platform : game.platforms) {
                EXPECT_LT(platform->x, 596);
                // Exact comparison works here, as all three heights have exact binary forms.
                EXPECT_TRUE(platform->y == -4.5 || platform->y == 1.0 || platform->y == 2.5);
                EXPECT_EQ(platform->kind, platform->y == 2.5 ? 2 : 1);
            }
            EXPECT_GE(game.bonuses.front()->x, 0);
            EXPECT_LE(game.bonuses.front()->x, 3.8);
            for (std::size_t i = 1; i < game.bonuses.size(); ++i) {
                const double gap = game.bonuses[i]->x - game.bonuses[i - 1]->x;
                // The spacing grows with difficulty: 15 to 44 units at 1, 25 to 54 at 3.
                EXPECT_GE(gap, 10 + 5 * d - 1e-9);
                EXPECT_LE(gap, 39 + 5 * d + 1e-9);
            }
            for (const auto& bonus : game.bonuses) {
                EXPECT_EQ(bonus->y, -10);
                EXPECT_GE(bonus->phase, 0);
                EXPECT_LE(bonus->phase, 2.9);
            }
            // The next seed builds into the same game, so all three rows must be empty again
            // first.
            game.ClearLevel();
            ASSERT_TRUE(game.graves.empty() && game.platforms.empty() && game.bonuses.empty());
        }
    }
}

TEST(EnemyRules, ParticlesOnlyOnScreenAndOnlyWhileMoving) {
    GameSim game;
    game.SetUp();
    TEnemy& z = game.AddEnemy(std::make_unique<TZombie>());
    TEnemy& w = game.AddEnemy(std::make_unique<TWitch>());
    // Both start beyond the sides of the screen, where an update must leave slot 0 free.
    z.x = 20, z.y = -8, z.facing = FacingRight;
    w.x = -20, w.y = 0, w.facing = FacingLeft;
    game.hero.x = -100;
    z.Update();
    w.Update();
    EXPECT_EQ(FirstFreeSlot(game.zombieParticles, kZombieParticleSlots), &game.zombieParticles[0]);
    EXPECT_EQ(FirstFreeSlot(game.witchParticles, kWitchParticleSlots), &game.witchParticles[0]);

    z.x = 3;
    w.x = -3;
    // The extra unit makes up for whatever the division drops, so at least 51 ms pass, just over
    // the 50 ms a new particle needs.
    game.gameClock.Advance(51 * kFrameTimeUnitsPerSecond / 1000 + 1);
    z.Update();
    w.Update();
    EXPECT_DOUBLE_EQ(game.zombieParticles[0].life, 0.3);
    EXPECT_LE(std::fabs(game.zombieParticles[0].x - z.x), 1.2 + 0.133 + 1e-9);
    EXPECT_LE(std::fabs(game.zombieParticles[0].y + 8), 1.2 + 1e-9);
    EXPECT_DOUBLE_EQ(game.witchParticles[0].life, 0.5);
    EXPECT_NEAR(game.witchParticles[0].y, w.y - 2.6, 0.11);  // before this update's flight step
    // At most one slot per 50 ms.
    z.Update();
    // The clock has not moved since the last update, so no second slot is taken; a negative life
    // marks a free one.
    EXPECT_LT(game.zombieParticles[1].life, 0);
}

TEST(HeroRules, PlatformsBlockSideStepsOnlyWhenAnEdgeReachesIntoTheHero) {
    GameSim game;
    game.SetUp();
    auto platform = std::make_unique<TPlatform>();
    platform->Init(2);  // 18 wide, -8.4..-7.6
    platform->y = -8;
    game.platforms.push_back(std::move(platform));
    struct Case {
        double x, dx;
        bool blocked;
    };
    // At the platform's height the hero (3.6 tall) and the platform (18
    // wide) cross like a plus sign in the middle: no contact there.
    for (const Case c : {Case{0, 0.05, false}, Case{-10.6, 0.05, true}, Case{-10.66, 0.05, false},
                         Case{10.6, -0.05, true}, Case{-10.6, -0.05, false}}) {
        // The second argument is the step being tried. From -10.6 a step of 0.05 reaches -10.55
        // and is blocked, while from -10.66 it reaches -10.61 and is free, so contact with the
        // platform's left edge at -9 begins between the two. Stepping away from -10.6 is free as
        // well.
        game.hero.x = c.x;
        game.hero.y = -8;
        EXPECT_EQ(game.hero.BlockedAt(c.dx, 0), c.blocked) << c.x << " " << c.dx;
    }
}

}  // namespace
