// The three enemy kinds on their shared base: data, walking and patrol,
// attacks and their pause, hits, dying and the skeleton's rising.
#include <cmath>
#include <numbers>

#include "enemy_fixture.h"

namespace enemy_test {
namespace {

struct Size {
    float width, height;
};

struct KindCase {
    const char* name;
    std::unique_ptr<TEnemy> (*make)();
    int perFacing;  // entries per facing in the pack
    int idBase;
    std::int32_t hitPoints, points;
    int deathPictures;
    Size move, attack, death;
    double y;  // where the level puts it
};

const KindCase kKinds[] = {
    {"zombie", [] { return std::unique_ptr<TEnemy>(new TZombie); }, 9, 1001700, 2, 50, 3,
     {92, 126}, {140, 132}, {122, 130}, -8},
    {"witch", [] { return std::unique_ptr<TEnemy>(new TWitch); }, 6, 1001850, 1, 100, 3,
     {170, 140}, {254, 150}, {142, 140}, 0},
    {"skeleton", [] { return std::unique_ptr<TEnemy>(new TSkelet); }, 10, 1001920, 2, 75, 4,
     {84, 146}, {160, 130}, {134, 130}, -8},
};

TEST_F(EnemyTest, EachKindWithItsDataFromMakingToDead) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        const impact::LiveCounts before = impact::Live();
        TEnemy& e = game.AddEnemy(k.make());
        e.x = 2;
        e.y = k.y;
        Flush();
        if (auto* skeleton = dynamic_cast<TSkelet*>(&e)) Rise(*skeleton);
        Face(e, 1);

        EXPECT_STREQ(e.KindName(), k.name);
        EXPECT_EQ(impact::Live().textures - before.textures, 2 * k.perFacing);
        EXPECT_EQ(impact::Live().sounds - before.sounds, 4);
        EXPECT_EQ(impact::Live().meshes - before.meshes, 1);
        EXPECT_EQ(e.hitPoints, k.hitPoints);
        EXPECT_DOUBLE_EQ(e.halfHeight, 1.8);
        EXPECT_DOUBLE_EQ(e.halfWidth, 1.6);
        EXPECT_EQ(e.state, EnemyState::Moving);
        EXPECT_EQ(View(MeshOf(e))->priority, 16);
        EXPECT_EQ(Picture(MeshOf(e)), Id(k.idBase + k.perFacing));  // move picture 1, facing right
        EXPECT_FLOAT_EQ(View(MeshOf(e))->width, k.move.width);
        EXPECT_FLOAT_EQ(View(MeshOf(e))->height, k.move.height);

        // The hero in front of it: an attack starts, at the attack size.
        PutHero(e.x + 1, e.y);
        e.Update();
        ASSERT_EQ(e.state, EnemyState::Attacking);
        EXPECT_STREQ(e.StateName(), "attacking");
        EXPECT_FLOAT_EQ(View(MeshOf(e))->width, k.attack.width);
        EXPECT_FLOAT_EQ(View(MeshOf(e))->height, k.attack.height);
        PutHero(-10, -8);

        // A blow that kills: the points once, the death pictures one by one.
        const std::int32_t score = game.GetScore();
        e.Hit(k.hitPoints);
        EXPECT_EQ(e.state, EnemyState::Dying);
        EXPECT_NE(e.state, EnemyState::Attacking);
        EXPECT_EQ(game.GetScore(), score + k.points);
        EXPECT_FLOAT_EQ(View(MeshOf(e))->width, k.death.width);
        EXPECT_FLOAT_EQ(View(MeshOf(e))->height, k.death.height);
        const int firstDeath = k.idBase + k.perFacing + k.perFacing - k.deathPictures;
        EXPECT_EQ(Picture(MeshOf(e)), Id(firstDeath));
        int steps = 0;
        while (e.state != EnemyState::Dead && steps < 10) {
            Wait(101);
            e.Update();
            ++steps;
        }
        // Each picture shows for its time, the last one too, then it lies dead.
        EXPECT_EQ(steps, k.deathPictures);
        EXPECT_STREQ(e.StateName(), "dead");
        EXPECT_EQ(Picture(MeshOf(e)), Id(firstDeath + k.deathPictures - 1));
        EXPECT_EQ(game.GetScore(), score + k.points);

        gameView.ClearLevel();
        EXPECT_EQ(impact::Live().total(), before.total());
    }
}

TEST_F(EnemyTest, ZombieStrikesOnceAfterTwoPicturesAndOnlyIfTheHeroStaysAndThePauseHasRun) {
    game.SetLevel(5);  // 450 ms pause
    TZombie& z = Add<TZombie>(0, -8, 1);
    PutHero(0, -8);
    z.Update();
    ASSERT_EQ(z.state, EnemyState::Attacking);
    EXPECT_EQ(Started("zombie_hit"), 1);
    const double x = z.x;
    Wait(101);
    z.Update();
    EXPECT_EQ(z.state, EnemyState::Attacking);
    EXPECT_EQ(z.frame, 2);
    EXPECT_EQ(Picture(MeshOf(z)), Id(1001700 + 9 + 5));
    // The hero steps away before the blow: it misses.
    PutHero(10, -8);
    Wait(101);
    z.Update();
    EXPECT_EQ(z.state, EnemyState::Moving);
    EXPECT_EQ(game.GetHealth(), 5);
    EXPECT_DOUBLE_EQ(z.x, x);  // it stood still while attacking
    EXPECT_FLOAT_EQ(View(MeshOf(z))->width, 92);

    // Back in reach: no new attack until 450 ms after the last one started.
    PutHero(z.x, -8);
    Wait(200);  // 402 ms
    z.Update();
    EXPECT_EQ(z.state, EnemyState::Moving);
    Wait(50);  // 452 + one step of 0.133 each update
    z.Update();
    ASSERT_EQ(z.state, EnemyState::Attacking);
    Wait(101);
    z.Update();
    Wait(101);
    PutHero(z.x, -8);
    z.Update();
    EXPECT_EQ(game.GetHealth(), 4);
    EXPECT_TRUE(game.hero.Hurt());
}

TEST_F(EnemyTest, PatrolLegsAndTurns) {
    TZombie& z = Add<TZombie>(0, -8, 1);
    PutHero(-100, -8);
    int turns = 0, updates = 0;
    std::vector<int> legs;
    int leg = 0;
    while (turns < 3) {
        const int facing = z.facing;
        z.Update();
        ++updates;
        ++leg;
        if (z.facing != facing) {
            legs.push_back(leg);
            leg = 0;
            ++turns;
            EXPECT_EQ(Picture(MeshOf(z)), Id(1001700 + (z.facing == 1 ? 9 : 0)));
        }
    }
    // 100 steps out, then 200 a leg, each ending with the turning update.
    EXPECT_EQ(legs, (std::vector<int>{101, 200, 200}));
    EXPECT_EQ(updates, 501);
    EXPECT_NEAR(z.x, 0.133 * (300 - 201), 1e-9);  // 300 steps right, 201 left
}

TEST_F(EnemyTest, AKilledWitchFallsToTheGroundAndLiesThere) {
    TWitch& w = Add<TWitch>(0, 2, 1);
    w.Hit(1);
    for (int i = 0; i < 3; ++i) {
        Wait(101);
        w.Update();
    }
    ASSERT_EQ(w.state, EnemyState::Dead);
    EXPECT_DOUBLE_EQ(w.y, 2);  // no fall while dying
    int updates = 0;
    for (; updates < 200 && w.y > -8; ++updates) w.Update();
    EXPECT_NEAR(updates, 100, 1);  // 0.1 a step, as the sums round
    EXPECT_LE(w.y, -8);
    EXPECT_GT(w.y, -8.1);
    const double ground = w.y;
    w.Update();
    EXPECT_DOUBLE_EQ(w.y, ground);
    EXPECT_NEAR(View(MeshOf(w))->top + View(MeshOf(w))->height / 2, 25 * (12 - ground), 0.01);
}

TEST_F(EnemyTest, SkeletonRisesOnlyNearTheHeroAndCannotBeHurtUntilRisen) {
    TSkelet& s = Add<TSkelet>(20, -8, 1);
    PutHero(-100, -8);
    EXPECT_STREQ(s.StateName(), "rising");
    EXPECT_FLOAT_EQ(View(MeshOf(s))->alpha, 0);  // under the ground from the start
    for (int i = 0; i < 50; ++i) s.Update();
    EXPECT_EQ(s.riseCounter, 0);
    EXPECT_DOUBLE_EQ(s.x, 20);

    s.x = 13.9;
    for (int i = 0; i < 50; ++i) s.Update();
    EXPECT_EQ(s.riseCounter, 50);
    EXPECT_FLOAT_EQ(View(MeshOf(s))->alpha, 0.5f);
    EXPECT_NEAR(View(MeshOf(s))->left + 42, 25 * (13.9 + 16), 0.01);  // placed while it rises
    // A rising skeleton neither moves nor is hurt, by cord or missile; the
    // missile is used up all the same and its hit is heard.
    s.Hit(2);
    PutHero(13.9 - 5, -8, 1);
    game.hero.CordHitTest();
    THeroMissile& m = game.hero.missiles[1];
    m.Launch(game, SlotOf(m), FacingRight, 13.9 - 2.0, -8);
    m.Update(game, SlotOf(m));
    EXPECT_TRUE(m.idle);
    EXPECT_EQ(Started("kol_hit"), 2);
    EXPECT_EQ(s.hitPoints, 2);
    EXPECT_NE(s.state, EnemyState::Dying);
    EXPECT_DOUBLE_EQ(s.x, 13.9);

    for (int i = 0; i < 50; ++i) s.Update();
    EXPECT_EQ(s.riseCounter, 100);
    EXPECT_FLOAT_EQ(View(MeshOf(s))->alpha, 1);
    EXPECT_STREQ(s.StateName(), "moving");
    PutHero(-100, -8);
    s.Update();
    EXPECT_NEAR(s.x, 13.9 + 0.133, 1e-9);  // off in the direction it was made with
    s.Hit(1);
    EXPECT_EQ(s.hitPoints, 1);
}

}  // namespace
}  // namespace enemy_test
