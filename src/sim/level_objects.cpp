/*
 * Sizes platforms and bonuses by kind and runs the bonus pulse, whose phase Init seeds, Pulse
 * advances and PulseAlpha only reads.
 */
#include "sim/level_objects.h"

#include <cmath>
#include <numbers>

namespace {

// Indexed by BonusKind.
constexpr BonusData kBonuses[kBonusKinds] = {
    {"TScore10Plus", BonusEffect::Score, 10},  {"TScore50Plus", BonusEffect::Score, 50},
    {"TScore100Plus", BonusEffect::Score, 100}, {"TAMMOPlus", BonusEffect::Ammo, 3},
    {"THPPlus", BonusEffect::Health, 1},        {"THugeHpPlus", BonusEffect::Health, 5},
    {"TLifePlus", BonusEffect::Life, 1},        {"TSuperCord", BonusEffect::StrongCord, 15},
};

}  // namespace

void TPlatform::Init(std::uint8_t k) {
    // Any value but 2 is stored as 1, so kind and width agree.
    kind = k == 2 ? 2 : 1;
    halfWidth = kind == 2 ? 9.0 : 2.8;
    halfHeight = 0.4;
}

const BonusData& BonusKindData(BonusKind kind) { return kBonuses[static_cast<int>(kind)]; }
const char* BonusKindName(BonusKind kind) { return BonusKindData(kind).name; }

void TBonus::Init(BonusKind k, int phaseDraw) {
    kind = k;
    halfWidth = 0.4;
    halfHeight = 0.4;
    // A draw of 29 gives 2.9 radians, so bonuses pulse out of step.
    phase = phaseDraw / 10.0;
}

void TBonus::Pulse() {
    phase += 0.1;
    // One subtraction suffices, since a step adds only 0.1.
    if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
}

// Swings between 0.2 and 1.0, never fully transparent.
double TBonus::PulseAlpha() const { return std::cos(phase) * 0.4 + 0.6; }
