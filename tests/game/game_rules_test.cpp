// What the view shows of a level's numbers and objects: the clock's text, the
// digit rows, objects placed where they stand when made.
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

// The text is the whole seconds plus one, so an exact 180 reads as 181 seconds, 03:01, while
// 179.99 reads 03:00. Zero and a value just below it both read 00:01, and the minutes run on past
// 59.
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

class LevelTest : public menus_test::MenuTest {
protected:
    // Makes the view's meshes but builds no level; a test that needs objects calls BuildLevel
    // itself.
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
    // Zero still takes one digit, the largest int32 takes ten, and a negative value shows none.
    for (const Case& c : {Case{0, 1}, Case{7, 1}, Case{12345, 5}, Case{2147483647, 10}, Case{-3, 0}}) {
        const double x = 5.3 - 0.35 * DecimalLength(c.value);
        gameView.scoreNumber.Show(c.value, x, 10.9);
        int visible = 0;
        for (int slot = 1; slot <= TMeshNumber::kSlots; ++slot)
            visible += MeshVisible(gameView.scoreNumber.digits[slot].mesh);
        EXPECT_EQ(visible, c.shown) << c.value;
        if (c.shown == 0) continue;
        const int first = gameView.scoreNumber.FirstShownSlot();
        // The row fills from its right end: the units digit sits in the last slot, 20, so the five
        // digits of 12345 begin at slot 16.
        EXPECT_EQ(first, TMeshNumber::kSlots + 1 - c.shown);
        // The most significant digit at the print position, the rest 15 pixels apart.
        EXPECT_NEAR(MeshCentreX(gameView.scoreNumber.digits[first].mesh), 25 * (x + 16), 0.01);
        EXPECT_NEAR(MeshCentreX(gameView.scoreNumber.digits[20].mesh), 25 * (x + 16) + 15 * (c.shown - 1), 0.01);
        EXPECT_NEAR(MeshCentreY(gameView.scoreNumber.digits[20].mesh), 25 * (12 - 10.9), 0.01);
        EXPECT_EQ(gameView.scoreNumber.values[20], std::abs(c.value) % 10);
    }
}

TEST_F(LevelTest, ObjectsArePlacedWhereTheyStandWhenMade) {
    SetUpGame();
    // A fixed random state gives the same level on each run.
    game.random.state = 5;
    game.BuildLevel();
    game_test::Flush();
    const TGrave& grave = *game.graves.front();
    // World to screen: 25 pixels a unit, x counted from -16 and y downwards from 12. No frame has
    // run, so making the objects and flushing must be enough to place them.
    EXPECT_NEAR(MeshCentreX(MeshOf(grave)), 25 * (grave.x + 16), 0.01);
    EXPECT_NEAR(MeshCentreY(MeshOf(grave)), 25 * (12 - grave.y), 0.01);
    const TBonus& bonus = *game.bonuses.front();
    EXPECT_NEAR(MeshCentreX(MeshOf(bonus)), 25 * (bonus.x + 16), 0.01);
    EXPECT_NEAR(MeshCentreY(MeshOf(bonus)), 25 * (12 + 10), 0.01);
}

}  // namespace
