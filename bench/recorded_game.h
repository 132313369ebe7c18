// A game recorded in memory by the code live play runs, for the checker's
// benchmarks: difficulty 1, a player who runs, strikes and throws, frame
// times of a jittered 75 Hz clock; `frames` long (or `minutes`), or up to
// the game's end if the player dies first. The rules alone, in the
// program's one game.
#pragma once

#include "game/game.h"
#include "game/game_session.h"
#include "storage/replay_file.h"

inline Replay RecordedGameFrames(std::uint32_t frames, std::uint32_t seed) {
    game = GameSim();
    TReplayRecorder recorder;
    game.Start(1, seed);
    recorder.Begin(1, seed);
    std::uint32_t jitter = 1;
    for (std::uint32_t n = 1; n <= frames && !game.gameOver; ++n) {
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
        game.Step(in);
        recorder.Add(in);
    }
    Replay replay = recorder.Finish(game.gameOver ? ReplayEnding::GameOver : ReplayEnding::ProgramClosed);
    game = GameSim();
    return replay;
}

inline Replay RecordedGame(std::uint32_t minutes, std::uint32_t seed) {
    return RecordedGameFrames(minutes * 60 * 75, seed);
}
