#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/controls.h"
#include "support/menu_fixture.h"

namespace menus_test {
namespace {

class OptMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        mainMenu.Activate(3);
        ASSERT_EQ(gameState, gsOptions);
        // The fade takes 50 steps, so the panel is fully shown when a test begins. Draining
        // afterwards keeps the sounds of opening out of the tests' counts.
        Frames(60);
        Drain();
    }
    // Finds a row by its height in world units, because its text is what the tests want to learn.
    // The first print within 0.01 of y wins; the marker returned when there is none makes a failed
    // comparison readable.
    std::string PrintAt(float y) {
        for (const impact::PrintView& p : impact::Prints()) {
            if (std::abs(p.y - y) < 0.01f) return p.text;
        }
        return "<none>";
    }
    // Reads the file back as raw bytes. The copy takes the smaller of the two sizes, so a short
    // file fails the check without being read past its end, and the fields it lacks stay zero.
    Settings SavedSettings() {
        Settings saved{};
        const auto bytes = ReadFile("data/settings.dat");
        EXPECT_EQ(bytes.size(), sizeof saved);
        std::memcpy(&saved, bytes.data(), std::min(bytes.size(), sizeof saved));
        return saved;
    }
};

TEST_F(OptMenuTest, SoundClicksOnlyWhileItIsOn) {
    // Enter clicks before it toggles, Left and Right after.
    const struct {
        int key;
        std::uint8_t soundBefore;
        int clicks;
    } cases[] = {
        {keys::Enter, 1, 1},
        {keys::Enter, 0, 0},
        {keys::Left, 0, 1},
        {keys::Left, 1, 0},
        {keys::Right, 0, 1},
    };
    optMenu.focus = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Both copies start equal, so the toggle begins from the same value whichever one it
        // reads.
        settings.soundOn = editedSettings.soundOn = c.soundBefore;
        Drain();
        Press(c.key);
        // Left and Right flip the value just as Enter does, so the result depends only on what it
        // was before. Left with sound off turns it on and then clicks; Left with sound on turns it
        // off and stays silent.
        EXPECT_EQ(settings.soundOn, c.soundBefore ? 0 : 1);
        EXPECT_EQ(SavedSettings().soundOn, settings.soundOn);
        EXPECT_EQ(TakeSounds().click, c.clicks);
        EXPECT_EQ(gameState, gsOptions);
    }
}

TEST_F(OptMenuTest, TextRowTakesTenLettersEachClickingAndBackspaceStillWorks) {
    optMenu.focus = 4;
    Press(keys::Enter);
    ASSERT_EQ(gameState, gsOptionsTextEntry);
    const int letters[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 16, 17};  // A..L, Q, W
    for (int k : letters) {
        Drain();
        Press(k);
        // The eleventh letter, W, must click too, although the text is full and doesn't take it.
        EXPECT_GE(TakeSounds().click, 1) << k;
    }
    EXPECT_EQ(std::string(editedSettings.addText, editedSettings.addTextLength), "asdfghjklq");
    Press(keys::Backspace);
    EXPECT_EQ(std::string(editedSettings.addText, editedSettings.addTextLength), "asdfghjkl");
    EXPECT_EQ(PrintAt(-2.38f).substr(0, 9), "asdfghjkl");  // yellow, with a blinking caret

    // The text is saved with the next change, at the latest when the panel closes.
    EXPECT_EQ(settings.addTextLength, 0);
    // One press both ends the typing and moves the focus to the next row.
    Press(keys::Down);
    EXPECT_EQ(gameState, gsOptions);
    EXPECT_EQ(optMenu.focus, 5);
    Press(keys::Esc);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_EQ(std::string(SavedSettings().addText, SavedSettings().addTextLength), "asdfghjkl");
}

TEST_F(OptMenuTest, BossKeyCapture) {
    // The held keys go down a frame before the key itself. Left and right modifiers count alike,
    // and the names come out as CTRL, ALT, SHIFT whatever the order of pressing.
    const struct {
        std::vector<int> held;
        int key;
        const char* shown;  // the boss-key row afterwards
        std::uint8_t state;
    } cases[] = {
        {{keys::LeftCtrl}, 4, "CTRL+3", gsOptions},
        {{}, keys::Esc, "F12", gsOptions},
        {{}, 69, "F12", gsOptionsBossKey},  // NumLock has no name
        {{}, keys::Down, "F12", gsOptions},
        {{keys::RightCtrl, keys::LeftAlt, keys::RightShift}, 88, "CTRL+ALT+SHIFT+F12", gsOptions},
        {{keys::LeftShift}, 30, "SHIFT+A", gsOptions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Without this reset a case would show the key captured before it. The F12 expected after
        // Esc and Down is the default, left as it was.
        settings = editedSettings = DefaultSettings();
        settings.windowed = editedSettings.windowed = 0;
        gameState = gsOptions;
        optMenu.focus = 5;
        Press(keys::Enter);
        ASSERT_EQ(gameState, gsOptionsBossKey);
        for (int k : c.held) impact::headless::SetKey(k, true);
        // With only modifiers down the row already previews them. Five characters are compared,
        // such as "CTRL+", because the final key isn't known yet.
        Frame();
        if (!c.held.empty()) {
            EXPECT_EQ(PrintAt(-6).substr(0, 5), std::string(c.shown).substr(0, 5));
        }
        Press(c.key);
        for (int k : c.held) impact::headless::SetKey(k, false);
        Frame();
        EXPECT_EQ(gameState, c.state);
        // After NumLock the capture is still waiting, so the row has no final text to compare.
        if (c.state == gsOptions) {
            EXPECT_EQ(PrintAt(-6), c.shown);
        }
    }
    // Left by the last case, Shift with A.
    const Settings saved = SavedSettings();
    EXPECT_EQ(saved.bossKey, 30);
    EXPECT_EQ(saved.bossKeyShift, 1);
    EXPECT_EQ(saved.bossKeyCtrl, 0);
}

// An action's key (P pauses) cannot be the boss key: the row says so and
// waits on, and the word goes after a few seconds.
TEST_F(OptMenuTest, AnActionsKeyIsRefusedAsTheBossKeyWithAWord) {
    controls = DefaultControls();
    gameState = gsOptions;
    optMenu.focus = 5;
    Press(keys::Enter);
    Press(25);  // P
    EXPECT_EQ(gameState, gsOptionsBossKey);
    EXPECT_EQ(editedSettings.bossKey, 88);
    EXPECT_EQ(optMenu.notice, "P is Pause's key: refused");
    const auto texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), optMenu.notice), texts.end());
    Frames(3 * 75);
    EXPECT_EQ(PrintAt(-6), "?");  // the row still waits
    Press(33);  // F, no action's: taken
    EXPECT_EQ(gameState, gsOptions);
    EXPECT_EQ(editedSettings.bossKey, 33);
}

// An empty name marks a key that the capture passes over, as it does NumLock, 69. Esc has a name,
// yet during a capture it leaves the old key in place.
TEST(KeyName, NamesExactlyTheKeysThatCanBeABossKey) {
    const struct {
        int scanCode;
        const char* name;
    } cases[] = {{1, "ESCAPE"}, {2, "1"},   {11, "0"},    {12, "-"},   {14, "BACKSPACE"},
                 {15, "TAB"},   {26, "["},  {27, "]"},    {28, ""},    {29, ""},
                 {30, "A"},     {44, "Z"},  {50, "M"},    {51, ""},    {59, "F1"},
                 {68, "F10"},   {69, ""},   {87, "F11"},  {88, "F12"}, {200, ""}};
    for (const auto& c : cases) EXPECT_STREQ(KeyName(c.scanCode), c.name) << c.scanCode;
}

TEST_F(OptMenuTest, ChangingTheDisplayModeAsksForAReopen) {
    optMenu.focus = 1;
    Press(keys::Right);
    EXPECT_EQ(settings.windowed, 1);
    EXPECT_TRUE(restartNeeded);
    // This is 0 while no reopening is asked for. The new mode must already be in the file by then.
    EXPECT_EQ(reopenRequested, -1);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_EQ(SavedSettings().windowed, 1);
}

TEST_F(OptMenuTest, ClickingTheModeInUseChangesNothing) {
    const auto [x, y] = Centre(optMenu.fullScreenButton);  // the fixture runs full screen
    // Starts on another row, so the hover has a focus to move.
    optMenu.focus = 3;
    HoverAt(x + 20, y);
    EXPECT_EQ(optMenu.focus, 1);
    ClickAt(x + 20, y);
    EXPECT_FALSE(restartNeeded);
    EXPECT_EQ(reopenRequested, 0);
    EXPECT_EQ(gameState, gsOptions);
    // The button still clicks, although the mode stays as it is.
    EXPECT_EQ(TakeSounds().click, 1);
}

TEST_F(OptMenuTest, RowAreasTakeFocusAndClicks) {
    HoverAt(200, 420);  // boss-key row
    EXPECT_EQ(optMenu.focus, 5);
    EXPECT_EQ(TakeSounds().move, 1);
    HoverAt(300, 340);  // text row
    EXPECT_EQ(optMenu.focus, 4);
    ClickAt(300, 341);
    EXPECT_EQ(gameState, gsOptionsTextEntry);
    ClickAt(60, 230);  // music row, left of its buttons: toggles
    EXPECT_EQ(settings.musicOn, 0);
    EXPECT_EQ(gameState, gsOptionsTextEntry);  // a row area keeps the state
    const auto [x, y] = Centre(optMenu.musicOnButton);
    // Unlike the row area, the button itself ends the text entry.
    ClickAt(x, y);
    EXPECT_EQ(settings.musicOn, 1);
    EXPECT_EQ(gameState, gsOptions);
}

TEST_F(OptMenuTest, ClosingAClosedPanelSavesTheLiveSettingsNotAStaleCopy) {
    Press(keys::Esc);
    ASSERT_FALSE(optMenu.open);
    // Elsewhere the live settings change (the record entry takes the country back).
    settings.addTextLength = 2;
    std::memcpy(settings.addText, "de", 2);
    // Only the live copy has the "de". A close that copied editedSettings over it would lose both
    // letters, in memory and in the file.
    optMenu.Close();  // closing "whether open or not", as the exit dialog's no does
    EXPECT_EQ(settings.addTextLength, 2);
    EXPECT_EQ(SavedSettings().addTextLength, 2);
}

// The row marks go with the panel's fade: while the panel is the player's
// only the focused row is marked, at full strength even as the panel fades
// in; as it fades out all seven marks fade with it.
TEST_F(OptMenuTest, RowMarksDuringTheFades) {
    TMeshSprite* const marks[] = {&optMenu.rowMark1,  &optMenu.rowMark2,  &optMenu.rowMark3, &optMenu.rowMark4a,
                                  &optMenu.rowMark4b, &optMenu.rowMark5a, &optMenu.rowMark5b};
    optMenu.focus = 2;
    Press(keys::Esc);
    // Few enough frames to catch the panel halfway out, where every mark must have the panel's own
    // strength.
    Frames(4);
    ASSERT_EQ(gameState, gsMainMenu);
    ASSERT_GT(optMenu.fade, 0);
    ASSERT_LT(optMenu.fade, 100);
    for (TMeshSprite* mark : marks) EXPECT_FLOAT_EQ(MeshAlpha(mark->mesh), optMenu.fade / 100.0f);

    // Lets the fade-out finish, so that the reopened panel starts from nothing.
    Frames(60);
    mainMenu.Activate(3);
    Frames(2);
    ASSERT_EQ(gameState, gsOptions);
    // The panel is still nearly invisible here, so a focused mark at full strength can't be
    // following its fade.
    ASSERT_LT(optMenu.fade, 10);
    for (TMeshSprite* mark : marks)
        EXPECT_FLOAT_EQ(MeshAlpha(mark->mesh), mark == &optMenu.rowMark2 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(MeshAlpha(optMenu.panel.mesh), optMenu.fade / 100.0f);
}

}  // namespace
}  // namespace menus_test
