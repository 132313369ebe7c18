// Enemies: the shared behaviour of every kind (walking, patrol, attack
// pause, strike, hit, dying, dead); each kind is a thin class with its data.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/collision.h"
#include "sim/facing.h"
#include "sim/sim_events.h"

struct ParticleSlot;
class EnemyContext;

// What an enemy is doing; None only before Init.
enum class EnemyState : std::uint8_t { None, Moving, Attacking, Dying, Dead };

// The kinds, in the order the level picks them.
enum class EnemyKind : std::uint8_t { Zombie, Witch, Skeleton };

// What differs between the kinds apart from the witch's flight and the
// skeleton's rising.
struct EnemyKindData {
    const char* name;  // "zombie", "witch", "skeleton"
    int movePictures, attackPictures, deathPictures;  // per facing
    double halfHeight, halfWidth;
    std::int32_t hitPoints;
    std::int32_t points;  // added to the score for the kill
    double startY;        // where a new one stands in a level
};

class TEnemy {
public:
    static constexpr int kMaxPictures = 4;  // per group and facing

    virtual ~TEnemy() = default;

    virtual void Init(EnemyContext& context);  // the starting state
    virtual void Update();  // one step, while within 32 units of the view's centre
    virtual void Hit(std::int32_t damage);
    virtual const char* KindName() const { return Data().name; }
    // "rising", "moving", "attacking", "dying" or "dead".
    virtual const char* StateName() const;
    virtual EnemyKind Kind() const = 0;
    virtual const EnemyKindData& Data() const = 0;
    // A copy of this enemy, of its own kind.
    virtual std::unique_ptr<TEnemy> Clone() const = 0;

    // The game it plays in: set when it joins a level, and again each step.
    EnemyContext* context = nullptr;
    std::int32_t index = 0;  // its place in the level's enemies, which the events name
    double x = 0;
    double y = 0;
    double halfHeight = 0;
    double halfWidth = 0;
    Facing facing = FacingLeft;
    std::int32_t frame = 1;
    std::uint32_t frameTick = 0;
    EnemyState state = EnemyState::None;
    std::int32_t patrol = 0;
    std::int32_t hitPoints = 0;
    std::uint32_t stepTick = 0;
    std::uint32_t attackTick = 0;
    std::uint32_t dripTick = 0;

    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
    // Dying or dead: it neither fights nor takes blows any more.
    bool Fallen() const { return state == EnemyState::Dying || state == EnemyState::Dead; }
    // The picture the state shows (sim_picture numbers), or -1 when dead.
    int ShownPicture() const;
    // One of its sounds, heard from where it stands.
    void Sound(SimSound sound, SoundOp op);

protected:
    // The pool of particle slots taken while moving, or none.
    virtual ParticleSlot* Particles(int& count) const;
    // Where a moving enemy's particle slot starts.
    virtual void AimParticle(ParticleSlot& slot) const;
    // The box that starts an attack when it meets the hero's.
    virtual CollisionBox AttackStartBox() const;
    // The part of a moving step between the particles and the patrol.
    virtual void MoveExtra(std::uint32_t now);

    void Swap(int group, int facing, int n);
    void Size(EnemySize size);
    void DyingStep(std::uint32_t now);
    void MovingStep(std::uint32_t now);
    void AttackingStep(std::uint32_t now);
};

// The least time between two attack starts of one enemy at a level, in ms.
std::uint32_t AttackCooldown(std::int32_t level);

// The zombie: walks its patrol on the ground line, drips as it goes.
class TZombie : public TEnemy {
public:
    static const EnemyKindData& KindData();
    const EnemyKindData& Data() const override { return KindData(); }
    EnemyKind Kind() const override { return EnemyKind::Zombie; }
    std::unique_ptr<TEnemy> Clone() const override { return std::make_unique<TZombie>(*this); }

protected:
    ParticleSlot* Particles(int& count) const override;
    void AimParticle(ParticleSlot& slot) const override;
};

// The witch: flies her patrol in the air along one of six wave figures,
// leaves a trail, dies at the first hit and falls to the ground.
class TWitch : public TEnemy {
public:
    double flightPhase = 0;         // radians into the present figure
    std::int32_t flightFigure = 0;  // 0..5
    double flightBaseY = 0;         // height the figure started at

    void Init(EnemyContext& context) override;
    void Update() override;
    static const EnemyKindData& KindData();
    const EnemyKindData& Data() const override { return KindData(); }
    EnemyKind Kind() const override { return EnemyKind::Witch; }
    std::unique_ptr<TEnemy> Clone() const override { return std::make_unique<TWitch>(*this); }

    // Height of figure `figure` at angle `phase` from `baseY`.
    static double FigureY(std::int32_t figure, double phase, double baseY);

protected:
    ParticleSlot* Particles(int& count) const override;
    void AimParticle(ParticleSlot& slot) const override;
    CollisionBox AttackStartBox() const override;
    void MoveExtra(std::uint32_t now) override;
};

// The skeleton: rises out of the ground when the hero comes near, and
// only then walks, strikes and can be hurt.
class TSkelet : public TEnemy {
public:
    static constexpr std::int32_t kRisen = 100;
    std::int32_t riseCounter = 0;  // 0..100 updates of rising

    void Init(EnemyContext& context) override;
    void Update() override;
    void Hit(std::int32_t damage) override;
    const char* StateName() const override;
    static const EnemyKindData& KindData();
    const EnemyKindData& Data() const override { return KindData(); }
    EnemyKind Kind() const override { return EnemyKind::Skeleton; }
    std::unique_ptr<TEnemy> Clone() const override { return std::make_unique<TSkelet>(*this); }
};
