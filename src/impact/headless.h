// Input and clock control of the headless engine backend.
#pragma once

namespace impact::headless {

// Keys and the mouse as the next run phase will see them.
void SetKey(int scanCode, bool down);
// Fractions outside 0..1 put the pointer off the picture (iMouseOverPicture 0).
void SetMouse(float fractionX, float fractionY);
void ClickMouse(int button);  // a click latched for the next run phase
// Text typed without a key (UTF-8), as the next run phase will read it. The
// headless keyboard also types the US letter of every letter key pressed,
// a capital while Shift is held or Caps Lock (scan code 58, toggled by each
// press) is on, but not both.
void TypeText(const char* utf8);
// What a key types from now on (UTF-8, "" nothing), as another layout would;
// Shift and Caps Lock make its letters capitals as above.
void SetKeyText(int scanCode, const char* utf8);
// Pretends the display refreshes at `hz` (pacing tests); 0 restores the
// default of one step per i3ImpactMain.
void SetDisplayRefresh(int hz);
// Called at the start of every i3ImpactMain, before the phases are decided:
// where the scenario runner feeds its script frame by frame.
using StepHook = void (*)(void* context);
void SetStepHook(StepHook hook, void* context);
// The next rendered frame (i3ImpactRender or iRender) is also written as PNG.
void RequestPicture(const char* pngPath);

}  // namespace impact::headless
