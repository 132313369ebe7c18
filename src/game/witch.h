// The witch: flies her patrol in the air along one of six wave figures,
// leaves a trail, dies at the first hit and falls to the ground.
#pragma once

#include <cstdint>

#include "game/enemy.h"

class TWitch : public TEnemy {
public:
    double flightPhase = 0;         // radians into the present figure
    std::int32_t flightFigure = 0;  // 0..5
    double flightBaseY = 0;         // height the figure started at

    void Init() override;
    void Update() override;
    static const EnemyKindData& Kind();
    const EnemyKindData& Data() const override;

    // Height of figure `figure` at angle `phase` from `baseY`.
    static double FigureY(std::int32_t figure, double phase, double baseY);

protected:
    ParticleSlot* Particles(int& count) const override;
    void AimParticle(ParticleSlot& slot) const override;
    CollisionBox AttackStartBox() const override;
    void MoveExtra(std::uint32_t now) override;
};
