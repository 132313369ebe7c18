#include "game/level_platform.h"

#include "game/game.h"

namespace {

struct PlatformData {
    float width, height;   // picture, pixels
    double halfWidth, halfHeight;
    float hangPixels;      // the picture's centre below the platform's y
};

// By kind; [0] unused.
constexpr PlatformData kPlatforms[3] = {
    {0, 0, 0, 0, 0},
    {189, 75, 2.8, 0.4, 30},
    {482, 435, 9.0, 0.4, 100},
};

int KindIndex(std::uint8_t kind) { return kind == 2 ? 2 : 1; }

}  // namespace

void TPlatform::Init(std::uint8_t k) {
    kind = static_cast<std::uint8_t>(KindIndex(k));
    Restore();
}

void TPlatform::Restore() {
    const PlatformData& data = kPlatforms[KindIndex(kind)];
    sprite.CreateEmpty(15);
    ScaleMesh(sprite.mesh, data.width, data.height);
    halfWidth = data.halfWidth;
    halfHeight = data.halfHeight;
    iMeshTextureSet(sprite.mesh, game.platformTextures[KindIndex(kind)]);
}

void TPlatform::Place() {
    PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y) + kPlatforms[KindIndex(kind)].hangPixels);
}

void TPlatform::Release() { sprite.Release(); }
