/*
 * Loads two pictures into handles that all graves share and gives each grave its own sprite, so
 * LoadGravePictures has to run before Init or Restore puts a handle on a mesh.
 */
#include "game/grave.h"
#include "game/layers.h"

#include "engine/texture_pack.h"

namespace {
struct GraveData {
    float width, height;
    std::uint16_t entry;  // in data/Graves.dat
    int textureId;
};
// By kind; [0] unused.
constexpr GraveData kGraves[3] = {{0, 0, 0, 0}, {103, 127, 0, 1002005}, {1055, 132, 1, 1002006}};
EngineHandle graveTextures[3] = {};
}  // namespace

void LoadGravePictures() {
    for (int kind = 1; kind <= 2; ++kind)
        graveTextures[kind] = LoadPackTexture("data\\Graves.dat", kGraves[kind].entry, kGraves[kind].textureId);
}

void TGrave::Init(std::uint8_t k) {
    // Anything but 2 becomes 1, so kind is a valid index into both tables.
    kind = k == 2 ? 2 : 1;
    Restore();
}

void TGrave::Restore() {
    sprite.CreateEmpty(layer::Grave);
    iMeshTextureSet(sprite.mesh, graveTextures[kind]);
    ScaleMesh(sprite.mesh, kGraves[kind].width, kGraves[kind].height);
}

void TGrave::Place() { PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y)); }

void TGrave::Release() { sprite.Release(); }
