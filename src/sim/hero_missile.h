// One thrown missile of the hero's twenty: idle until a throw launches it,
// it flies straight on until it hits an enemy, touches a platform or has
// flown 71 frames.
#pragma once

#include <cstdint>

#include "sim/collision.h"
#include "sim/facing.h"

class HeroWorld;

class THeroMissile {
public:
    Facing facing = FacingLeft;
    double x = 0;
    double y = 0;
    double halfHeight = 0.44;
    double halfWidth = 0.44;
    std::int32_t age = 0;  // updates since launch
    bool idle = true;
    // Where the view shows it: the place of its last flight step (a launch
    // moves it without showing it there until it flies).
    double placedX = 0, placedY = 0;
    bool placed = false;  // flown at least once

    // One frame of flight; `slot` names it in the events.
    void Update(HeroWorld& world, int slot);
    void Launch(HeroWorld& world, int slot, Facing facing, double x, double y);
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
};
