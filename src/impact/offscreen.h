// Engine internals that tests and benchmarks reach without SDL headers.
#pragma once

namespace impact {

// The DirectInput scan code of an SDL scancode; 0 for keys the game never asks for.
int DirectInputCode(int sdlScancode);
// Draws the current scene into the software picture without writing it anywhere.
bool DrawOffscreen();

}  // namespace impact
