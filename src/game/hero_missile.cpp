#include "game/hero_missile.h"

#include "game/game.h"
#include "storage/player_files.h"

namespace {

constexpr int kLongestFlight = 70;  // updates; the 71st makes it idle

}  // namespace

void THeroMissile::Restore() {
    sprite.CreateEmpty(17);
    ScaleMesh(sprite.mesh, 53, 17);
    tex[0] = LoadPackTexture("data\\Hero.dat", 31, 1001031);
    tex[1] = LoadPackTexture("data\\Hero.dat", 28, 1001028);
    iMeshTextureSwap(sprite.mesh, tex[facing]);
    // A missile in flight goes on being seen where it is.
    if (!idle) {
        PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y));
        sprite.Show();
    }
}

void THeroMissile::Init() {
    facing = 0;
    idle = true;
    Restore();
    x = 0;
    y = 0;
    halfHeight = 0.44;
    halfWidth = 0.44;
    age = 0;
}

void THeroMissile::Launch(std::uint8_t direction, double startX, double startY) {
    const EngineHandle shown = tex[facing];
    facing = direction;
    ReplacePicture(sprite.mesh, shown, tex[facing]);
    x = startX;
    y = startY;
    idle = false;
    age = 0;
    sprite.Show();
}

void THeroMissile::Update() {
    // In its last update it still flies and can still hit.
    if (++age > kLongestFlight) {
        idle = true;
        sprite.Hide();
    }
    x += facing == 1 ? 0.5 : -0.5;
    PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y));
    const CollisionBox box = Box();

    for (auto& enemy : game.enemies) {
        if (enemy->dying || enemy->dead) continue;
        // The enemy's box reaches 1.5 units higher: a missile passing just
        // over its head still hits.
        CollisionBox target = enemy->Box();
        target.top += 1.5;
        if (!BoxesOverlap(box, target)) continue;
        if (settings.soundOn) iSoundPlayNow(enemy->stakeHitSound, 0);
        enemy->Hit(1);
        idle = true;
        sprite.Hide();
        return;
    }
    for (auto& platform : game.platforms) {
        if (!BoxesOverlap(box, platform->Box())) continue;
        sprite.Hide();
        idle = true;
        return;
    }
}
