// The float records the engine takes by address, and their builders.
#pragma once

#include "impact/impact.h"  // declares Vec2, Vec3 and Color4

inline Vec2 MakeVec2(float x, float y) { return Vec2{x, y}; }
inline Vec3 MakeVec3(float x, float y, float z) { return Vec3{x, y, z}; }
inline Color4 MakeColor4(float r, float g, float b, float a) { return Color4{r, g, b, a}; }
