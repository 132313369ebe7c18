// A set-up game on the headless engine with enemies made by hand: the three
// kinds, the hero's weapons, missiles and hits.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game.h"
#include "game/sim_view.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "support/menu_fixture.h"

namespace enemy_test {

// Moves the game clock on until its milliseconds have grown by exactly `ms`.
inline void AdvanceGameMs(std::uint32_t ms) {
    const std::uint64_t now = game.gameClock.units;
    const std::uint64_t targetMs = now * 1000 / kFrameTimeUnitsPerSecond + ms;
    const std::uint64_t target = (targetMs * kFrameTimeUnitsPerSecond + 999) / 1000;
    game.gameClock.Advance(static_cast<std::uint32_t>(target - now));
}

using game_test::Flush;
using game_test::MeshOf;
using game_test::SlotOf;

class EnemyTest : public menus_test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The game lives on from test to test: start from a fresh hero and
        // no running sequence.
        game = GameSim();
        gameView = TGameView();
        gameView.SetUp();
        game.SetLevel(1);
        game.gameOver = false;
        game.deathTimer = -1;
        game.strongWeapon = false;
        game.strongWeaponTimer = 0;
        Flush();
        Drain();
        impact::TakeEvents();
    }
    void TearDown() override {
        gameView.ClearLevel();
        gameView.ResetGame();
        MenuTest::TearDown();
    }

    // A new enemy of kind K, made as the level makes them, at (x, y).
    template <typename K>
    K& Add(double x, double y, int facing = -1) {
        K& made = static_cast<K&>(game.AddEnemy(std::make_unique<K>()));
        made.x = x;
        made.y = y;
        Flush();
        if (facing >= 0) Face(made, facing);
        return made;
    }
    // Turns an enemy by its own patrol rule, keeping its picture right.
    static void Face(TEnemy& enemy, int facing) {
        if (enemy.facing == facing) return;
        Flush();
        EnemyView& view = gameView.enemies[enemy.index];
        iMeshTextureSwap(view.sprite.mesh, view.moveTex[enemy.facing][enemy.frame]);
        iMeshTextureSwap(view.sprite.mesh, view.moveTex[facing][1]);
        enemy.facing = static_cast<Facing>(facing);
        enemy.frame = 1;
    }
    static void Rise(TSkelet& skeleton) { skeleton.riseCounter = TSkelet::kRisen; }

    static void Wait(int ms) {
        plat::headless::AdvanceTime(ms / 1000.0);
        AdvanceGameMs(static_cast<std::uint32_t>(ms));
    }

    static const impact::MeshView* View(EngineHandle mesh) {
        Flush();
        static std::vector<impact::MeshView> views;
        views = impact::Meshes();
        for (const impact::MeshView& m : views)
            if (m.handle == mesh) return &m;
        return nullptr;
    }
    // "id:N" of the picture a mesh shows, "" for none.
    static std::string Picture(EngineHandle mesh) {
        const impact::MeshView* m = View(mesh);
        return m ? m->texture : "missing mesh";
    }
    static bool MeshVisible(EngineHandle mesh) {
        Flush();
        return MenuTest::MeshVisible(mesh);
    }
    static std::string Id(int id) { return "id:" + std::to_string(id); }

    // Sounds started since the last call whose path contains `part`.
    static int Started(const std::string& part) {
        Flush();
        int n = 0;
        for (const impact::Event& e : impact::TakeEvents())
            if (e.kind == impact::EventKind::SoundStarted && e.subject.find(part) != std::string::npos) ++n;
        return n;
    }

    void PutHero(double x, double y, int facing = 1) {
        game.hero.x = x;
        game.hero.y = y;
        game.hero.facing = static_cast<Facing>(facing);
    }
};

}  // namespace enemy_test
