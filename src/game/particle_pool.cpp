/*
 * Particle systems are created once and then reused: a slot's life alone tells whether it is
 * taken, so freeing one touches no engine object. Whoever takes a slot gives it a life, each step
 * counts that down and emits from the slot's position, and below zero the search can find it
 * again. Scrolling shifts the stored positions, which reach the engine with the next emission.
 */
#include "game/particle_pool.h"

#include <cmath>

#include "game/layers.h"

ParticleSlot zombieParticles[kZombieParticleSlots];
ParticleSlot witchParticles[kWitchParticleSlots];

void CreateParticleSlot(ParticleSlot& slot, const ParticleLook& look) {
    slot.system = iParticleCreate("data\\particle_clot.dds", look.count);
    iParticleRenderModeSet(slot.system, look.renderMode);
    iParticleGravitySet(slot.system, &look.gravity);
    iParticleAirResistanceSet(slot.system, look.airResistance);
    iParticleColorSet(slot.system, &look.startColour, &look.endColour);
    iParticleLifeTimeSet(slot.system, look.lifeTime);
    slot.emitter = iParticleEmitterCreate(slot.system);
    iParticleEmitterLocationSet(slot.emitter, &look.location);
    iParticleEmitterDirectionSet(slot.emitter, &look.directionFrom, &look.directionTo);
    iParticleEmitterSpeedSet(slot.emitter, look.speedFrom, look.speedTo);
    iParticleEmitterScaleSet(slot.emitter, &look.scaleFrom, &look.scaleTo);
    // The flag repeats the mode set above, this time after the emitter exists.
    if (look.renderModeAfterEmitter) iParticleRenderModeSet(slot.system, look.renderMode);
    iParticleShow(slot.system);
    // Negative means free, so a new slot stays silent until it is taken.
    slot.life = -1;
}

// Returns null when every slot is in use; the caller has to check for that before writing to the
// slot.
ParticleSlot* FirstFreeSlot(ParticleSlot* slots, int count) {
    for (int i = 0; i < count; ++i)
        if (slots[i].life < 0) return &slots[i];
    return nullptr;
}

void AimSlot(const ParticleSlot& slot) {
    const Vec3 location{static_cast<float>(3 * slot.x), static_cast<float>(3 * slot.y), 0.5f};
    iParticleEmitterLocationSet(slot.emitter, &location);
}

namespace {

// Gravity and speed keep the ParticleLook defaults, zero and 1. Start and end colour are equal, as
// are both scales, so particles neither change tint nor size.
ParticleLook EnemyLook(Color4 colour, Vec2 scale) {
    ParticleLook look;
    look.count = 50;
    look.renderMode = 0;
    look.airResistance = 10;
    look.startColour = colour;
    look.endColour = colour;
    look.lifeTime = 0.1f;
    look.location = Vec3{0, -3, 0};
    look.directionFrom = Vec3{-0.1f, 1, 0};
    look.directionTo = Vec3{0.1f, 1, 0};
    look.scaleFrom = scale;
    look.scaleTo = scale;
    return look;
}

// Taking the array by reference lets N be deduced, so a loop always covers the whole pool whatever
// its size.
template <int N>
void ForEach(ParticleSlot (&slots)[N], auto&& action) {
    for (ParticleSlot& slot : slots) action(slot);
}

}  // namespace

void CreateEnemyParticlePools() {
    const ParticleLook drip = EnemyLook(Color4{50 / 255.0f, 100 / 255.0f, 10 / 255.0f, 1}, Vec2{0.2f, 0.2f});
    const ParticleLook trail =
        EnemyLook(Color4{150 / 255.0f, 111 / 255.0f, 150 / 255.0f, 1}, Vec2{0.2f, 0.1f});
    ForEach(zombieParticles, [&](ParticleSlot& s) { CreateParticleSlot(s, drip); });
    ForEach(witchParticles, [&](ParticleSlot& s) { CreateParticleSlot(s, trail); });
}

void FreeEnemyParticlePools() {
    ForEach(zombieParticles, [](ParticleSlot& s) { s.life = -1; });
    ForEach(witchParticles, [](ParticleSlot& s) { s.life = -1; });
}

void EmitEnemyParticles() {
    auto step = [](ParticleSlot& s) {
        if (s.life <= 0) return;
        // Ageing comes before the screen test, so a slot out of view still runs out and becomes
        // free. A life of 0.5 lasts 39 steps: after 38 it is 0.006, and the last one, which may
        // still emit, takes it below zero.
        s.life -= kCountdownStep;
        if (std::fabs(s.x) < 16) {
            // The emitter must be moved first, because x may have been scrolled since the last
            // step.
            AimSlot(s);
            iParticleEmitterEmit(s.emitter, 30, 1);
        }
    };
    ForEach(zombieParticles, step);
    ForEach(witchParticles, step);
}

void ShiftEnemyParticles(double dx) {
    ForEach(zombieParticles, [dx](ParticleSlot& s) { s.x += dx; });
    ForEach(witchParticles, [dx](ParticleSlot& s) { s.x += dx; });
}
