// Platforms: ledges the hero stands on. The collision box's top is the
// walking surface; the picture hangs below it.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"

class TPlatform {
public:
    std::uint8_t kind = 1;  // 1 small, 2 large
    double x = 0;           // centre, world units
    double y = 0;
    double halfHeight = 0;
    double halfWidth = 0;
    TMeshSprite sprite;

    void Init(std::uint8_t kind);
    void Place();
    void Restore();  // a new sprite of the stored kind, not placed
    void Release();
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
};

// The two platform pictures of data/Platforms.dat; made again after every
// re-open.
void LoadPlatformPictures();
