/*
 * Moves a flying enemy along wave curves and lets its body fall after death. MoveExtra advances
 * the phase, picks a new curve when a full turn is done and sets y from FigureY. While she lives,
 * Update leaves everything to TEnemy.
 */
#include "game/witch.h"

#include <cmath>
#include <iterator>
#include <numbers>

#include "common/random.h"
#include "engine/texture_pack.h"
#include "game/fixed_trig.h"
#include "game/particle_pool.h"

namespace {
PackEntryData frames[12];
constexpr EnemyKindData kWitch{
    "witch", 1, 2, 3, 1001850, {170, 140}, {254, 150}, {142, 140}, 1.8, 1.6, 1, 100,
    "sound/witch_hit.wav", "sound/witch_die.wav",
    "data\\Witch.dat", frames, 0,
};
static_assert(EnemyPackEntries(kWitch) == static_cast<int>(std::size(frames)));
}  // namespace

const EnemyKindData& TWitch::Kind() { return kWitch; }
const EnemyKindData& TWitch::Data() const { return kWitch; }

void TWitch::Init() {
    TEnemy::Init();
    flightPhase = 0;
    flightFigure = 0;
    flightBaseY = y;
}

ParticleSlot* TWitch::Particles(int& count) const {
    count = kWitchParticleSlots;
    return witchParticles;
}

void TWitch::AimParticle(ParticleSlot& slot) const {
    // Below her broom.
    const int s = 1 - 2 * Random(2);
    slot.x = x + s * Random(30) / 25.0;
    slot.y = y - 2.6;
    slot.life = 0.5;
}

// Each figure is at b at phase 0 and again after a full turn, so one can follow another without a
// jump. Half a turn in, figure 1 is 2 below b, figure 4 is 2 above and figure 5 is 4 below.
double TWitch::FigureY(std::int32_t figure, double phase, double b) {
    const double s = FixedSin(phase), c = FixedCos(phase);
    switch (figure) {
        case 0: return b + FixedSin(2 * phase);
        case 1: return b + s + c - 1;
        case 2: return b - FixedSin(2 * phase);
        case 3: return b - s;
        case 4: return b + 1 - s - c;
        default: return b + 2 * (s + c - 1);
    }
}

void TWitch::MoveExtra(std::uint32_t) {
    // 126 steps of 0.05 pass 2 pi, so a figure lasts about that many calls.
    flightPhase += 0.05;
    if (flightPhase > 2 * std::numbers::pi) {
        flightPhase = 0;
        flightFigure = Random(6);
        flightBaseY = y;
        // Too high: a figure that only goes down; too low: one that rises.
        if (flightBaseY > 3) flightFigure = 3;
        if (flightBaseY < -2) flightFigure = 4;
    }
    y = FigureY(flightFigure, flightPhase, flightBaseY);
}

// Reaches 1.2 beyond her edge on the side she faces and stops 1.6 short of the opposite edge.
CollisionBox TWitch::AttackStartBox() const {
    // A strip in front of her only.
    if (facing == 0) return CollisionBox{y + halfHeight, x - halfWidth - 1.2, y - halfHeight, x + halfWidth - 1.6};
    return CollisionBox{y + halfHeight, x - halfWidth + 1.6, y - halfHeight, x + halfWidth + 1.2};
}

void TWitch::Update() {
    // TEnemy::Update is not run for a dead witch; from y = 2 the fall takes about 100 updates.
    if (state == EnemyState::Dead) {
        // Her body drops to the ground line.
        if (y > -8) {
            y -= 0.1;
            Place();
        }
        return;
    }
    TEnemy::Update();
}
