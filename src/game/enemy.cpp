#include "game/enemy.h"

#include <cmath>

#include "common/random.h"
#include "game/game.h"
#include "game/particle_pool.h"
#include "storage/player_files.h"

namespace {

void PlayOnce(EngineHandle sound) {
    if (settings.soundOn) iSoundPlay(sound, 0);
}

// Ticks are compared by unsigned difference, so the wrap of the 32-bit
// millisecond count after 49 days changes nothing.
bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t ms) { return now - since > ms; }

}  // namespace

std::uint32_t AttackCooldown(std::int32_t level) {
    if (level < 5) return 500;
    return static_cast<std::uint32_t>(std::trunc(750.0 / level + 300.0));
}

void TEnemy::MakeTextures() {
    const EnemyKindData& d = Data();
    const PackEntryData* frames = Frames();
    int entry = 0;
    auto make = [&](EngineHandle (&table)[kMaxPictures + 1], int count) {
        for (int n = 1; n <= count; ++n, ++entry)
            table[n] = iTextureCreateFromMemory(frames[entry].data.get(), frames[entry].size,
                                                d.textureIdBase + entry);
    };
    for (int f = 0; f < 2; ++f) {
        make(moveTex[f], d.movePictures);
        make(attackTex[f], d.attackPictures);
        make(deathTex[f], d.deathPictures);
    }
}

void TEnemy::CreateSounds() {
    const EnemyKindData& d = Data();
    stepSound = iSoundCreate("sound/monster_step.wav", 0);
    stakeHitSound = iSoundCreate("sound/kol_hit.wav", 0);
    attackSound = iSoundCreate(d.attackSound, 0);
    deathSound = iSoundCreate(d.deathSound, 0);
}

void TEnemy::Init() {
    const EnemyKindData& d = Data();
    sprite.CreateEmpty(16);
    MakeTextures();
    SetMoveSize();
    frame = 1;
    facing = static_cast<std::uint8_t>(Random(2));
    moving = true;
    iMeshTextureSwap(sprite.mesh, moveTex[facing][1]);
    halfHeight = d.halfHeight;
    halfWidth = d.halfWidth;
    hitPoints = d.hitPoints;
    CreateSounds();
}

EngineHandle TEnemy::ShownPicture() const {
    if (moving) return moveTex[facing][frame];
    if (attacking) return attackTex[facing][frame];
    if (dying) return deathTex[facing][frame];
    return 0;
}

void TEnemy::Restore() {
    sprite.CreateEmpty(16);
    MakeTextures();
    // The moving size whatever the state, as when the enemy was made.
    SetMoveSize();
    if (const EngineHandle picture = ShownPicture()) iMeshTextureSwap(sprite.mesh, picture);
    CreateSounds();
}

void TEnemy::Release() {
    sprite.Release();
    for (int f = 0; f < 2; ++f)
        for (int n = 1; n <= kMaxPictures; ++n)
            for (EngineHandle* t : {&moveTex[f][n], &attackTex[f][n], &deathTex[f][n]}) {
                if (*t) iTextureDestroy(*t);
                *t = 0;
            }
    for (EngineHandle* s : {&stepSound, &stakeHitSound, &attackSound, &deathSound}) {
        iSoundDestroy(*s);
        *s = 0;
    }
}

void TEnemy::Place() { PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y)); }

void TEnemy::SetMoveSize() { ScaleMesh(sprite.mesh, Data().moveSize.width, Data().moveSize.height); }
void TEnemy::SetAttackSize() {
    ScaleMesh(sprite.mesh, Data().attackSize.width, Data().attackSize.height);
}
void TEnemy::SetDeathSize() {
    ScaleMesh(sprite.mesh, Data().deathSize.width, Data().deathSize.height);
}

const char* TEnemy::StateName() const {
    if (dead) return "dead";
    if (dying) return "dying";
    if (attacking) return "attacking";
    return "moving";
}

void TEnemy::Hit(std::int32_t damage) {
    if (hitPoints >= damage + 1) {
        hitPoints -= damage;
        return;
    }
    if (dying || dead) return;
    const std::uint32_t now = plat::TickCount();
    const EngineHandle shown = ShownPicture();
    iMeshTextureSwap(sprite.mesh, shown);
    frame = 1;
    moving = false;
    attacking = false;
    frameTick = now;
    iMeshTextureSwap(sprite.mesh, deathTex[facing][1]);
    PlayOnce(deathSound);
    game.AddScore(Data().points);
    dying = true;
    SetDeathSize();
}

ParticleSlot* TEnemy::Particles(int& count) const {
    count = 0;
    return nullptr;
}

void TEnemy::AimParticle(ParticleSlot&) const {}

CollisionBox TEnemy::AttackStartBox() const {
    // Shifted 0.4 to the left whichever way the enemy faces.
    return CollisionBox{y + halfHeight, x - halfWidth - 0.4, y - halfHeight, x + halfWidth - 0.4};
}

void TEnemy::MoveExtra(std::uint32_t now) {
    if (!Elapsed(now, stepTick, 150)) return;
    stepTick = now;
    if (std::fabs(x) < 16) PlayOnce(stepSound);
}

void TEnemy::Update() {
    if (dead) return;
    const std::uint32_t now = plat::TickCount();
    if (dying) {
        DyingStep(now);
    } else if (moving) {
        MovingStep(now);
    } else if (attacking) {
        AttackingStep(now);
    }
}

void TEnemy::DyingStep(std::uint32_t now) {
    if (!Elapsed(now, frameTick, 100)) return;
    // The last picture shows for its time too before the body lies dead.
    if (frame < Data().deathPictures) {
        frameTick = now;
        ReplacePicture(sprite.mesh, deathTex[facing][frame], deathTex[facing][frame + 1]);
        ++frame;
    } else {
        dying = false;
        dead = true;
    }
}

void TEnemy::MovingStep(std::uint32_t now) {
    const EnemyKindData& d = Data();
    // Particles: one slot at most every 50 ms, only on screen.
    int poolSize = 0;
    if (ParticleSlot* pool = Particles(poolSize); pool && Elapsed(now, dripTick, 50)) {
        dripTick = now;
        if (std::fabs(x) < 16) {
            if (ParticleSlot* slot = FirstFreeSlot(pool, poolSize)) {
                AimParticle(*slot);
                iParticleLifeTimeSet(slot->system, 0.1f);
            }
        }
    }

    MoveExtra(now);

    // Patrol: a leg of 200 steps (the first of 100), then a turn.
    if (std::abs(patrol) < 100) {
        patrol += facing == 0 ? -1 : 1;
    } else {
        const EngineHandle shown = moveTex[facing][frame];
        if (patrol > 0) {
            patrol = 99;
            facing = 0;
        } else {
            patrol = -99;
            facing = 1;
        }
        frame = 1;
        ReplacePicture(sprite.mesh, shown, moveTex[facing][1]);
    }

    x += facing == 0 ? -0.133 : 0.133;
    Place();

    if (d.movePictures > 1 && Elapsed(now, frameTick, 100)) {
        frameTick = now;
        const std::int32_t next = frame % d.movePictures + 1;
        ReplacePicture(sprite.mesh, moveTex[facing][frame], moveTex[facing][next]);
        frame = next;
    }

    if (BoxesOverlap(AttackStartBox(), game.hero.Box()) &&
        Elapsed(now, attackTick, AttackCooldown(game.GetLevel()))) {
        attackTick = now;
        PlayOnce(attackSound);
        attacking = true;
        moving = false;
        ReplacePicture(sprite.mesh, moveTex[facing][frame], attackTex[facing][1]);
        frame = 1;
        SetAttackSize();
        frameTick = now;
    }
}

void TEnemy::AttackingStep(std::uint32_t now) {
    if (!Elapsed(now, frameTick, 100)) return;
    frameTick = now;
    iMeshTextureSwap(sprite.mesh, attackTex[facing][frame]);
    ++frame;
    if (frame == 2) {
        iMeshTextureSwap(sprite.mesh, attackTex[facing][2]);
        return;
    }
    // The strike: it lands only if the hero is still there.
    if (BoxesOverlap(Box(), game.hero.Box())) game.hero.TakeHit(1);
    attacking = false;
    moving = true;
    frame = 1;
    iMeshTextureSwap(sprite.mesh, moveTex[facing][1]);
    SetMoveSize();
}
