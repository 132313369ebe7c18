#include "support/menu_fixture.h"

namespace menus_test {
namespace {

TEST(ToScreenPixels, MapsWorldUnitsAndTruncatesTowardsZero) {
    const struct {
        double x, y;
        int px, py;
    } cases[] = {
        {-16, 12, 0, 0},      {16, -12, 800, 600},  {0, 0, 400, 300},
        {-16.01, 12.01, 0, 0},  // just outside the top-left: -0.25 truncates to 0
        {-15.97, 11.97, 0, 0},  {-15.95, 11.95, 1, 1},
    };
    for (const auto& c : cases) {
        const ScreenPoint p = ToScreenPixels(c.x, c.y);
        EXPECT_EQ(p.px, c.px) << c.x;
        EXPECT_EQ(p.py, c.py) << c.y;
    }
}

class MenuInputTest : public MenuTest {
protected:
    // The game's arrow is on screen: shown and not veiled.
    static bool ArrowDrawn() {
        for (const impact::SpriteView& s : impact::Sprites())
            if (s.handle == cursorSprite) return s.visible;
        return false;
    }
};

// Keys put the arrow away; the mouse brings it back, moving or clicking.
TEST_F(MenuInputTest, ArrowRestsWhileKeysAreUsed) {
    iSpriteShow(cursorSprite);
    struct Step {
        const char* what;
        int key;        // 0: none
        float pointerX;  // < 0: the pointer stays
        bool click;
        bool drawn;
    };
    const Step steps[] = {
        {"pointer placed", 0, 0.5f, false, true},
        {"a key", keys::Down, -1, false, false},
        {"nothing", 0, -1, false, false},
        {"the mouse moves", 0, 0.6f, false, true},
        {"a key again", keys::Up, -1, false, false},
        {"a click where it rests", 0, -1, true, true},
    };
    for (bool windowed : {false, true}) {
        settings.windowed = windowed ? 1 : 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.what) + (windowed ? ", windowed" : ", full screen"));
            if (s.pointerX >= 0) impact::headless::SetMouse(s.pointerX, 0.5f);
            if (s.click) impact::headless::ClickMouse(0);
            if (s.key)
                Press(s.key);
            else
                Frame();
            EXPECT_EQ(ArrowDrawn(), s.drawn);
        }
    }
}

// The engine's pointer comes from the window's own events, already mapped
// through the letterbox: off the picture is a bar or outside the window.
TEST_F(MenuInputTest, WindowedPointerOffThePictureShowsTheSystemCursorAndDoesNothing) {
    settings.windowed = 1;
    const auto atPixel = [](int px, int py) {
        impact::headless::SetMouse((float(px) + 0.5f) / 800, (float(py) + 0.5f) / 600);
    };

    // Inside, over the records button: the game's cursor follows, the system one hides.
    const auto [x, y] = Centre(mainMenu.buttons[3]);
    atPixel(x, y);
    Frame();
    EXPECT_FALSE(plat::headless::SystemCursorVisible());
    EXPECT_EQ(mainMenu.selected, 4);
    const auto cursorAt = [&] {
        for (const impact::SpriteView& s : impact::Sprites()) {
            if (s.handle == cursorSprite) return std::pair{s.x, s.y};
        }
        return std::pair{-99.f, -99.f};
    };
    const auto placed = cursorAt();
    EXPECT_NEAR(placed.first, -16 + 32.0 * (x + 0.5) / 800, 0.05);
    EXPECT_NEAR(placed.second, 12 - 24.0 * (y + 0.5) / 600, 0.05);

    // Over a bar: outside. Nothing moves, a click does nothing, the arrow is put away.
    impact::headless::SetMouse(1.2f, 0.5f);
    impact::headless::ClickMouse(0);
    Frame();
    EXPECT_TRUE(plat::headless::SystemCursorVisible());
    EXPECT_EQ(cursorAt(), placed);
    EXPECT_FALSE(ArrowDrawn());
    EXPECT_EQ(gameState, gsMainMenu);

    // Back inside over help: hidden again in that same frame, and hover acts.
    const auto [hx, hy] = Centre(mainMenu.buttons[1]);
    atPixel(hx, hy);
    Frame();
    EXPECT_FALSE(plat::headless::SystemCursorVisible());
    EXPECT_EQ(mainMenu.selected, 2);
}

TEST_F(MenuInputTest, ShortTextTakesEveryCharacterOfTheFrameInOrder) {
    // Keys go down in the order listed, Shift (when asked) first, all in one frame.
    struct Step {
        std::vector<int> keys;
        bool shift;
        const char* expected;
        int found;
    };
    const Step steps[] = {
        {{30}, false, "a", 30},                      // A
        {{44, 16}, false, "azq", 16},                // Z, Q: both typed; Q has the lower code
        {{17}, true, "azqW", 17},                    // Shift down with the letter: a capital,
                                                     // and Shift is not the frame's key
        {{2, 57, 12}, false, "azqW", 2},             // a digit, space, minus: ignored
        {{14}, false, "azq", 14},                    // Backspace
        {{28, 50}, false, "azqm", 28},               // Enter with M: M typed, Enter is the key
        {{30, 31, 14, 32}, false, "azqmad", 14},     // A S Backspace D: taken in order
        {{keys::CapsLock, 31}, false, "azqmadS", 31},  // Caps Lock on: capitals
        {{32}, true, "azqmadSd", 32},                // Shift with Caps Lock: small
        {{keys::CapsLock}, false, "azqmadSd", 0},    // a modifier alone is no key
        {{}, false, "azqmadSd", 0},
    };
    std::uint8_t length = 0;
    char chars[10] = {};
    for (const Step& step : steps) {
        if (step.shift) impact::headless::SetKey(keys::LeftShift, true);
        for (int k : step.keys) impact::headless::SetKey(k, true);
        i3ImpactRunBegin();
        const int found = EditShortText(length, chars, false);
        i3ImpactRunEnd();
        for (int k : step.keys) impact::headless::SetKey(k, false);
        impact::headless::SetKey(keys::LeftShift, false);
        EXPECT_EQ(found, step.found) << step.expected;
        EXPECT_EQ(std::string(chars, length), step.expected);
    }
}

TEST_F(MenuInputTest, PanelFadeRunsUpInFiftyStepsAndCloseStartsFromNinetyNine) {
    bool open = false;
    std::int32_t fade = 0;
    EXPECT_FALSE(PanelFadeStep(open, fade));  // closed at rest: nothing to do
    PanelFadeOpen(open, fade);
    int steps = 0;
    while (PanelFadeStep(open, fade)) ++steps;
    EXPECT_EQ(fade, 100);
    EXPECT_EQ(steps, 50);
    PanelFadeClose(open, fade);
    EXPECT_EQ(fade, 99);
    steps = 0;
    while (PanelFadeStep(open, fade)) ++steps;
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(steps, 50);
}

}  // namespace
}  // namespace menus_test
