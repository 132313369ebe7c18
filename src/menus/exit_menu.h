// The one yes/no dialog of the program: leaving it, clearing a high-score
// table, and the questions of a running game and of sending a result.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"

class TExitMenu : public TPanel {
public:
    std::uint8_t focus = 1;  // 1 yes, 2 no
    TMeshSprite panel;
    TMeshButton yesButton;
    TMeshButton noButton;

    void Create();
    void Build();
    void Show();
    void Hide();
    void Toggle();
    void Update();     // glow and highlight, in the question states
    void DrawTexts();  // the question of the current state

    void Keys() override;  // in the question states
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    void StateFrame() override { DrawTexts(); }
    void Frame() override;  // Update in the question states; "Please wait..." while sending
    void Dump(nlohmann::json& menus) const override;

    void Answer(bool yes);  // the answer of the current state
    void CancelExit();
    void BackToRecords();
    void ClearShownTable();
    void Decline();  // no result goes online: to the high-score tables
    void Resume();   // back into the running game
    void EndGame();  // the player leaves the running game
};
extern TExitMenu exitMenu;

// True for the states in which the dialog asks a question.
bool IsQuestionState(std::uint8_t state);
