// The loading screen and its ten-step progress bar, shown while the program
// loads and while a level is built.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "impact/impact.h"

extern TMeshSprite loadingScreen;   // data/loading.jpg, priority 40
extern TMeshSprite progressBar;     // made empty, priority 41
extern EngineHandle progressTextures[11];  // pictures 1..10 (0 unused)
extern std::int32_t progressStep;   // the picture shown, 1..10

// Creates the screen and the bar at picture 1, shows both and renders.
void BarSetUp();
// Shows the existing screen and bar and renders one frame.
void ShowLoadingScreen();
void HideLoadingScreen();
// One step of the bar, drawn at once.
void AdvanceBar();
// Back to picture 1.
void ResetBar();
