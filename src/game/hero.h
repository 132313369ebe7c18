// The hero: his pictures, sounds and particle slots, his movement, his two
// weapons and how he is hurt. One instance, the game's `hero`.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"
#include "game/facing.h"
#include "game/hero_input.h"
#include "game/hero_missile.h"
#include "game/hero_world.h"
#include "game/particle_pool.h"

// How he moves, one at a time. FallingUpright is a fall that keeps the
// standing pose: the ground went from under him during a strike, which keeps
// its own pictures, so the strike ends (and a new one starts) as on the
// ground until he lands.
enum class HeroPose : std::uint8_t { Standing, Walking, Jumping, Falling, FallingUpright };

// What shows over the movement pose: a strike or throw, or a blow taken. A
// blow ends the strike, and no strike starts while hit.
enum class HeroOverlay : std::uint8_t { None, Attacking, Hurt };

class THero {
public:
    static constexpr int kDustPuffs = 40;
    static constexpr int kCordSparks = 10;
    static constexpr int kMissiles = 20;

    TMeshSprite bodySprite;
    TMeshSprite cordSprite;  // the cord, drawn in front of him during a strike
    // Pictures by facing (0 left, 1 right) and 1-based number; [0] unused.
    EngineHandle standTex[2] = {};
    EngineHandle walkTex[2][5] = {};
    EngineHandle jumpTex[2][3] = {};    // 1 rising, 2 falling
    EngineHandle attackTex[2][3] = {};
    EngineHandle hurtTex[2][5] = {};
    EngineHandle cordTex[2][5] = {};    // 1..2 normal, 3..4 strong weapon
    HeroWorld* world = nullptr;  // set by the game when it is set up
    EngineHandle trailSystem = 0, trailEmitter = 0;
    Vec3 trailGravity{0, 0, 0};
    EngineHandle puffSystem = 0, puffEmitter = 0;
    THeroMissile missiles[kMissiles + 1];  // slots 1..20
    std::int32_t scrollSteps = 0;          // world-scroll steps made in this level
    double x = -10;
    double y = -8;
    double halfHeight = 1.8;
    double halfWidth = 1.6;
    Facing facing = FacingRight;
    std::uint32_t lastAnimTick = 0;
    std::int32_t animFrame = 1;
    std::int32_t cordFrame = 1;
    std::int32_t jumpCounter = 0;
    std::uint32_t lastStepSoundTick = 0;
    std::uint32_t lastDustTick = 0;
    HeroPose pose = HeroPose::Standing;
    HeroOverlay overlay = HeroOverlay::None;
    bool missileAttack = false;
    EngineHandle stepSound = 0, jumpSound = 0, damageSound = 0, dieSound = 0, throwSound = 0,
                 cordSound = 0;
    ParticleSlot dustPuffs[kDustPuffs + 1];   // slots 1..40
    ParticleSlot cordSparks[kCordSparks + 1];  // slots 1..10
    bool cordStrike = false;
    std::int32_t supportPlatform = 0;  // index in the game's platforms

    // Resources and state (hero.cpp).
    void Init();
    void Restore();
    void Reset();
    void Place();
    void SetStandSize();
    void SetAttackSize();
    void SetAirSize();
    void SetHurtSize();
    void SetDyingSize();
    // The body picture the state shows.
    EngineHandle CurrentPicture() const;
    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
    // "standing", "walking", "jumping", "attacking", "hurt" or "dying".
    const char* StateName() const;
    bool Attacking() const { return overlay == HeroOverlay::Attacking; }
    bool Hurt() const { return overlay == HeroOverlay::Hurt; }
    bool InAir() const { return pose == HeroPose::Jumping || IsFalling(); }
    bool IsFalling() const { return pose == HeroPose::Falling || pose == HeroPose::FallingUpright; }
    // In the standing pose, on the ground or dropping in it.
    bool Upright() const { return pose == HeroPose::Standing || pose == HeroPose::FallingUpright; }

    // Movement (hero_movement.cpp): one step with the player's actions.
    void Update(const HeroInput& input);
    void Walk(Facing direction);
    void EnterAir(Facing direction);  // the air pictures; the caller then sets the air pose
    void StopWalking();
    bool BlockedAt(double dx, double dy) const;

    // Weapons and hits (hero_attacks.cpp).
    void StartCordStrike();
    void StartThrow();
    void StartAttack();
    void AttackStep();
    void CordHitTest();
    void TakeHit(std::int32_t amount);
    void HurtStep();
    // The strong cord's pictures in place of the normal ones, and back.
    void GiveStrongCord();
    void EndStrongCord();

private:
    void WalkingStep();
    void RisingStep(const HeroInput& input);
    void FallingStep(const HeroInput& input);
    void StepRight();
    void StepLeft();
    void Steps(bool guarded);
    void Land();
    void LaunchMissile();
};

// Picture change on an existing mesh: the pair of swaps, the shown picture
// first, then the new one.
void ReplacePicture(EngineHandle mesh, EngineHandle shown, EngineHandle next);
