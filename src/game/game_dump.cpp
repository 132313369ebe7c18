/*
 * Turns the state of the global game into one JSON object, reading it through a const reference.
 * Counters, timers and the running sequence come first, then the hero with his flying missiles,
 * then the level's objects, whose lists share one helper that takes a describing function for each
 * kind.
 */
#include "game/game_dump.h"

#include "game/game.h"

using nlohmann::json;

namespace {

template <typename T>
json Objects(const std::vector<std::unique_ptr<T>>& objects, auto&& describe) {
    // An explicit array, so that an empty vector gives [] and not null.
    json list = json::array();
    for (const auto& object : objects) list.push_back(describe(*object));
    return list;
}

}  // namespace

json GameDump() {
    const TGame& g = game;
    json dump;
    dump["isSetUp"] = g.isSetUp;
    // Before set-up the dump holds isSetUp alone, so a reader must test it before asking for
    // another key.
    if (!g.isSetUp) return dump;
    dump["level"] = g.GetLevel();
    dump["score"] = g.GetScore();
    dump["lives"] = g.GetLives();
    dump["health"] = g.GetHealth();
    dump["ammo"] = g.GetAmmo();
    dump["clock"] = g.clock;
    dump["strongWeapon"] = g.strongWeapon;
    dump["strongWeaponTimer"] = g.strongWeaponTimer;
    dump["sequence"] = g.SequenceName();
    // Banner::Start sets a banner's shown to 2, and the step that ends it sets -1.
    dump["timers"] = {{"gameOverTimer", g.gameOverTimer},
                      {"deathTimer", g.deathTimer},
                      {"timeOverShown", g.timeOverBanner.shown},
                      {"levelCompleteShown", g.levelCompleteBanner.shown}};

    const THero& hero = g.hero;
    json missiles = json::array();
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        const THeroMissile& m = hero.missiles[slot];
        // Idle slots are left out, so a place in the list is not a slot number: with slot 1 idle
        // and slot 2 flying, slot 2 comes at index 0.
        if (m.idle) continue;
        missiles.push_back({{"x", m.x}, {"y", m.y}, {"facing", m.facing}, {"mesh", m.sprite.mesh}});
    }
    dump["hero"] = {{"x", hero.x},
                    {"y", hero.y},
                    {"facing", hero.facing},
                    {"state", hero.StateName()},
                    {"frame", hero.animFrame},
                    {"cordFrame", hero.cordFrame},
                    {"jumpCounter", hero.jumpCounter},
                    {"scrollSteps", hero.scrollSteps},
                    {"mesh", hero.bodySprite.mesh},
                    {"missiles", missiles}};

    dump["enemies"] = Objects(g.enemies, [](const TEnemy& e) {
        return json{{"kind", e.KindName()}, {"x", e.x},          {"y", e.y},
                    {"facing", e.facing},   {"state", e.StateName()}, {"hitPoints", e.hitPoints},
                    {"mesh", e.sprite.mesh}};
    });
    // Bonuses already collected are listed too, so test the collected field before counting what
    // still lies in the level.
    dump["bonuses"] = Objects(g.bonuses, [](const TBonus& b) {
        return json{{"kind", BonusKindName(b.kind)}, {"x", b.x}, {"y", b.y},
                    {"collected", b.collected}, {"mesh", b.sprite.mesh}};
    });
    dump["platforms"] = Objects(g.platforms, [](const TPlatform& p) {
        return json{{"kind", p.kind}, {"x", p.x}, {"y", p.y}, {"mesh", p.sprite.mesh}};
    });
    dump["graves"] = Objects(g.graves, [](const TGrave& gr) {
        return json{{"kind", gr.kind}, {"x", gr.x}, {"y", gr.y}, {"mesh", gr.sprite.mesh}};
    });
    return dump;
}
