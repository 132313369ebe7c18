/*
 * Runs the paged help panel: a frame, a title, five page pictures and two buttons that turn the
 * pages in a ring. Build makes the sprites with alpha 0, Open and Close start the fades, and the
 * fade reaches the sprites through SetPanelAlpha. Keys, hovering and clicks work on two shared
 * numbers, `focus` for the button and `page` for the picture. While help is the current state, the
 * player's bound keys are printed as text over the empty caps in the pictures.
 */
#include "menus/help_menu.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "common/boss_key.h"
#include "common/controls.h"
#include "common/switches.h"
#include "menus/help_key_slots.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"

THelpMenu helpMenu;

namespace {
constexpr const char* kFormsPack = "data\\Forms.dat";
constexpr const char* kPageFiles[5] = {"data\\Over1.png", "data\\Over2.png", "data\\Over3.png",
                                       "data\\Over4.png", "data\\Over5.png"};
}  // namespace

void THelpMenu::Create() {
    focus = 1;
    page = 1;
    Build();
}

void THelpMenu::Build() {
    ResetFade();
    CreatePanelFrame(panel, 1, 1000003, 1);
    panel.SetAlpha(0);
    panel.Show();
    title.CreateFromPack(kFormsPack, 41, 1001418, 420, 100, 400, 100, 2, 0);
    title.SetAlpha(0);
    title.Show();
    for (int i = 0; i < 4; ++i) pages[i].CreateFromFile(kPageFiles[i], 60, 160, 323, 241, 2, 0);
    // The last picture has its own place and size. PrintBoundKeys repeats the corners, 50, 165
    // here and 60, 160 above, so a picture moved here must be moved there too.
    pages[4].CreateFromFile(kPageFiles[4], 50, 165, 350, 250, 2, 0);
    for (TMeshSprite& picture : pages) picture.SetAlpha(0);  // hidden until opened
    previousButton.Create(kFormsPack, 16, 17, 1001420, 1001419, -30, 350, 300, 200, 2, 0);
    nextButton.Create(kFormsPack, 18, 19, 1001422, 1001421, 195, 350, 300, 200, 2, 0);
    for (TMeshButton* button : {&previousButton, &nextButton}) {
        button->Show();
        button->SetBaseAlpha(0);
        button->SetInsets(30, 20);
    }
}

// Shows just the first picture and relies on Close having hidden the others; `focus` stays on the
// button of the last visit.
void THelpMenu::Open() {
    OpenFade();
    page = 1;
    pages[0].Show();
}

void THelpMenu::Close() {
    CloseFade();
    for (TMeshSprite& picture : pages) picture.Hide();
}

void THelpMenu::CloseHelp() {
    Close();
    BackToMainMenu();
}

void THelpMenu::TurnPage(bool back) {
    if (back) {
        page = page <= 1 ? 5 : page - 1;
    } else {
        page = page >= 5 ? 1 : page + 1;
    }
    for (TMeshSprite& picture : pages) picture.Hide();
    pages[page - 1].Show();
    PlayClickSound();
}

// A press towards the other button moves the focus; a press towards the button already focused
// turns the page. From focus 1, Right gives focus 2, and the next Right turns forward.
void THelpMenu::MoveFocus(bool left) {
    if (left) {
        if (focus == 2) {
            focus = 1;
        } else {
            TurnPage(true);
        }
    } else {
        if (focus == 1) {
            focus = 2;
        } else {
            TurnPage(false);
        }
    }
}

void THelpMenu::SetPanelAlpha(float alpha) {
    panel.SetAlpha(alpha);
    title.SetAlpha(alpha);
    for (TMeshSprite& picture : pages) picture.SetAlpha(alpha);
    previousButton.SetAlpha(alpha);
    nextButton.SetAlpha(alpha);
}

void THelpMenu::Update() {
    // Comes before the state check so that the fade-out goes on after the state has left gsHelp.
    FadeStep();
    if (gameState != gsHelp) return;
    if (focus == 1) {
        previousButton.HighlightOn();
        nextButton.HighlightOff();
    } else {
        previousButton.HighlightOff();
        nextButton.HighlightOn();
    }
    previousButton.Update();
    nextButton.Update();
}

void THelpMenu::StateFrame() {
    Update();
    if (gameState == gsHelp) PrintBoundKeys();
}

void THelpMenu::PrintBoundKeys() const {
    if (page < 1 || page > 5) return;
    // The pages are drawn at their own size, by their top-left corner.
    const int left = page == 5 ? 50 : 60, top = page == 5 ? 165 : 160;
    constexpr float kSize = 0.3f, kSpacing = 0.05f, kMargin = 4;
    const float alpha = static_cast<float>(fade) / 100.0f;
    for (const help_keys::Slot& slot : help_keys::kSlots) {
        if (slot.page != page) continue;
        const std::string label = slot.action == help_keys::kBossKey
                                      ? BossKeyShown()
                                      : KeysShown(static_cast<Action>(slot.action));
        // Centred in its cap, narrowed when it is longer than the cap.
        const float widest = (static_cast<float>(slot.width) - 2 * kMargin) / 25;
        const float width = std::min(LineWidth(label, kSize, kSpacing), widest);
        // Pixels become print units at 25 to the unit, with the origin in the middle of the 800 by
        // 600 screen and y upwards. The first cap of page 1 has its centre at 70 / 25 + 100 / 50 -
        // 16 = -11.2 and its text at y = 12 - 201 / 25 = 3.96.
        const float centre = static_cast<float>(left + slot.x) / 25 + static_cast<float>(slot.width) / 50 - 16;
        const float y = 12 - static_cast<float>(top + slot.y + 1) / 25;
        PrintLineRightAligned(label, centre + width / 2, y, widest, kSize, kSpacing, Color4{1, 1, 1, alpha});
    }
    // Back to opaque white, so that the fade's alpha does not carry over to later text.
    iPrintColorSet(1, 1, 1, 1);
}

void THelpMenu::Keys() {
    if (MenuKeyClick(keys::Right)) MoveFocus(false);
    if (MenuKeyClick(keys::Left)) MoveFocus(true);
    if (MenuKeyClick(keys::Enter)) TurnPage(focus == 1);
    if (MenuKeyClick(keys::Esc)) CloseHelp();
}

void THelpMenu::Hover(int px, int py) {
    const std::uint8_t before = focus;
    if (previousButton.Contains(px, py)) {
        focus = 1;
        previousButton.HighlightOn();
    } else {
        previousButton.HighlightOff();
    }
    if (nextButton.Contains(px, py)) {
        focus = 2;
        nextButton.HighlightOn();
    } else {
        nextButton.HighlightOff();
    }
    if (focus != before) PlayMoveSound();
}

void THelpMenu::Click(int px, int py) {
    if (nextButton.Contains(px, py)) TurnPage(false);
    if (previousButton.Contains(px, py)) TurnPage(true);
}

void THelpMenu::Dump(nlohmann::json& menus) const {
    menus["helpMenu"] = {{"focus", focus}, {"open", open}, {"fade", fade}, {"page", page}};
}
