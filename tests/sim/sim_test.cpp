// The rules as a value: games stepped with no engine, no assets and no
// scratch folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "replay_check/replay_player.h"
#include "sim/game_sim.h"
#include "storage/replay_file.h"

namespace {

namespace fs = std::filesystem;

Replay ReadGolden(const char* name) {
    std::ifstream in(fs::path(BRIM_SOURCE_DIR) / "tests/replay/golden" / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    std::optional<Replay> replay = DecodeReplay(bytes, error);
    EXPECT_TRUE(replay) << name << ": " << error;
    return replay.value_or(Replay{});
}

// A replay re-run one frame at a time, its state hash kept at every checkpoint.
class Rerun {
public:
    explicit Rerun(const Replay& replay) : sim_(std::make_unique<GameSim>()), player_(replay, *sim_) {}
    bool Running() const { return player_.status() == TReplayPlayer::Status::Running; }
    void Step() {
        player_.Step();
        if (player_.FramesRun() % kReplayCheckpointInterval == 0 && player_.FramesRun() > hashes.size() * kReplayCheckpointInterval)
            hashes.push_back(sim_->StateHash());
    }
    const TReplayPlayer& Player() const { return player_; }
    std::vector<std::uint64_t> hashes;

private:
    std::unique_ptr<GameSim> sim_;
    TReplayPlayer player_;
};

std::vector<std::uint64_t> HashesAlone(const Replay& replay) {
    Rerun run(replay);
    while (run.Running()) run.Step();
    EXPECT_EQ(run.Player().status(), TReplayPlayer::Status::Ended) << run.Player().Error();
    return run.hashes;
}

TEST(GameSim, TwoGamesSteppedInTurnOnTwoThreadsGiveTheHashesEachGivesAlone) {
    const Replay a = ReadGolden("d1-levels.bhreplay");
    const Replay b = ReadGolden("d2-reopen-question.bhreplay");
    const std::vector<std::uint64_t> aloneA = HashesAlone(a), aloneB = HashesAlone(b);
    ASSERT_EQ(aloneA, a.checkpoints);
    ASSERT_EQ(aloneB, b.checkpoints);

    // Strictly in turn: a frame of one game, then a frame of the other, each
    // on a thread of its own; the one left alone at the end runs on.
    std::atomic<int> turn{0};
    std::atomic<bool> done[2] = {false, false};
    Rerun runs[2] = {Rerun(a), Rerun(b)};
    auto play = [&](int me) {
        while (runs[me].Running()) {
            while (turn.load() % 2 != me && !done[1 - me].load()) std::this_thread::yield();
            runs[me].Step();
            turn.fetch_add(1);
        }
        done[me] = true;
    };
    std::thread first(play, 0), second(play, 1);
    first.join();
    second.join();
    EXPECT_EQ(runs[0].hashes, aloneA);
    EXPECT_EQ(runs[1].hashes, aloneB);
    EXPECT_EQ(runs[0].Player().status(), TReplayPlayer::Status::Ended);
    EXPECT_EQ(runs[1].Player().status(), TReplayPlayer::Status::Ended);
}

TEST(GameSim, ACopyTakenMidGameGoesOnAsTheOriginalDoes) {
    const Replay replay = ReadGolden("d1-levels.bhreplay");
    GameSim original;
    TReplayPlayer player(replay, original);
    for (int n = 0; n < 3000; ++n) player.Step();
    ASSERT_EQ(player.status(), TReplayPlayer::Status::Running);
    ASSERT_FALSE(original.enemies.empty());
    GameSim copy = original;
    EXPECT_NE(copy.enemies.front().get(), original.enemies.front().get());
    EXPECT_EQ(copy.StateHash(), original.StateHash());
    for (std::uint32_t n = 3000; n < 4500; ++n) {
        const FrameInput input = FromReplayFrame(replay.frames[n]);
        original.Step(input);
        copy.Step(input);
    }
    EXPECT_EQ(copy.StateHash(), original.StateHash());
    EXPECT_EQ(copy.StateHash(), replay.checkpoints[4500 / kReplayCheckpointInterval - 1]);
}

TEST(GameSim, TheStartStateHashesToTheSameValueOnEveryMachine) {
    // Every field at a fixed width, little-endian: this value is the one an
    // x86-64 build computed, and a 32-bit or big-endian build must agree.
    GameSim sim;
    sim.Start(2, 12345);
    EXPECT_EQ(sim.StateHash(), 0x83d81bb7731e8514ull);
}

TEST(GameSim, APausedFrameMovesTheClockAndNothingElse) {
    GameSim sim;
    sim.Start(1, 7);
    FrameInput run;
    run.hero.right = true;
    sim.Step(run);
    const double x = sim.hero.x, clock = sim.clock;
    const std::uint64_t units = sim.gameClock.units;
    FrameInput pause = run;
    pause.events = game_event::Pause;
    EXPECT_TRUE(sim.Step(pause).empty());
    EXPECT_EQ(sim.phase, PlayPhase::Paused);
    EXPECT_EQ(sim.hero.x, x);
    EXPECT_EQ(sim.clock, clock);
    EXPECT_EQ(sim.gameClock.units, units + kFrameTimeStep);
    FrameInput resume = run;
    resume.events = game_event::Resume;
    EXPECT_FALSE(sim.Step(resume).empty());
    EXPECT_GT(sim.hero.x, x);
}

TEST(GameSim, AReopenFreesEveryParticleSlotAsTheViewMakesItsSystemsAnew) {
    GameSim sim;
    sim.Start(1, 7);
    sim.hero.dustPuffs[3].life = 0.4;
    sim.hero.cordSparks[2].life = 0.1;
    sim.zombieParticles[5].life = 0.3;
    sim.witchParticles[9].life = 0.5;
    FrameInput reopen;
    reopen.events = game_event::Pause | game_event::Reopen;  // even while paused
    sim.Step(reopen);
    EXPECT_LT(sim.hero.dustPuffs[3].life, 0);
    EXPECT_LT(sim.hero.cordSparks[2].life, 0);
    EXPECT_LT(sim.zombieParticles[5].life, 0);
    EXPECT_LT(sim.witchParticles[9].life, 0);
}

// Mended on purpose: a level that ended with the hero in the air once left
// his jump counter where it was, and the next level's first jump rose 0.88
// units instead of the whole 6.18, too low for any platform.
TEST(GameSim, TheFirstJumpAfterALevelEndedInTheAirRisesTheWholeCurve) {
    GameSim sim;
    sim.Start(1, 3);
    FrameInput none;
    sim.Step(none);
    sim.hero.pose = HeroPose::Jumping;
    sim.hero.jumpCounter = 25;
    sim.hero.y = -2;
    sim.hero.x = 10.5;  // past the level's end
    bool started = false;
    for (int n = 0; n < 1000 && !started; ++n)
        for (const SimEvent& e : sim.Step(none)) started |= e.kind == SimEventKind::LevelStarted;
    ASSERT_TRUE(started);
    ASSERT_EQ(sim.GetLevel(), 2);
    EXPECT_EQ(sim.hero.jumpCounter, 0);
    EXPECT_EQ(sim.hero.y, -8);

    FrameInput jump;
    jump.hero.jump = true;
    bool jumped = false;
    for (const SimEvent& e : sim.Step(jump)) jumped |= e.kind == SimEventKind::HeroJumped;
    EXPECT_TRUE(jumped);
    double top = sim.hero.y;
    for (int n = 0; n < 100 && sim.hero.InAir(); ++n) {
        sim.Step(none);
        top = std::max(top, sim.hero.y);
    }
    EXPECT_NEAR(top - -8, 6.18, 1e-9);
}

TEST(GameClock, CountsMillisecondsAsTheTickCountDoes) {
    // At 75 Hz the tick count (floored milliseconds from a whole one) reads
    // 13, 26, 40, 53, ...; the game clock must read the same.
    GameClock clock;
    const std::uint32_t start = clock.Ticks();
    for (std::uint32_t k = 1; k <= 75 * 60; ++k) {
        clock.Advance(kFrameTimeStep);
        ASSERT_EQ(clock.Ticks() - start, k * 1000 / 75) << "frame " << k;
    }
    clock.Reset();
    EXPECT_EQ(clock.Ticks(), start);
}

}  // namespace
