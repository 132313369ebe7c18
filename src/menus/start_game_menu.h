// The start-game panel beside the main menu: three difficulty buttons and
// the start button.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"

class TStartGameMenu : public TMenuPanel {
public:
    std::uint8_t focus = 4;  // 1..3 the difficulties, 4 the start button
    TMeshSprite panel;
    TMeshSprite title;
    TMeshSprite picture1;  // caption above the difficulties
    TMeshSprite picture2;  // picture below them
    TMeshButton startButton;
    TMeshButton difficultyButtons[3];
    bool choosing = false;  // the keyboard moves among the difficulties

    void Create();
    void Build();
    void Open();
    void Close();
    void Update();
    void StartGame();

    void Keys() override;  // in gsStartGameMenu
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

private:
    void SetPanelAlpha(float alpha) override;
};
extern TStartGameMenu startGameMenu;
