/*
 * Runs one enemy of a level as a small state machine: it patrols, strikes when the hero is near,
 * and falls when its hit points run out. Update reads the game clock once and passes it to the
 * step of the present state; Hit can turn the enemy to dying between updates. State, facing and
 * frame together name the picture on the quad, so they have to change along with it.
 * ReadEnemyFrames must have filled the kind's pictures before Init or Restore makes textures from
 * them.
 */
#include "game/enemy.h"

#include <cmath>

#include "common/random.h"
#include "common/sound_effects.h"
#include "game/game_clock.h"
#include "game/hero.h"
#include "game/hero_world.h"
#include "game/layers.h"
#include "game/particle_pool.h"

namespace {

// Ticks are compared by unsigned difference, so the wrap of the 32-bit
// millisecond count after 49 days changes nothing.
bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t ms) { return now - since > ms; }

}  // namespace

// The blocks stay with the kind, so each enemy of it, and each Restore, makes its textures without
// reading the pack again.
void ReadEnemyFrames(const EnemyKindData& kind) {
    for (int e = 0; e < EnemyPackEntries(kind); ++e)
        ReadPackEntry(kind.pack, static_cast<std::uint16_t>(e), kind.frames[e]);
}

std::uint32_t AttackCooldown(std::int32_t level) {
    // Also keeps level 0 away from the division. Level 5 gives 150 + 300 = 450 ms, level 10 gives
    // 375, and the wait never falls below 300 for higher levels.
    if (level < 5) return 500;
    return static_cast<std::uint32_t>(std::trunc(750.0 / level + 300.0));
}

void TEnemy::MakeTextures() {
    const EnemyKindData& d = Data();
    const PackEntryData* frames = d.frames;
    int entry = 0;
    // The entry counter runs on through all six calls, so the pack must hold the move, attack and
    // death pictures of facing 0, then the same for facing 1. Slot 0 of each table is not filled,
    // as frames count from 1.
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
    sprite.CreateEmpty(layer::Objects);
    MakeTextures();
    SetMoveSize();
    frame = 1;
    // This draws from the generator a game's replay depends on: one draw more or less here shifts
    // all that follow.
    facing = static_cast<Facing>(Random(2));
    state = EnemyState::Moving;
    iMeshTextureSwap(sprite.mesh, moveTex[facing][1]);
    halfHeight = d.halfHeight;
    halfWidth = d.halfWidth;
    hitPoints = d.hitPoints;
    CreateSounds();
}

EngineHandle TEnemy::ShownPicture() const {
    switch (state) {
        case EnemyState::Moving: return moveTex[facing][frame];
        case EnemyState::Attacking: return attackTex[facing][frame];
        case EnemyState::Dying: return deathTex[facing][frame];
        default: return 0;
    }
}

void TEnemy::Restore() {
    sprite.CreateEmpty(layer::Objects);
    MakeTextures();
    // The moving size whatever the state, as when the enemy was made.
    SetMoveSize();
    // A dead enemy has no picture, so its new quad stays empty. State, frame and patrol are left
    // as they were, and the enemy goes on from there.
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

void TEnemy::Place() { PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y)); }

void TEnemy::SetMoveSize() { ScaleMesh(sprite.mesh, Data().moveSize.width, Data().moveSize.height); }
void TEnemy::SetAttackSize() {
    ScaleMesh(sprite.mesh, Data().attackSize.width, Data().attackSize.height);
}
void TEnemy::SetDeathSize() {
    ScaleMesh(sprite.mesh, Data().deathSize.width, Data().deathSize.height);
}

const char* TEnemy::StateName() const {
    switch (state) {
        case EnemyState::Dead: return "dead";
        case EnemyState::Dying: return "dying";
        case EnemyState::Attacking: return "attacking";
        default: return "moving";
    }
}

void TEnemy::Hit(std::int32_t damage) {
    // With 3 hit points and damage 1, two blows leave 1 and the third fells. The fatal blow does
    // not lower hitPoints, so a later blow can get past this test again; the Fallen check below
    // then keeps the points from being added twice.
    if (hitPoints >= damage + 1) {
        hitPoints -= damage;
        return;
    }
    if (Fallen()) return;
    const std::uint32_t now = GameTicks();
    // Looked up before frame and state change, while they still name the picture on the quad.
    const EngineHandle shown = ShownPicture();
    iMeshTextureSwap(sprite.mesh, shown);
    frame = 1;
    frameTick = now;
    iMeshTextureSwap(sprite.mesh, deathTex[facing][1]);
    PlayEffectAt(deathSound, x);
    context->AddScore(Data().points);
    state = EnemyState::Dying;
    SetDeathSize();
}

ParticleSlot* TEnemy::Particles(int& count) const {
    // Without a pool MovingStep skips its particle part and does not come to AimParticle.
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
    // The beat goes on off screen as well; only the sound is left out there.
    stepTick = now;
    if (std::fabs(x) < 16) PlayEffectAt(stepSound, x);
}

void TEnemy::Update() {
    if (state == EnemyState::Dead) return;
    const std::uint32_t now = GameTicks();
    switch (state) {
        case EnemyState::Dying: DyingStep(now); break;
        case EnemyState::Moving: MovingStep(now); break;
        case EnemyState::Attacking: AttackingStep(now); break;
        default: break;
    }
}

// Hit has already shown picture 1. With four death pictures, three steps bring on 2 to 4 and a
// fourth ends in Dead, each after more than 100 ms.
void TEnemy::DyingStep(std::uint32_t now) {
    if (!Elapsed(now, frameTick, 100)) return;
    // The last picture shows for its time too before the body lies dead.
    if (frame < Data().deathPictures) {
        frameTick = now;
        ReplacePicture(sprite.mesh, deathTex[facing][frame], deathTex[facing][frame + 1]);
        ++frame;
    } else {
        state = EnemyState::Dead;
    }
}

void TEnemy::MovingStep(std::uint32_t now) {
    const EnemyKindData& d = Data();
    // Particles: one slot at most every 50 ms, only on screen.
    int poolSize = 0;
    if (ParticleSlot* pool = Particles(poolSize); pool && Elapsed(now, dripTick, 50)) {
        // Taken before the screen and slot checks, so a full pool is not searched again until
        // another 50 ms have passed.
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
            // One inside the limit, or the next step would turn again. The turning step already
            // moves the new way, and 199 more lead from 99 to -100, so a leg of 200 steps covers
            // 26.6 world units.
            patrol = 99;
            facing = FacingLeft;
        } else {
            patrol = -99;
            facing = FacingRight;
        }
        frame = 1;
        ReplacePicture(sprite.mesh, shown, moveTex[facing][1]);
    }

    x += facing == 0 ? -0.133 : 0.133;
    Place();

    if (d.movePictures > 1 && Elapsed(now, frameTick, 100)) {
        frameTick = now;
        // Wraps from the last picture to the first: with four pictures, 3 gives 4 and 4 gives 1.
        const std::int32_t next = frame % d.movePictures + 1;
        ReplacePicture(sprite.mesh, moveTex[facing][frame], moveTex[facing][next]);
        frame = next;
    }

    // Tested after the patrol and the animation, so facing and frame are those of the picture to
    // be replaced. The cooldown counts from the start of the last attack, not from its strike.
    if (BoxesOverlap(AttackStartBox(), context->HeroBox()) &&
        Elapsed(now, attackTick, AttackCooldown(context->GetLevel()))) {
        attackTick = now;
        PlayEffectAt(attackSound, x);
        state = EnemyState::Attacking;
        ReplacePicture(sprite.mesh, moveTex[facing][frame], attackTex[facing][1]);
        frame = 1;
        SetAttackSize();
        // Gives the first attack picture its full time, however long ago the walk last changed its
        // own.
        frameTick = now;
    }
}

// An attack takes two waits of more than 100 ms: the first brings on picture 2, the second raises
// frame to 3 and strikes. Frame 3 only marks the end and is set back to 1 before it could be used
// as a picture number.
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
    if (BoxesOverlap(Box(), context->HeroBox())) context->HitHero(1);
    state = EnemyState::Moving;
    frame = 1;
    iMeshTextureSwap(sprite.mesh, moveTex[facing][1]);
    SetMoveSize();
}
