// What the hero and the enemies are handed, and nothing more: the level's
// platforms and enemies to collide with and strike, the scroll, the bonus
// touch, the counters, the game's clock and random numbers, and where the
// step's events go. The game implements both; neither sees the game itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/collision.h"
#include "sim/sim_events.h"

class TPlatform;
class TEnemy;
struct ParticleSlot;

class HeroWorld {
public:
    virtual const std::vector<std::unique_ptr<TPlatform>>& Platforms() const = 0;
    virtual const std::vector<std::unique_ptr<TEnemy>>& Enemies() const = 0;
    // One step of the level to the left past him.
    virtual void ScrollWorld() = 0;
    // His box touched the level: the first lying bonus it touches is collected.
    virtual void PickUpBonus(const CollisionBox& heroBox) = 0;
    virtual std::int32_t GetAmmo() const = 0;
    virtual void SetAmmo(std::int32_t value) = 0;
    virtual std::int32_t GetHealth() const = 0;
    virtual void SetHealth(std::int32_t value) = 0;
    // Health and the icon that shows it.
    virtual void SetHealthShown(std::int32_t value) = 0;
    virtual bool StrongCord() const = 0;
    // His last dying picture has shown: the death sequence starts.
    virtual void HeroDied() = 0;
    // The game's millisecond clock, its random numbers, its events.
    virtual std::uint32_t Ticks() const = 0;
    virtual int Random(int n) = 0;
    virtual void Note(const SimEvent& event) = 0;

protected:
    ~HeroWorld() = default;
};

// What an enemy needs of the game: the hero's box to attack, the level for
// its pace, where its blows and its points go, the particle pools it drips
// into, and the same clock, random numbers and events.
class EnemyContext {
public:
    virtual CollisionBox HeroBox() const = 0;
    virtual std::int32_t GetLevel() const = 0;
    virtual void HitHero(std::int32_t amount) = 0;
    virtual void AddScore(std::int32_t points) = 0;
    virtual ParticleSlot* ZombieParticles() = 0;
    virtual ParticleSlot* WitchParticles() = 0;
    virtual std::uint32_t Ticks() const = 0;
    virtual int Random(int n) = 0;
    virtual void Note(const SimEvent& event) = 0;

protected:
    ~EnemyContext() = default;
};
