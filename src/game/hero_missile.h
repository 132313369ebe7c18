// One thrown missile of the hero's twenty: idle until a throw launches it,
// it flies straight on until it hits an enemy, touches a platform or has
// flown 71 frames.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"
#include "game/facing.h"

class HeroWorld;

class THeroMissile {
public:
    TMeshSprite sprite;
    EngineHandle tex[2] = {};  // by facing: 0 flying left, 1 flying right
    Facing facing = FacingLeft;
    double x = 0;
    double y = 0;
    double halfHeight = 0.44;
    double halfWidth = 0.44;
    std::int32_t age = 0;  // updates since launch
    bool idle = true;

    void Init();
    void Restore();  // new sprite and pictures; position, age and idle kept
    void Update(const HeroWorld& world);  // one frame of flight
    void Launch(Facing facing, double x, double y);
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
};
