/*
 * Sends the scene's directional light to the engine as a grey; ApplyLight turns a lightLevel of
 * 150 into 1.5.
 */
#include "common/light.h"

#include "impact/impact.h"

std::int32_t lightLevel = 0;
bool lightFadeIn = true;
Vec3 lightDirection{1, -1, 1};
Color4 lightColour{0, 0, 0, 0.3f};

void ApplyLightColour(float colour) {
    lightColour = Color4{colour, colour, colour, 0.3f};
    iLightDirectionalSet(&lightDirection, &lightColour);
}

void ApplyLight() { ApplyLightColour(static_cast<float>(lightLevel) / 100.0f); }
