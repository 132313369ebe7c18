// Fights played through the whole program, headless, by the scenario runner:
// the first zombie of level 1 struck until it dies, a throw without
// ammunition, bonuses picked up and shown by the heads-up display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scenario_run.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Past the menu's fade, through the start panel at difficulty 1.
const std::string kStartLevel1 =
    "frames 160\npress ENTER\nframes 60\npress UP\npress UP\npress UP\npress ENTER\npress ENTER\n";

class FightScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { work_ = test_support::ScratchFolder("brim-fight"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_);
    }
    test_support::ScenarioOutcome Run(const std::string& script) {
        return test_support::RunScenario(work_, script, "--max-frames 20000");
    }
    static int Count(const json& list, const std::string& part) {
        int n = 0;
        for (const json& item : list) n += item.get<std::string>().find(part) != std::string::npos;
        return n;
    }
    fs::path work_;
};

TEST_F(FightScenarioTest, TheFirstZombieStruckUntilItDies) {
    // A few steps towards it, then the cord again and again while it
    // patrols past (either way it first walked, it comes by).
    std::string script = kStartLevel1 + "frames 1\ndump start.json\nhold RIGHT\nframes 30\nrelease RIGHT\n";
    for (int i = 0; i < 40; ++i) script += "press LCTRL\nframes 24\n";
    script += "dump end.json\nframes 1\n";
    const auto run = Run(script);
    ASSERT_EQ(run.exitCode, 0);
    const json start = run.Dump("start.json")["game"], end = run.Dump("end.json");
    ASSERT_FALSE(start["enemies"].empty());
    EXPECT_EQ(start["enemies"][0]["kind"], "zombie");
    EXPECT_GE(start["enemies"][0]["x"].get<double>(), 10 - 0.2);
    EXPECT_EQ(start["score"], 0);

    const json& zombie = end["game"]["enemies"][0];
    EXPECT_EQ(zombie["state"], "dead");
    EXPECT_EQ(end["game"]["score"], 50);
    EXPECT_EQ(end["game"]["sequence"], "play");
    EXPECT_GT(end["game"]["health"].get<int>(), 0);
    // Its body lies where it fell, showing its last death picture.
    bool lying = false;
    for (const json& m : end["meshes"])
        if (m["handle"] == zombie["mesh"])
            lying = m["texture"] == "id:1001708" || m["texture"] == "id:1001717";
    EXPECT_TRUE(lying);
    // Every blow heard on the zombie and its death once (the dump's sounds
    // are those since the previous dump).
    EXPECT_GE(Count(end["events"]["soundsStarted"], "kol_hit"), 2);
    EXPECT_EQ(Count(end["events"]["soundsStarted"], "zombie_die"), 1);
    EXPECT_EQ(end["events"]["missingFiles"], json::array());
}

TEST_F(FightScenarioTest, AThrowWithoutAmmunitionDoesNothing) {
    const auto run = Run(kStartLevel1 + "frames 5\ndump before.json\npress SPACE\nframes 20\ndump after.json\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0);
    const json before = run.Dump("before.json"), after = run.Dump("after.json");
    EXPECT_EQ(before["game"]["ammo"], 0);
    EXPECT_EQ(after["game"]["ammo"], 0);
    EXPECT_EQ(after["game"]["hero"]["state"], "standing");
    EXPECT_EQ(after["game"]["hero"]["missiles"], json::array());
    EXPECT_EQ(Count(after["events"]["soundsStarted"], "kol.wav"), 0);
}

// The heads-up display's pictures: every visible mesh in the panel's band.
json HudMeshes(const json& dump) {
    json hud = json::array();
    for (const json& m : dump["meshes"]) {
        const json& rect = m["rect"];
        if (rect[1].get<double>() + rect[3].get<double>() <= 112 && m["alpha"].get<double>() > 0)
            hud.push_back(json{m["texture"], rect});
    }
    return hud;
}

TEST_F(FightScenarioTest, BonusesPickedUpShowOnTheHeadsUpDisplay) {
    // Walking right over the bonus row; a dump every five frames.
    std::string script = kStartLevel1 + "frames 1\ndump d0.json\nhold RIGHT\n";
    const int dumps = 240;
    for (int i = 1; i <= dumps; ++i) script += "frames 4\ndump d" + std::to_string(i) + ".json\n";
    script += "frames 1\n";
    const auto run = Run(script);
    ASSERT_EQ(run.exitCode, 0);

    int shown = 0;
    json before = run.Dump("d0.json");
    for (int i = 1; i <= dumps; ++i) {
        const json after = run.Dump("d" + std::to_string(i) + ".json");
        const json &g0 = before["game"], &g1 = after["game"];
        int picked = 0;
        std::string kind;
        if (g0["level"] == g1["level"] && g0["bonuses"].size() == g1["bonuses"].size()) {
            for (std::size_t b = 0; b < g1["bonuses"].size(); ++b)
                if (g1["bonuses"][b]["collected"] && !g0["bonuses"][b]["collected"]) {
                    ++picked;
                    kind = g1["bonuses"][b]["kind"];
                }
        }
        // One bonus picked up and no blow taken in between: its counter moved
        // and the display shows it.
        const bool hit = g1["health"].get<int>() < g0["health"].get<int>() || g1["hero"]["state"] == "hurt";
        if (picked == 1 && !hit) {
            SCOPED_TRACE(kind + " at frame " + std::to_string(after["frame"].get<int>()));
            const int score = g1["score"].get<int>() - g0["score"].get<int>();
            const int ammo = g1["ammo"].get<int>() - g0["ammo"].get<int>();
            const int health = g1["health"].get<int>() - g0["health"].get<int>();
            const int lives = g1["lives"].get<int>() - g0["lives"].get<int>();
            if (kind == "TScore10Plus") {
                EXPECT_EQ(score, 10);
            }
            if (kind == "TScore50Plus") {
                EXPECT_EQ(score, 50);
            }
            if (kind == "TScore100Plus") {
                EXPECT_EQ(score, 100);
            }
            if (kind == "TAMMOPlus") {
                EXPECT_EQ(ammo, 3);
            }
            if (kind == "THPPlus") {
                EXPECT_EQ(health, g0["health"].get<int>() < 5 ? 1 : 0);
            }
            if (kind == "THugeHpPlus") {
                EXPECT_EQ(health, 5 - g0["health"].get<int>());
            }
            if (kind == "TLifePlus") {
                EXPECT_EQ(lives, g0["lives"].get<int>() < 3 ? 1 : 0);
            }
            if (score || ammo || health || lives) {
                EXPECT_NE(HudMeshes(after), HudMeshes(before));
                ++shown;
            }
        }
        before = after;
    }
    EXPECT_GT(shown, 0);
}

}  // namespace
