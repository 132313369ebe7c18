// The hero's frame: keys, walking, the jump curve, falling and landing, the
// dust at his feet, and the world scroll that carries the level past him
// once he has reached the middle of the screen.
#include <cstdint>

#include "common/random.h"
#include "engine/keys.h"
#include "game/game.h"
#include "impact/impact.h"
#include "platform/platform.h"
#include "storage/player_files.h"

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

bool Held(int key) { return iKeyDown(key) != 0; }
bool Pressed(int key) { return iKeyClick(key) != 0; }
bool SoundOn() { return settings.soundOn != 0; }

// One frame of a slot that is alive: it ages and emits where it stands.
void EmitSlot(ParticleSlot& slot) {
    if (slot.life <= 0) return;
    slot.life -= 0.013;
    AimSlot(slot);
    iParticleEmitterEmit(slot.emitter, 10.0f, 1);
}

// Which way the arrows turn him: 0 left, 1 right, -1 neither or both.
int ArrowDirection() {
    const bool left = Held(keys::Left), right = Held(keys::Right);
    if (left && !right) return 0;
    if (right && !left) return 1;
    return -1;
}

}  // namespace

void THero::Update() {
    Place();
    for (int s = 1; s <= kMissiles; ++s)
        if (!missiles[s].idle) missiles[s].Update();
    if (hurt) {
        HurtStep();
        return;
    }
    for (int s = 1; s <= kDustPuffs; ++s) EmitSlot(dustPuffs[s]);
    for (int s = 1; s <= kCordSparks; ++s) EmitSlot(cordSparks[s]);

    const bool right = Held(keys::Right), left = Held(keys::Left);
    const bool grounded = !jumping && !falling && !attacking;
    if (right && !left && grounded) Walk(1);
    if (left && !right && grounded) Walk(0);
    if (Pressed(keys::Up) && !falling && !jumping && !attacking) {
        EnterAir(facing);
        jumping = true;
        if (SoundOn()) iSoundPlayNow(jumpSound, 0);
    }
    if ((Pressed(keys::LeftCtrl) || Pressed(keys::RightCtrl)) && !attacking) StartCordStrike();
    if (Pressed(keys::Space) && !attacking && game.GetAmmo() > 0) StartThrow();
    if (!right && !left && walking && !jumping && !falling && !attacking) StopWalking();

    PickUpBonus(Box());

    bool supportLost = false;
    if (!falling && !jumping && y > -7.5) {
        CollisionBox own = Box();
        supportLost = true;
        for (const auto& platform : game.platforms) {
            CollisionBox raised = platform->Box();
            raised.top += kSupportReach;
            if (BoxesOverlap(own, raised)) {
                supportLost = false;
                break;
            }
        }
        if (supportLost) {
            EnterAir(facing);
            falling = true;
            jumping = false;
            EnterAir(facing);
            // Dust raised on the platform dies away quickly once he drops.
            for (int s = 1; s <= kDustPuffs; ++s)
                if (dustPuffs[s].y > kGroundY) iParticleLifeTimeSet(dustPuffs[s].system, 0.1f);
        }
    }
    if (!supportLost) {
        if (attacking) AttackStep();
        if (walking) WalkingStep();
    }
    if (jumping) RisingStep();
    if (falling) FallingStep();
}

void THero::Walk(std::uint8_t d) {
    if (attacking || hurt) return;
    SetStandSize();
    if (standing) {
        iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
        animFrame = 1;
        facing = d;
        iMeshTextureSwap(bodySprite.mesh, walkTex[d][1]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
        standing = false;
    } else if (walking && d != facing) {
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
        animFrame = 1;
        facing = d;
        iMeshTextureSwap(bodySprite.mesh, walkTex[d][1]);
        iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
    }
    walking = true;
}

void THero::EnterAir(std::uint8_t d) {
    if (attacking) return;
    EngineHandle shown = 0;
    if (jumping || falling) {
        shown = jumpTex[facing][Pic(animFrame, 2)];
        animFrame = falling ? 2 : 1;
    } else if (walking) {
        shown = walkTex[facing][Pic(animFrame, 4)];
        walking = false;
        animFrame = 1;
    } else if (standing) {
        shown = standTex[facing];
        standing = false;
        animFrame = 1;
    } else {
        walking = false;
        return;
    }
    iMeshTextureSwap(bodySprite.mesh, shown);
    iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pic(cordFrame, 4)]);
    facing = d;
    iMeshTextureSwap(bodySprite.mesh, jumpTex[d][animFrame]);
    iMeshTextureSwap(cordSprite.mesh, cordTex[d][Pic(cordFrame, 4)]);
    walking = false;
}

void THero::StopWalking() {
    iSoundStop(stepSound, 0);
    iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
    animFrame = 1;
    walking = false;
    standing = true;
    iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
}

bool THero::BlockedAt(double dx, double dy) const {
    const CollisionBox moved = BoxAround(x + dx, y + dy, halfWidth, halfHeight);
    for (const auto& platform : game.platforms)
        if (BoxesOverlap(moved, platform->Box())) return true;
    return false;
}

void THero::ScrollWorld() {
    ++scrollSteps;
    const double scale = MovementScale();

    const float d = static_cast<float>(-0.8 * scale);
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = game.backgrounds[n].mesh;
        PlaceMesh(mesh, MeshCentreX(mesh) + d, MeshCentreY(mesh));
    }
    // Four panels 797 apart make an endless band: one far enough off to the
    // left joins on behind the one before it.
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = game.backgrounds[n].mesh;
        if (MeshCentreX(mesh) < -800) {
            const EngineHandle previous = game.backgrounds[n == 1 ? 4 : n - 1].mesh;
            PlaceMesh(mesh, MeshCentreX(previous) + 797, MeshCentreY(previous));
        }
    }
    for (int n = 1; n <= 4; ++n) game.backgroundCentreX[n] = MeshCentreX(game.backgrounds[n].mesh);

    const double o = -0.05 * scale;
    auto shiftAll = [o](auto& objects) {
        for (auto& object : objects) {
            object->x += o;
            object->Place();
        }
    };
    shiftAll(game.enemies);
    shiftAll(game.platforms);
    shiftAll(game.bonuses);
    shiftAll(game.graves);
    for (int s = 1; s <= kDustPuffs; ++s) dustPuffs[s].x += o;
    for (int s = 1; s <= kCordSparks; ++s) cordSparks[s].x += o;
    ShiftEnemyParticles(o);
}

void THero::StepRight() {
    if (facing != 1) return;
    if (x < 0) {
        x += kStep;
        Place();
    } else if (scrollSteps < kScrollLimit) {
        ScrollWorld();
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
    const std::uint32_t now = plat::TickCount();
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
                    supportPlatform >= 0 && supportPlatform < static_cast<std::int32_t>(game.platforms.size());
                const TPlatform* p = known ? game.platforms[supportPlatform].get() : nullptr;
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
        if (SoundOn()) iSoundPlay(stepSound, 0);
    }
    if (now - lastAnimTick > 100) {
        lastAnimTick = now;
        const std::int32_t next = animFrame >= 4 ? 1 : animFrame + 1;
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
        animFrame = next;
        iMeshTextureSwap(bodySprite.mesh, walkTex[facing][Pic(animFrame, 4)]);
    }
}

void THero::RisingStep() {
    trailGravity.x = static_cast<float>(x * 4.4 / 16);
    trailGravity.y = static_cast<float>(y * 4.4 / 16 - 0.3);
    iParticleGravitySet(trailSystem, &trailGravity);
    // Half a unit behind him.
    const Vec3 trailAt{static_cast<float>((x - (2 * facing - 1) * 0.5) * 5.5 / 16),
                       static_cast<float>(y * 5.5 / 16), 0};
    iParticleEmitterLocationSet(trailEmitter, &trailAt);

    if (jumpCounter >= 29) {
        jumping = false;
        falling = true;
        EnterAir(facing);
        return;
    }
    y += JumpStep(jumpCounter);
    ++jumpCounter;
    Place();

    if (Held(keys::Down)) {
        jumping = false;
        falling = true;
        EnterAir(facing);
    }
    const bool left = Held(keys::Left), right = Held(keys::Right);
    if (left || right) {
        const int turn = ArrowDirection();
        if (turn >= 0) EnterAir(static_cast<std::uint8_t>(turn));
        // Rising, he passes through platforms sideways.
        Steps(false);
    }
}

void THero::FallingStep() {
    jumping = false;
    --jumpCounter;
    const double step = JumpStep(jumpCounter);

    if (Held(keys::Left) || Held(keys::Right)) {
        const int turn = ArrowDirection();
        if (turn >= 0) EnterAir(static_cast<std::uint8_t>(turn));
        Steps(true);
    }

    const CollisionBox own = Box();
    CollisionBox lowered = own;
    lowered.top -= step;
    lowered.bottom -= step;
    const TPlatform* hit = nullptr;
    std::int32_t hitIndex = 0;
    for (std::size_t i = 0; i < game.platforms.size(); ++i) {
        if (BoxesOverlap(lowered, game.platforms[i]->Box())) {
            hit = game.platforms[i].get();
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
        if (!attacking) SetStandSize();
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
    if (!attacking) {
        iMeshTextureSwap(bodySprite.mesh, jumpTex[facing][Pic(animFrame, 2)]);
        animFrame = 1;
        iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
    }
    falling = false;
    standing = true;
    jumpCounter = 0;
    Place();
    if (SoundOn()) iSoundPlayNow(stepSound, 0);
}
