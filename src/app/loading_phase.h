// The loading phase: run once after every opening of the engine. The first
// run creates the program's objects and their engine resources; later runs
// (after the engine was closed and opened again) re-create the resources of
// the objects that exist, in the state they are in. Both show the loading
// screen with a ten-step bar.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "impact/impact.h"

extern bool loadedOnce;
extern int loadingRuns;  // loading phases run so far (for dumps and tests)
extern TMeshSprite loadingScreen;   // data/loading.jpg, priority 40
extern TMeshSprite progressBar;     // made empty, priority 41
extern EngineHandle progressTextures[11];  // pictures 1..10 (0 unused)
extern std::int32_t progressStep;   // the picture shown, 1..10
extern TMeshSprite gameOverPicture;  // data/GameOver.png, shown when a game ends
extern EngineHandle digitTextures[10];

void LoadingPhase();
// One step of the bar, drawn at once.
void AdvanceBar();
// Back to picture 1.
void ResetBar();
