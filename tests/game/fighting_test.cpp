// The hero's weapons against the enemies, the missiles' flight, the eight
// bonuses, and the hero's hits down to a lost life.
#include <limits>

#include "enemy_fixture.h"
#include "game/game_session.h"

namespace enemy_test {
namespace {

class FightingTest : public EnemyTest {
protected:
    // A blow of the hero, standing at (-10, -8) facing right, at `e`, which
    // stands 5 units in front of him: 'm' a missile, 'c' the cord, 'C' the
    // strong cord.
    void Blow(TEnemy& e, char weapon) {
        PutHero(e.x - 5, e.y, 1);
        if (weapon == 'm') {
            THeroMissile& m = game.hero.missiles[1];
            m.Launch(game, SlotOf(m), FacingRight, e.x - 2.0, e.y);
            m.Update(game, SlotOf(m));
            m.idle = true;
            return;
        }
        game.strongWeapon = weapon == 'C';
        game.hero.CordHitTest();
    }
};

TEST_F(FightingTest, BlowsByWeaponAndKind) {
    struct Case {
        const char* kind;
        const char* blows;
        bool rising;  // a skeleton still under the ground
        const char* state;
        std::int32_t hitPoints, points;
    };
    const Case cases[] = {
        {"zombie", "m", false, "moving", 1, 0},     {"zombie", "mm", false, "dying", 1, 50},
        {"zombie", "cc", false, "dying", 1, 50},    {"zombie", "C", false, "dying", 2, 50},
        {"zombie", "CCmc", false, "dying", 2, 50},  // the dying are passed over
        {"witch", "m", false, "dying", 1, 100},     {"witch", "c", false, "dying", 1, 100},
        {"skeleton", "mm", false, "dying", 1, 75},  {"skeleton", "C", false, "dying", 2, 75},
        {"skeleton", "CCmm", true, "rising", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.blows);
        const std::string kind = c.kind;
        TEnemy& e = kind == "zombie"  ? static_cast<TEnemy&>(Add<TZombie>(0, -8))
                    : kind == "witch" ? static_cast<TEnemy&>(Add<TWitch>(0, -8))
                                      : static_cast<TEnemy&>(Add<TSkelet>(0, -8));
        if (auto* s = dynamic_cast<TSkelet*>(&e); s && !c.rising) Rise(*s);
        game.SetScore(0);
        for (const char* b = c.blows; *b; ++b) Blow(e, *b);
        EXPECT_STREQ(e.StateName(), c.state);
        EXPECT_EQ(e.hitPoints, c.hitPoints);
        EXPECT_EQ(game.GetScore(), c.points);
        gameView.ClearLevel();
    }
}

TEST_F(FightingTest, CordReachesOneEnemyFourToFiveUnitsInFront) {
    // Offsets of the enemy's centre from the hero's along his facing, and
    // above him: half width 1.6 puts centres from 2.4 to 6.4 in reach.
    struct Case {
        double ahead, above;
        bool hit;
    };
    const Case cases[] = {{2.35, 0, false}, {2.45, 0, true}, {6.35, 0, true}, {6.45, 0, false},
                          {4, 2.55, true},  {4, 2.65, false}, {4, -2.15, true}, {4, -2.25, false}};
    for (int facing = 0; facing <= 1; ++facing) {
        for (const Case& c : cases) {
            SCOPED_TRACE("facing " + std::to_string(facing) + " ahead " + std::to_string(c.ahead) +
                         " above " + std::to_string(c.above));
            const double sign = facing == 1 ? 1 : -1;
            TZombie& z = Add<TZombie>(sign * c.ahead, c.above);
            PutHero(0, 0, facing);
            impact::TakeEvents();
            game.hero.CordHitTest();
            EXPECT_EQ(z.hitPoints, c.hit ? 1 : 2);
            EXPECT_EQ(Started("kol_hit"), c.hit ? 1 : 0);
            gameView.ClearLevel();
        }
    }
    // Two in reach: the first made is the one hit.
    TZombie& first = Add<TZombie>(4, 0);
    TZombie& second = Add<TZombie>(5, 0);
    PutHero(0, 0, 1);
    game.hero.CordHitTest();
    EXPECT_EQ(first.hitPoints, 1);
    EXPECT_EQ(second.hitPoints, 2);
}

TEST_F(FightingTest, AThrowLaunchesOneMissileAndSpendsOneUnit) {
    PutHero(-10, -8, 1);
    game.SetAmmo(0);
    game.hero.StartThrow();
    EXPECT_FALSE(game.hero.Attacking());  // no ammunition: nothing at all
    EXPECT_EQ(Started("kol.wav"), 0);

    game.SetAmmo(2);
    game.hero.StartThrow();
    ASSERT_TRUE(game.hero.Attacking());
    EXPECT_EQ(Started("kol.wav"), 1);
    int steps = 0;
    while (game.hero.Attacking() && steps < 10) {
        Wait(101);
        game.hero.AttackStep();
        ++steps;
        if (steps == 2) {
            // The launch: in front of him, a little above his centre.
            const THeroMissile& m = game.hero.missiles[1];
            EXPECT_FALSE(m.idle);
            EXPECT_DOUBLE_EQ(m.x, -10 + 1.3);
            EXPECT_DOUBLE_EQ(m.y, -8 + 0.3);
            EXPECT_EQ(m.facing, 1);
            EXPECT_TRUE(MeshVisible(MeshOf(m)));
            EXPECT_EQ(Picture(MeshOf(m)), Id(1001028));
            EXPECT_EQ(game.GetAmmo(), 1);
        }
    }
    EXPECT_EQ(steps, 4);  // picture 2, the launch, the hidden cord's two steps
    EXPECT_TRUE(game.hero.missiles[2].idle);
    EXPECT_FALSE(game.hero.cordStrike);

    // Every missile in flight: the unit is spent without a missile.
    for (int slot = 1; slot <= THero::kMissiles; ++slot) game.hero.missiles[slot].idle = false;
    game.SetAmmo(1);
    game.hero.StartThrow();
    for (int i = 0; i < 4; ++i) {
        Wait(101);
        game.hero.AttackStep();
    }
    EXPECT_EQ(game.GetAmmo(), 0);
}

TEST_F(FightingTest, MissileFlightEndsAtAnEnemyAPlatformOrAfter71Updates) {
    THeroMissile& m = game.hero.missiles[1];

    // Flying left, a full flight: the 71st update still moves and still hits.
    m.Launch(game, SlotOf(m), FacingLeft, 0, 0);
    EXPECT_EQ(Picture(MeshOf(m)), Id(1001031));
    for (int i = 0; i < 70; ++i) m.Update(game, SlotOf(m));
    EXPECT_FALSE(m.idle);
    EXPECT_DOUBLE_EQ(m.x, -35);
    EXPECT_NEAR(View(MeshOf(m))->left + 26.5, 25 * (-35 + 16), 0.01);
    TZombie& z = Add<TZombie>(-35.5 - 2.0, -1.5 - 1.8 - 0.4);  // its top raised 1.5 reaches the missile
    m.Update(game, SlotOf(m));
    EXPECT_TRUE(m.idle);
    EXPECT_FALSE(MeshVisible(MeshOf(m)));
    EXPECT_EQ(z.hitPoints, 1);
    gameView.ClearLevel();

    // Through the dying, into a platform beside the launch point.
    TZombie& dying = Add<TZombie>(2, 0);
    dying.Hit(2);
    auto platform = std::make_unique<TPlatform>();
    platform->x = 6;
    platform->y = 0;
    platform->halfWidth = 2;
    platform->halfHeight = 0.5;
    game.platforms.push_back(std::move(platform));
    m.Launch(game, SlotOf(m), FacingRight, 0, 0);
    int updates = 0;
    while (!m.idle && updates < 80) {
        m.Update(game, SlotOf(m));
        ++updates;
    }
    EXPECT_EQ(updates, 8);  // its front edge, x + 0.44, reaches the platform at x = 4
    EXPECT_EQ(dying.hitPoints, 2);
}

TEST_F(FightingTest, MissilesFlyOnBetweenLevelsButNotIntoTheMenu) {
    THeroMissile& m = game.hero.missiles[1];
    m.Launch(game, SlotOf(m), FacingRight, 0, 0);
    m.Update(game, SlotOf(m));
    gameView.ClearLevel();  // the level ends: the missile flies on
    EXPECT_FALSE(m.idle);
    EXPECT_TRUE(MeshVisible(MeshOf(m)));
    m.Update(game, SlotOf(m));
    EXPECT_DOUBLE_EQ(m.x, 1.0);
    game.hero.missiles[2].Launch(game, 2, FacingLeft, 3, 0);
    gameView.ResetGame();  // back to the menu: none left frozen over it
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        EXPECT_TRUE(game.hero.missiles[slot].idle) << slot;
        EXPECT_FALSE(MeshVisible(MeshOf(game.hero.missiles[slot]))) << slot;
    }
}

struct BonusCase {
    BonusKind kind;
    std::int32_t health, lives, ammo, score;
    bool strong;
    // After:
    std::int32_t healthAfter, livesAfter, ammoAfter, scoreAfter;
    bool strongAfter;
    double timerAfter;
};

TEST_F(FightingTest, EightBonusesByTheStateBefore) {
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
    using K = BonusKind;
    const BonusCase cases[] = {
        {K::Score10Plus, 5, 3, 0, 7, false, 5, 3, 0, 17, false, 4},
        {K::Score50Plus, 5, 3, 0, 7, false, 5, 3, 0, 57, false, 4},
        {K::Score100Plus, 5, 3, 0, 7, false, 5, 3, 0, 107, false, 4},
        {K::Score100Plus, 5, 3, 0, kTop - 50, false, 5, 3, 0, kTop, false, 4},  // saturates
        {K::AmmoPlus, 5, 3, 4, 0, false, 5, 3, 7, 0, false, 4},
        {K::HpPlus, 3, 3, 0, 0, false, 4, 3, 0, 0, false, 4},
        {K::HpPlus, 5, 3, 0, 0, false, 5, 3, 0, 0, false, 4},  // full: nothing
        {K::HugeHpPlus, 2, 3, 0, 0, false, 5, 3, 0, 0, false, 4},
        {K::HugeHpPlus, 5, 3, 0, 0, false, 5, 3, 0, 0, false, 4},
        {K::LifePlus, 5, 2, 0, 0, false, 5, 3, 0, 0, false, 4},
        {K::LifePlus, 5, 3, 0, 0, false, 5, 3, 0, 0, false, 4},  // three lives: nothing
        {K::SuperCord, 5, 3, 0, 0, false, 5, 3, 0, 0, true, 15},
        {K::SuperCord, 5, 3, 0, 0, true, 5, 3, 0, 0, true, 4},  // on already: the timer runs on
    };
    for (const BonusCase& c : cases) {
        SCOPED_TRACE(std::string(BonusKindName(c.kind)) + " health " + std::to_string(c.health) +
                     " lives " + std::to_string(c.lives) + (c.strong ? " strong" : ""));
        game.SetHealthShown(c.health);
        game.SetLives(c.lives);
        game.SetAmmo(c.ammo);
        game.SetScore(c.score);
        game.strongWeapon = c.strong;
        game.strongWeaponTimer = 4;
        game.hero.cordFrame = 1;

        auto bonus = std::make_unique<TBonus>();
        bonus->Init(c.kind, 0);
        bonus->x = -10;
        bonus->y = -10;
        TBonus& b = *bonus;
        game.bonuses.push_back(std::move(bonus));
        Flush();
        PutHero(-10, -8);
        impact::TakeEvents();
        game.PickUpBonus(game.hero.Box());

        EXPECT_TRUE(b.collected);
        EXPECT_FALSE(MeshVisible(MeshOf(b)));
        EXPECT_EQ(game.GetHealth(), c.healthAfter);
        EXPECT_EQ(Picture(gameView.healthIcon.mesh), Id(1001501 + c.healthAfter));
        EXPECT_EQ(game.GetLives(), c.livesAfter);
        EXPECT_EQ(game.GetAmmo(), c.ammoAfter);
        EXPECT_EQ(game.GetScore(), c.scoreAfter);
        EXPECT_EQ(game.strongWeapon, c.strongAfter);
        EXPECT_DOUBLE_EQ(game.strongWeaponTimer, c.timerAfter);
        // Facing right: cord picture 3 is entry 32, picture 1 entry 26.
        const bool strongCord = c.strongAfter && !c.strong;
        EXPECT_EQ(game.hero.cordFrame, strongCord ? 3 : 1);
        EXPECT_EQ(Picture(gameView.hero.cordSprite.mesh), Id(1001000 + (strongCord ? 32 : 26)));
        int sounds = 0;
        for (const impact::Event& e : impact::TakeEvents()) sounds += e.kind == impact::EventKind::SoundStarted;
        EXPECT_EQ(sounds, 1);  // asked twice, heard once
        gameView.ClearLevel();
    }
}

TEST_F(FightingTest, HitsCostHealthDownToTheDeathAndALostLife) {
    gameState = gsPlaying;
    inMainMenu = false;
    PutHero(-10, -8);
    THero& hero = game.hero;
    hero.TakeHit(0);
    EXPECT_FALSE(hero.Hurt());
    EXPECT_EQ(game.GetHealth(), 5);

    hero.TakeHit(1);
    EXPECT_TRUE(hero.Hurt());
    EXPECT_EQ(Started("damage"), 1);
    hero.TakeHit(1);  // while the hit still shows: one more point
    EXPECT_EQ(game.GetHealth(), 3);
    EXPECT_EQ(Picture(gameView.healthIcon.mesh), Id(1001501 + 3));
    Wait(101);
    hero.HurtStep();
    EXPECT_FALSE(hero.Hurt());
    EXPECT_EQ(hero.pose, HeroPose::Standing);

    for (std::int32_t health = 2; health >= 0; --health) {
        hero.TakeHit(1);
        EXPECT_EQ(game.GetHealth(), health);
    }
    EXPECT_EQ(Picture(gameView.healthIcon.mesh), Id(1001501 + 1));  // the last point's picture stays
    EXPECT_EQ(Started("hero_die"), 1);
    // The dying pictures, 150 ms apart, then the dimmer and the death sequence.
    for (int step = 2; step <= 4; ++step) {
        Wait(151);
        hero.HurtStep();
        EXPECT_EQ(hero.animFrame, step);
        EXPECT_LT(game.deathTimer, 0);
    }
    Wait(151);
    hero.HurtStep();
    EXPECT_DOUBLE_EQ(game.deathTimer, 1.0);
    EXPECT_TRUE(MeshVisible(gameView.dimmer.mesh));
    EXPECT_STREQ(game.SequenceName(), "death");

    int steps = 0;
    bool started = false;
    while (!started && steps < 200) {
        started = RunGameFrame(FrameInput{});
        ++steps;
    }
    EXPECT_EQ(steps, 77);  // 1.0 s at 0.013 a step
    EXPECT_TRUE(started);
    EXPECT_EQ(game.GetLives(), 2);
    EXPECT_EQ(game.GetHealth(), 5);
    EXPECT_EQ(Picture(gameView.healthIcon.mesh), Id(1001501 + 5));
    EXPECT_FALSE(MeshVisible(gameView.dimmer.mesh));
    EXPECT_EQ(game.GetLevel(), 1);  // built again as level 1 in the sequence's last frame
}

}  // namespace
}  // namespace enemy_test
