// What the hero needs of the world around him, and nothing more: the level's
// platforms and enemies to collide with and strike, the scroll, the bonus
// touch, his counters and the start of the death sequence. The game
// implements it; the hero never sees the running game itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/collision.h"

class TPlatform;
class TEnemy;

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

protected:
    ~HeroWorld() = default;
};

// What an enemy needs of the game: the hero's box to attack, the level for
// its pace, and where its blows and its points go.
class EnemyContext {
public:
    virtual CollisionBox HeroBox() const = 0;
    virtual std::int32_t GetLevel() const = 0;
    virtual void HitHero(std::int32_t amount) = 0;
    virtual void AddScore(std::int32_t points) = 0;

protected:
    ~EnemyContext() = default;
};
