/*
 * Maps a platform's kind to one row of constants, from which come both the sprite's size and
 * picture and the half sizes its collision box is built from. The textures are shared by all
 * platforms of a kind and must be loaded before Init or Restore, which hand the current handle to
 * the new mesh. Place then follows x and y.
 */
#include "game/level_platform.h"
#include "game/layers.h"

#include "engine/texture_pack.h"

namespace {

struct PlatformData {
    float width, height;   // picture, pixels
    double halfWidth, halfHeight;
    float hangPixels;      // the picture's centre below the platform's y
    std::uint16_t entry;   // in data/Platforms.dat
    int textureId;
};

// By kind; [0] unused.
constexpr PlatformData kPlatforms[3] = {
    {0, 0, 0, 0, 0, 0, 0},
    {189, 75, 2.8, 0.4, 30, 0, 1001800},
    {482, 435, 9.0, 0.4, 100, 1, 1001801},
};
EngineHandle platformTextures[3] = {};

// Every kind but 2 counts as small, so the result always stays inside the tables and never reaches
// the unused row 0.
int KindIndex(std::uint8_t kind) { return kind == 2 ? 2 : 1; }

}  // namespace

void LoadPlatformPictures() {
    for (int kind = 1; kind <= 2; ++kind)
        platformTextures[kind] =
            LoadPackTexture("data\\Platforms.dat", kPlatforms[kind].entry, kPlatforms[kind].textureId);
}

void TPlatform::Init(std::uint8_t k) {
    kind = static_cast<std::uint8_t>(KindIndex(k));
    Restore();
}

void TPlatform::Restore() {
    const PlatformData& data = kPlatforms[KindIndex(kind)];
    sprite.CreateEmpty(layer::Platform);
    ScaleMesh(sprite.mesh, data.width, data.height);
    halfWidth = data.halfWidth;
    halfHeight = data.halfHeight;
    iMeshTextureSet(sprite.mesh, platformTextures[KindIndex(kind)]);
}

void TPlatform::Place() {
    // The hang is added in pixels after the conversion, so it moves only the picture; Box still
    // uses the plain y.
    PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y) + kPlatforms[KindIndex(kind)].hangPixels);
}

void TPlatform::Release() { sprite.Release(); }
