// A game recorded in memory by the code live play runs, for the checker's
// benchmarks: difficulty 1, a player who runs, strikes and throws, frame
// times of a jittered 75 Hz clock; `minutes` long, or up to the game's end
// if the player dies first. The platform must be initialised headless with
// the asset root set.
#pragma once

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/game_session.h"
#include "impact/impact.h"
#include "storage/replay_file.h"

inline Replay RecordedGame(std::uint32_t minutes, std::uint32_t seed) {
    i3ImpactOpen(0, 0);
    camera = iCameraCreate(0, 0, 1, 1);
    BarSetUp();
    HideLoadingScreen();
    inMainMenu = false;
    game = TGame();
    game.SetUp();
    TReplayRecorder recorder;
    BeginGame(1, seed);
    recorder.Begin(1, seed);
    game.StartLevel();
    gameState = gsPlaying;
    std::uint32_t jitter = 1;
    for (std::uint32_t n = 1; n <= minutes * 60 * 75 && !game.gameOver; ++n) {
        FrameInput in;
        jitter = jitter * 1103515245u + 12345u;
        in.frameTime = kFrameTimeStep - 1 + (jitter >> 20) % 3;  // 75 Hz with a unit of jitter
        if ((jitter >> 16) % 400 == 0) in.frameTime = 240;
        // Runs right for most of 5 s, back a little, strikes and throws
        // often, jumps now and then.
        in.hero.right = n % 400 < 200;
        in.hero.left = n % 400 >= 380;
        in.hero.cord = n % 7 == 0;
        in.hero.missile = n % 31 == 0;
        in.hero.jump = n % 150 == 0;
        RunGameFrame(in, true);
        if (gameState == gsNextLevel) {
            game.StartLevel();
            gameState = gsPlaying;
        }
        recorder.Add(in);
    }
    Replay replay = recorder.Finish(game.gameOver ? ReplayEnding::GameOver : ReplayEnding::ProgramClosed);
    game.ClearLevel();
    i3ImpactClose();
    return replay;
}

