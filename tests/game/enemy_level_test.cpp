// A level's enemies: kinds by level, gaps by level and difficulty, placed
// where they stand; a level start sharing its sound files; a re-open in the
// middle of a level.
#include <cmath>
#include <cstdio>
#include <map>

#include "app/loading_phase.h"
#include "common/random.h"
#include "enemy_fixture.h"
#include "game/game_fixture.h"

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
        game.difficulty = d;
                game.SetLevel(level);
                game.random.state = seed * 104729u;
                game.PlaceEnemies();
                game_test::Flush();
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
                    EXPECT_NEAR(MeshCentreX(MeshOf(e)), 25 * (e.x + 16), 0.05);
                    EXPECT_NEAR(MeshCentreY(MeshOf(e)), 25 * (12 - e.y), 0.05);
                    if (i == 0) continue;
                    const double step = e.x - game.enemies[i - 1]->x;
                    EXPECT_GE(step, gap - 1e-9);
                    EXPECT_LE(step, gap + 4.5 + 1e-9);
                }
                gameView.ClearLevel();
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
        game.difficulty = 3;
    game.SetLevel(19);
    const impact::LiveCounts before = impact::Live();
    const impact::DecodeCounts decodes = impact::Decodes();
    game.StartLevel();
    game_test::Flush();
    ASSERT_EQ(game.GetLevel(), 20);
    const int sounds = impact::Live().sounds - before.sounds;
    EXPECT_GE(sounds, 4 * int(game.enemies.size()));
    EXPECT_GT(sounds, 600);
    // Eight enemy files and at most six bonus files, once each; no picture
    // decoded that the game had not made yet, except each kind's frames.
    EXPECT_LE(impact::Decodes().sounds - decodes.sounds, 14);
    EXPECT_LE(impact::Live().decodedSounds, before.decodedSounds + 14);
    EXPECT_LE(impact::Decodes().pictures - decodes.pictures, 18 + 12 + 20);
    gameView.ClearLevel();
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

// The level of a re-open test: level 4 (every kind) with one enemy of each
// state (walking, dying, dead and falling, rising half-way) and two missiles
// in flight.
struct MidLevel {
    TEnemy* dying;
    TEnemy* dead;
    TSkelet* rising;
};

MidLevel BuildMidLevel() {
    difficulty = 2;
        game.difficulty = 2;
    game.SetLevel(3);
    game.random.state = 77;
    game.StartLevel();
    game_test::Flush();
    gameState = gsPlaying;
    inMainMenu = false;
    game.SetScore(1234);
    game.SetAmmo(5);
    auto find = [](const char* kind) {
        for (auto& e : game.enemies)
            if (std::string(e->KindName()) == kind && e->state == EnemyState::Moving) return e.get();
        return static_cast<TEnemy*>(nullptr);
    };
    MidLevel level{find("zombie"), find("witch"), dynamic_cast<TSkelet*>(find("skeleton"))};
    if (!level.dying || !level.dead || !level.rising) return level;
    level.dying->Hit(2);
    level.dead->Hit(1);
    for (int i = 0; i < 3; ++i) {
        plat::headless::AdvanceTime(0.101);
        enemy_test::AdvanceGameMs(101);
        level.dead->Update();
    }
    level.dead->Update();  // falling
    level.rising->riseCounter = 40;
    level.rising->Update();
    game.hero.missiles[1].Launch(game, 1, FacingRight, -5, -7.7);
    game.hero.missiles[2].Launch(game, 2, FacingLeft, 3, 1.3);
    game.hero.missiles[2].Update(game, 2);
    return level;
}

class ReopenTest : public game_test::GameTest {};

TEST_F(ReopenTest, AReopenInTheMiddleOfALevelKeepsEverythingAndGivesBackTheHandleCounts) {
    const MidLevel level = BuildMidLevel();
    ASSERT_TRUE(level.dying && level.dead && level.rising);
    ASSERT_EQ(level.dead->state, EnemyState::Dead);
    const LevelState before = Snapshot();
    const impact::LiveCounts live = impact::Live();

    Reopen();
    EXPECT_EQ(Snapshot(), before);
    const impact::LiveCounts after = impact::Live();
    EXPECT_EQ(after.meshes, live.meshes);
    EXPECT_EQ(after.textures, live.textures);
    EXPECT_EQ(after.sounds, live.sounds);
    EXPECT_EQ(after.sprites, live.sprites);
    EXPECT_EQ(after.particleSystems, live.particleSystems);
    EXPECT_EQ(after.emitters, live.emitters);
    EXPECT_EQ(after.decodedPictures, live.decodedPictures);
    EXPECT_EQ(after.decodedSounds, live.decodedSounds);
    EXPECT_EQ(after.total(), live.total());

    // Each enemy shows the picture of its state where it stands; the dead
    // none, a dying one its death picture at the moving size.
    for (const auto& e : game.enemies) {
        const impact::MeshView* view = FindMesh(MeshOf(*e));
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(view->left + view->width / 2, 25 * (e->x + 16), 0.05);
        EXPECT_NEAR(view->top + view->height / 2, 25 * (12 - e->y), 0.05);
        EXPECT_TRUE(view->visible);
        EXPECT_EQ(view->texture.empty(), e->state == EnemyState::Dead) << e->KindName() << " " << e->StateName();
    }
    EXPECT_EQ(Picture(MeshOf(*level.dying)), "id:" + std::to_string(1001700 + 9 * level.dying->facing + 6));
    EXPECT_NEAR(FindMesh(MeshOf(*level.dying))->width, 92, 0.01);
    EXPECT_FLOAT_EQ(FindMesh(MeshOf(*level.rising))->alpha, 0.4f);
    // The missiles in flight are seen where they fly, the idle ones not.
    for (int slot : {1, 2}) {
        const THeroMissile& m = game.hero.missiles[slot];
        const impact::MeshView* view = FindMesh(MeshOf(m));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->visible);
        EXPECT_NEAR(view->left + 26.5, 25 * (m.x + 16), 0.05);
    }
    EXPECT_FALSE(FindMesh(MeshOf(game.hero.missiles[3]))->visible);

    // Play goes on from there.
    Frame();
    EXPECT_DOUBLE_EQ(game.hero.missiles[1].x, -4.5);
    EXPECT_EQ(level.rising->riseCounter, std::fabs(level.rising->x) < 14 ? 41 : 40);
    gameView.ClearLevel();
}

// The same through the program's loading phase, which makes the menus and
// the game again: twice in a row gives the same counts.
TEST_F(EnemyLevelTest, TheLoadingPhaseAfterAReopenGivesTheLevelBack) {
    const MidLevel level = BuildMidLevel();
    ASSERT_TRUE(level.dying && level.dead && level.rising);
    const LevelState before = Snapshot();
    auto reopen = [] {
        i3ImpactClose();
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        loadedOnce = true;
        LoadingPhase();
    };
    reopen();
    EXPECT_EQ(Snapshot(), before);
    const impact::LiveCounts first = impact::Live();
    EXPECT_TRUE(MeshVisible(MeshOf(game.hero.missiles[1])));
    for (const auto& e : game.enemies) EXPECT_TRUE(MeshVisible(MeshOf(*e)));
    reopen();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(impact::Live().total(), first.total());
    EXPECT_EQ(impact::Live().decodedPictures, first.decodedPictures);
    EXPECT_EQ(impact::Live().decodedSounds, first.decodedSounds);
}

}  // namespace
}  // namespace enemy_test
