// Platforms: their two kinds as drawn and as the hero meets them, and what
// an engine re-open keeps.
#include <gtest/gtest.h>

#include "game/game_fixture.h"

namespace {

using game_test::MeshOf;

using game_test::GameTest;

// One row per platform kind, walked by both tests. In each row heroStandsAt is y + 2.25, which is
// 1.85 above the box top at y + 0.4. The box is narrower than the picture: 2 * 2.8 * 25 = 140
// pixels against 189 for kind 1.
struct Kind {
    std::uint8_t kind;
    double y;
    float width, height;   // picture, pixels
    float hang;            // picture centre below the platform's y, pixels
    double halfWidth;
    const char* picture;
    double heroStandsAt;
};
constexpr Kind kKinds[] = {
    {1, -4.5, 189, 75, 30, 2.8, "id:1001800", -2.25},
    {2, 2.5, 482, 435, 100, 9.0, "id:1001801", 4.75},
};

class PlatformTest : public GameTest {};

TEST_F(PlatformTest, EachKindHasItsPictureSizeAndBox) {
    for (const Kind& k : kKinds) {
        const TPlatform& p = AddPlatform(k.kind, 3, k.y);
        // MeshOf brings the view up to date first, so the platform just added has its mesh by now.
        const impact::MeshView* mesh = FindMesh(MeshOf(p));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->texture, k.picture);
        EXPECT_EQ(mesh->priority, 15);
        EXPECT_NEAR(mesh->width, k.width, 0.01);
        EXPECT_NEAR(mesh->height, k.height, 0.01);
        EXPECT_NEAR(MeshCentreX(MeshOf(p)), 19 * 25, 0.01);
        // World y grows upwards and screen y downwards, 25 pixels to a unit: kind 1 gives (12 +
        // 4.5) * 25 + 30 = 442.5.
        EXPECT_NEAR(MeshCentreY(MeshOf(p)), (12 - k.y) * 25 + k.hang, 0.01);
        EXPECT_DOUBLE_EQ(p.halfWidth, k.halfWidth);
        EXPECT_DOUBLE_EQ(p.halfHeight, 0.4);
        const CollisionBox box = p.Box();
        EXPECT_DOUBLE_EQ(box.top, k.y + 0.4);
        EXPECT_DOUBLE_EQ(box.right - box.left, 2 * k.halfWidth);
    }
}

TEST_F(PlatformTest, AHeroStandingOnOneStaysThereAcrossAReopen) {
    for (const Kind& k : kKinds) {
        // Leaves the added platform as the only one, so nothing else can catch the hero and
        // front() below finds it.
        game.platforms.clear();
        AddPlatform(k.kind, -10, k.y);
        // One unit above the resting height, so the hero has to land by falling.
        game.hero.y = k.heroStandsAt + 1;
        game.hero.pose = HeroPose::Falling;
        game.hero.jumpCounter = 0;
        for (int f = 0; f < 10 && game.hero.pose != HeroPose::Standing; ++f) Frame();
        ASSERT_EQ(game.hero.pose, HeroPose::Standing);
        EXPECT_NEAR(game.hero.y, k.heroStandsAt, 1e-9);

        Reopen();

        const TPlatform& p = *game.platforms.front();
        EXPECT_EQ(p.kind, k.kind);
        EXPECT_DOUBLE_EQ(p.halfWidth, k.halfWidth);
        EXPECT_DOUBLE_EQ(p.halfHeight, 0.4);
        EXPECT_EQ(Picture(MeshOf(p)), k.picture);
        EXPECT_NEAR(MeshCentreY(MeshOf(p)), (12 - k.y) * 25 + k.hang, 0.01);
        // Had the re-open lost the platform's hold, the hero would drop during these frames.
        Frames(10);
        EXPECT_EQ(game.hero.pose, HeroPose::Standing);
        EXPECT_NEAR(game.hero.y, k.heroStandsAt, 1e-9);
    }
}

}  // namespace
