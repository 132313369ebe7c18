/*
 * Runs the home screen: eight picture buttons over a background with three pulsing decorations.
 * Keys and Hover both move the one focus, `selected`, and Update turns it into the highlight.
 * Enter, Esc and clicks end in Activate, which toggles a panel, asks the exit question or opens a
 * web target. The scenery is separate from the buttons: free functions create, show and hide it,
 * and its alphas come from the shared `decorationPhase`.
 */
#include "menus/main_menu.h"

#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "common/boss_key.h"
#include "common/switches.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"
#include "net/service_settings.h"
#include "storage/player_files.h"

TMainMenu mainMenu;
TMeshSprite menuBackground;
TMeshSprite D1, D2, D3;
double decorationPhase = 0;

namespace {

constexpr const char* kBackgroundPack = "data\\Background.dat";

struct DecorationLayout {
    int entry, textureId;
    float x, y, width, height;
};
constexpr DecorationLayout kDecorations[3] = {
    {0, 1000007, -12, 509, 115, 100},
    {1, 1001444, 53, 503, 304, 92},
    {2, 1001445, 82, 553, 212, 47},
};

// Any number other than 1 or 2 gives D3, so the caller has to check the range first, as
// CreateDecoration does.
TMeshSprite& Decoration(int number) { return number == 1 ? D1 : number == 2 ? D2 : D3; }

constexpr const char* kMainMenuPack = "data\\MainMenu.dat";

struct ItemLayout {
    float x, y, width, height;
    int baseEntry, glowEntry;
    int baseId, glowId;
};
// Items 1..6 form the right-hand column; 7 and 8 sit on the top edge.
constexpr ItemLayout kItemLayout[TMainMenu::kItems] = {
    {434, 154, 366, 133, 0, 1, 1000010, 1000016},     // start game
    {434, 219, 366, 133, 6, 7, 1000013, 1000019},     // help
    {434, 284, 366, 133, 2, 3, 1000011, 1000017},     // options
    {434, 349, 366, 133, 4, 5, 1000012, 1000018},     // records
    {434, 414, 366, 133, 8, 9, 1000014, 1000020},     // publisher's home page
    {434, 479, 366, 133, 10, 11, 1000015, 1000021},   // exit
    {564, -20, 256, 128, 12, 13, 1001400, 1001402},   // recommendation mail
    {364, -20, 256, 128, 14, 15, 1001401, 1001403},   // subscription page
};


// Items 5, 7 and 8 hand a web target to the desktop and put the game away;
// when nothing opens it, the game stays where it is.
void LeaveForShellTarget(const std::string& target) {
    // On failure OpenWebTarget has already started the notice that DrawNotice prints, so there is
    // nothing more to do here.
    if (!OpenWebTarget(target)) return;
    MinimizeGame();
    // The main menu takes clicks beside an open panel, so one may be open now; it is closed and
    // the player comes back to the plain main menu.
    CloseOpenPanels();
    SwitchState(gsMainMenu);
}

}  // namespace

void TMainMenu::Create() {
    selected = 1;
    Build();
}

void TMainMenu::Build() {
    for (int i = 0; i < kItems; ++i) {
        const ItemLayout& item = kItemLayout[i];
        buttons[i].Create(kMainMenuPack, item.baseEntry, item.glowEntry, item.baseId, item.glowId,
                          item.x, item.y, item.width, item.height, 1, 0);
        // The pictures of the column overlap: each is 133 high, but the next starts only 65 lower
        // (154, 219, 284). Click stops at the first button hit, so it depends on the insets
        // keeping the hit areas apart.
        buttons[i].SetInsets(30, 40);
    }
}

void TMainMenu::HideButtons() {
    for (TMeshButton& button : buttons) button.Hide();
}

void TMainMenu::ShowButtons() {
    for (TMeshButton& button : buttons) button.Show();
}

void TMainMenu::Refresh() {
    HideButtons();
    ShowButtons();
}

// Runs in every state through Frame, so the focused item keeps its highlight while a panel is
// open.
void TMainMenu::Update() {
    for (TMeshButton& button : buttons) button.Update();
    for (int item = 1; item <= kItems; ++item) {
        if (item == selected) {
            buttons[item - 1].HighlightOn();
        } else {
            buttons[item - 1].HighlightOff();
        }
    }
}

// The column does not wrap: down on 6 stays there, while up on 1 leads to 7 on the top edge. In
// the top row, `up` means from 7 to 8 and its opposite from 8 to 7.
void TMainMenu::Move(bool up) {
    if (selected == 7) {
        if (up) selected = 8;
    } else if (selected == 8) {
        if (!up) selected = 7;
    } else if (!up && selected < 6) {
        ++selected;
    } else if (up && selected > 1) {
        --selected;
    } else if (up && selected == 1) {
        selected = 7;
    }
    PlayMoveSound();
}

void TMainMenu::Keys() {
    if (MenuKeyClick(keys::Up) && selected <= 6) {
        Move(true);
        Refresh();
    }
    if (MenuKeyClick(keys::Down)) {
        if (selected <= 6) {
            Move(false);
            Refresh();
        } else {
            // Set directly because Move has no way down from the top row: it would leave 7 where
            // it is and take 8 to 7.
            selected = 1;
        }
    }
    if (MenuKeyClick(keys::Left) && selected >= 7) {
        // Left counts as up here because item 8, at x 364, lies to the left of item 7, at x 564.
        Move(true);
        Refresh();
    }
    if (MenuKeyClick(keys::Right) && selected >= 7) {
        Move(false);
        Refresh();
    }
    if (MenuKeyClick(keys::Enter)) {
        Activate(selected);
        // Once a key has changed the state, the frame's other keys are not
        // the main menu's.
        if (gameState != gsMainMenu) return;
    }
    if (MenuKeyClick(keys::Esc)) Activate(6);
}

// A pointer over no button leaves the selection as it was, so the keyboard always has an item to
// start from.
void TMainMenu::Hover(int px, int py) {
    const std::uint8_t before = selected;
    for (int item = 1; item <= kItems; ++item) {
        if (buttons[item - 1].Contains(px, py)) selected = static_cast<std::uint8_t>(item);
    }
    if (selected != before) PlayMoveSound();
    Refresh();
}

void TMainMenu::Click(int px, int py) {
    for (int item = 1; item <= kItems; ++item) {
        if (buttons[item - 1].Contains(px, py)) {
            Activate(item);
            return;  // buttons do not overlap
        }
    }
}

void TMainMenu::Activate(int item) {
    switch (item) {
        case 1:
        case 2:
        case 3:
        case 4: {
            // Indexed by item - 1, so the order must follow the item numbers: item 2 takes entry
            // 1, Help.
            static constexpr Panel kPanelOfItem[] = {Panel::StartGame, Panel::Help, Panel::Options,
                                                     Panel::Records};
            TogglePanel(kPanelOfItem[item - 1]);
            PlayClickSound();
            break;
        }
        case 5:
            LeaveForShellTarget(PublisherHomeUrl());
            break;
        case 6:
            Refresh();
            // Only puts the question; the exit dialog takes the answer. Until then
            // MainMenuTakesPointer keeps the pointer away from these buttons.
            Ask(gsConfirmExitGame);
            PlayClickSound();
            break;
        case 7:
            LeaveForShellTarget(RecommendationMailUrl());
            break;
        case 8:
            LeaveForShellTarget(SubscribeUrl());
            break;
        default:
            break;
    }
}

void TMainMenu::Dump(nlohmann::json& menus) const {
    menus["mainMenu"] = {{"focus", selected}, {"decorationPhase", decorationPhase}};
}

void CreateMenuBackground() {
    menuBackground.CreateFromPack(kBackgroundPack, 3, 1000005, 0, 0, 800, 600, 0, 0);
}

void CreateDecoration(int number) {
    if (number < 1 || number > 3) return;
    // Decorations 2 and 3 take their first alpha from this phase, so number 1 has to be created
    // before them. Creating it again later restarts the cycle for all three.
    if (number == 1) decorationPhase = 0;
    const DecorationLayout& d = kDecorations[number - 1];
    TMeshSprite& sprite = Decoration(number);
    sprite.CreateFromPack(kBackgroundPack, d.entry, d.textureId, d.x, d.y, d.width, d.height, 2, 0);
    // Until the first animation step the three start a third of a turn apart.
    sprite.SetAlpha(static_cast<float>(std::cos(decorationPhase + (number - 1) * std::numbers::pi / 3)));
}

void CreateDecorations() {
    for (int number = 1; number <= 3; ++number) CreateDecoration(number);
}

void ShowMenuScenery() {
    menuBackground.Show();
    D1.Show();
    D2.Show();
    D3.Show();
}

void HideMenuScenery() {
    menuBackground.Hide();
    D1.Hide();
    D2.Hide();
    D3.Hide();
}

void AnimateDecorations() {
    decorationPhase += 0.02;
    // A cycle takes 315 calls: 314 steps reach 6.28, still below 2 pi, and the next gives 6.30 and
    // goes back to 0.
    if (decorationPhase > 2 * std::numbers::pi) decorationPhase = 0;
    // The offsets spread the peaks evenly over the cycle: D1 is brightest at a phase of 90
    // degrees, D2 at 210 and D3 at 330.
    D1.SetAlpha(static_cast<float>(std::sin(decorationPhase)));
    D2.SetAlpha(static_cast<float>(std::sin(decorationPhase + 4 * std::numbers::pi / 3)));
    D3.SetAlpha(static_cast<float>(std::sin(decorationPhase + 2 * std::numbers::pi / 3)));
}
