// Enemies: the shared behaviour of every kind (walking, patrol, attack
// pause, strike, hit, dying, dead); each kind is a thin class with its data.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"
#include "game/collision.h"
#include "game/facing.h"

struct PackEntryData;
struct ParticleSlot;
class EnemyContext;

// Pixel size of the sprite for one group of pictures.
struct EnemyPictureSize {
    float width, height;
};

// Everything that differs between the kinds apart from the witch's flight
// and the skeleton's rising.
struct EnemyKindData {
    const char* name;  // "zombie", "witch", "skeleton"
    // Pictures per facing: the pack entries of facing 0 are the move, then
    // the attack, then the death pictures in a row; facing 1 follows.
    int movePictures, attackPictures, deathPictures;
    int textureIdBase;  // texture identifier = base + entry
    EnemyPictureSize moveSize, attackSize, deathSize;
    double halfHeight, halfWidth;
    std::int32_t hitPoints;
    std::int32_t points;  // added to the score for the kill
    const char* attackSound;
    const char* deathSound;
    const char* pack;      // the kind's frame pack
    PackEntryData* frames;  // its entries, read once by ReadEnemyFrames
    double startY;         // where a new one stands in a level
};

// The number of pictures a kind has in its pack: both facings.
constexpr int EnemyPackEntries(const EnemyKindData& d) {
    return 2 * (d.movePictures + d.attackPictures + d.deathPictures);
}
// Reads a kind's frame pack into its `frames`.
void ReadEnemyFrames(const EnemyKindData& kind);

// What an enemy is doing; None only before Init.
enum class EnemyState : std::uint8_t { None, Moving, Attacking, Dying, Dead };

class TEnemy {
public:
    // The game every enemy plays in; set by the game when it is set up.
    static inline EnemyContext* context = nullptr;

    static constexpr int kMaxPictures = 4;  // per group and facing

    virtual ~TEnemy() = default;

    virtual void Restore();  // sprite, textures and sounds again; the state kept
    virtual void Init();     // resources and the starting state
    virtual void Update();   // one step, while within 32 units of the view's centre
    virtual void Place();
    virtual void Hit(std::int32_t damage);
    virtual void SetMoveSize();
    virtual void SetAttackSize();
    virtual void SetDeathSize();
    // Frees the sprite, every texture the enemy made and its sounds.
    virtual void Release();
    virtual const char* KindName() const { return Data().name; }
    // "rising", "moving", "attacking", "dying" or "dead".
    virtual const char* StateName() const;

    TMeshSprite sprite;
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
    EngineHandle stepSound = 0;
    EngineHandle stakeHitSound = 0;
    EngineHandle deathSound = 0;
    EngineHandle attackSound = 0;
    // Pictures by facing and 1-based number; [0] unused. A kind fills as
    // many as its data says.
    EngineHandle moveTex[2][kMaxPictures + 1] = {};
    EngineHandle attackTex[2][kMaxPictures + 1] = {};
    EngineHandle deathTex[2][kMaxPictures + 1] = {};

    CollisionBox Box() const { return BoxAround(x, y, halfWidth, halfHeight); }
    // Dying or dead: it neither fights nor takes blows any more.
    bool Fallen() const { return state == EnemyState::Dying || state == EnemyState::Dead; }
    virtual const EnemyKindData& Data() const = 0;

protected:
    // The pool of particle slots taken while moving, or none.
    virtual ParticleSlot* Particles(int& count) const;
    // Where a moving enemy's particle slot starts.
    virtual void AimParticle(ParticleSlot& slot) const;
    // The box that starts an attack when it meets the hero's.
    virtual CollisionBox AttackStartBox() const;
    // The part of a moving step between the particles and the patrol.
    virtual void MoveExtra(std::uint32_t now);

    void MakeTextures();
    void CreateSounds();
    EngineHandle ShownPicture() const;  // by the state; 0 when dead
    void DyingStep(std::uint32_t now);
    void MovingStep(std::uint32_t now);
    void AttackingStep(std::uint32_t now);
};

// The least time between two attack starts of one enemy at a level, in ms.
std::uint32_t AttackCooldown(std::int32_t level);
