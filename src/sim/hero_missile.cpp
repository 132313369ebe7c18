#include "sim/hero_missile.h"

#include "sim/enemy.h"
#include "sim/level_objects.h"
#include "sim/world.h"

namespace {

constexpr int kLongestFlight = 70;  // updates; the 71st makes it idle

void Note(HeroWorld& world, SimEventKind kind, int slot, int value = 0) {
    world.Note(SimEvent{kind, SimTarget::Missile, SoundOp::Play, slot, value, 0, 0});
}

}  // namespace

void THeroMissile::Launch(HeroWorld& world, int slot, Facing direction, double startX, double startY) {
    Note(world, SimEventKind::Swap, slot, facing);
    facing = direction;
    Note(world, SimEventKind::Swap, slot, facing);
    x = startX;
    y = startY;
    idle = false;
    age = 0;
    Note(world, SimEventKind::Show, slot);
}

void THeroMissile::Update(HeroWorld& world, int slot) {
    // In its last update it still flies and can still hit.
    if (++age > kLongestFlight) {
        idle = true;
        Note(world, SimEventKind::Hide, slot);
    }
    x += facing == 1 ? 0.5 : -0.5;
    placedX = x;
    placedY = y;
    placed = true;
    const CollisionBox box = Box();

    for (auto& enemy : world.Enemies()) {
        if (enemy->Fallen()) continue;
        // The enemy's box reaches 1.5 units higher: a missile passing just
        // over its head still hits.
        CollisionBox target = enemy->Box();
        target.top += 1.5;
        if (!BoxesOverlap(box, target)) continue;
        enemy->Sound(SimSound::EnemyStakeHit, SoundOp::Restart);
        enemy->Hit(1);
        idle = true;
        Note(world, SimEventKind::Hide, slot);
        return;
    }
    for (auto& platform : world.Platforms()) {
        if (!BoxesOverlap(box, platform->Box())) continue;
        Note(world, SimEventKind::Hide, slot);
        idle = true;
        return;
    }
}
