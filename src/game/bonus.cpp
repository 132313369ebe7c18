#include "game/bonus.h"
#include "game/layers.h"

#include <cmath>
#include <numbers>

#include "common/random.h"
#include "engine/texture_pack.h"

namespace {

// Indexed by BonusKind.
constexpr BonusData kBonuses[kBonusKinds] = {
    {"TScore10Plus", 102, 75, "sound/money.wav", BonusEffect::Score, 10},
    {"TScore50Plus", 102, 75, "sound/money.wav", BonusEffect::Score, 50},
    {"TScore100Plus", 102, 75, "sound/money.wav", BonusEffect::Score, 100},
    {"TAMMOPlus", 68, 66, "sound/AMMO.wav", BonusEffect::Ammo, 3},
    {"THPPlus", 53, 48, "sound/HPPlus.wav", BonusEffect::Health, 1},
    {"THugeHpPlus", 75, 66, "sound/HugeHPPlus.wav", BonusEffect::Health, 5},
    {"TLifePlus", 87, 86, "sound/LifePlus.wav", BonusEffect::Life, 1},
    {"TSuperCord", 102, 75, "sound/supercord.wav", BonusEffect::StrongCord, 15},
};

struct PackPicture {
    std::uint16_t entry;
    int id;
};
// By BonusKind.
constexpr PackPicture kBonusPictures[kBonusKinds] = {
    {0, 1001900}, {1, 1001901}, {2, 1001902}, {5, 1001903},
    {3, 1001916}, {4, 1001917}, {6, 1001270}, {7, 1002000},
};
EngineHandle bonusTextures[kBonusKinds] = {};

}  // namespace

const BonusData& BonusKindData(BonusKind kind) { return kBonuses[static_cast<int>(kind)]; }
const char* BonusKindName(BonusKind kind) { return BonusKindData(kind).name; }

void LoadBonusPictures() {
    for (int k = 0; k < kBonusKinds; ++k)
        bonusTextures[k] = LoadPackTexture("data\\Bonuses.dat", kBonusPictures[k].entry, kBonusPictures[k].id);
}

void TBonus::Init(BonusKind k) {
    kind = k;
    Restore();
    halfWidth = 0.4;
    halfHeight = 0.4;
    phase = Random(30) / 10.0;
}

void TBonus::Restore() {
    const BonusData& data = BonusKindData(kind);
    sprite.CreateEmpty(layer::Objects);
    ScaleMesh(sprite.mesh, data.width, data.height);
    iMeshTextureSet(sprite.mesh, bonusTextures[static_cast<int>(kind)]);
    sound = iSoundCreate(data.sound, 0);
}

void TBonus::Place() { PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y)); }

void TBonus::Release() {
    sprite.Release();
    iSoundDestroy(sound);
    sound = 0;
}

void TBonus::Pulse() {
    phase += 0.1;
    if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
    ShowPulseAlpha();
}

void TBonus::ShowPulseAlpha() { sprite.SetAlpha(static_cast<float>(std::cos(phase) * 0.4 + 0.6)); }

void TBonus::Remove() {
    collected = true;
    sprite.Hide();
}
