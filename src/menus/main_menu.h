// The home screen: background, three glimmering decorations and eight picture
// buttons.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "impact/impact.h"
#include "menus/menu_kit.h"

class TMainMenu {
public:
    static constexpr int kItems = 8;

    std::uint8_t selected = 1;  // focused item 1..8
    TMeshButton buttons[kItems];

    void Create();  // first load: focus on item 1, then Build
    void Build();   // (re)creates the buttons' engine resources
    void HideButtons();
    void ShowButtons();
    void Refresh();  // HideButtons then ShowButtons
    void Update();   // every frame: glow steps, highlight of `selected`
    void Activate(int item);
    void Move(bool up);

    void Keys();  // in gsMainMenu
    void Hover(int px, int py);
    void Click(int px, int py);
};
extern TMainMenu mainMenu;
