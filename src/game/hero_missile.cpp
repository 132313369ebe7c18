#include "game/hero_missile.h"

#include "common/sound_effects.h"
#include "game/enemy.h"
#include "game/hero.h"
#include "game/hero_world.h"
#include "game/level_platform.h"
#include "game/layers.h"

namespace {

constexpr int kLongestFlight = 70;  // updates; the 71st makes it idle

}  // namespace

void THeroMissile::Restore() {
    sprite.CreateEmpty(layer::Hero);
    ScaleMesh(sprite.mesh, 53, 17);
    tex[0] = LoadPackTexture("data\\Hero.dat", 31, 1001031);
    tex[1] = LoadPackTexture("data\\Hero.dat", 28, 1001028);
    iMeshTextureSwap(sprite.mesh, tex[facing]);
    // A missile in flight goes on being seen where it is.
    if (!idle) {
        PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y));
        sprite.Show();
    }
}

void THeroMissile::Init() {
    facing = FacingLeft;
    idle = true;
    Restore();
    x = 0;
    y = 0;
    halfHeight = 0.44;
    halfWidth = 0.44;
    age = 0;
}

void THeroMissile::Launch(Facing direction, double startX, double startY) {
    const EngineHandle shown = tex[facing];
    facing = direction;
    ReplacePicture(sprite.mesh, shown, tex[facing]);
    x = startX;
    y = startY;
    idle = false;
    age = 0;
    sprite.Show();
}

void THeroMissile::Update(const HeroWorld& world) {
    // In its last update it still flies and can still hit.
    if (++age > kLongestFlight) {
        idle = true;
        sprite.Hide();
    }
    x += facing == 1 ? 0.5 : -0.5;
    PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y));
    const CollisionBox box = Box();

    for (auto& enemy : world.Enemies()) {
        if (enemy->Fallen()) continue;
        // The enemy's box reaches 1.5 units higher: a missile passing just
        // over its head still hits.
        CollisionBox target = enemy->Box();
        target.top += 1.5;
        if (!BoxesOverlap(box, target)) continue;
        RestartEffectAt(enemy->stakeHitSound, enemy->x);
        enemy->Hit(1);
        idle = true;
        sprite.Hide();
        return;
    }
    for (auto& platform : world.Platforms()) {
        if (!BoxesOverlap(box, platform->Box())) continue;
        sprite.Hide();
        idle = true;
        return;
    }
}
