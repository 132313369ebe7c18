// The level's still objects: platforms the hero stands on, graves along the
// ground line, and the bonuses lying there, collected once each when the hero
// touches them. The eight bonus kinds differ only in data; the game applies
// the effect.
#pragma once

#include <cstdint>

#include "sim/collision.h"

class TPlatform {
public:
    std::uint8_t kind = 1;  // 1 small, 2 large
    double x = 0;           // centre, world units
    double y = 0;
    double halfHeight = 0;
    double halfWidth = 0;

    void Init(std::uint8_t kind);  // the kind's size
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
};

class TGrave {
public:
    std::uint8_t kind = 1;  // 1 or 2: which of the game's grave pictures
    double x = 0;
    double y = -6;

    void Init(std::uint8_t k) { kind = k == 2 ? 2 : 1; }
};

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
    BonusEffect effect;
    std::int32_t amount;
};
const BonusData& BonusKindData(BonusKind kind);
const char* BonusKindName(BonusKind kind);

class TBonus {
public:
    BonusKind kind = BonusKind::Score10Plus;
    double x = 0;
    double y = -10;
    double halfHeight = 0.4;
    double halfWidth = 0.4;
    bool collected = false;
    double phase = 0;  // opacity pulse, radians

    // `phaseDraw` is the game's random draw of 0..29 for the pulse phase.
    void Init(BonusKind kind, int phaseDraw);
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
    // One step of the opacity pulse while it lies.
    void Pulse();
    // The opacity of the present phase.
    double PulseAlpha() const;
};
