// A level's enemies: kinds by level, gaps by level and difficulty, placed
// where they stand; a level start sharing its sound files; a re-open in the
// middle of a level.
#include <map>

#include "app/loading_phase.h"
#include "common/random.h"
#include "enemy_fixture.h"

namespace enemy_test {
namespace {

using EnemyLevelTest = EnemyTest;

TEST_F(EnemyLevelTest, KindsByLevelAndGapsByLevelAndDifficultyOverManySeeds) {
    for (std::uint8_t d = 1; d <= 3; ++d) {
        for (std::int32_t level : {1, 2, 3, 4, 7, 20}) {
            std::map<std::string, int> kinds;
            int fewest = 1 << 30, most = 0;
            for (std::uint32_t seed = 1; seed <= 8; ++seed) {
                SCOPED_TRACE("difficulty " + std::to_string(d) + " level " + std::to_string(level) +
                             " seed " + std::to_string(seed));
                difficulty = d;
                game.SetLevel(level);
                SeedRandom(seed * 104729u);
                game.PlaceEnemies();
                ASSERT_FALSE(game.enemies.empty());
                fewest = std::min(fewest, int(game.enemies.size()));
                most = std::max(most, int(game.enemies.size()));

                EXPECT_GE(game.enemies.front()->x, 10);
                EXPECT_LE(game.enemies.front()->x, 13.8);
                const double gap = 45.0 / (d * level);
                for (std::size_t i = 0; i < game.enemies.size(); ++i) {
                    const TEnemy& e = *game.enemies[i];
                    ++kinds[e.KindName()];
                    EXPECT_LT(e.x, 580);
                    EXPECT_EQ(e.y, std::string(e.KindName()) == "witch" ? 0 : -8);
                    // Placed when made: nothing stacked mid-screen.
                    EXPECT_NEAR(MeshCentreX(e.sprite.mesh), 25 * (e.x + 16), 0.05);
                    EXPECT_NEAR(MeshCentreY(e.sprite.mesh), 25 * (12 - e.y), 0.05);
                    if (i == 0) continue;
                    const double step = e.x - game.enemies[i - 1]->x;
                    EXPECT_GE(step, gap - 1e-9);
                    EXPECT_LE(step, gap + 4.5 + 1e-9);
                }
                game.ClearLevel();
            }
            // Only the kinds of the level, and over the seeds every one of them.
            const std::map<std::int32_t, std::vector<std::string>> expected = {
                {1, {"zombie"}}, {2, {"witch", "zombie"}}, {3, {"skeleton", "witch"}}};
            std::vector<std::string> seen;
            for (const auto& [name, count] : kinds) seen.push_back(name);
            if (level <= 3) {
                EXPECT_EQ(seen, expected.at(level)) << level;
            } else {
                EXPECT_EQ(seen, (std::vector<std::string>{"skeleton", "witch", "zombie"})) << level;
            }
            // About 570 / (45 / (d level) + 2.25) enemies.
            const double mean = 570.0 / (45.0 / (d * level) + 2.25);
            EXPECT_GT(fewest, 0.75 * mean) << "d " << int(d) << " level " << level;
            EXPECT_LT(most, 1.25 * mean + 1) << "d " << int(d) << " level " << level;
        }
    }
}

TEST_F(EnemyLevelTest, ALevelStartDecodesEachSoundFileOnce) {
    difficulty = 3;
    game.SetLevel(19);
    const impact::LiveCounts before = impact::Live();
    const impact::DecodeCounts decodes = impact::Decodes();
    game.StartLevel();
    ASSERT_EQ(game.GetLevel(), 20);
    const int sounds = impact::Live().sounds - before.sounds;
    EXPECT_GE(sounds, 4 * int(game.enemies.size()));
    EXPECT_GT(sounds, 600);
    // Eight enemy files and at most six bonus files, once each; no picture
    // decoded that the game had not made yet, except each kind's frames.
    EXPECT_LE(impact::Decodes().sounds - decodes.sounds, 14);
    EXPECT_LE(impact::Live().decodedSounds, before.decodedSounds + 14);
    EXPECT_LE(impact::Decodes().pictures - decodes.pictures, 18 + 12 + 20);
    game.ClearLevel();
    EXPECT_EQ(impact::Live().sounds, before.sounds);
}

// Everything the game keeps of its level that a re-open must give back.
struct LevelState {
    std::vector<std::tuple<std::string, double, double, int, std::string, int, int>> enemies;
    std::vector<std::tuple<double, double, int, int, bool>> missiles;
    std::vector<std::int32_t> counters;
    bool operator==(const LevelState&) const = default;
};

LevelState Snapshot() {
    LevelState s;
    for (const auto& e : game.enemies)
        s.enemies.emplace_back(e->KindName(), e->x, e->y, e->facing, e->StateName(), e->hitPoints, e->frame);
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        const THeroMissile& m = game.hero.missiles[slot];
        s.missiles.emplace_back(m.x, m.y, m.facing, m.age, m.idle);
    }
    s.counters = {game.GetScore(), game.GetLevel(), game.GetLives(), game.GetHealth(), game.GetAmmo()};
    return s;
}

TEST_F(EnemyLevelTest, AReopenInTheMiddleOfALevelKeepsEverythingAndItsHandleCounts) {
    difficulty = 2;
    game.SetLevel(3);
    SeedRandom(77);
    game.StartLevel();  // level 4: every kind
    gameState = gsPlaying;
    inMainMenu = false;
    game.SetScore(1234);
    game.SetAmmo(5);
    // One of each state: walking, attacking, dying, dead, rising half-way.
    auto find = [](const char* kind) {
        for (auto& e : game.enemies)
            if (std::string(e->KindName()) == kind && std::string(e->StateName()) != "dying" &&
                std::string(e->StateName()) != "dead" && std::string(e->StateName()) != "attacking")
                return e.get();
        return static_cast<TEnemy*>(nullptr);
    };
    TEnemy* zombie = find("zombie");
    TEnemy* witch = find("witch");
    auto* skeleton = dynamic_cast<TSkelet*>(find("skeleton"));
    ASSERT_TRUE(zombie && witch && skeleton);
    zombie->Hit(2);
    witch->Hit(1);
    for (int i = 0; i < 3; ++i) {
        Wait(101);
        witch->Update();
    }
    ASSERT_TRUE(witch->dead);
    skeleton->riseCounter = 40;
    game.hero.missiles[1].Launch(1, -5, -7.7);
    game.hero.missiles[2].Launch(0, 3, 1.3);
    game.hero.missiles[2].Update();
    game.ShowGameScene();

    auto reopen = [] {
        i3ImpactClose();
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        loadedOnce = true;
        LoadingPhase();
    };
    const LevelState before = Snapshot();
    reopen();
    const impact::LiveCounts afterFirst = impact::Live();
    EXPECT_EQ(Snapshot(), before);
    // Each enemy shows the picture of its state at its place; the dead none.
    for (const auto& e : game.enemies) {
        const impact::MeshView* view = View(e->sprite.mesh);
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(view->left + view->width / 2, 25 * (e->x + 16), 0.05);
        EXPECT_EQ(view->visible, true);
        if (e->dead) {
            EXPECT_EQ(view->texture, "");
        } else {
            EXPECT_NE(view->texture, "");
        }
    }
    EXPECT_FLOAT_EQ(View(skeleton->sprite.mesh)->alpha, 0.4f);
    // The missiles in flight are seen where they fly.
    for (int slot : {1, 2}) {
        const THeroMissile& m = game.hero.missiles[slot];
        EXPECT_TRUE(MeshVisible(m.sprite.mesh));
        EXPECT_NEAR(View(m.sprite.mesh)->left + 26.5, 25 * (m.x + 16), 0.05);
    }
    EXPECT_FALSE(MeshVisible(game.hero.missiles[3].sprite.mesh));

    // A second re-open gives back exactly what the first did.
    reopen();
    EXPECT_EQ(Snapshot(), before);
    const impact::LiveCounts afterSecond = impact::Live();
    EXPECT_EQ(afterSecond.meshes, afterFirst.meshes);
    EXPECT_EQ(afterSecond.textures, afterFirst.textures);
    EXPECT_EQ(afterSecond.sounds, afterFirst.sounds);
    EXPECT_EQ(afterSecond.particleSystems, afterFirst.particleSystems);
    EXPECT_EQ(afterSecond.emitters, afterFirst.emitters);
    EXPECT_EQ(afterSecond.decodedSounds, afterFirst.decodedSounds);
    EXPECT_EQ(afterSecond.total(), afterFirst.total());

    // Play goes on: the missiles fly on from where they were.
    game.hero.missiles[1].Update();
    EXPECT_DOUBLE_EQ(game.hero.missiles[1].x, -4.5);
}

}  // namespace
}  // namespace enemy_test
