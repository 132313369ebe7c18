#include "game/zombie.h"

#include "common/random.h"
#include "game/game.h"
#include "game/particle_pool.h"

namespace {
constexpr EnemyKindData kZombie{
    "zombie", 4, 2, 3, 1001700, {92, 126}, {140, 132}, {122, 130}, 1.8, 1.6, 2, 50,
    "sound/zombie_hit.wav", "sound/zombie_die.wav",
};
}  // namespace

const EnemyKindData& TZombie::Data() const { return kZombie; }
const PackEntryData* TZombie::Frames() const { return game.zombieFrames; }

ParticleSlot* TZombie::Particles(int& count) const {
    count = kZombieParticleSlots;
    return zombieParticles;
}

void TZombie::AimParticle(ParticleSlot& slot) const {
    // A drip somewhere within 1.2 units of the zombie's centre.
    const int sx = 1 - 2 * Random(2);
    slot.x = x + sx * Random(30) / 25.0;
    const int sy = 1 - 2 * Random(2);
    slot.y = y - sy * Random(30) / 25.0;
    slot.life = 0.3;
}
