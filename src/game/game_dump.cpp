/*
 * Builds a JSON snapshot of the game on screen, reading the sim for the rules' state and the view
 * for mesh handles, and changing neither. The two sides are joined by index alone: object i of a
 * sim list belongs to entry i of the view's list, so both must keep the same order. Before the
 * view is set up, only the flag saying so is written.
 */
#include "game/game_dump.h"

#include "game/game.h"

using nlohmann::json;

namespace {

// Passes the index along with the object, since the describing lambda needs it to find the
// matching view entry.
template <typename T>
json Objects(const std::vector<std::unique_ptr<T>>& objects, auto&& describe) {
    // Starting from an explicit array makes an empty level list come out as [] and not null.
    json list = json::array();
    for (std::size_t i = 0; i < objects.size(); ++i) list.push_back(describe(*objects[i], i));
    return list;
}

}  // namespace

// The mesh of object `i` of a view list, 0 when the view has none.
template <typename T>
EngineHandle MeshOf(const std::vector<T>& views, std::size_t i, auto&& sprite) {
    // A view list can be shorter than the sim's until Sync has run: with 3 views, index 3 gives 0
    // instead of reading past the end.
    return i < views.size() ? sprite(views[i]).mesh : 0;
}

json GameDump() {
    const TGame& g = game;
    const TGameView& v = gameView;
    json dump;
    dump["isSetUp"] = v.isSetUp;
    // Readers must check isSetUp first, as no other key exists when it is false.
    if (!v.isSetUp) return dump;
    dump["level"] = g.GetLevel();
    dump["score"] = g.GetScore();
    dump["lives"] = g.GetLives();
    dump["health"] = g.GetHealth();
    dump["ammo"] = g.GetAmmo();
    dump["clock"] = g.clock;
    dump["strongWeapon"] = g.strongWeapon;
    dump["strongWeaponTimer"] = g.strongWeaponTimer;
    dump["sequence"] = g.SequenceName();
    dump["timers"] = {{"gameOverTimer", g.gameOverTimer},
                      {"deathTimer", g.deathTimer},
                      {"timeOverShown", g.timeOverBanner.shown},
                      {"levelCompleteShown", g.levelCompleteBanner.shown}};

    const THero& hero = g.hero;
    json missiles = json::array();
    // Slots count from 1, and the sim's missile and its sprite share the slot number.
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        const THeroMissile& m = hero.missiles[slot];
        // Idle slots are left out, so a position in the array is not a slot number: with only
        // slots 2 and 3 in flight, they become entries 0 and 1.
        if (m.idle) continue;
        missiles.push_back({{"x", m.x}, {"y", m.y}, {"facing", m.facing}, {"mesh", v.hero.missileSprites[slot].mesh}});
    }
    dump["hero"] = {{"x", hero.x},
                    {"y", hero.y},
                    {"facing", hero.facing},
                    {"state", hero.StateName()},
                    {"frame", hero.animFrame},
                    {"cordFrame", hero.cordFrame},
                    {"jumpCounter", hero.jumpCounter},
                    {"scrollSteps", hero.scrollSteps},
                    {"mesh", v.hero.bodySprite.mesh},
                    {"missiles", missiles}};

    dump["enemies"] = Objects(g.enemies, [&v](const TEnemy& e, std::size_t i) {
        return json{{"kind", e.KindName()}, {"x", e.x},          {"y", e.y},
                    {"facing", e.facing},   {"state", e.StateName()}, {"hitPoints", e.hitPoints},
                    {"mesh", MeshOf(v.enemies, i, [](const EnemyView& ev) { return ev.sprite; })}};
    });
    // Collected bonuses still in the list are written too, told apart by their flag.
    dump["bonuses"] = Objects(g.bonuses, [&v](const TBonus& b, std::size_t i) {
        return json{{"kind", BonusKindName(b.kind)}, {"x", b.x}, {"y", b.y},
                    {"collected", b.collected}, {"mesh", MeshOf(v.bonuses, i, [](const BonusView& bv) { return bv.sprite; })}};
    });
    dump["platforms"] = Objects(g.platforms, [&v](const TPlatform& p, std::size_t i) {
        return json{{"kind", p.kind}, {"x", p.x}, {"y", p.y}, {"mesh", MeshOf(v.platforms, i, [](const TMeshSprite& s) { return s; })}};
    });
    dump["graves"] = Objects(g.graves, [&v](const TGrave& gr, std::size_t i) {
        return json{{"kind", gr.kind}, {"x", gr.x}, {"y", gr.y}, {"mesh", MeshOf(v.graves, i, [](const TMeshSprite& s) { return s; })}};
    });
    return dump;
}
