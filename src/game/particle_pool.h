// Particle slots: a particle system with its emitter, a remaining life in
// seconds (free when negative) and a position in world units. The hero's dust
// and sparks and the enemies' two pools are fixed arrays of slots made up
// front and taken by a search for the first free one.
#pragma once

#include "impact/impact.h"

struct ParticleSlot {
    EngineHandle system = 0;
    EngineHandle emitter = 0;
    double life = -1;
    double x = 0;
    double y = 0;
};

// How a slot's particles look and move, in the order the engine is told.
struct ParticleLook {
    int count = 50;
    int renderMode = 0;
    Vec3 gravity{0, 0, 0};
    float airResistance = 0;
    Color4 startColour{1, 1, 1, 1};
    Color4 endColour{1, 1, 1, 1};
    float lifeTime = 0.5f;
    Vec3 location{0, -3, 0};
    Vec3 directionFrom{0, 0, 0};
    Vec3 directionTo{0, 0, 0};
    float speedFrom = 1, speedTo = 1;
    Vec2 scaleFrom{1, 1};
    Vec2 scaleTo{1, 1};
    bool renderModeAfterEmitter = false;  // the trail sets its mode a second time
};

// Creates the system and emitter from data/particle_clot.dds, shows the
// system and frees the slot.
void CreateParticleSlot(ParticleSlot& slot, const ParticleLook& look);
// The first slot whose life is below 0, or nullptr.
ParticleSlot* FirstFreeSlot(ParticleSlot* slots, int count);
// Moves the emitter to the slot's position: engine location (3x, 3y, 0.5).
void AimSlot(const ParticleSlot& slot);

constexpr int kZombieParticleSlots = 50;
constexpr int kWitchParticleSlots = 100;
extern ParticleSlot zombieParticles[kZombieParticleSlots];  // drips of walking zombies
extern ParticleSlot witchParticles[kWitchParticleSlots];    // trails of flying witches

// Both pools, every slot free.
void CreateEnemyParticlePools();
void FreeEnemyParticlePools();  // every slot's life = -1
// One step of both pools: a live slot loses 0.013 s and, on screen, emits.
void EmitEnemyParticles();
// The world scroll: every slot of both pools moves by dx.
void ShiftEnemyParticles(double dx);
