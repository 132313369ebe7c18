// Games recorded in memory by the code live play runs, then re-run by the
// checker, with the rules alone (no engine, no assets): the same game at several display rates and with long
// frames, one changed bit, and replays that try to make it misbehave.
#include <gtest/gtest.h>

#include <functional>

#include "common/game_events.h"
#include "game/game.h"
#include "game/game_session.h"
#include "replay_check/replay_check.h"

namespace {

namespace ev = game_event;

// The player of a test game: frame number (from 1) to what happens in it.
using Script = std::function<FrameInput(std::uint32_t)>;

// A busy player: runs right, jumps, strikes with the cord and throws.
FrameInput Busy(std::uint32_t n, std::uint32_t time = kFrameTimeStep) {
    FrameInput in;
    in.frameTime = time;
    in.hero.right = n % 300 < 260;
    in.hero.left = n % 300 >= 280;
    in.hero.jump = n % 45 == 0;
    in.hero.cord = n % 17 == 0;
    in.hero.missile = n % 61 == 0;
    return in;
}

// Frame times of a display rate in 1/9600 s, the rounding carried as live play does.
std::function<std::uint32_t(std::uint32_t)> Rate(double hz) {
    return [hz](std::uint32_t n) {
        const auto at = [hz](std::uint32_t k) { return static_cast<std::uint32_t>(k * double(kFrameTimeUnitsPerSecond) / hz + 0.5); };
        return at(n) - at(n - 1);
    };
}

class ReplayCheckTest : public ::testing::Test {
protected:
    // Records `frames` frames of a game as live play does, in the program's
    // one game (after `gamesBefore` others in it); stops at a game over.
    static Replay Record(int gameDifficulty, std::uint32_t seed, std::uint32_t frames, const Script& script,
                         int gamesBefore = 0) {
        game = GameSim();
        Replay replay;
        for (int g = 0; g <= gamesBefore; ++g) {
            TReplayRecorder recorder;
            game.Start(gameDifficulty, seed + g);
            recorder.Begin(gameDifficulty, seed + g);
            PlayPhase phase = PlayPhase::Playing;
            for (std::uint32_t n = 1; n <= frames && !game.gameOver; ++n) {
                const FrameInput in = script(n);
                phase = NextPhase(phase, in.events).value_or(phase);
                if (phase == PlayPhase::Left) break;
                game.Step(in);
                recorder.Add(in);
            }
            replay = recorder.Finish(game.gameOver ? ReplayEnding::GameOver : ReplayEnding::ProgramClosed);
        }
        return replay;
    }
};

TEST_F(ReplayCheckTest, TheSameGameAtEachRateAndWithStuttersRunsAgainExactly) {
    struct Case { const char* name; std::function<std::uint32_t(std::uint32_t)> time; };
    const Case cases[] = {
        {"60 Hz", Rate(60)},
        {"75 Hz", Rate(75)},
        {"144 Hz", Rate(144)},
        // Every 89th frame stalls for a quarter of a second, every 500th for two.
        {"stutters", [](std::uint32_t n) -> std::uint32_t {
             return n % 500 == 0 ? 19200 : n % 89 == 0 ? 2400 : kFrameTimeStep;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replay replay = Record(2, 77, 6000, [&](std::uint32_t n) { return Busy(n, c.time(n)); });
        ASSERT_GE(replay.checkpoints.size(), 10u);
        const ReplayCheck check = CheckReplay(replay);
        EXPECT_TRUE(check.ok) << check.message;
        EXPECT_EQ(check.reached, replay.summary);
        EXPECT_GT(replay.summary.score, 0u);
    }
}

TEST_F(ReplayCheckTest, AGameAfterAnotherRunsAgainFromAFreshStart) {
    // Whatever the first game left behind must not reach the second.
    const Replay replay = Record(3, 5, 3000, [](std::uint32_t n) { return Busy(n); }, 1);
    const ReplayCheck check = CheckReplay(replay);
    EXPECT_TRUE(check.ok) << check.message;
}

TEST_F(ReplayCheckTest, PausesAndTheLeaveQuestionRunAgain) {
    const auto script = [](std::uint32_t n) {
        FrameInput in = Busy(n);
        if (n == 300) in.events = ev::Pause;
        if (n == 400) in.events = ev::Resume;
        if (n == 700) in.events = ev::Pause | ev::BossKey;
        if (n == 701) in.events = ev::LeaveAsked;
        if (n == 800) in.events = ev::LeaveNo | ev::Reopen;
        if (n == 1000) in.events = ev::Pause | ev::FocusLost;
        if (n == 1100) in.events = ev::Resume;
        return in;
    };
    const Replay replay = Record(1, 9, 2000, script);
    const ReplayCheck check = CheckReplay(replay);
    EXPECT_TRUE(check.ok) << check.message;
}

TEST_F(ReplayCheckTest, OneChangedInputBitIsCaughtAtTheNextCheckpoint) {
    const Replay good = Record(2, 31, 3000, [](std::uint32_t n) { return Busy(n); });
    for (const std::uint32_t frame : {10u, 1200u}) {
        SCOPED_TRACE(frame);
        Replay bad = good;
        bad.frames[frame - 1].heroButtons ^= 2;  // "right" let go for one frame of his run
        const ReplayCheck check = CheckReplay(bad);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.badCheckpoint, (frame + kReplayCheckpointInterval - 1) / kReplayCheckpointInterval)
            << check.message;
        EXPECT_EQ(check.badFrame, check.badCheckpoint * kReplayCheckpointInterval);
    }
    Replay later = good;
    later.frames[1500].frameTime += 1;  // about a tenth of a millisecond
    EXPECT_FALSE(CheckReplay(later).ok);
}

TEST_F(ReplayCheckTest, HostileReplaysEndCleanlyWithinTheirLimits) {
    const Replay good = Record(1, 3, 200, [](std::uint32_t n) { return Busy(n); });
    struct Case { const char* name; std::function<void(Replay&)> spoil; const char* expected; };
    const Case cases[] = {
        {"another logic version", [](Replay& r) { r.logicVersion += 1; }, "another version"},
        {"difficulty 4", [](Replay& r) { r.difficulty = 4; }, "difficulty"},
        {"summary frames", [](Replay& r) { r.summary.frames += 1; }, "summary"},
        {"missing checkpoint", [](Replay& r) { r.checkpoints.pop_back(); }, "checkpoints"},
        {"resume while playing", [](Replay& r) { r.frames[10].events = ev::Resume; }, "cannot happen"},
        {"answer without a question", [](Replay& r) { r.frames[10].events = ev::LeaveYes; }, "cannot happen"},
        {"two moves at once", [](Replay& r) { r.frames[10].events = ev::Pause | ev::LeaveAsked; }, "cannot happen"},
        {"boss key without a pause", [](Replay& r) { r.frames[10].events = ev::BossKey; }, "cannot happen"},
        {"unknown event", [](Replay& r) { r.frames[10].events = 1u << 20; }, "cannot happen"},
        {"unknown buttons", [](Replay& r) { r.frames[10].heroButtons = 0x80; }, "buttons"},
        {"endless frame", [](Replay& r) { r.frames[10].frameTime = 0xFFFFFFFF; }, "longer"},
        {"a higher score", [](Replay& r) { r.summary.score = 99999999; }, "score 99999999"},
        {"game over claimed", [](Replay& r) { r.summary.ending = ReplayEnding::GameOver; }, "game over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay bad = good;
        c.spoil(bad);
        const ReplayCheck check = CheckReplay(bad);
        EXPECT_FALSE(check.ok);
        EXPECT_NE(check.message.find(c.expected), std::string::npos) << check.message;
    }
}

TEST_F(ReplayCheckTest, AnEndlessOrHugeGameStopsAtTheFrameLimit) {
    // Paused from the second frame on, the level clock never runs out.
    Replay endless = Record(1, 4, 1, [](std::uint32_t n) { return Busy(n); });
    endless.frames.push_back(ReplayFrame{kFrameTimeStep, 0, ev::Pause});
    endless.frames.resize(150000, ReplayFrame{kFrameTimeStep, 0, 0});
    endless.checkpoints.assign(endless.frames.size() / kReplayCheckpointInterval, 0);
    endless.summary.frames = static_cast<std::uint32_t>(endless.frames.size());
    const ReplayCheck limited = CheckReplay(endless, 100000);
    EXPECT_FALSE(limited.ok);
    EXPECT_NE(limited.message.find("more frames than this check allows"), std::string::npos);

    endless.frames.resize(kReplayMaxFrames + 1);
    endless.summary.frames = static_cast<std::uint32_t>(endless.frames.size());
    EXPECT_FALSE(CheckReplay(endless).ok);
}

}  // namespace
