/*
 * Puts a rising stage in front of the common enemy behaviour. While riseCounter is below kRisen,
 * Update only fades the sprite in and Hit drops the damage; after that both hand over to TEnemy.
 */
#include "game/skeleton.h"

#include <cmath>
#include <iterator>

#include "engine/texture_pack.h"

namespace {
PackEntryData frames[20];
constexpr EnemyKindData kSkeleton{
    "skeleton", 4, 2, 4, 1001920, {84, 146}, {160, 130}, {134, 130}, 1.8, 1.6, 2, 75,
    "sound/skelet_hit.wav", "sound/skelet_die.wav",
    "data\\Skelet.dat", frames, -8,
};
static_assert(EnemyPackEntries(kSkeleton) == static_cast<int>(std::size(frames)));
}  // namespace

const EnemyKindData& TSkelet::Kind() { return kSkeleton; }
const EnemyKindData& TSkelet::Data() const { return kSkeleton; }

void TSkelet::Init() {
    TEnemy::Init();
    riseCounter = 0;
    // Still under the ground: unseen until it starts to rise.
    sprite.SetAlpha(0);
}

void TSkelet::Restore() {
    TEnemy::Restore();
    // Brings back the opacity a half-risen skeleton had: a counter of 40 gives 0.4.
    if (riseCounter < kRisen) sprite.SetAlpha(riseCounter / 100.0f);
}

void TSkelet::Update() {
    if (riseCounter < kRisen) {
        // Counts only within 14 units of x = 0; farther out the rise halts where it is.
        if (std::fabs(x) < 14) ++riseCounter;
        sprite.SetAlpha(riseCounter / 100.0f);
        Place();
        return;
    }
    TEnemy::Update();
}

void TSkelet::Hit(std::int32_t damage) {
    if (riseCounter < kRisen) return;
    TEnemy::Hit(damage);
}

const char* TSkelet::StateName() const {
    return riseCounter < kRisen ? "rising" : TEnemy::StateName();
}
