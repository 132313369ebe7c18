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

void LoadingPhase();
