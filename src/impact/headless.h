// Input and clock control of the headless engine backend.
#pragma once

namespace impact::headless {

// Keys and the mouse as the next run phase will see them.
void SetKey(int scanCode, bool down);
void SetMouse(float fractionX, float fractionY);
void ClickMouse(int button);  // a click latched for the next run phase
// Pretends the display refreshes at `hz` (pacing tests); 0 restores the
// default of one step per i3ImpactMain.
void SetDisplayRefresh(int hz);

}  // namespace impact::headless
