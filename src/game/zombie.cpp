/*
 * Supplies the common enemy code with the zombie's data table, its particle slots and a random
 * starting place for a particle.
 */
#include "game/zombie.h"

#include <iterator>

#include "common/random.h"
#include "engine/texture_pack.h"
#include "game/particle_pool.h"

namespace {
PackEntryData frames[18];
constexpr EnemyKindData kZombie{
    "zombie", 4, 2, 3, 1001700, {92, 126}, {140, 132}, {122, 130}, 1.8, 1.6, 2, 50,
    "sound/zombie_hit.wav", "sound/zombie_die.wav",
    "data\\Zombie.dat", frames, -8,
};
// The build stops if the size of the frames array and the entry count the data calls for disagree.
static_assert(EnemyPackEntries(kZombie) == static_cast<int>(std::size(frames)));
}  // namespace

const EnemyKindData& TZombie::Kind() { return kZombie; }
const EnemyKindData& TZombie::Data() const { return kZombie; }

ParticleSlot* TZombie::Particles(int& count) const {
    count = kZombieParticleSlots;
    return zombieParticles;
}

void TZombie::AimParticle(ParticleSlot& slot) const {
    // A drip somewhere within 1.2 units of the zombie's centre.
    const int sx = 1 - 2 * Random(2);
    slot.x = x + sx * Random(30) / 25.0;
    // A second sign, so up or down is drawn apart from left or right; an offset reaches at most 29
    // / 25 = 1.16.
    const int sy = 1 - 2 * Random(2);
    slot.y = y - sy * Random(30) / 25.0;
    slot.life = 0.3;
}
