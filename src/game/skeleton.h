// The skeleton: rises out of the ground when the hero comes near, and
// only then walks, strikes and can be hurt.
#pragma once

#include <cstdint>

#include "game/enemy.h"

class TSkelet : public TEnemy {
public:
    static constexpr std::int32_t kRisen = 100;
    std::int32_t riseCounter = 0;  // 0..100 updates of rising

    void Init() override;
    void Restore() override;
    void Update() override;
    void Hit(std::int32_t damage) override;
    const char* StateName() const override;
    static const EnemyKindData& Kind();
    const EnemyKindData& Data() const override;

protected:
};
