/*
 * Drives the main menu by keys, pointer and direct Activate calls, and checks that focus, game
 * state and the side panels change together. Items count from 1 in selected and Activate but from
 * 0 in the buttons array, so item 4 is buttons[3]. Activating a panel's item opens it and closes
 * the one that was open; activating it again returns to the main menu. Closing the options also
 * writes settings.dat, which several tests use as the sign that the close really happened.
 */
#include "support/menu_fixture.h"
#include "net/service_settings.h"

namespace menus_test {
namespace {

using MainMenuTest = MenuTest;

// One key press: the focus before and after, and whether a move sound is due. The sound is listed
// apart because it doesn't follow from the focus: Down on 6 stays there and sounds, while Down
// from 7 goes to 1 in silence.
struct FocusCase {
    int from;
    int key;
    int to;
    bool moveSound;
};

TEST_F(MainMenuTest, KeysMoveTheFocusBetweenColumnAndTopButtons) {
    // Items 1 to 6 are the column, 7 and 8 the pair above it. Up from 1 enters the pair at 7, Down
    // from either returns to 1, Left picks 8 and Right picks 7 whichever has the focus.
    const FocusCase cases[] = {
        {1, keys::Up, 7, true},     {3, keys::Up, 2, true},     {3, keys::Down, 4, true},
        {6, keys::Down, 6, true},   {7, keys::Up, 7, false},    {8, keys::Up, 8, false},
        {7, keys::Down, 1, false},  {8, keys::Down, 1, false},  {7, keys::Left, 8, true},
        {8, keys::Right, 7, true},  {8, keys::Left, 8, true},   {7, keys::Right, 7, true},
        {3, keys::Left, 3, false},  {3, keys::Right, 3, false},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " key " + std::to_string(c.key));
        // Set directly, so no case depends on where the one before it ended.
        mainMenu.selected = static_cast<std::uint8_t>(c.from);
        Drain();
        Press(c.key);
        EXPECT_EQ(mainMenu.selected, c.to);
        EXPECT_EQ(TakeSounds().move, c.moveSound ? 1 : 0);
        EXPECT_EQ(gameState, gsMainMenu);
    }
}

TEST_F(MainMenuTest, FocusedItemGlowsAndTheOthersFade) {
    mainMenu.selected = 4;
    // Long enough for the glow to reach its resting value, which is 0.99 and not 1. The longer
    // wait below lets the old item fall all the way to 0.
    Frames(60);
    EXPECT_NEAR(mainMenu.buttons[3].glowAlpha, 0.99f, 1e-4);
    EXPECT_FLOAT_EQ(mainMenu.buttons[0].glowAlpha, 0);
    Press(keys::Down);
    Frames(110);
    EXPECT_FLOAT_EQ(mainMenu.buttons[3].glowAlpha, 0);
    EXPECT_NEAR(mainMenu.buttons[4].glowAlpha, 0.99f, 1e-4);
}

TEST_F(MainMenuTest, ChoosingOptionsTwiceOpensThenClosesAndSaves) {
    mainMenu.selected = 3;
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsOptions);
    EXPECT_TRUE(optMenu.open);
    EXPECT_FALSE(Wrote("settings.dat"));
    EXPECT_EQ(TakeSounds().click, 1);

    // The keyboard now drives the options; the pointer still reaches the main menu.
    const auto [x, y] = Centre(mainMenu.buttons[2]);
    ClickAt(x, y);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_FALSE(optMenu.open);
    EXPECT_TRUE(Wrote("settings.dat"));
    // The file is the bare Settings struct, so a size that differs means a different layout.
    EXPECT_EQ(ReadFile("data/settings.dat").size(), sizeof(Settings));
}

TEST_F(MainMenuTest, OpeningOnePanelClosesTheOtherAndOptionsSave) {
    mainMenu.Activate(3);
    // The panel must be fully in first, so that the 99 below can only come from the close.
    Frames(60);
    EXPECT_EQ(optMenu.fade, 100);
    Drain();
    mainMenu.Activate(2);
    EXPECT_EQ(gameState, gsHelp);
    EXPECT_TRUE(helpMenu.open);
    EXPECT_FALSE(optMenu.open);
    // No frame has run since Activate, so the close itself takes the fade from 100 to 99.
    EXPECT_EQ(optMenu.fade, 99);
    EXPECT_TRUE(Wrote("settings.dat"));
    mainMenu.Activate(4);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_FALSE(helpMenu.open);
    mainMenu.Activate(4);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_FALSE(recordsMenu.open);
}

TEST_F(MainMenuTest, PointerHoverFocusesAndClickActivates) {
    const auto [x, y] = Centre(mainMenu.buttons[3]);
    HoverAt(x, y);
    EXPECT_EQ(mainMenu.selected, 4);
    EXPECT_EQ(TakeSounds().move, 1);
    HoverAt(x + 1, y);  // moved, same item: no sound
    EXPECT_EQ(TakeSounds().move, 0);

    // A still pointer leaves the focus where the keyboard put it.
    Press(keys::Down);
    EXPECT_EQ(mainMenu.selected, 5);
    Frames(3);
    EXPECT_EQ(mainMenu.selected, 5);

    ClickAt(x + 1, y);
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_TRUE(recordsMenu.open);
    EXPECT_EQ(mainMenu.selected, 5);  // the click itself does not hover
}

TEST_F(MainMenuTest, EdgeOfAButtonIsOutsideItsInsetRectangle) {
    const TMeshButton& help = mainMenu.buttons[1];  // 434, 219, 366 x 133, insets 30, 40
    mainMenu.selected = 1;
    // The edge itself is outside: 434 + 30 = 464 does not hit, 465 does. In height, 66 lies well
    // between the insets at 40 and 93, so only x decides.
    HoverAt(static_cast<int>(help.x + 30), static_cast<int>(help.y + 66));
    EXPECT_EQ(mainMenu.selected, 1);
    HoverAt(static_cast<int>(help.x + 31), static_cast<int>(help.y + 66));
    EXPECT_EQ(mainMenu.selected, 2);
}

TEST_F(MainMenuTest, ExitDialogShutsOutTheMainMenusPointer) {
    // Neither the first item nor the one hovered below, so a hover that got through would show.
    mainMenu.selected = 2;
    Press(keys::Esc);
    ASSERT_EQ(gameState, gsConfirmExitGame);
    EXPECT_TRUE(MeshVisible(exitMenu.panel.mesh));
    Drain();
    const auto [x, y] = Centre(mainMenu.buttons[3]);
    HoverAt(x, y);
    ClickAt(x, y);
    EXPECT_EQ(mainMenu.selected, 2);
    EXPECT_EQ(gameState, gsConfirmExitGame);
    EXPECT_FALSE(recordsMenu.open);
    EXPECT_EQ(TakeSounds().move, 0);
}

TEST_F(MainMenuTest, LinksPutTheGameAwayOpenTheirTargetAndCloseThePanels) {
    const struct {
        int item;
        std::string target;
    } cases[] = {{5, PublisherHomeUrl()}, {7, RecommendationMailUrl()}, {8, SubscribeUrl()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Opened anew each round, so that the link has a panel to close and settings to save.
        mainMenu.Activate(3);
        ASSERT_EQ(gameState, gsOptions);
        Drain();
        mainMenu.Activate(c.item);
        EXPECT_EQ(plat::headless::TakeShellOpens(), std::vector<std::string>{c.target});
        EXPECT_EQ(gameState, gsMainMenu);
        EXPECT_FALSE(optMenu.open);
        EXPECT_TRUE(Wrote("settings.dat"));
        const Sounds sounds = TakeSounds();
        // Links are silent, unlike the items that open a panel.
        EXPECT_EQ(sounds.move + sounds.click, 0);
    }
}

TEST_F(MainMenuTest, ALinkThatOpensNothingKeepsTheGameAndSaysSo) {
    // The three links of the main menu and the records' world page.
    for (const int item : {5, 7, 8, 4}) {
        SCOPED_TRACE(item);
        mainMenu.Activate(item == 4 ? 4 : 3);
        if (item == 4) {  // the records' world button
            recordsMenu.onTables = false;
            recordsMenu.focus = 2;
        }
        // Read rather than assumed: a failed link leaves the options open, so the next round's
        // Activate(3) closes them. Item 5 therefore runs in the options, 7 in the main menu and 8
        // in the options again.
        const std::uint8_t state = gameState;
        Drain();
        // Has to come before the key or the call that opens the link, and is needed again each
        // round because it covers one open only.
        plat::headless::FailNextShellOpen();
        if (item == 4) {
            Press(keys::Enter);
        } else {
            mainMenu.Activate(item);
        }
        // The failed attempt is still recorded, which proves that the link was tried.
        EXPECT_EQ(plat::headless::TakeShellOpens().size(), 1u);
        EXPECT_FALSE(minimizedByUser);
        EXPECT_EQ(reopenRequested, 0);
        EXPECT_EQ(gameState, state);
        // Activate runs no frame of its own, so the message needs this one to be printed.
        Frame();
        const auto texts = PrintedTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "No program could open the link"), texts.end());
    }
    // After 225 frames the message must have gone by itself, with no key or click.
    Frames(3 * 75);
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "No program could open the link"), texts.end());
}

TEST_F(MainMenuTest, MusicFollowsTheSetting) {
    EndMusic();
    Drain();
    settings.musicOn = 0;
    StartMusic(1);
    EXPECT_TRUE(impact::TakeEvents().empty());
    settings.musicOn = 1;
    StartMusic(1);
    // Two starts in a row must give one event between them, even with different numbers.
    StartMusic(3);
    const auto events = impact::TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].subject.find("musmenu"), std::string::npos);
}

}  // namespace
}  // namespace menus_test
