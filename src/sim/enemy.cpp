/*
 * Runs the enemies as a small state machine driven by the context's tick count: moving, attacking
 * and back to moving, or dying and then dead once a hit uses up the hit points. Nothing is drawn
 * or played here; pictures, sizes and sounds leave as notes to the context, which also supplies
 * random numbers, the hero's box and the score. The kinds share the base steps and vary them
 * through their data and overrides. Init must come first, since the other steps read the context
 * it stores.
 */
#include "sim/enemy.h"

#include <cmath>
#include <numbers>

#include "sim/fixed_trig.h"
#include "sim/particle_slot.h"
#include "sim/world.h"

namespace {

// Ticks are compared by unsigned difference, so the wrap of the 32-bit
// millisecond count after 49 days changes nothing.
bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t ms) { return now - since > ms; }

using namespace sim_picture;

constexpr EnemyKindData kZombie{"zombie", 4, 2, 3, 1.8, 1.6, 2, 50, -8};
constexpr EnemyKindData kWitch{"witch", 1, 2, 3, 1.8, 1.6, 1, 100, 0};
constexpr EnemyKindData kSkeleton{"skeleton", 4, 2, 4, 1.8, 1.6, 2, 75, -8};

}  // namespace

// From level 5 the wait shrinks towards 300 ms without going below it: level 5 gives 450, level 7
// gives 407 (407.14 cut), level 10 gives 375. The early return also keeps level 0 out of the
// division.
std::uint32_t AttackCooldown(std::int32_t level) {
    if (level < 5) return 500;
    return static_cast<std::uint32_t>(std::trunc(750.0 / level + 300.0));
}

// Picture changes are noted in pairs: first the picture being left, then the one that replaces it.
// A new transition must keep both and their order.
void TEnemy::Swap(int group, int f, int n) {
    context->Note(SimEvent{SimEventKind::Swap, SimTarget::Enemy, SoundOp::Play, index,
                           Of(group, f, n), x, y});
}

void TEnemy::Size(EnemySize size) {
    context->Note(SimEvent{SimEventKind::Size, SimTarget::Enemy, SoundOp::Play, index, size, x, y});
}

void TEnemy::Sound(SimSound sound, SoundOp op) {
    context->Note(SimEvent{SimEventKind::Sound, SimTarget::Enemy, op, index,
                           static_cast<std::int32_t>(sound), x, y});
}

void TEnemy::Init(EnemyContext& c) {
    context = &c;
    const EnemyKindData& d = Data();
    frame = 1;
    facing = static_cast<Facing>(c.Random(2));
    state = EnemyState::Moving;
    halfHeight = d.halfHeight;
    halfWidth = d.halfWidth;
    hitPoints = d.hitPoints;
}

int TEnemy::ShownPicture() const {
    switch (state) {
        case EnemyState::Moving: return Of(Move, facing, frame);
        case EnemyState::Attacking: return Of(EnemyAttack, facing, frame);
        case EnemyState::Dying: return Of(Death, facing, frame);
        default: return -1;
    }
}

const char* TEnemy::StateName() const {
    switch (state) {
        case EnemyState::Dead: return "dead";
        case EnemyState::Dying: return "dying";
        case EnemyState::Attacking: return "attacking";
        default: return "moving";
    }
}

// An enemy survives only with at least one point left: with 2 points, a hit of 1 leaves 1, and the
// next hit of 1 kills. The killing hit does not lower hitPoints.
void TEnemy::Hit(std::int32_t damage) {
    if (hitPoints >= damage + 1) {
        hitPoints -= damage;
        context->Note(SimEvent{SimEventKind::EnemyHit, SimTarget::Enemy, SoundOp::Play, index,
                               damage, x, y});
        return;
    }
    if (Fallen()) return;
    const std::uint32_t now = context->Ticks();
    // Read before frame and state change below, or the note would name the wrong picture as the
    // one being left.
    const int shown = ShownPicture();
    context->Note(SimEvent{SimEventKind::Swap, SimTarget::Enemy, SoundOp::Play, index, shown, x, y});
    frame = 1;
    frameTick = now;
    Swap(Death, facing, 1);
    Sound(SimSound::EnemyDeath, SoundOp::Play);
    context->AddScore(Data().points);
    state = EnemyState::Dying;
    Size(EnemyDeathSize);
    context->Note(SimEvent{SimEventKind::EnemyKilled, SimTarget::Enemy, SoundOp::Play, index,
                           Data().points, x, y});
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
    if (std::fabs(x) < 16) Sound(SimSound::EnemyStep, SoundOp::Play);
}

void TEnemy::Update() {
    if (state == EnemyState::Dead) return;
    const std::uint32_t now = context->Ticks();
    switch (state) {
        case EnemyState::Dying: DyingStep(now); break;
        case EnemyState::Moving: MovingStep(now); break;
        case EnemyState::Attacking: AttackingStep(now); break;
        default: break;
    }
}

// With three death pictures, the first two waits lead to pictures 2 and 3, and the third ends in
// Dead.
void TEnemy::DyingStep(std::uint32_t now) {
    if (!Elapsed(now, frameTick, 100)) return;
    // The last picture shows for its time too before the body lies dead.
    if (frame < Data().deathPictures) {
        frameTick = now;
        Swap(Death, facing, frame);
        Swap(Death, facing, frame + 1);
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
        // Set even when off screen or when no slot is free, so a failed try also waits out the 50
        // ms.
        dripTick = now;
        if (std::fabs(x) < 16) {
            if (ParticleSlot* slot = FirstFreeSlot(pool, poolSize)) {
                AimParticle(*slot);
                context->Note(SimEvent{SimEventKind::ParticleLife,
                                       Kind() == EnemyKind::Zombie ? SimTarget::ZombiePool : SimTarget::WitchPool,
                                       SoundOp::Play, static_cast<std::int32_t>(slot - pool), 0, 0.1, 0});
            }
        }
    }

    MoveExtra(now);

    // Patrol: a leg of 200 steps (the first of 100), then a turn.
    if (std::abs(patrol) < 100) {
        patrol += facing == 0 ? -1 : 1;
    } else {
        const int shownFacing = facing, shownFrame = frame;
        // Restarting at 99 rather than 100 lets the count run on next tick. From -99 it takes 199
        // steps to reach 100, and the turning step, which already moves the new way, makes 200.
        if (patrol > 0) {
            patrol = 99;
            facing = FacingLeft;
        } else {
            patrol = -99;
            facing = FacingRight;
        }
        frame = 1;
        Swap(Move, shownFacing, shownFrame);
        Swap(Move, facing, 1);
    }

    x += facing == 0 ? -0.133 : 0.133;

    if (d.movePictures > 1 && Elapsed(now, frameTick, 100)) {
        frameTick = now;
        // Wraps within 1 to movePictures: with four pictures, 3 leads to 4 and 4 back to 1.
        const std::int32_t next = frame % d.movePictures + 1;
        Swap(Move, facing, frame);
        Swap(Move, facing, next);
        frame = next;
    }

    if (BoxesOverlap(AttackStartBox(), context->HeroBox()) &&
        Elapsed(now, attackTick, AttackCooldown(context->GetLevel()))) {
        // The cooldown runs from the start of an attack, so the swing itself counts towards it.
        attackTick = now;
        Sound(SimSound::EnemyAttack, SoundOp::Play);
        state = EnemyState::Attacking;
        Swap(Move, facing, frame);
        Swap(EnemyAttack, facing, 1);
        frame = 1;
        Size(EnemyAttackSize);
        frameTick = now;
    }
}

// The first wait leads to picture 2, the second to the strike, so the hero has a little over 200
// ms to get clear. The strike tests Box(), not the shifted box that began the attack.
void TEnemy::AttackingStep(std::uint32_t now) {
    if (!Elapsed(now, frameTick, 100)) return;
    frameTick = now;
    Swap(EnemyAttack, facing, frame);
    ++frame;
    if (frame == 2) {
        Swap(EnemyAttack, facing, 2);
        return;
    }
    // The strike: it lands only if the hero is still there.
    if (BoxesOverlap(Box(), context->HeroBox())) context->HitHero(1);
    state = EnemyState::Moving;
    frame = 1;
    Swap(Move, facing, 1);
    Size(EnemyMoveSize);
}

// ---- The zombie -------------------------------------------------------------

const EnemyKindData& TZombie::KindData() { return kZombie; }

ParticleSlot* TZombie::Particles(int& count) const {
    count = kZombieParticleSlots;
    return context->ZombieParticles();
}

void TZombie::AimParticle(ParticleSlot& slot) const {
    // A drip somewhere within 1.2 units of the zombie's centre.
    const int sx = 1 - 2 * context->Random(2);
    slot.x = x + sx * context->Random(30) / 25.0;
    const int sy = 1 - 2 * context->Random(2);
    slot.y = y - sy * context->Random(30) / 25.0;
    slot.life = 0.3;
}

// ---- The witch --------------------------------------------------------------

const EnemyKindData& TWitch::KindData() { return kWitch; }

// The witch's y must be set before this call, because it becomes the height her first figure flies
// around.
void TWitch::Init(EnemyContext& c) {
    TEnemy::Init(c);
    flightPhase = 0;
    flightFigure = 0;
    flightBaseY = y;
}

ParticleSlot* TWitch::Particles(int& count) const {
    count = kWitchParticleSlots;
    return context->WitchParticles();
}

void TWitch::AimParticle(ParticleSlot& slot) const {
    // Below her broom.
    const int s = 1 - 2 * context->Random(2);
    slot.x = x + s * context->Random(30) / 25.0;
    slot.y = y - 2.6;
    slot.life = 0.5;
}

// Each figure gives b at phase 0, so changing figures causes no jump. The swings differ: figure 5
// reaches from about b - 4.83 to b + 0.83, figure 4 from about b - 0.41 to b + 2.41.
double TWitch::FigureY(std::int32_t figure, double phase, double b) {
    const double s = FixedSin(phase), c = FixedCos(phase);
    switch (figure) {
        case 0: return b + FixedSin(2 * phase);
        case 1: return b + s + c - 1;
        case 2: return b - FixedSin(2 * phase);
        case 3: return b - s;
        case 4: return b + 1 - s - c;
        default: return b + 2 * (s + c - 1);
    }
}

void TWitch::MoveExtra(std::uint32_t) {
    flightPhase += 0.05;
    // At 0.05 a call the 126th passes two pi (6.3 against 6.283). The new base is the height just
    // reached, not the old base, so her flight drifts slightly from figure to figure.
    if (flightPhase > 2 * std::numbers::pi) {
        flightPhase = 0;
        flightFigure = context->Random(6);
        flightBaseY = y;
        // Too high: a figure that only goes down; too low: one that rises.
        if (flightBaseY > 3) flightFigure = 3;
        if (flightBaseY < -2) flightFigure = 4;
    }
    y = FigureY(flightFigure, flightPhase, flightBaseY);
}

// The front edge reaches 1.2 beyond her body and the back edge is pulled in by 1.6, so the strip
// turns with her facing.
CollisionBox TWitch::AttackStartBox() const {
    // A strip in front of her only.
    if (facing == 0) return CollisionBox{y + halfHeight, x - halfWidth - 1.2, y - halfHeight, x + halfWidth - 1.6};
    return CollisionBox{y + halfHeight, x - halfWidth + 1.6, y - halfHeight, x + halfWidth + 1.2};
}

// The base Update does nothing for the dead, so the fall is handled here, 0.1 a call.
void TWitch::Update() {
    if (state == EnemyState::Dead) {
        // Her body drops to the ground line.
        if (y > -8) y -= 0.1;
        return;
    }
    TEnemy::Update();
}

// ---- The skeleton -----------------------------------------------------------

const EnemyKindData& TSkelet::KindData() { return kSkeleton; }

void TSkelet::Init(EnemyContext& c) {
    TEnemy::Init(c);
    riseCounter = 0;
}

// Rising counts calls, not milliseconds, and pauses while the skeleton is 14 or more units from
// the centre. Until it is done, no base step runs, so it neither walks nor attacks.
void TSkelet::Update() {
    if (riseCounter < kRisen) {
        if (std::fabs(x) < 14) ++riseCounter;
        return;
    }
    TEnemy::Update();
}

// Hits during the rise are dropped whole: no damage, note or score.
void TSkelet::Hit(std::int32_t damage) {
    if (riseCounter < kRisen) return;
    TEnemy::Hit(damage);
}

const char* TSkelet::StateName() const {
    return riseCounter < kRisen ? "rising" : TEnemy::StateName();
}
