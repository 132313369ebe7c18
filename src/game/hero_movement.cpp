// The hero's frame: the step's actions, walking, the jump curve, falling and
// landing, and the dust at his feet. Right of the middle of the screen a step
// right scrolls the level instead of moving him.
#include <cstdint>

#include "common/random.h"
#include "common/sound_effects.h"
#include "game/hero.h"
#include "game/hero_world.h"
#include "game/level_platform.h"
#include "game/game_clock.h"
#include "game/hero_input.h"
#include "game/layers.h"
#include "impact/impact.h"
#include "platform/platform.h"

namespace {

constexpr double kStep = 0.05;            // one horizontal step, world units
constexpr int kStepsPerFrame = 4;
constexpr std::int32_t kScrollLimit = 12000;  // scroll steps in a level
constexpr double kGroundY = -8;
constexpr double kLeftEdge = -16;
constexpr double kLanding = 0.05;         // how far above a surface he comes to rest
constexpr double kSupportReach = 0.1;     // a platform's top, raised, still carries him

// Vertical step of the jump curve by jumpCounter: rising counts up through
// it, falling counts back down, so the fall speeds up along the same table.
double JumpStep(std::int32_t counter) {
    if (counter >= 28) return 0;
    if (counter >= 26) return 0.04;
    if (counter >= 21) return 0.12;
    if (counter >= 16) return 0.2;
    if (counter >= 11) return 0.24;
    return 0.3;
}

// A picture number that some other state left out of this table's range
// shows the first picture rather than reading past it.
int Pic(std::int32_t frame, int last) { return (frame >= 1 && frame <= last) ? frame : 1; }

// One frame of a slot that is alive: it ages and emits where it stands.
void EmitSlot(ParticleSlot& slot) {
    if (slot.life <= 0) return;
    slot.life -= kCountdownStep;
    AimSlot(slot);
    iParticleEmitterEmit(slot.emitter, 10.0f, 1);
}

// Which way the arrows turn him: 0 left, 1 right, -1 neither or both.
int ArrowDirection(const HeroInput& input) {
    if (input.left && !input.right) return 0;
    if (input.right && !input.left) return 1;
    return -1;
}

}  // namespace

void THero::Update(const HeroInput& input) {
    Place();
    for (int s = 1; s <= kMissiles; ++s)
        if (!missiles[s].idle) missiles[s].Update(*world);
    if (Hurt()) {
        HurtStep();
        return;
    }
    for (int s = 1; s <= kDustPuffs; ++s) EmitSlot(dustPuffs[s]);
    for (int s = 1; s <= kCordSparks; ++s) EmitSlot(cordSparks[s]);

    const bool right = input.right, left = input.left;
    const bool grounded = !InAir() && !Attacking();
    if (right && !left && grounded) Walk(FacingRight);
    if (left && !right && grounded) Walk(FacingLeft);
    if (input.jump && grounded) {
        EnterAir(facing);
        pose = HeroPose::Jumping;
        RestartEffectAt(jumpSound, x);
    }
    if (input.cord && !Attacking()) StartCordStrike();
    if (input.missile && !Attacking() && world->GetAmmo() > 0) StartThrow();
    if (!right && !left && pose == HeroPose::Walking && !Attacking()) StopWalking();

    world->PickUpBonus(Box());

    bool supportLost = false;
    if (!InAir() && y > -7.5) {
        CollisionBox own = Box();
        supportLost = true;
        for (const auto& platform : world->Platforms()) {
            CollisionBox raised = platform->Box();
            raised.top += kSupportReach;
            if (BoxesOverlap(own, raised)) {
                supportLost = false;
                break;
            }
        }
        if (supportLost) {
            // A strike keeps its pictures, so he drops in the standing pose.
            EnterAir(facing);
            pose = Attacking() ? HeroPose::FallingUpright : HeroPose::Falling;
            EnterAir(facing);
            // Dust raised on the platform dies away quickly once he drops.
            for (int s = 1; s <= kDustPuffs; ++s)
                if (dustPuffs[s].y > kGroundY) iParticleLifeTimeSet(dustPuffs[s].system, 0.1f);
        }
    }
    if (!supportLost) {
        if (Attacking()) AttackStep();
        if (pose == HeroPose::Walking) WalkingStep();
    }
    if (pose == HeroPose::Jumping) RisingStep(input);
    if (IsFalling()) FallingStep(input);
}

void THero::Walk(Facing d) {
    if (overlay != HeroOverlay::None || InAir()) return;
    SetStandSize();
    if (pose == HeroPose::Standing) {
        iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
        animFrame = 1;
        facing = d;
        iMeshTextureSwap(bodySprite.mesh, walkTex[d][1]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
    } else if (d != facing) {
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
        animFrame = 1;
        facing = d;
        iMeshTextureSwap(bodySprite.mesh, walkTex[d][1]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
    }
    pose = HeroPose::Walking;
}

void THero::EnterAir(Facing d) {
    if (Attacking()) return;
    EngineHandle shown = 0;
    if (InAir()) {
        shown = jumpTex[facing][Pic(animFrame, 2)];
        animFrame = IsFalling() ? 2 : 1;
    } else {
        shown = pose == HeroPose::Walking ? walkTex[facing][Pic(animFrame, 4)] : standTex[facing];
        animFrame = 1;
    }
    iMeshTextureSwap(bodySprite.mesh, shown);
    iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
    facing = d;
    iMeshTextureSwap(bodySprite.mesh, jumpTex[d][animFrame]);
    iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
}

void THero::StopWalking() {
    iSoundStop(stepSound, 0);
    iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
    animFrame = 1;
    pose = HeroPose::Standing;
    iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
}

bool THero::BlockedAt(double dx, double dy) const {
    const CollisionBox moved = BoxAround(x + dx, y + dy, halfWidth, halfHeight);
    for (const auto& platform : world->Platforms())
        if (BoxesOverlap(moved, platform->Box())) return true;
    return false;
}

void THero::StepRight() {
    if (facing != 1) return;
    if (x < 0) {
        x += kStep;
        Place();
    } else if (scrollSteps < kScrollLimit) {
        world->ScrollWorld();
    } else {
        x += kStep;  // placed by the next Place
    }
}

void THero::StepLeft() {
    if (facing != 0) return;
    if (x > kLeftEdge) {
        x -= kStep;
        Place();
    }
}

void THero::Steps(bool guarded) {
    for (int i = 0; i < kStepsPerFrame; ++i)
        if (!guarded || !BlockedAt(kStep, 0)) StepRight();
    for (int i = 0; i < kStepsPerFrame; ++i)
        if (!guarded || !BlockedAt(-kStep, 0)) StepLeft();
}

void THero::WalkingStep() {
    const std::uint32_t now = GameTicks();
    if (now - lastDustTick > 50) {
        lastDustTick = now;
        if (ParticleSlot* slot = FirstFreeSlot(&dustPuffs[1], kDustPuffs)) {
            bool puff = true;
            if (y < -7) {
                const int side = 1 - 2 * Random(2);
                const int spread = Random(30);
                slot->x = x + side * spread / 25.0;
            } else {
                // On a platform only while his centre is over it.
                const bool known =
                    supportPlatform >= 0 && supportPlatform < static_cast<std::int32_t>(world->Platforms().size());
                const TPlatform* p = known ? world->Platforms()[supportPlatform].get() : nullptr;
                if (p == nullptr || x >= p->x + p->halfWidth || x <= p->x - p->halfWidth) {
                    puff = false;
                } else {
                    slot->x = x;
                }
            }
            if (puff) {
                slot->y = y - 2.6;
                slot->life = 0.5;
                iParticleLifeTimeSet(slot->system, 0.3f);
            }
        }
    }

    Steps(true);

    if (now - lastStepSoundTick > 150) {
        lastStepSoundTick = now;
        PlayEffectAt(stepSound, x);
    }
    if (now - lastAnimTick > 100) {
        lastAnimTick = now;
        const std::int32_t next = animFrame >= 4 ? 1 : animFrame + 1;
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
        animFrame = next;
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
    }
}

void THero::RisingStep(const HeroInput& input) {
    trailGravity.x = static_cast<float>(x * 4.4 / 16);
    trailGravity.y = static_cast<float>(y * 4.4 / 16 - 0.3);
    iParticleGravitySet(trailSystem, &trailGravity);
    // Half a unit behind him.
    const Vec3 trailAt{static_cast<float>((x - (2 * facing - 1) * 0.5) * 5.5 / 16),
                       static_cast<float>(y * 5.5 / 16), 0};
    iParticleEmitterLocationSet(trailEmitter, &trailAt);

    if (jumpCounter >= 29) {
        pose = HeroPose::Falling;
        EnterAir(facing);
        return;
    }
    y += JumpStep(jumpCounter);
    ++jumpCounter;
    Place();

    if (input.down) {
        pose = HeroPose::Falling;
        EnterAir(facing);
    }
    if (input.left || input.right) {
        const int turn = ArrowDirection(input);
        if (turn >= 0) EnterAir(static_cast<Facing>(turn));
        // Rising, he passes through platforms sideways.
        Steps(false);
    }
}

void THero::FallingStep(const HeroInput& input) {
    --jumpCounter;
    const double step = JumpStep(jumpCounter);

    if (input.left || input.right) {
        const int turn = ArrowDirection(input);
        if (turn >= 0) EnterAir(static_cast<Facing>(turn));
        Steps(true);
    }

    const CollisionBox own = Box();
    CollisionBox lowered = own;
    lowered.top -= step;
    lowered.bottom -= step;
    const TPlatform* hit = nullptr;
    std::int32_t hitIndex = 0;
    for (std::size_t i = 0; i < world->Platforms().size(); ++i) {
        if (BoxesOverlap(lowered, world->Platforms()[i]->Box())) {
            hit = world->Platforms()[i].get();
            hitIndex = static_cast<std::int32_t>(i);
            break;
        }
    }
    // Only a platform whose top he is already below catches him: one he
    // meets from above he first sinks into for a frame.
    if (hit != nullptr && hit->y + hit->halfHeight > y - halfHeight) {
        supportPlatform = hitIndex;
        y = hit->y + hit->halfHeight + halfHeight + kLanding;
        Land();
        if (ParticleSlot* slot = FirstFreeSlot(&dustPuffs[1], kDustPuffs)) {
            slot->x = x;
            slot->y = y - 2.6;
            slot->life = 0.5;
        }
    } else {
        y -= step;
        Place();
    }

    if (y < kGroundY) {
        y = kGroundY;
        Land();
        if (!Attacking()) SetStandSize();
        // Five puffs spread under his feet: with slots 1 to 5 free they lie
        // 0.4, 0.2, 0, -0.2 and -0.4 units from him.
        for (int i = 0; i < 5; ++i) {
            ParticleSlot* slot = FirstFreeSlot(&dustPuffs[1], kDustPuffs);
            if (slot == nullptr) break;
            const int m = static_cast<int>(slot - &dustPuffs[0]);
            slot->x = x - (m - 3) / 5.0;
            slot->y = y - 2.6;
            slot->life = 0.5;
        }
    }
}

// Coming to rest on a platform or the ground: the standing picture unless an
// attack shows its own, the step sound.
void THero::Land() {
    if (!Attacking()) {
        iMeshTextureSwap(bodySprite.mesh, jumpTex[facing][Pic(animFrame, 2)]);
        animFrame = 1;
        iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
    }
    pose = HeroPose::Standing;
    jumpCounter = 0;
    Place();
    RestartEffectAt(stepSound, x);
}
