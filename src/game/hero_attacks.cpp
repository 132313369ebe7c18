// The hero's two weapons, the cord and the thrown missiles, and the other
// way round: an enemy's blow, the hit picture, the dying pictures and the
// hand-over to the game's death sequence.
#include "common/sound_effects.h"
#include "game/enemy.h"
#include "game/hero.h"
#include "game/hero_world.h"
#include "game/game_clock.h"

namespace {

bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t ms) { return now - since > ms; }

}  // namespace

void THero::StartCordStrike() {
    if (overlay != HeroOverlay::None) return;
    StartAttack();
    missileAttack = false;
    RestartEffectAt(cordSound, x);
    cordStrike = true;
}

void THero::StartThrow() {
    if (overlay != HeroOverlay::None || world->GetAmmo() <= 0) return;
    StartAttack();
    missileAttack = true;
    RestartEffectAt(throwSound, x);
    cordStrike = false;
}

void THero::StartAttack() {
    if (pose == HeroPose::Walking) StopWalking();
    const EngineHandle shown = Upright() ? standTex[facing] : jumpTex[facing][animFrame];
    ReplacePicture(bodySprite.mesh, shown, attackTex[facing][1]);
    animFrame = 1;
    overlay = HeroOverlay::Attacking;
    lastAnimTick = GameTicks();
    SetAttackSize();
}

void THero::AttackStep() {
    const std::uint32_t now = GameTicks();
    if (!Elapsed(now, lastAnimTick, 100)) return;
    lastAnimTick = now;

    if (animFrame < 2) {
        ReplacePicture(bodySprite.mesh, attackTex[facing][animFrame], attackTex[facing][animFrame + 1]);
        ++animFrame;
        if (!missileAttack) cordSprite.Show();
        return;
    }
    if (missileAttack) {
        LaunchMissile();
        // The rest of a throw runs the cord's steps on the hidden cord.
        missileAttack = false;
        return;
    }

    const bool strong = world->StrongCord();
    const std::int32_t last = strong ? 4 : 2;
    const std::int32_t first = strong ? 3 : 1;
    if (cordFrame < last) {
        ReplacePicture(cordSprite.mesh, cordTex[facing][cordFrame], cordTex[facing][cordFrame + 1]);
        ++cordFrame;
    } else {
        if (cordStrike) CordHitTest();
        cordSprite.Hide();
        ReplacePicture(cordSprite.mesh, cordTex[facing][cordFrame], cordTex[facing][first]);
        cordFrame = first;
        overlay = HeroOverlay::None;
        if (Upright()) {
            ReplacePicture(bodySprite.mesh, attackTex[facing][animFrame], standTex[facing]);
            animFrame = 1;
            SetStandSize();
        } else {
            const std::int32_t air = pose == HeroPose::Jumping ? 1 : 2;
            ReplacePicture(bodySprite.mesh, attackTex[facing][animFrame], jumpTex[facing][air]);
            animFrame = air;
            SetAirSize();
        }
    }
    if (cordStrike) {
        // Sparks at the cord's tip; the slot emits from the next frame on.
        if (ParticleSlot* spark = FirstFreeSlot(&cordSparks[1], kCordSparks)) {
            spark->x = facing == 0 ? x - 5.6 : x + 5.6;
            spark->y = y + 0.2;
            spark->life = 0.1;
        }
    }
}

void THero::LaunchMissile() {
    if (world->GetAmmo() <= 0) return;
    world->SetAmmo(world->GetAmmo() - 1);
    // With every missile still flying the unit is spent all the same.
    for (int slot = 1; slot <= kMissiles; ++slot) {
        THeroMissile& missile = missiles[slot];
        if (!missile.idle) continue;
        missile.Launch(facing, facing == 0 ? x - 1.3 : x + 1.3, y + 0.3);
        return;
    }
}

void THero::CordHitTest() {
    const CollisionBox cord = facing == 1 ? CollisionBox{y + 0.8, x + 4, y - 0.4, x + 4.8}
                                          : CollisionBox{y + 0.8, x - 4.8, y - 0.4, x - 4};
    for (auto& enemy : world->Enemies()) {
        if (enemy->Fallen()) continue;
        if (!BoxesOverlap(cord, enemy->Box())) continue;
        enemy->Hit(world->StrongCord() ? 2 : 1);
        RestartEffectAt(enemy->stakeHitSound, enemy->x);
        return;  // one enemy a strike
    }
}

void THero::TakeHit(std::int32_t amount) {
    if (amount <= 0) return;
    if (!Hurt()) {
        iMeshTextureSwap(bodySprite.mesh, CurrentPicture());
        animFrame = 1;
        // A blow ends a strike and stops a walk where he is.
        overlay = HeroOverlay::Hurt;
        if (pose == HeroPose::Walking) pose = HeroPose::Standing;
        iMeshHide(cordSprite.mesh);
        iMeshTextureSwap(bodySprite.mesh, hurtTex[facing][1]);
        lastAnimTick = GameTicks();
        SetHurtSize();
        RestartEffectAt(damageSound, x);
    }
    // Every blow costs one point, also while the hit picture still shows.
    const std::int32_t health = world->GetHealth();
    if (health <= 1) {
        world->SetHealth(0);
        RestartEffectAt(dieSound, x);
    } else {
        world->SetHealthShown(health - 1);
    }
}

void THero::HurtStep() {
    const std::uint32_t now = GameTicks();
    if (world->GetHealth() > 0) {
        if (!Elapsed(now, lastAnimTick, 100)) return;
        // Back to the air or the standing picture; the body keeps the hurt
        // size until a later step sizes it.
        iMeshTextureSwap(bodySprite.mesh, hurtTex[facing][animFrame]);
        if (InAir()) {
            animFrame = pose == HeroPose::Jumping ? 1 : 2;
            iMeshTextureSwap(bodySprite.mesh, jumpTex[facing][animFrame]);
        } else {
            animFrame = 1;
            iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
        }
        overlay = HeroOverlay::None;
        return;
    }
    // Dying: four pictures 150 ms apart, then the death sequence.
    if (!Elapsed(now, lastAnimTick, 150)) return;
    SetDyingSize();
    lastAnimTick = now;
    if (animFrame < 4) {
        ReplacePicture(bodySprite.mesh, hurtTex[facing][animFrame], hurtTex[facing][animFrame + 1]);
        ++animFrame;
    } else {
        world->HeroDied();
    }
}

void THero::GiveStrongCord() {
    ReplacePicture(cordSprite.mesh, cordTex[facing][cordFrame], cordTex[facing][3]);
    cordFrame = 3;
}

void THero::EndStrongCord() {
    ReplacePicture(cordSprite.mesh, cordTex[facing][cordFrame], cordTex[facing][1]);
    cordFrame = 1;
}
