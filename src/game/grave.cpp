#include "game/grave.h"

#include "game/game.h"

namespace {
struct GraveSize {
    float width, height;
};
constexpr GraveSize kGraveSizes[3] = {{0, 0}, {103, 127}, {1055, 132}};
}  // namespace

void TGrave::Init(std::uint8_t k) {
    kind = k == 2 ? 2 : 1;
    Restore();
}

void TGrave::Restore() {
    sprite.CreateEmpty(12);
    iMeshTextureSet(sprite.mesh, game.graveTextures[kind]);
    ScaleMesh(sprite.mesh, kGraveSizes[kind].width, kGraveSizes[kind].height);
}

void TGrave::Place() { PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y)); }

void TGrave::Release() { sprite.Release(); }
