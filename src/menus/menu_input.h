// The router: the three per-frame input handlers, each passing the input to
// the panel that owns the current gameState, and the panels' steps of the
// frame and their parts of the dump, from the same table.
#pragma once

#include "menus/menu_kit.h"

// The boss key, before the state's panel hears the frame's keys: a running
// game pauses and the game is put away.
void BossKeyCheck();
void KeyboardInput();
void PointerHover();
void PointerClick();

// The current state's panel: its texts, before the game's step.
void PanelStateFrame();
// Every panel's step of the frame, after the game's.
void PanelsFrame();
// Every panel's part of the dump's menus section.
void DumpPanels(nlohmann::json& menus);
