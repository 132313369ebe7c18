// The scene light. lightLevel / 100 is the light's colour; the menu fade and
// the game fade move it one or two steps a frame towards 200 (lightFadeIn)
// or 0.
#pragma once

#include <cstdint>

#include "engine/vec.h"

extern std::int32_t lightLevel;
extern bool lightFadeIn;
extern Vec3 lightDirection;
extern Color4 lightColour;
void ApplyLight();                     // colour (L, L, L, 0.3) with L = lightLevel / 100
void ApplyLightColour(float colour);   // the same with a given L, lightLevel unchanged
