// The hero: his start, the jump curve, walking, the left edge and the world
// scroll, and what an engine re-open keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "game/game_fixture.h"

namespace {

using game_test::MeshOf;

using game_test::GameTest;

// The texture name as Picture() returns it, so the two compare directly: entry 7 is "id:1001007".
std::string HeroPicture(int entry) { return "id:" + std::to_string(1001000 + entry); }

// The rise of one jump frame by frame: 11 steps of 0.3, five each of 0.24,
// 0.2 and 0.12, two of 0.04, one of 0.
std::vector<double> RiseSteps() {
    // One element per frame, 29 in all, adding up to 3.3 + 1.2 + 1.0 + 0.6 + 0.08 = 6.18 units,
    // the height of a full jump.
    std::vector<double> steps;
    // The first pair is spelled out because the list's element type is deduced from it; the bare
    // braces after it then convert to that type.
    for (const auto& [count, step] : {std::pair{11, 0.3}, {5, 0.24}, {5, 0.2}, {5, 0.12}, {2, 0.04}, {1, 0.0}})
        steps.insert(steps.end(), count, step);
    return steps;
}

class HeroTest : public GameTest {
protected:
    // Bound before SetUp runs, and still good after it: SetUp assigns a new GameSim into the same
    // global object, so the hero stays at the same address.
    THero& hero = game.hero;

    void ExpectPlacedAt(EngineHandle mesh, double x, double y) {
        EXPECT_NEAR(MeshCentreX(mesh), (x + 16) * 25, 0.01);
        EXPECT_NEAR(MeshCentreY(mesh), (12 - y) * 25, 0.01);
    }
};

TEST_F(HeroTest, StartsStandingFacingRightWithTheCordInFront) {
    EXPECT_DOUBLE_EQ(hero.x, -10);
    EXPECT_DOUBLE_EQ(hero.y, -8);
    EXPECT_EQ(hero.facing, 1);
    EXPECT_STREQ(hero.StateName(), "standing");
    // FindMesh points into a static list that its next call replaces, and Picture calls it too, so
    // the body is checked before anything else is looked up.
    const impact::MeshView* body = FindMesh(gameView.hero.bodySprite.mesh);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->texture, HeroPicture(0));
    EXPECT_NEAR(body->width, 97, 0.01);
    EXPECT_NEAR(body->height, 123, 0.01);
    // (-10 + 16) * 25 = 150 and (12 + 8) * 25 = 500. The cord's centre lies 120 pixels in front of
    // his and 10 above it.
    EXPECT_NEAR(MeshCentreX(gameView.hero.bodySprite.mesh), 150, 0.01);
    EXPECT_NEAR(MeshCentreY(gameView.hero.bodySprite.mesh), 500, 0.01);
    EXPECT_NEAR(MeshCentreX(gameView.hero.cordSprite.mesh), 270, 0.01);
    EXPECT_NEAR(MeshCentreY(gameView.hero.cordSprite.mesh), 490, 0.01);
    EXPECT_EQ(Picture(gameView.hero.cordSprite.mesh), HeroPicture(26));
    for (const ParticleSlot& slot : hero.dustPuffs) EXPECT_LT(slot.life, 0);
    // SetUp has already taken the events of its own work, so one found here was raised since.
    EXPECT_EQ(impact::TakeEvents().size(), 0u) << "a missing file";
}

TEST_F(HeroTest, JumpRisesAlongTheCurveHoldsAtTheTopAndComesBackDown) {
    // The second round runs with the sound off: the jump must be the same, with neither the jump
    // nor the landing heard.
    for (const std::uint8_t soundOn : {1, 0}) {
        settings.soundOn = soundOn;
        hero.y = -8;
        Press(keys::Up);
        EXPECT_EQ(SoundsStarted("hero_jump"), soundOn ? 1 : 0);
        // Press runs a frame itself, so the first step of the curve is already behind him; the
        // loop below therefore begins at index 1.
        double previous = -8 + 0.3;
        EXPECT_NEAR(hero.y, previous, 1e-9);
        EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(7));

        const std::vector<double> rise = RiseSteps();
        for (std::size_t f = 1; f < rise.size(); ++f) {
            Frame();
            EXPECT_NEAR(hero.y - previous, rise[f], 1e-9) << "rising frame " << f + 1;
            previous = hero.y;
        }
        EXPECT_NEAR(hero.y, -8 + 6.18, 1e-9);
        EXPECT_EQ(hero.pose, HeroPose::Jumping);
        // The top: the last rising frame and the first falling one stand still.
        Frame();
        EXPECT_NEAR(hero.y, -8 + 6.18, 1e-9);
        EXPECT_EQ(hero.pose, HeroPose::Falling);
        EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(8));
        // The state name does not tell rising from falling; only the pose does.
        EXPECT_STREQ(hero.StateName(), "jumping");
        // Down again along the same steps, then the ground.
        for (std::size_t f = rise.size() - 1; f-- > 0;) {
            // The first index here is 27, not 28: the frame above has already spent the zero step
            // at the top, so the first drop checked is 0.04.
            Frame();
            // Landing sets him on the ground, so the landing frame's drop is not held against the
            // curve.
            if (hero.pose == HeroPose::Standing) break;
            EXPECT_NEAR(previous - hero.y, rise[f], 1e-9) << "falling at counter " << f;
            previous = hero.y;
        }
        // The landing may come a frame or so after the last step. The guard turns a hero who never
        // lands into a failed check instead of an endless loop.
        for (int guard = 0; guard < 3 && hero.pose != HeroPose::Standing; ++guard) Frame();
        EXPECT_EQ(hero.pose, HeroPose::Standing);
        EXPECT_DOUBLE_EQ(hero.y, -8);
        EXPECT_EQ(hero.jumpCounter, 0);
        EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(0));
        EXPECT_EQ(SoundsStarted("step"), soundOn ? 1 : 0);
        // Five puffs of dust under his feet.
        int puffs = 0;
        for (int s = 1; s <= THero::kDustPuffs; ++s) puffs += hero.dustPuffs[s].life > 0;
        EXPECT_EQ(puffs, 5);
        // The puffs run from right to left under him, the first 0.4 units to one side and the
        // fifth 0.4 to the other.
        EXPECT_NEAR(hero.dustPuffs[1].x, hero.x + 0.4, 1e-9);
        EXPECT_NEAR(hero.dustPuffs[5].x, hero.x - 0.4, 1e-9);
        // Frees the slots so that the second round counts its own five puffs, beginning again at
        // slot 1.
        for (ParticleSlot& slot : hero.dustPuffs) slot.life = -1;
    }
}

// The hero's sounds come from where he stands on the screen: the left edge
// well to the left, the middle in the middle, never all on one side.
TEST_F(HeroTest, HisSoundsAreHeardFromWhereHeStands) {
    struct Case {
        double x;
        float pan;
    };
    // The pan grows evenly to 0.75 at 16 units from the middle and is held there: x = 8 gives 0.75
    // * 8 / 16 = 0.375, and x = 30 gives no more than 0.75.
    for (const Case& c : {Case{-16, -0.75f}, Case{0, 0.f}, Case{8, 0.375f}, Case{30, 0.75f}}) {
        SCOPED_TRACE(c.x);
        hero.x = c.x;
        hero.y = -8;
        impact::TakeEvents();
        Press(keys::Up);
        std::vector<float> pans;
        for (const impact::Event& e : impact::TakeEvents())
            if (e.kind == impact::EventKind::SoundStarted && e.subject.find("hero_jump") != std::string::npos)
                pans.push_back(e.pan);
        // Comparing whole lists also checks that the sound started exactly once.
        EXPECT_EQ(pans, std::vector<float>{c.pan});
        // He has to be down again before the next case, since Up does nothing in the air.
        for (int guard = 0; guard < 200 && hero.pose != HeroPose::Standing; ++guard) Frame();
    }
}

TEST_F(HeroTest, UpIsIgnoredInTheAirAndDownCutsTheJumpShort) {
    Press(keys::Up);
    Frames(3);
    const int counter = hero.jumpCounter;
    Press(keys::Up);  // a second press while rising does nothing
    // The press runs one frame, and that frame's ordinary step is the whole change; a jump begun
    // anew would have set the counter back.
    EXPECT_EQ(hero.jumpCounter, counter + 1);
    EXPECT_EQ(SoundsStarted("hero_jump"), 1);

    Hold(keys::Down);
    Frame();
    Release(keys::Down);
    EXPECT_EQ(hero.pose, HeroPose::Falling);
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(8));
}

// A jump's descent starts slowly at the top of the curve, but a fall from an edge drops 0.3 from
// its first frame, with the counter going below zero.
TEST_F(HeroTest, WalkingOffAPlatformStartsAFullSpeedFall) {
    AddPlatform(1, -10, -4.5);
    hero.y = -2.25;
    Hold(keys::Right);
    double yBefore = hero.y, xBefore = hero.x;
    // Keeps the position from before each frame, so that after the loop both describe the moment
    // just before the fall began.
    for (int frames = 0; !hero.IsFalling() && frames < 100; ++frames) {
        yBefore = hero.y;
        xBefore = hero.x;
        Frame();
    }
    ASSERT_EQ(hero.pose, HeroPose::Falling);
    // His box had just left the platform's (its right end at -7.2).
    EXPECT_GT(xBefore - 1.6, -7.2);
    // He walks 0.2 a frame, so one frame earlier his box still touched the platform: the fall
    // starts at the first chance.
    EXPECT_LE(xBefore - 1.6 - 0.2, -7.2 + 1e-9);
    EXPECT_NEAR(yBefore - hero.y, 0.3, 1e-9);
    EXPECT_EQ(hero.jumpCounter, -1);
    EXPECT_STREQ(hero.StateName(), "jumping");
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(8));
    for (int f = 0; f < 40 && hero.pose != HeroPose::Standing; ++f) Frame();
    EXPECT_DOUBLE_EQ(hero.y, -8);
    Frame();
    // Right is still held, so the frame after the landing has him walking again.
    EXPECT_STREQ(hero.StateName(), "walking");
}

TEST_F(HeroTest, WalkingPicturesCycleAndTheTickCountMayWrap) {
    // The game clock's milliseconds pass 2^32 while he walks.
    const std::uint64_t target = ((4294967296ull - 300) * kFrameTimeUnitsPerSecond + 999) / 1000;
    // Advance takes 32 bits, so the distant target is reached in pieces of at most 2^30 units. The
    // target is rounded up, which puts the clock no earlier than 300 ms before the wrap.
    while (game.gameClock.units < target)
        game.gameClock.Advance(static_cast<std::uint32_t>(std::min<std::uint64_t>(target - game.gameClock.units, 1u << 30)));
    // The animation is timed from this tick; one left from before the jump in time would look long
    // overdue.
    hero.lastAnimTick = game.Ticks();
    // Sixty frames at 0.2 units take him from -14 to about -2, short of the middle, where the
    // world would start to scroll.
    hero.x = -14;
    Hold(keys::Right);
    std::vector<int> seen{hero.animFrame};
    for (int f = 0; f < 60; ++f) {
        Frame();
        if (hero.animFrame != seen.back()) seen.push_back(hero.animFrame);
        EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(hero.animFrame));
    }
    // Sixty frames last about 800 ms and the wrap comes about 300 ms in, so a small tick count
    // proves it was passed. The pictures must keep their pace across it.
    EXPECT_LT(game.Ticks(), 1000u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_STREQ(hero.StateName(), "walking");

    Release(keys::Right);
    Frame();
    EXPECT_STREQ(hero.StateName(), "standing");
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(0));
}

// A strike keeps its pictures when the ground goes from under him: he drops
// in the standing pose, the strike ends in the standing picture, and he
// lands as from any fall.
TEST_F(HeroTest, AStrikeThatLosesItsFootingEndsStandingInTheAir) {
    // He starts 12.75 units above the ground, high enough for the strike to run out before he
    // lands.
    AddPlatform(2, -10, 2.5);
    hero.y = 4.75;
    Press(keys::LeftCtrl);
    ASSERT_TRUE(hero.Attacking());
    game.platforms.clear();
    Frame();
    EXPECT_EQ(hero.pose, HeroPose::FallingUpright);
    for (int f = 0; f < 60 && hero.Attacking(); ++f) Frame();
    ASSERT_FALSE(hero.Attacking());
    // Without this the checks below could pass on a hero already on the ground.
    EXPECT_GT(hero.y, -8);
    EXPECT_EQ(hero.pose, HeroPose::FallingUpright);
    EXPECT_STREQ(hero.StateName(), "jumping");
    EXPECT_EQ(hero.animFrame, 1);
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(0));
    for (int f = 0; f < 60 && hero.pose != HeroPose::Standing; ++f) Frame();
    EXPECT_EQ(hero.pose, HeroPose::Standing);
    EXPECT_DOUBLE_EQ(hero.y, -8);
}

TEST_F(HeroTest, AHitStopsHisWalk) {
    Hold(keys::Right);
    Frames(5);
    ASSERT_EQ(hero.pose, HeroPose::Walking);
    hero.TakeHit(1);
    // No frame runs between the hit and the checks, so TakeHit itself must end the walk and change
    // the picture.
    Release(keys::Right);
    EXPECT_EQ(hero.pose, HeroPose::Standing);
    EXPECT_STREQ(hero.StateName(), "hurt");
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(9));
    for (int f = 0; f < 20 && hero.Hurt(); ++f) Frame();
    EXPECT_STREQ(hero.StateName(), "standing");
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(0));
}

TEST_F(HeroTest, WalkingDustOnAPlatformOnlyWhileOverIt) {
    struct Case {
        double offset;  // hero's x from the platform's centre
        bool puff;
    };
    // The platform reaches 2.8 units from its centre. At 2.9 his centre is past the end, so there
    // is no dust, yet his box, 1.6 to each side, still overlaps it and he does not fall.
    for (const Case c : {Case{0, true}, Case{2.9, false}}) {
        game.platforms.clear();
        for (ParticleSlot& slot : hero.dustPuffs) slot.life = -1;
        AddPlatform(1, -5, -4.5);
        // He is put on the platform by hand instead of landing on it, so its index has to be set
        // here.
        hero.supportPlatform = 0;
        hero.x = -5 + c.offset;
        hero.y = -2.25;
        hero.lastDustTick = plat::TickCount() - 1000;
        Hold(keys::Left);
        Frame();
        Release(keys::Left);
        EXPECT_FALSE(hero.InAir());
        EXPECT_EQ(hero.dustPuffs[1].life > 0, c.puff) << c.offset;
        if (c.puff) {
            // The puff appears at the x he had when the frame began.
            EXPECT_NEAR(hero.dustPuffs[1].x, -5, 1e-9);
        }
        Frame();
    }
}

TEST_F(HeroTest, RightOfTheMiddleTheWorldScrollsByTheCappedFrameScale) {
    struct Case {
        double frameScale;
        double perStep;  // world units every object moves per step
    };
    TPlatform& platform = AddPlatform(1, 8, -4.5);
    // A step is 0.05 times the frame scale, with the scale capped at 4: 2.5 gives 0.125, while 10
    // gives 0.2 and not 0.5.
    for (const Case c : {Case{1, 0.05}, Case{2.5, 0.125}, Case{10, 0.2}}) {
        scale = c.frameScale;
        hero.x = 0;
        const double platformX = platform.x;
        const float background = gameView.backgroundCentreX[2];
        const int steps = hero.scrollSteps;
        Hold(keys::Right);
        Frame();
        Release(keys::Right);
        EXPECT_DOUBLE_EQ(hero.x, 0);
        // Four scroll steps a frame whatever the scale; only their length changes.
        EXPECT_EQ(hero.scrollSteps, steps + 4);
        // A frame's time is whole 1/9600 s, so its scale is within 3e-5 of
        // the one asked for.
        EXPECT_NEAR(platform.x, platformX - 4 * c.perStep, 1e-4);
        EXPECT_NEAR(MeshCentreX(MeshOf(platform)), (platform.x + 16) * 25, 0.01);
        // The background moves 16 pixels for each world unit where objects move 25, so it slides
        // by more slowly than they do.
        EXPECT_NEAR(gameView.backgroundCentreX[2], background - 4 * 16 * c.perStep, 0.01);
        EXPECT_NEAR(MeshCentreX(gameView.backgrounds[2].mesh), gameView.backgroundCentreX[2], 0.01);
        Frame();
    }
}

TEST_F(HeroTest, ScrollMovesEveryKindOfObject) {
    game.random.state = 3;
    game.BuildLevel();
    game_test::Flush();
    TEnemy& enemy = game.AddEnemy(std::make_unique<TZombie>());
    enemy.x = 4;
    enemy.y = -7;
    // Only the positions are set, not the lives: the scroll has to shift a slot's x without asking
    // whether it is in use.
    hero.dustPuffs[40].x = 1;
    hero.cordSparks[10].x = 2;
    game.zombieParticles[0].x = 3;
    game.witchParticles[kWitchParticleSlots - 1].x = 5;
    // Background 1 just short of the point where it joins the band's end.
    PlaceMesh(gameView.backgrounds[1].mesh, -799.5f, 300);

    struct Object {
        const char* name;
        double* x;
        EngineHandle mesh;  // 0: a particle slot
    };
    // These point straight into the live objects, so nothing may be added to or removed from the
    // level until the last check.
    std::vector<Object> objects{
        {"grave", &game.graves.front()->x, MeshOf(*game.graves.front())},
        {"platform", &game.platforms.back()->x, MeshOf(*game.platforms.back())},
        {"bonus", &game.bonuses.back()->x, MeshOf(*game.bonuses.back())},
        {"enemy", &game.enemies.front()->x, MeshOf(*game.enemies.front())},
        {"dust", &hero.dustPuffs[40].x, 0},
        {"spark", &hero.cordSparks[10].x, 0},
        {"zombie drip", &game.zombieParticles[0].x, 0},
        {"witch trail", &game.witchParticles[kWitchParticleSlots - 1].x, 0},
    };
    std::vector<double> before;
    for (const Object& o : objects) before.push_back(*o.x);
    const double heroX = hero.x;
    const float fourth = MeshCentreX(gameView.backgrounds[4].mesh);

    // ScrollWorld is called without a frame, so the scale is set on the game itself: one step of
    // 0.05 * 2 = 0.1 units.
    game.frameScale = 2;
    game.ScrollWorld();
    game_test::Flush();

    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_NEAR(*objects[i].x, before[i] - 0.1, 1e-9) << objects[i].name;
        if (objects[i].mesh != 0) {
            EXPECT_NEAR(MeshCentreX(objects[i].mesh), (*objects[i].x + 16) * 25, 0.01) << objects[i].name;
        }
    }
    EXPECT_DOUBLE_EQ(hero.x, heroX);
    // The step moves the band 1.6 pixels, from -799.5 to -801.1. Past -800 the picture is set 797
    // pixels behind the fourth one's new centre.
    EXPECT_EQ(hero.scrollSteps, 1);
    // Background 1 passed -800 and went on behind background 4.
    EXPECT_NEAR(MeshCentreX(gameView.backgrounds[1].mesh), fourth - 1.6f + 797, 0.01);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NEAR(gameView.backgroundCentreX[n], MeshCentreX(gameView.backgrounds[n].mesh), 0.001);
    // A re-opened engine puts the band back where the scroll left it.
    float centres[5];
    for (int n = 1; n <= 4; ++n) centres[n] = gameView.backgroundCentreX[n];
    Reopen();
    // The re-open makes the meshes anew, so their places can come only from the centres the view
    // has kept.
    for (int n = 1; n <= 4; ++n) EXPECT_NEAR(MeshCentreX(gameView.backgrounds[n].mesh), centres[n], 0.001);
}

TEST_F(HeroTest, ReopenKeepsAHeroInTheAirFacingLeft) {
    AddPlatform(1, 5, -4.5);
    hero.x = -4;
    Hold(keys::Left);
    Frame();
    Press(keys::Up);
    Release(keys::Left);
    Frames(5);
    ASSERT_EQ(hero.pose, HeroPose::Jumping);
    ASSERT_EQ(hero.facing, 0);
    // Two slots are given a life so that the check for freed slots after the re-open has something
    // to prove.
    hero.dustPuffs[3].life = 0.4;
    hero.cordSparks[2].life = 0.1;
    // A copy, because `hero` refers to the live object and would follow any change the re-open
    // made.
    const THero kept = hero;

    Reopen();

    EXPECT_DOUBLE_EQ(hero.x, kept.x);
    EXPECT_DOUBLE_EQ(hero.y, kept.y);
    EXPECT_EQ(hero.jumpCounter, kept.jumpCounter);
    EXPECT_EQ(hero.animFrame, kept.animFrame);
    EXPECT_EQ(hero.facing, 0);
    EXPECT_EQ(hero.pose, HeroPose::Jumping);
    // Entry 20 is the rising picture facing left, as 7 is facing right; the cord likewise shows 29
    // in place of 26 and lies 120 pixels to his left.
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(20));
    const impact::MeshView* body = FindMesh(gameView.hero.bodySprite.mesh);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->width, 97, 0.01);
    EXPECT_NEAR(body->height, 123, 0.01);
    EXPECT_NEAR(MeshCentreX(gameView.hero.bodySprite.mesh), (hero.x + 16) * 25, 0.01);
    EXPECT_NEAR(MeshCentreX(gameView.hero.cordSprite.mesh), (hero.x + 16) * 25 - 120, 0.01);
    EXPECT_EQ(Picture(gameView.hero.cordSprite.mesh), HeroPicture(29));
    for (const ParticleSlot& slot : hero.dustPuffs) EXPECT_LT(slot.life, 0);
    for (const ParticleSlot& slot : hero.cordSparks) EXPECT_LT(slot.life, 0);
    // The strong cord's pictures are there again too.
    EXPECT_NE(gameView.hero.cordTex[0][4], 0);
    EXPECT_NE(gameView.hero.cordTex[1][3], 0);

    // The jump goes on from where it was.
    Frame();
    // Six frames of the jump have run, so this is the seventh, still among the eleven steps of
    // 0.3.
    EXPECT_NEAR(hero.y, kept.y + 0.3, 1e-9);
}

TEST_F(HeroTest, ResetAfterAHitInTheAirStandsHimAtTheStartHidden) {
    Press(keys::Up);
    // The hit is laid over the jump by hand. Overlay and pose are separate states, and the reset
    // has to clear both.
    hero.overlay = HeroOverlay::Hurt;
    hero.animFrame = 3;
    hero.x = 3;
    hero.scrollSteps = 40;
    gameView.ClearLevel();
    EXPECT_EQ(hero.overlay, HeroOverlay::None);
    EXPECT_EQ(hero.pose, HeroPose::Standing);
    EXPECT_EQ(hero.facing, 1);
    EXPECT_DOUBLE_EQ(hero.x, -10);
    EXPECT_DOUBLE_EQ(hero.y, -8);
    EXPECT_EQ(hero.scrollSteps, 0);
    EXPECT_EQ(hero.jumpCounter, 0);
    // The standing picture is put back even though he is hidden, so no picture of the hit shows
    // when he next appears.
    EXPECT_EQ(Picture(gameView.hero.bodySprite.mesh), HeroPicture(0));
    EXPECT_FALSE(FindMesh(gameView.hero.bodySprite.mesh)->visible);
    EXPECT_FALSE(FindMesh(gameView.hero.cordSprite.mesh)->visible);
}

// Killed at the top of a jump, or while falling from high up: the next
// attempt starts on the ground, and its first jump rises the whole curve.
TEST_F(HeroTest, TheFirstJumpOfTheNextAttemptRisesTheWholeCurve) {
    struct Case {
        const char* name;
        std::int32_t counter;
        bool rising;
        double y;
    };
    // The top of the curve is -8 + 6.18 = -1.82, reached at counter 29. The other case has fallen
    // far beyond the curve, with the counter deep below zero.
    for (const Case& c : {Case{"at the top", 29, true, -1.82}, Case{"falling from high", -40, false, 3}}) {
        SCOPED_TRACE(c.name);
        game.SetLives(3);
        game.SetLevel(1);
        hero.pose = c.rising ? HeroPose::Jumping : HeroPose::Falling;
        hero.jumpCounter = c.counter;
        hero.y = c.y;
        // Less than one step of the sequence, so a single frame ends it. With three lives set, the
        // level starts again instead of the game being over.
        game.deathTimer = 0.01;
        // The sequence's last step: the same frame starts the next attempt.
        ASSERT_TRUE(Frame());

        EXPECT_DOUBLE_EQ(hero.y, -8);
        // The counter is his place on the curve: left at 29, the next jump would begin at the top
        // and hardly rise.
        EXPECT_EQ(hero.jumpCounter, 0);
        Press(keys::Up);
        EXPECT_NEAR(hero.y, -8 + 0.3, 1e-9);
        // Press has run the first of the 29 rising frames, so 28 remain.
        Frames(static_cast<int>(RiseSteps().size()) - 1);
        EXPECT_NEAR(hero.y, -8 + 6.18, 1e-9);
        gameView.ClearLevel();
    }
}

}  // namespace
