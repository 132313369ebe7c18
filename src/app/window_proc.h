// The game window's procedure: painting, closing, activation and hot keys.
#pragma once

#include <cstdint>

#include "platform/platform.h"

std::intptr_t GameWindowProc(plat::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam);

// The player closed the window: the program ends, also when the close
// arrives while the window waits for a re-opening.
extern bool closeRequested;

// True while the main loop waits for the window put away to be brought back:
// only then does an activation message end the wait. (Minimising itself
// reports a deactivation, which must not count.)
extern bool waitingHidden;
