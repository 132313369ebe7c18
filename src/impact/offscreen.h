// Engine internals that tests and benchmarks reach without SDL headers.
#pragma once

#include <string>

#include "platform/platform.h"

namespace impact {

// The DirectInput scan code of an SDL scancode; 0 for keys the game never asks for.
int DirectInputCode(int sdlScancode);
// Draws the current scene with the open backend without presenting it.
bool DrawOffscreen();
// What draws for the open backend (OpenGL's renderer string for "gl"); the
// backend's name is BackendName() of scene_view.h.
std::string RendererName();
// Waits until OpenGL has drawn everything sent to it, as a presenting swap on
// a visible window does (an offscreen surface's swap does not, and the
// software rasteriser would otherwise defer the work). Nothing without OpenGL.
void FinishWindowFrame();
// Draws the frame, reads the window back (bars included), writes it as PNG
// and presents it.
bool SaveWindowPicture(const char* pngPath);
// Draws the current frame through a fresh backend of the kind named ("gl" or
// "cpu") on another window and writes what it drew as PNG: one frame from two
// renderers, for comparing their pictures. False when that backend cannot open.
bool SavePictureThrough(const char* backend, plat::WindowHandle window, const char* pngPath);

}  // namespace impact
