// The hero: his movement, his two weapons and how he is hurt, with the
// particle slots of his dust and sparks. The pictures and sounds he asks for
// go out as events; he never sees the running game, only his HeroWorld.
#pragma once

#include <cstdint>

#include "sim/collision.h"
#include "sim/facing.h"
#include "sim/frame_input.h"
#include "sim/hero_missile.h"
#include "sim/particle_slot.h"
#include "sim/sim_events.h"
#include "sim/world.h"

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

    HeroWorld* world = nullptr;  // set by the game, again at every step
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
    ParticleSlot dustPuffs[kDustPuffs + 1];    // slots 1..40
    ParticleSlot cordSparks[kCordSparks + 1];  // slots 1..10
    bool cordStrike = false;
    std::int32_t supportPlatform = 0;  // index in the game's platforms
    // Where the view shows him: his place and facing at the last Place.
    double placedX = -10, placedY = -8;
    Facing placedFacing = FacingRight;

    // State (hero.cpp).
    void Init(std::uint32_t now);
    void Reset();
    void Place();
    void SetStandSize() { Size(HeroStandSize); }
    void SetAttackSize() { Size(HeroAttackSize); }
    void SetAirSize() { Size(HeroAirSize); }
    void SetHurtSize() { Size(HeroHurtSize); }
    void SetDyingSize() { Size(HeroDyingSize); }
    // The body picture the state shows (sim_picture numbers).
    int CurrentPicture() const;
    // The cord picture: facing and 1..4.
    int CordPicture() const;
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

    // Events about him.
    void Note(SimEventKind kind, SimTarget target = SimTarget::None, std::int32_t value = 0);
    void SwapBody(int group, int facing, int n);
    void SwapBody(int picture);
    void SwapCord(int facing, int n);
    void Size(HeroSize size);
    void Sound(SimSound sound, SoundOp op);

private:
    void WalkingStep();
    void RisingStep(const HeroInput& input);
    void FallingStep(const HeroInput& input);
    void StepRight();
    void StepLeft();
    void Steps(bool guarded);
    void Land();
    void LaunchMissile();
    void EmitSlot(SimTarget pool, int slot);
};
