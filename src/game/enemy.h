// Enemies: the shared behaviour of every kind (walking, patrol, attack
// pause, strike, hit, dying, dead); each kind is a thin class with its data.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"

class TEnemy {
public:
    virtual ~TEnemy() = default;

    virtual void Restore() = 0;
    virtual void Init() = 0;
    virtual void Update() = 0;
    virtual void Place();
    virtual void Hit(std::int32_t damage) = 0;
    virtual void SetMoveSize() = 0;
    virtual void SetAttackSize() = 0;
    virtual void SetDeathSize() = 0;
    // Frees the sprite, textures and sounds.
    virtual void Release() = 0;
    virtual const char* KindName() const = 0;  // "zombie", "witch", "skeleton"
    // "rising", "moving", "attacking", "dying" or "dead".
    virtual const char* StateName() const;

    TMeshSprite sprite;
    double x = 0;
    double y = 0;
    double halfHeight = 0;
    double halfWidth = 0;
    std::uint8_t facing = 0;
    std::int32_t frame = 1;
    std::uint32_t frameTick = 0;
    bool moving = false;
    bool attacking = false;
    bool dying = false;
    bool dead = false;
    std::int32_t patrol = 0;
    std::int32_t hitPoints = 0;
    std::uint32_t stepTick = 0;
    std::uint32_t attackTick = 0;
    std::uint32_t dripTick = 0;
    EngineHandle stepSound = 0;
    EngineHandle stakeHitSound = 0;
    EngineHandle deathSound = 0;
    EngineHandle attackSound = 0;

    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
};
