// The engine open on the headless backend with the generated assets and the
// game set up, as the checker runs it, for tests that drive the game's
// frames themselves.
#pragma once

#include <gtest/gtest.h>

#include "common/loading_bar.h"
#include "common/switches.h"
#include "game/game.h"
#include "impact/impact.h"
#include "platform/headless.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace replay_test {

class HeadlessGame {
public:
    HeadlessGame() {
        EXPECT_EQ(i3ImpactOpen(0, 0), 1);
        camera = iCameraCreate(0, 0, 1, 1);
        BarSetUp();
        HideLoadingScreen();
        inMainMenu = false;
        game = TGame();
        game.SetUp();
    }
    ~HeadlessGame() {
        game.ClearLevel();
        i3ImpactClose();
    }
};

inline void UseHeadlessAssets() {
    plat::Init(plat::Backend::Headless);
    plat::SetAssetRoot(BRIM_GAME_DIR);
}

}  // namespace replay_test
