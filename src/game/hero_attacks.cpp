// The hero's two weapons, the cord and the thrown missiles, and the other
// way round: an enemy's blow, the hit picture, the dying pictures and the
// hand-over to the game's death sequence.
#include "game/game.h"
#include "storage/player_files.h"

namespace {

void PlayNow(EngineHandle sound) {
    if (settings.soundOn) iSoundPlayNow(sound, 0);
}

bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t ms) { return now - since > ms; }

}  // namespace

void THero::StartCordStrike() {
    if (attacking) return;
    StartAttack();
    missileAttack = false;
    PlayNow(cordSound);
    cordStrike = true;
}

void THero::StartThrow() {
    if (attacking || game.GetAmmo() <= 0) return;
    StartAttack();
    missileAttack = true;
    PlayNow(throwSound);
    cordStrike = false;
}

void THero::StartAttack() {
    if (walking) StopWalking();
    if (standing) {
        ReplacePicture(bodySprite.mesh, standTex[facing], attackTex[facing][1]);
        animFrame = 1;
    } else if (jumping || falling) {
        ReplacePicture(bodySprite.mesh, jumpTex[facing][animFrame], attackTex[facing][1]);
        animFrame = 1;
    }
    attacking = true;
    lastAnimTick = plat::TickCount();
    SetAttackSize();
}

void THero::AttackStep() {
    const std::uint32_t now = plat::TickCount();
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

    const bool strong = game.strongWeapon;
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
        attacking = false;
        if (standing) {
            ReplacePicture(bodySprite.mesh, attackTex[facing][animFrame], standTex[facing]);
            animFrame = 1;
            SetStandSize();
        } else if (jumping || falling) {
            const std::int32_t air = jumping ? 1 : 2;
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
    if (game.GetAmmo() <= 0) return;
    game.SetAmmo(game.GetAmmo() - 1);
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
    for (auto& enemy : game.enemies) {
        if (enemy->dying || enemy->dead) continue;
        if (!BoxesOverlap(cord, enemy->Box())) continue;
        enemy->Hit(game.strongWeapon ? 2 : 1);
        PlayNow(enemy->stakeHitSound);
        return;  // one enemy a strike
    }
}

void THero::TakeHit(std::int32_t amount) {
    if (amount <= 0) return;
    if (!hurt) {
        iMeshTextureSwap(bodySprite.mesh, CurrentPicture());
        animFrame = 1;
        hurt = true;
        attacking = false;
        walking = false;
        iMeshHide(cordSprite.mesh);
        iMeshTextureSwap(bodySprite.mesh, hurtTex[facing][1]);
        lastAnimTick = plat::TickCount();
        SetHurtSize();
        PlayNow(damageSound);
    }
    // Every blow costs one point, also while the hit picture still shows.
    const std::int32_t health = game.GetHealth();
    if (health <= 1) {
        game.SetHealth(0);
        PlayNow(dieSound);
    } else {
        game.ChangeHealthPicture(health, health - 1);
        game.SetHealth(health - 1);
    }
}

void THero::HurtStep() {
    const std::uint32_t now = plat::TickCount();
    if (game.GetHealth() > 0) {
        if (!Elapsed(now, lastAnimTick, 100)) return;
        // Back to the air or the standing picture; the body keeps the hurt
        // size until a later step sizes it.
        iMeshTextureSwap(bodySprite.mesh, hurtTex[facing][animFrame]);
        if (jumping || falling) {
            animFrame = jumping ? 1 : 2;
            iMeshTextureSwap(bodySprite.mesh, jumpTex[facing][animFrame]);
        } else {
            animFrame = 1;
            standing = true;
            iMeshTextureSwap(bodySprite.mesh, standTex[facing]);
        }
        hurt = false;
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
        game.dimmer.Show();
        game.deathTimer = 1.0;
    }
}
