// The zombie: walks its patrol on the ground line, drips as it goes.
#pragma once

#include "game/enemy.h"

class TZombie : public TEnemy {
public:
    static const EnemyKindData& Kind();
    const EnemyKindData& Data() const override;

protected:
    ParticleSlot* Particles(int& count) const override;
    void AimParticle(ParticleSlot& slot) const override;
};
