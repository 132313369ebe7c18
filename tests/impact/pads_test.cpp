// Game pads through SDL's virtual joysticks: opened when present or plugged
// in, buttons and the left stick as the engine's pad buttons, nothing left
// held after a release, a removal or a lost focus.
#include <SDL2/SDL.h>

#include <set>

#include "impact/fixture.h"
#include "platform/platform_internal.h"

namespace {

namespace ph = plat::headless;

class PadTest : public impact_test::EngineTest {
protected:
    void TearDown() override {
        for (int n = 1; n <= ph::kMaxVirtualPads; ++n) ph::UnplugPad(n);
        EngineTest::TearDown();
    }

    static std::set<int> Held() {
        std::set<int> held;
        for (int b = 0; b < kPadButtonCount; ++b)
            if (iPadButtonDown(b)) held.insert(b);
        return held;
    }
};

TEST_F(PadTest, PadPluggedInWhileRunningIsOpenedAndItsButtonsArrive) {
    EXPECT_EQ(iPadCount(), 0);
    ASSERT_TRUE(ph::PlugPad(1));
    EXPECT_EQ(iPadCount(), 1);

    ph::SetPadButton(1, kPadSouth, true);
    RunPhase([] {
        EXPECT_TRUE(iPadButtonDown(kPadSouth));
        EXPECT_TRUE(iPadButtonClick(kPadSouth));
        EXPECT_FALSE(iPadButtonClick(kPadWest));
    });
    // Still held, but the click was this one phase's.
    RunPhase([] {
        EXPECT_TRUE(iPadButtonDown(kPadSouth));
        EXPECT_FALSE(iPadButtonClick(kPadSouth));
    });
    // A tap between two run phases is still seen once.
    ph::SetPadButton(1, kPadStart, true);
    ph::SetPadButton(1, kPadStart, false);
    RunPhase([] {
        EXPECT_FALSE(iPadButtonDown(kPadStart));
        EXPECT_TRUE(iPadButtonClick(kPadStart));
    });
    ph::SetPadButton(1, kPadSouth, false);
    EXPECT_TRUE(Held().empty());
    // Keys are untouched by the pad.
    for (int code = 1; code < 256; ++code) ASSERT_FALSE(iKeyDown(code)) << code;
}

TEST_F(PadTest, PadPresentWhenTheEngineOpensIsOpenedEachTime) {
    i3ImpactClose();
    ASSERT_TRUE(ph::PlugPad(2));
    ASSERT_EQ(i3ImpactOpen(0, 0), 1);
    EXPECT_EQ(iPadCount(), 1);
    i3ImpactClose();
    EXPECT_EQ(iPadCount(), 0);
    ASSERT_EQ(i3ImpactOpen(0, 0), 1);
    EXPECT_EQ(iPadCount(), 1);
    ph::SetPadButton(2, kPadNorth, true);
    EXPECT_EQ(Held(), std::set<int>{kPadNorth});
}

TEST_F(PadTest, LeftStickHoldsTheDpadDirectionsBeyondItsDeadZone) {
    ASSERT_TRUE(ph::PlugPad(1));
    const int beyond = kPadStickDeadZone + 1000, within = kPadStickDeadZone - 1000;
    struct Case {
        int x, y;
        std::set<int> held;
    } cases[] = {
        {beyond, 0, {kPadRight}},
        {-beyond, 0, {kPadLeft}},
        {0, -beyond, {kPadUp}},
        {0, beyond, {kPadDown}},
        {beyond, beyond, {kPadRight, kPadDown}},
        {within, -within, {}},
        {-32768, 32767, {kPadLeft, kPadDown}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        ph::SetPadStick(1, c.x, c.y);
        EXPECT_EQ(Held(), c.held) << c.x << ", " << c.y;
    }
    // Leaning into a direction is a click of it, as a d-pad press is.
    ph::SetPadStick(1, 0, 0);
    RunPhase([] {});
    ph::SetPadStick(1, -beyond, 0);
    RunPhase([] {
        EXPECT_TRUE(iPadButtonClick(kPadLeft));
        EXPECT_FALSE(iPadButtonClick(kPadRight));
    });
    // The d-pad button held under the stick: letting the stick go keeps it.
    ph::SetPadButton(1, kPadLeft, true);
    ph::SetPadStick(1, 0, 0);
    EXPECT_EQ(Held(), std::set<int>{kPadLeft});
}

TEST_F(PadTest, PullingAPadOutOrLosingTheFocusLeavesNothingHeld) {
    ASSERT_TRUE(ph::PlugPad(1));
    ph::SetPadButton(1, kPadWest, true);
    ph::SetPadStick(1, -30000, 0);
    ASSERT_EQ(Held(), (std::set<int>{kPadWest, kPadLeft}));
    ph::UnplugPad(1);
    EXPECT_EQ(iPadCount(), 0);
    EXPECT_TRUE(Held().empty());

    ASSERT_TRUE(ph::PlugPad(1));
    ph::SetPadButton(1, kPadEast, true);
    ph::SetPadStick(1, 0, 30000);
    impact::headless::SetKey(200, true);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    plat::detail::DeliverInput(&focus);
    EXPECT_TRUE(Held().empty());
    EXPECT_FALSE(iKeyDown(200));
    EXPECT_EQ(iPadCount(), 1);  // the pad itself stays open
}

TEST_F(PadTest, TwoPadsCountTogether) {
    ASSERT_TRUE(ph::PlugPad(1));
    ASSERT_TRUE(ph::PlugPad(2));
    EXPECT_EQ(iPadCount(), 2);
    ph::SetPadButton(1, kPadSouth, true);
    ph::SetPadButton(2, kPadSouth, true);
    ph::SetPadButton(1, kPadSouth, false);
    EXPECT_TRUE(iPadButtonDown(kPadSouth));  // pad 2 still holds it
    ph::SetPadStick(2, 30000, 0);
    ph::UnplugPad(2);
    EXPECT_TRUE(Held().empty());
    RunPhase([] {});
    ph::SetPadButton(1, kPadNorth, true);
    RunPhase([] { EXPECT_TRUE(iPadButtonClick(kPadNorth)); });
}

}  // namespace
