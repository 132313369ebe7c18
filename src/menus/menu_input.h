// The router: the three per-frame input handlers, each passing the input to
// the panel that owns the current gameState.
#pragma once

#include "menus/menu_kit.h"

void KeyboardInput();
void PointerHover();
void PointerClick();
