// Bonuses lying on the ground of a level, collected once each when the hero
// touches them. The eight kinds differ only in data: picture, size, sound
// and effect; the game applies the effect (game_pickups.cpp).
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

// What a pick-up does to the game, by `amount`.
enum class BonusEffect : std::uint8_t {
    Score,       // adds amount points
    Ammo,        // adds amount missiles
    Health,      // up to amount more health, at most full
    Life,        // one more life, at most three
    StrongCord,  // the strong cord for amount seconds, unless it is on
};

struct BonusData {
    const char* name;  // "TScore10Plus" ...
    float width, height;  // picture, pixels
    const char* sound;
    BonusEffect effect;
    std::int32_t amount;
};
const BonusData& BonusKindData(BonusKind kind);
const char* BonusKindName(BonusKind kind);

// The eight pictures of data/Bonuses.dat; made again after every re-open.
void LoadBonusPictures();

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
    // Picked up: no longer lying, hidden.
    void Remove();
};
