// The home screen: background, three glimmering decorations and eight picture
// buttons.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "impact/impact.h"
#include "menus/menu_kit.h"

class TMainMenu : public TPanel {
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

    void Keys() override;  // in gsMainMenu
    // The pointer reaches the main menu beside any panel: the router calls
    // these itself, before the panel of the state (whose own are TPanel's,
    // doing nothing).
    using TPanel::Click;
    using TPanel::Hover;
    void Hover(int px, int py);
    void Click(int px, int py);
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;
};
extern TMainMenu mainMenu;

// The main menu's scenery, made by the loading phase through the functions
// below; the panels and the dialog lie over it.
extern TMeshSprite menuBackground;
extern TMeshSprite D1, D2, D3;
extern double decorationPhase;

void CreateMenuBackground();
// Decoration 1..3 with its initial alpha; decoration 1 also restarts the phase.
void CreateDecoration(int number);
void CreateDecorations();
void ShowMenuScenery();  // background and decorations
void HideMenuScenery();
void AnimateDecorations();
