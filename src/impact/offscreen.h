// Engine internals that tests and benchmarks reach without SDL headers.
#pragma once

namespace impact {

// The DirectInput scan code of an SDL scancode; 0 for keys the game never asks for.
int DirectInputCode(int sdlScancode);
// Draws the current scene into the software picture without writing it anywhere.
bool DrawOffscreen();
// The window renderer's driver ("opengl", "software", ...); "" without one.
const char* WindowRendererName();
// Waits until the window renderer has drawn everything sent to it, as a
// presenting swap on a visible window does (an offscreen surface's swap does
// not, and the software rasteriser would otherwise defer the work).
void FinishWindowFrame();
// Reads the window's last drawn frame back and writes it as PNG (waits for
// the renderer to finish, so it also ends the drawing work of that frame).
bool SaveWindowPicture(const char* pngPath);

}  // namespace impact
