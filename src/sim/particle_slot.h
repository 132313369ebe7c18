// Particle slots as the rules keep them: a remaining life in seconds (free
// when negative) and a position in world units. The hero's dust and sparks
// and the enemies' two pools are fixed arrays taken by a search for the first
// free slot; the view owns the particle systems that show them.
#pragma once

struct ParticleSlot {
    double life = -1;
    double x = 0;
    double y = 0;
};

// The first slot whose life is below 0, or nullptr.
inline ParticleSlot* FirstFreeSlot(ParticleSlot* slots, int count) {
    for (int i = 0; i < count; ++i)
        if (slots[i].life < 0) return &slots[i];
    return nullptr;
}

constexpr int kZombieParticleSlots = 50;
constexpr int kWitchParticleSlots = 100;

// Countdowns (sequence timers, particle lives, the strong cord) fall by this
// much a step; the level clock by its own, slightly longer step.
constexpr double kCountdownStep = 0.013;
constexpr double kClockStep = 0.01333;
