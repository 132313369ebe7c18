// Bonuses lying on the ground of a level, collected once each when the hero
// touches them. The eight kinds differ only in data: picture, size, sound
// and effect.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"

// In the order the game loads their pictures and tells them apart.
enum class BonusKind : std::uint8_t {
    Score10Plus,
    Score50Plus,
    Score100Plus,
    AmmoPlus,
    HpPlus,
    HugeHpPlus,
    LifePlus,
    SuperCord,
};
constexpr int kBonusKinds = 8;
const char* BonusKindName(BonusKind kind);  // "TScore10Plus" ...

class TBonus {
public:
    BonusKind kind = BonusKind::Score10Plus;
    TMeshSprite sprite;
    EngineHandle sound = 0;
    double x = 0;
    double y = -10;
    double halfHeight = 0.4;
    double halfWidth = 0.4;
    bool collected = false;
    double phase = 0;  // opacity pulse, radians

    void Init(BonusKind kind);  // Restore, sizes, a random pulse phase
    void Restore();             // sprite and sound
    void Place();
    void Release();             // sprite and sound
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
    // One step of the opacity pulse while it lies.
    void Pulse();
    void ShowPulseAlpha();  // the opacity of the present phase
    // Sound, effect on the game, hidden.
    void Collect();
};

// The hero's pick-up test: the first lying bonus his box touches is
// collected. At most one a frame.
void PickUpBonus(const CollisionBox& heroBox);
