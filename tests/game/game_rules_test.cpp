// The game's rules that need no running level: counters, the clock, the
// digit rows and the random layout of a level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/random.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/sim_view.h"
#include "game/hud.h"
#include "support/menu_fixture.h"

namespace {

using game_test::MeshOf;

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
    for (const Case& c : {Case{1, 1, 180}, Case{1, 3, 140}, Case{30, 2, 131}, Case{4, 2, 137.5}})
        EXPECT_DOUBLE_EQ(LevelClock(c.level, c.difficulty), c.seconds) << c.level << "/" << c.difficulty;
}

TEST(GameClock, TextIsTheSecondsLeftRoundedUp) {
    struct Case {
        double clock;
        const char* text;
    };
    for (const Case& c : {Case{180, "03:01"}, Case{179.99, "03:00"}, Case{9.5, "00:10"},
                          Case{59.2, "01:00"}, Case{-0.01, "00:01"}, Case{0, "00:01"},
                          Case{3599.5, "60:00"}})
        EXPECT_EQ(ClockText(c.clock), c.text) << c.clock;
}

TEST(BoxesOverlapTest, EdgesInsideEitherBox) {
    struct Case {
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
        EXPECT_EQ(BoxesOverlap(c.b, c.a), c.overlap);
    }
}

class LevelTest : public menus_test::MenuTest {
protected:
    void SetUpGame() {
        gameView.SetUp();
        Drain();
    }
    // Screen centre of a mesh, in pixels.
    static std::pair<float, float> Centre(EngineHandle mesh) { return {MeshCentreX(mesh), MeshCentreY(mesh)}; }
};

TEST_F(LevelTest, DigitRowsShowTheValueFromItsPrintPosition) {
    SetUpGame();
    struct Case {
        std::int32_t value;
        int shown;
    };
    for (const Case& c : {Case{0, 1}, Case{7, 1}, Case{12345, 5}, Case{2147483647, 10}, Case{-3, 0}}) {
        const double x = 5.3 - 0.35 * DecimalLength(c.value);
        gameView.scoreNumber.Show(c.value, x, 10.9);
        int visible = 0;
        for (int slot = 1; slot <= TMeshNumber::kSlots; ++slot)
            visible += MeshVisible(gameView.scoreNumber.digits[slot].mesh);
        EXPECT_EQ(visible, c.shown) << c.value;
        if (c.shown == 0) continue;
        const int first = gameView.scoreNumber.FirstShownSlot();
        EXPECT_EQ(first, TMeshNumber::kSlots + 1 - c.shown);
        // The most significant digit at the print position, the rest 15 pixels apart.
        EXPECT_NEAR(MeshCentreX(gameView.scoreNumber.digits[first].mesh), 25 * (x + 16), 0.01);
        EXPECT_NEAR(MeshCentreX(gameView.scoreNumber.digits[20].mesh), 25 * (x + 16) + 15 * (c.shown - 1), 0.01);
        EXPECT_NEAR(MeshCentreY(gameView.scoreNumber.digits[20].mesh), 25 * (12 - 10.9), 0.01);
        EXPECT_EQ(gameView.scoreNumber.values[20], std::abs(c.value) % 10);
    }
}

TEST_F(LevelTest, RowsFollowTheirRulesOverManySeeds) {
    SetUpGame();
    for (std::uint8_t d = 1; d <= 3; ++d) {
        difficulty = d;
        game.difficulty = d;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            game.random.state = seed * 7919u;
            game.BuildLevel();
            game_test::Flush();
            ASSERT_FALSE(game.graves.empty());
            ASSERT_FALSE(game.platforms.empty());
            ASSERT_FALSE(game.bonuses.empty());

            EXPECT_GE(game.graves.front()->x, -10);
            EXPECT_LE(game.graves.front()->x, -5.5);
            for (std::size_t i = 1; i < game.graves.size(); ++i) {
                const double gap = game.graves[i]->x - game.graves[i - 1]->x;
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
                EXPECT_TRUE(platform->y == -4.5 || platform->y == 1.0 || platform->y == 2.5);
                EXPECT_EQ(platform->kind, platform->y == 2.5 ? 2 : 1);
            }
            EXPECT_GE(game.bonuses.front()->x, 0);
            EXPECT_LE(game.bonuses.front()->x, 3.8);
            for (std::size_t i = 1; i < game.bonuses.size(); ++i) {
                const double gap = game.bonuses[i]->x - game.bonuses[i - 1]->x;
                EXPECT_GE(gap, 10 + 5 * d - 1e-9);
                EXPECT_LE(gap, 39 + 5 * d + 1e-9);
            }
            for (const auto& bonus : game.bonuses) {
                EXPECT_EQ(bonus->y, -10);
                EXPECT_GE(bonus->phase, 0);
                EXPECT_LE(bonus->phase, 2.9);
            }
            gameView.ClearLevel();
            ASSERT_TRUE(game.graves.empty() && game.platforms.empty() && game.bonuses.empty());
        }
    }
}

TEST_F(LevelTest, ObjectsArePlacedWhereTheyStandWhenMade) {
    SetUpGame();
    game.random.state = 5;
    game.BuildLevel();
    game_test::Flush();
    const TGrave& grave = *game.graves.front();
    EXPECT_NEAR(MeshCentreX(MeshOf(grave)), 25 * (grave.x + 16), 0.01);
    EXPECT_NEAR(MeshCentreY(MeshOf(grave)), 25 * (12 - grave.y), 0.01);
    const TBonus& bonus = *game.bonuses.front();
    EXPECT_NEAR(MeshCentreX(MeshOf(bonus)), 25 * (bonus.x + 16), 0.01);
    EXPECT_NEAR(MeshCentreY(MeshOf(bonus)), 25 * (12 + 10), 0.01);
}

}  // namespace
