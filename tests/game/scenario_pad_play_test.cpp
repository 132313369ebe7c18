// A game played with virtual pads through the whole program: started from the
// menus with the pad alone, then walking, jumping, striking, throwing and
// pausing, and nothing left held once a stick is let go or a pad is pulled out.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/scenario_run.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Past the fade, with a pad plugged in: the start panel, the easiest level, go.
constexpr const char* kStartWithThePad =
    "frames 160\npad plug\nframes 2\npad press South\nframes 60\n"
    "pad press DpadUp\npad press DpadUp\npad press DpadUp\npad press South\npad press South\n"
    "frames 30\n";

class PadPlayTest : public ::testing::Test {
protected:
    void SetUp() override { work_ = test_support::ScratchFolder("brim-pad-play"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_);
    }
    test_support::ScenarioOutcome Run(const std::string& script) {
        const auto run = test_support::RunScenario(work_, kStartWithThePad + script, "--max-frames 20000");
        EXPECT_EQ(run.exitCode, 0);
        return run;
    }
    static double HeroX(const json& dump) { return dump["game"]["hero"]["x"].get<double>(); }
    fs::path work_;
};

TEST_F(PadPlayTest, ThePadAloneWalksJumpsStrikesThrowsAndPauses) {
    const auto run = Run(
        "dump start.json\nframes 1\n"
        "pad press South\nframes 3\ndump jumping.json\nframes 1\nframes 120\n"
        "pad press West\nframes 2\ndump striking.json\nframes 1\nframes 120\n"
        // far enough right to have picked up the first missiles
        "pad hold DpadRight\nframes 40\ndump walking.json\nframes 560\npad release DpadRight\nframes 5\n"
        "dump armed.json\nframes 1\npad press North\nframes 30\ndump throwing.json\nframes 1\n"
        "pad press Start\nframes 2\ndump paused.json\nframes 1\n"
        "pad press Start\nframes 2\npad press Back\nframes 2\ndump asked.json\nframes 1\n"
        "pad press East\nframes 2\ndump resumed.json\nframes 1\n");
    const json start = run.Dump("start.json"), walking = run.Dump("walking.json");
    ASSERT_EQ(start["gameStateName"], "gsPlaying");
    EXPECT_EQ(start["difficulty"], 1);
    EXPECT_EQ(walking["game"]["hero"]["state"], "walking");
    EXPECT_NE(HeroX(walking), HeroX(start));
    EXPECT_EQ(run.Dump("jumping.json")["game"]["hero"]["state"], "jumping");
    EXPECT_EQ(run.Dump("striking.json")["game"]["hero"]["state"], "attacking");
    const json armed = run.Dump("armed.json"), throwing = run.Dump("throwing.json");
    ASSERT_GT(armed["game"]["ammo"], 0);
    EXPECT_EQ(throwing["game"]["ammo"], armed["game"]["ammo"].get<int>() - 1);
    EXPECT_EQ(run.Dump("paused.json")["gameStateName"], "gsPaused");
    EXPECT_EQ(run.Dump("asked.json")["gameStateName"], "gsConfirmExitToMenu");
    EXPECT_EQ(run.Dump("resumed.json")["gameStateName"], "gsPlaying");
}

// The stick let go, a pad pulled out with its d-pad held: the hero stops both
// times. A second pad drives the same hero.
TEST_F(PadPlayTest, NothingStaysHeldAndTwoPadsBothPlay) {
    const auto run = Run(
        "pad stick 30000 0\nframes 20\ndump stick.json\nframes 1\n"
        "pad stick 0 0\nframes 5\ndump let-go.json\nframes 10\ndump still.json\nframes 1\n"
        "pad 2 plug\npad 2 hold DpadLeft\nframes 20\ndump second.json\nframes 1\n"
        "pad unplug 2\nframes 5\ndump pulled.json\nframes 10\ndump after.json\nframes 1\n"
        "pad press South\nframes 3\ndump first-jumps.json\nframes 1\n");
    const json stick = run.Dump("stick.json"), letGo = run.Dump("let-go.json"), still = run.Dump("still.json");
    EXPECT_EQ(stick["game"]["hero"]["state"], "walking");
    EXPECT_EQ(letGo["game"]["hero"]["state"], "standing");
    EXPECT_EQ(HeroX(still), HeroX(letGo));
    EXPECT_EQ(still["pads"]["down"], json::array());

    const json second = run.Dump("second.json"), pulled = run.Dump("pulled.json"), after = run.Dump("after.json");
    EXPECT_EQ(second["pads"]["count"], 2);
    EXPECT_EQ(second["game"]["hero"]["state"], "walking");
    EXPECT_LT(HeroX(second), HeroX(still));
    EXPECT_EQ(pulled["pads"]["count"], 1);
    EXPECT_EQ(pulled["game"]["hero"]["state"], "standing");
    EXPECT_EQ(HeroX(after), HeroX(pulled));
    EXPECT_EQ(run.Dump("first-jumps.json")["game"]["hero"]["state"], "jumping");
}

}  // namespace
