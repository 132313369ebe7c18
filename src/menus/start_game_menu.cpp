/*
 * Runs the panel where the player picks one of three difficulties and starts a game. Keyboard and
 * pointer share focus and choosing: focus is the item they are on, choosing says that a difficulty
 * is being browsed, and the global difficulty changes only on Enter or a click. Update turns these
 * three into highlights each frame, after advancing the fade. Starting a game goes through
 * StartNewGame, which also closes the panel.
 */
#include "menus/start_game_menu.h"

#include <nlohmann/json.hpp>

#include "common/music.h"
#include "common/switches.h"
#include "game/game.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"

TStartGameMenu startGameMenu;

namespace {
constexpr const char* kFormsPack = "data\\Forms.dat";

struct ButtonLayout {
    std::uint16_t base, glow;
    int baseId, glowId;
    float y;
};
// Difficulties 1, 2, 3.
constexpr ButtonLayout kDifficulties[3] = {
    {36, 37, 1001431, 1001430, 200},
    {34, 35, 1001433, 1001432, 260},
    {32, 33, 1001435, 1001434, 320},
};
}  // namespace

void TStartGameMenu::Create() {
    Build();
    focus = 4;
    choosing = false;
}

// Makes the pictures and buttons shown but with alpha 0, so what is seen depends on SetPanelAlpha
// alone. It leaves focus and choosing as they are; Create sets those.
void TStartGameMenu::Build() {
    ResetFade();
    CreatePanelFrame(panel, 1, 1000003, 1);
    title.CreateFromPack(kFormsPack, 42, 1001441, 420, 100, 400, 100, 2, 0);
    picture1.CreateFromPack(kFormsPack, 38, 1001440, 20, 130, 400, 100, 2, 0);
    picture2.CreateFromPack(kFormsPack, 55, 1002050, 10, 310, 450, 200, 2, 0);
    for (TMeshSprite* picture : {&panel, &title, &picture1, &picture2}) {
        picture->SetAlpha(0);
        picture->Show();
    }
    for (int n = 0; n < 3; ++n) {
        const ButtonLayout& b = kDifficulties[n];
        difficultyButtons[n].Create(kFormsPack, b.base, b.glow, b.baseId, b.glowId, 135, b.y, 200,
                                    100, 2, 0);
    }
    startButton.Create(kFormsPack, 30, 31, 1001443, 1001442, 135, 400, 200, 100, 2, 0);
    for (TMeshButton* button :
         {&difficultyButtons[0], &difficultyButtons[1], &difficultyButtons[2], &startButton}) {
        button->Show();
        button->SetBaseAlpha(0);
        button->SetInsets(40, 30);
    }
}

// Starts the fade and nothing else: the caller sets gameState, and focus stays where it was last.
void TStartGameMenu::Open() { OpenFade(); }

void TStartGameMenu::Close() { CloseFade(); }

// Gives each piece the same alpha, so the panel fades as one. A picture added in Build has to be
// added here too, or it stays at alpha 0.
void TStartGameMenu::SetPanelAlpha(float alpha) {
    panel.SetAlpha(alpha);
    title.SetAlpha(alpha);
    picture1.SetAlpha(alpha);
    for (TMeshButton& button : difficultyButtons) button.SetAlpha(alpha);
    startButton.SetAlpha(alpha);
    picture2.SetAlpha(alpha);
}

void TStartGameMenu::Update() {
    // Comes before the state check, because the panel still fades out after gameState has moved
    // on.
    FadeStep();
    if (gameState != gsStartGameMenu) return;
    for (TMeshButton& button : difficultyButtons) button.Update();
    startButton.Update();
    // Browsing shows the focused difficulty, otherwise the chosen one.
    const int lit = choosing ? focus : difficulty;
    // With difficulty 2 chosen, Up from the start button lights button 3 while difficulty is still
    // 2; Esc at that point leaves it at 2.
    for (int n = 1; n <= 3; ++n) {
        if (n == lit) {
            difficultyButtons[n - 1].HighlightOn();
        } else {
            difficultyButtons[n - 1].HighlightOff();
        }
    }
    if (focus == 4) {
        startButton.HighlightOn();
    } else {
        startButton.HighlightOff();
    }
}

void TStartGameMenu::StartGame() {
    PlayClickSound();
    StartNewGame();
}

void TStartGameMenu::Keys() {
    // Once a key has changed the state, the rest of the frame's keys are not
    // this panel's any more.
    if (MenuKeyClick(keys::Enter)) {
        // The first Enter takes the browsed difficulty and returns to the start button; a second
        // one starts the game.
        if (choosing) {
            PlayClickSound();
            choosing = false;
            if (focus >= 1 && focus <= 3) difficulty = focus;
            focus = 4;
        } else if (focus == 4) {
            StartGame();
            return;
        }
    }
    if (MenuKeyClick(keys::Up)) {
        if (choosing) {
            // Up runs 3, 2, 1 and round to 3; browsing begins at 3, the button next to the start
            // button.
            focus = focus == 1 ? 3 : focus - 1;
        } else {
            choosing = true;
            focus = 3;
        }
    }
    if (MenuKeyClick(keys::Down) && choosing) focus = focus >= 3 ? 1 : focus + 1;
    if (MenuKeyClick(keys::Esc)) {
        Close();
        BackToMainMenu();
    }
}

void TStartGameMenu::Hover(int px, int py) {
    const std::uint8_t before = focus;
    for (int n = 1; n <= 3; ++n) {
        if (difficultyButtons[n - 1].Contains(px, py)) {
            focus = static_cast<std::uint8_t>(n);
            choosing = true;
        }
    }
    if (startButton.Contains(px, py)) {
        focus = 4;
        choosing = false;
    }
    // Sounds only when the focus changes, so a pointer resting on a button stays silent.
    if (focus != before) PlayMoveSound();
}

void TStartGameMenu::Click(int px, int py) {
    for (int n = 1; n <= 3; ++n) {
        if (difficultyButtons[n - 1].Contains(px, py)) {
            difficulty = static_cast<std::uint8_t>(n);
            choosing = false;
            PlayClickSound();
            return;
        }
    }
    if (startButton.Contains(px, py)) {
        StartGame();
        choosing = false;
    }
}

void TStartGameMenu::Dump(nlohmann::json& menus) const {
    menus["startGameMenu"] = {{"focus", focus}, {"open", open}, {"fade", fade}, {"choosing", choosing}};
}
