// The view of the game under test, brought up to date before a test looks
// at it: the rules' pending events played back, objects added by hand given
// their sprites. Every mesh a test asks for comes through here.
#pragma once

#include <cstddef>

#include "game/game.h"

namespace game_test {

inline void Flush() {
    gameView.Apply();
    gameView.Sync();
}

template <typename T>
std::size_t IndexIn(const std::vector<std::unique_ptr<T>>& objects, const T& object) {
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == &object) return i;
    return objects.size();
}

inline EngineHandle MeshOf(const TEnemy& e) {
    Flush();
    const std::size_t i = IndexIn(game.enemies, e);
    return i < gameView.enemies.size() ? gameView.enemies[i].sprite.mesh : 0;
}
inline EngineHandle MeshOf(const TBonus& b) {
    Flush();
    const std::size_t i = IndexIn(game.bonuses, b);
    return i < gameView.bonuses.size() ? gameView.bonuses[i].sprite.mesh : 0;
}
inline EngineHandle MeshOf(const TPlatform& p) {
    Flush();
    const std::size_t i = IndexIn(game.platforms, p);
    return i < gameView.platforms.size() ? gameView.platforms[i].mesh : 0;
}
inline EngineHandle MeshOf(const TGrave& g) {
    Flush();
    const std::size_t i = IndexIn(game.graves, g);
    return i < gameView.graves.size() ? gameView.graves[i].mesh : 0;
}
inline int SlotOf(const THeroMissile& m) { return static_cast<int>(&m - &game.hero.missiles[0]); }
inline EngineHandle MeshOf(const THeroMissile& m) {
    Flush();
    return gameView.hero.missileSprites[SlotOf(m)].mesh;
}

}  // namespace game_test
