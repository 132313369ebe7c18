// Graves: scenery standing along the level on the ground line.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"

class TGrave {
public:
    std::uint8_t kind = 1;  // 1 or 2: which of the game's grave pictures
    TMeshSprite sprite;
    double x = 0;
    double y = -6;

    void Init(std::uint8_t kind);
    void Place();
    void Restore();  // a new sprite for the stored kind, not placed
    void Release();
};

// The two grave pictures of data/Graves.dat; made again after every re-open.
void LoadGravePictures();
