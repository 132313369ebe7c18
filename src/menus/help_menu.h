// Five help pages in a panel beside the main menu, turned cyclically.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"

class THelpMenu : public TMenuPanel {
public:
    std::uint8_t focus = 1;  // 1 previous-page button, 2 next-page button
    std::uint8_t page = 1;   // 1..5
    TMeshSprite panel;
    TMeshSprite pages[5];
    TMeshButton previousButton;
    TMeshButton nextButton;
    TMeshSprite title;

    void Create();
    void Build();
    void Open();
    void Close();
    void CloseHelp();  // Close, back to the main menu
    void TurnPage(bool back);
    void MoveFocus(bool left);
    void Update();

    void Keys() override;  // in gsHelp
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    // In gsHelp: its step, and the player's keys on the page shown.
    void StateFrame() override;
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

private:
    void SetPanelAlpha(float alpha) override;
    void PrintBoundKeys() const;
};
extern THelpMenu helpMenu;
