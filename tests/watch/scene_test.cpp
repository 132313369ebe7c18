// The watch module's picture list against the game's own: the same replay
// run by the module (natively here) and watched in the game by the scenario
// runner, compared mesh by mesh at frames across a game.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scenario_run.h"
#include "watch/watch_api.h"
#include "watch/watch_scene.h"

namespace {

namespace fs = std::filesystem;

struct Drawn {
    std::string texture;
    float left, top, width, height, alpha;
};

struct Printed {
    std::string text;
    float x, y, scale, red, green, blue, alpha;
};

bool OnScreen(float left, float top, float width, float height) {
    return left + width > 0 && left < 800 && top + height > 0 && top < 600;
}

std::string Describe(const std::vector<Drawn>& list) {
    std::string out;
    for (const Drawn& d : list)
        out += d.texture + " at " + std::to_string(d.left) + "," + std::to_string(d.top) + " " +
               std::to_string(d.width) + "x" + std::to_string(d.height) + " alpha " + std::to_string(d.alpha) + "\n";
    return out;
}

TEST(WatchScene, DrawsWhatTheGameDrawsWhenItWatchesTheSameReplay) {
    const fs::path work = fs::temp_directory_path() / ("brim_watch_scene_" + std::to_string(::getpid()));
    fs::remove_all(work);
    struct Case {
        const char* replay;
        std::uint32_t frame;
    };
    const Case cases[] = {
        // Early in level 1, a death (the dimmer), level 2, a level's banner, near the end.
        {"d1-levels", 601}, {"d1-levels", 4001}, {"d1-levels", 4901}, {"d1-levels", 9001},
        {"d1-levels", 15001}, {"d1-levels", 18801}, {"d1-levels", 19901},
        // A recorded pause, the leave question, at another difficulty.
        {"d1-pause-boss-key", 1550}, {"d2-reopen-question", 2150}, {"d3-left", 2520},
    };
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(std::string(name) + " frame " + std::to_string(frame));
        const std::string replayPath = std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/" + name + ".bhreplay";
        std::ifstream file(replayPath, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        // The replay's first frame runs in the frame after the command; the
        // dump is of the frame after the ones run.
        const auto run = test_support::RunScenario(
            work, "frames 5\nreplay " + replayPath + "\nframes " + std::to_string(frame - 1) + "\ndump " + (work.string() + ".json") + "\n");
        ASSERT_EQ(run.exitCode, 0);
        std::vector<Drawn> game;
        std::ifstream dumped(work.string() + ".json");
        const nlohmann::json dump = nlohmann::json::parse(dumped, nullptr, false);
        ASSERT_TRUE(dump.contains("meshes")) << run.summary.dump();
        for (const auto& mesh : dump["meshes"]) {
            const std::string texture = mesh["texture"];
            const auto& r = mesh["rect"];
            if (mesh["alpha"].get<float>() <= 0 || !OnScreen(r[0], r[1], r[2], r[3])) continue;
            // The menus' pictures (below the game's identifiers), put away while watching.
            if (texture.starts_with("id:") && std::stoi(texture.substr(3)) < 1001000) continue;
            game.push_back({texture, r[0], r[1], r[2], r[3], mesh["alpha"]});
        }
        std::vector<Printed> gamePrints;
        for (const auto& p : dump["prints"])
            gamePrints.push_back({p["text"], p["x"], p["y"], p["scale"][0], p["colour"][0], p["colour"][1],
                                  p["colour"][2], p["colour"][3]});

        BrimWatch* watch = brim_watch_open(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_NE(watch, nullptr) << brim_watch_open_error();
        ASSERT_EQ(brim_watch_run(watch, frame), BRIM_WATCH_RUNNING);
        std::vector<Drawn> page;
        const std::uint32_t count = brim_watch_scene(watch);
        const BrimSprite* sprites = brim_watch_sprites(watch);
        for (std::uint32_t i = 0; i < count; ++i) {
            const BrimSprite& s = sprites[i];
            const Drawn d{WatchScene::TextureName(s.picture), s.x - s.width / 2, s.y - s.height / 2, s.width,
                          s.height, s.alpha};
            if (OnScreen(d.left, d.top, d.width, d.height)) page.push_back(d);
        }
        std::vector<Printed> pagePrints;
        const BrimText* texts = brim_watch_text_list(watch);
        for (std::uint32_t i = 0; i < brim_watch_texts(watch); ++i) {
            const BrimText& t = texts[i];
            pagePrints.push_back({t.text, t.x, t.y, t.scaleX, t.red, t.green, t.blue, t.alpha});
        }
        brim_watch_close(watch);

        ASSERT_GT(game.size(), 8u);  // the band, the ground's objects, the display, the hero
        ASSERT_EQ(page.size(), game.size()) << "game:\n" << Describe(game) << "page:\n" << Describe(page);
        for (std::size_t i = 0; i < page.size(); ++i) {
            EXPECT_EQ(page[i].texture, game[i].texture) << i;
            EXPECT_NEAR(page[i].left, game[i].left, 0.5) << i << " " << page[i].texture;
            EXPECT_NEAR(page[i].top, game[i].top, 0.5) << i << " " << page[i].texture;
            EXPECT_NEAR(page[i].width, game[i].width, 0.5) << i << " " << page[i].texture;
            EXPECT_NEAR(page[i].height, game[i].height, 0.5) << i << " " << page[i].texture;
            EXPECT_NEAR(page[i].alpha, game[i].alpha, 0.01) << i << " " << page[i].texture;
        }
        // The texts: the watching line, the clock, a banner.
        ASSERT_EQ(pagePrints.size(), gamePrints.size());
        for (std::size_t i = 0; i < pagePrints.size(); ++i) {
            const Printed &p = pagePrints[i], &g = gamePrints[i];
            EXPECT_EQ(p.text, g.text);
            for (const auto& [mine, theirs] : {std::pair{p.x, g.x}, {p.y, g.y}, {p.scale, g.scale}, {p.red, g.red},
                                               {p.green, g.green}, {p.blue, g.blue}, {p.alpha, g.alpha}})
                EXPECT_NEAR(mine, theirs, 0.01) << p.text;
        }
    }
    fs::remove_all(work);
    fs::remove(work.string() + ".json");
}

}  // namespace
