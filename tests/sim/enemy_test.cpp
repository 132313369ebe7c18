// The enemies as rules: each kind's reach and flight on a bare GameSim.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

#include "sim/game_sim.h"

namespace {

class EnemyTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.SetUp();
        game.SetLevel(1);
        game.gameOver = false;
    }
    // A new enemy of kind K, made as the level makes them, at (x, y).
    template <typename K>
    K& Add(double x, double y, int facing) {
        K& made = static_cast<K&>(game.AddEnemy(std::make_unique<K>()));
        made.x = x;
        made.y = y;
        made.facing = static_cast<Facing>(facing);
        made.frame = 1;
        return made;
    }
    void PutHero(double x, double y) {
        game.hero.x = x;
        game.hero.y = y;
    }

    GameSim game;
};

TEST_F(EnemyTest, AttackReachOfEachKind) {
    // Offsets of the hero's centre from the enemy's, hero at the same height.
    struct Case {
        const char* kind;
        int facing;
        double offset;
        bool attacks;
    };
    const Case cases[] = {
        // Walkers: their box shifted 0.4 to the left, whichever way they face
        // (hero centres from x - 3.6 to x + 2.8).
        {"zombie", 1, 2.75, true},  {"zombie", 1, 2.85, false},
        {"zombie", 0, -3.55, true}, {"zombie", 0, -3.65, false},
        {"zombie", 0, 2.75, true},
        // The witch: a strip in front of her only (x .. x + 2.8 facing right).
        {"witch", 1, 4.35, true},  {"witch", 1, 4.45, false}, {"witch", 1, -1.65, false},
        {"witch", 1, -1.55, true},  // the hero's own box reaches into the strip
        {"witch", 0, -4.35, true}, {"witch", 0, 1.65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " facing " + std::to_string(c.facing) + " at " +
                     std::to_string(c.offset));
        const bool zombie = std::string(c.kind) == "zombie";
        const double height = zombie ? -8 : 0;
        TEnemy& e = zombie ? static_cast<TEnemy&>(Add<TZombie>(0, height, c.facing))
                           : static_cast<TEnemy&>(Add<TWitch>(0, height, c.facing));
        // Where it will stand after this update's step.
        const double after = c.facing == 1 ? 0.133 : -0.133;
        PutHero(after + c.offset, height);
        e.Update();
        EXPECT_EQ(e.state == EnemyState::Attacking, c.attacks);
        game.ClearLevel();
    }
}

TEST_F(EnemyTest, WitchFiguresStartWhereTheLastEndedAndKeepHerInTheSky) {
    for (int figure = 0; figure < 6; ++figure) {
        EXPECT_NEAR(TWitch::FigureY(figure, 0, 1.5), 1.5, 1e-12);
        EXPECT_NEAR(TWitch::FigureY(figure, 2 * std::numbers::pi, 1.5), 1.5, 1e-9);
    }
    struct Case {
        double height;
        int figure;  // -1: any
    };
    for (const Case& c : {Case{3.5, 3}, Case{-2.5, 4}, Case{0, -1}}) {
        TWitch& w = Add<TWitch>(0, c.height, 1);
        PutHero(-100, -8);
        w.flightFigure = 1;
        w.flightBaseY = c.height;
        w.flightPhase = 2 * std::numbers::pi - 0.01;
        w.y = TWitch::FigureY(1, w.flightPhase, c.height);
        const double y = w.y;
        w.Update();
        EXPECT_DOUBLE_EQ(w.flightPhase, 0);
        EXPECT_DOUBLE_EQ(w.flightBaseY, y);
        EXPECT_DOUBLE_EQ(w.y, y);
        if (c.figure >= 0) {
            EXPECT_EQ(w.flightFigure, c.figure) << c.height;
        }
        game.ClearLevel();
    }
}

}  // namespace
