// Actions read through the bindings from keys and a virtual pad, the menus'
// fixed inputs, changes that are written at once, and the volumes applied.
#include <filesystem>
#include <fstream>

#include "common/controls.h"
#include "common/music.h"
#include "impact/fixture.h"

namespace {

namespace ph = plat::headless;
namespace ih = impact::headless;

// Each test here starts from the default bindings with pad 1 plugged in. Input is set on the
// headless platform first and then read inside a RunPhase body, so a test that queries an action
// outside a phase is not testing what play sees.
class ControlsTest : public impact_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The bindings are a global, so one changed by an earlier test would otherwise still be in
        // force here.
        controls = DefaultControls();
        iEscEnable(0);  // Esc is tapped like any key here
        ASSERT_TRUE(ph::PlugPad(1));
    }
    // The globals go back before the base fixture closes down, and the music handles are zeroed so
    // that no later test picks up a handle made in this one.
    void TearDown() override {
        ph::UnplugPad(1);
        controls = DefaultControls();
        menuMusic = gameMusic = 0;
        EngineTest::TearDown();
    }

    // One run phase with `key` tapped before it.
    template <typename F>
    void WithKey(int key, F&& body) {
        // The key stays down for the whole phase, so the body can see both the click and the held
        // state. It is let go only afterwards, which leaves it up for the next phase.
        ih::SetKey(key, true);
        RunPhase(body);
        ih::SetKey(key, false);
    }
    template <typename F>
    void WithButton(int button, F&& body) {
        ph::SetPadButton(1, button, true);
        RunPhase(body);
        ph::SetPadButton(1, button, false);
    }
};

// Key slots holding 0 are empty and skipped. Each remaining key must click its own action and no
// other, so two actions sharing a default key fail here; the pad buttons are checked for their own
// action only.
TEST_F(ControlsTest, EveryActionAnswersToItsKeysAndItsPadButton) {
    for (int a = 0; a < kActionCount; ++a) {
        const Action action = Action(a);
        SCOPED_TRACE(ActionId(action));
        for (int key : controls[action].keys) {
            if (!key) continue;
            WithKey(key, [&] {
                EXPECT_TRUE(ActionClick(action));
                EXPECT_TRUE(ActionDown(action));
                for (int other = 0; other < kActionCount; ++other) {
                    if (other == a) continue;
                    EXPECT_FALSE(ActionClick(Action(other))) << ActionId(Action(other));
                }
            });
        }
        WithButton(controls[action].padButton, [&] {
            EXPECT_TRUE(ActionClick(action));
            EXPECT_TRUE(ActionDown(action));
        });
    }
    // The left stick walks as the d-pad does.
    ph::SetPadStick(1, -30000, 0);
    RunPhase([] { EXPECT_TRUE(ActionDown(Action::Left)); });
    ph::SetPadStick(1, 0, 0);
    // With the stick centred again Left must drop, so the walk follows the stick's present
    // position and does not latch.
    RunPhase([] { EXPECT_FALSE(ActionDown(Action::Left)); });
}

TEST_F(ControlsTest, BackSelectLeavesUntilAnActionIsBoundToIt) {
    WithButton(kPadBack, [] { EXPECT_TRUE(ActionClick(Action::Leave)); });
    RebindPadButton(Action::Pause, kPadBack);
    WithButton(kPadBack, [] {
        EXPECT_TRUE(ActionClick(Action::Pause));
        EXPECT_FALSE(ActionClick(Action::Leave));
    });
    // An action has one pad button, so binding Back to Pause replaces the former button instead of
    // adding a second.
    WithButton(kPadStart, [] { EXPECT_FALSE(ActionClick(Action::Pause)); });
}

TEST_F(ControlsTest, MenusTakeTheirFixedKeysAndThePad) {
    struct Case {
        bool (*query)();
        int key, button;
    } cases[] = {
        {MenuUp, 200, kPadUp},         {MenuDown, 208, kPadDown},     {MenuLeft, 203, kPadLeft},
        {MenuRight, 205, kPadRight},   {MenuChoose, 28, kPadSouth},   {MenuBack, 1, kPadEast},
    };
    // Rebinding play does not move the menus' inputs.
    RebindKey(Action::Jump, 0, KeyFromLabel("Enter"));
    // East is also MenuBack's button in the table above, so the loop shows that both uses live
    // side by side.
    RebindPadButton(Action::Jump, kPadEast);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        WithKey(c.key, [&] { EXPECT_TRUE(c.query()); });
        WithButton(c.button, [&] { EXPECT_TRUE(c.query()); });
        // A phase with no input must answer false, or the two checks before it would pass for a
        // query stuck at true.
        RunPhase([&] { EXPECT_FALSE(c.query()); });
    }
    ph::SetPadStick(1, 0, 30000);
    RunPhase([] { EXPECT_TRUE(MenuDown()); });
    ph::SetPadStick(1, 0, 0);
}

TEST_F(ControlsTest, RebindingJumpIsUsedAtOnceAndWrittenToTheFile) {
    const int w = KeyFromLabel("W");
    WithKey(w, [] { EXPECT_EQ(ClickedBindableKey(), KeyFromLabel("W")); });
    WithKey(1, [] { EXPECT_EQ(ClickedBindableKey(), 0); });  // Esc cancels a wait instead
    WithButton(kPadRightShoulder, [] { EXPECT_EQ(ClickedPadButton(), kPadRightShoulder); });

    EXPECT_EQ(RebindKey(Action::Jump, 0, w), BindOutcome::Bound);
    WithKey(w, [] { EXPECT_TRUE(ActionClick(Action::Jump)); });
    // W took slot 0, so key 200 no longer jumps, and KeysText below lists W alone.
    WithKey(200, [] { EXPECT_FALSE(ActionClick(Action::Jump)); });
    EXPECT_EQ(RebindPadButton(Action::Jump, kPadRightShoulder), BindOutcome::Bound);
    EXPECT_EQ(KeysText(Action::Jump), "W");
    EXPECT_STREQ(PadButtonText(Action::Jump), "RightShoulder");

    // Nothing here asks for a save: the loaded copy equals the live one only because each rebind
    // wrote the file itself. ResetControls must write too, or the second load would still return
    // W.
    const Controls saved = LoadControls();
    EXPECT_EQ(saved, controls);
    ResetControls();
    EXPECT_EQ(LoadControls(), DefaultControls());
}

TEST_F(ControlsTest, VolumesReachTheMusicAndTheEffectFactor) {
    menuMusic = iSoundCreate("data/beep.wav", 0);
    gameMusic = iSoundCreate("data/beep.wav", 0);
    SetGameMusicVolume(1.0f);
    // Volumes count in tenths: 4 gives a factor of 0.4, multiplied by the level set for the game
    // music, so 1.0 plays at 0.4 and 0.5 at 0.2.
    SetMusicVolume(4);
    EXPECT_FLOAT_EQ(impact::Sound(menuMusic).volume, 0.4f);
    EXPECT_FLOAT_EQ(impact::Sound(gameMusic).volume, 0.4f);
    SetGameMusicVolume(0.5f);  // the pause's muting keeps working under the factor
    EXPECT_FLOAT_EQ(impact::Sound(gameMusic).volume, 0.2f);
    // 12 is above the range and is stored as 10, which makes the effect factor exactly 1.
    SetSoundVolume(12);
    EXPECT_EQ(controls.soundVolume, 10);
    EXPECT_FLOAT_EQ(EffectVolume(), 1.0f);
    SetSoundVolume(3);
    EXPECT_FLOAT_EQ(EffectVolume(), 0.3f);
    EXPECT_EQ(LoadControls().musicVolume, 4);
    // TearDown above resets the bindings and handles but not this level, so it is put back here.
    SetGameMusicVolume(1.0f);
}

}  // namespace
