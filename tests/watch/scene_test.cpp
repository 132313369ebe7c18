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
    int textureId;
    float left, top, width, height, alpha;
};

bool OnScreen(float left, float top, float width, float height) {
    return left + width > 0 && left < 800 && top + height > 0 && top < 600;
}

std::string Describe(const std::vector<Drawn>& list) {
    std::string out;
    for (const Drawn& d : list)
        out += std::to_string(d.textureId) + " at " + std::to_string(d.left) + "," + std::to_string(d.top) + " " +
               std::to_string(d.width) + "x" + std::to_string(d.height) + " alpha " + std::to_string(d.alpha) + "\n";
    return out;
}

TEST(WatchScene, DrawsWhatTheGameDrawsWhenItWatchesTheSameReplay) {
    const std::string replayPath = std::string(BRIM_SOURCE_DIR) + "/tests/replay/golden/d1-levels.bhreplay";
    std::ifstream file(replayPath, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const fs::path work = fs::temp_directory_path() / ("brim_watch_scene_" + std::to_string(::getpid()));
    fs::remove_all(work);
    // Early in level 1, a death, level 2, near the end.
    for (const std::uint32_t frame : {601u, 4001u, 9001u, 15001u, 19901u}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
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
            if (!texture.starts_with("id:") || mesh["alpha"].get<float>() <= 0) continue;
            if (!OnScreen(r[0], r[1], r[2], r[3])) continue;
            const int id = std::stoi(texture.substr(3));
            if (id < 1001000) continue;  // the menus' pictures, put away while watching
            game.push_back({id, r[0], r[1], r[2], r[3], mesh["alpha"]});
        }

        BrimWatch* watch = brim_watch_open(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_NE(watch, nullptr) << brim_watch_open_error();
        ASSERT_EQ(brim_watch_run(watch, frame), BRIM_WATCH_RUNNING);
        std::vector<Drawn> page;
        const std::uint32_t count = brim_watch_scene(watch);
        const BrimSprite* sprites = brim_watch_sprites(watch);
        for (std::uint32_t i = 0; i < count; ++i) {
            const BrimSprite& s = sprites[i];
            const int id = WatchScene::TextureId(s.picture);
            if (id == 0) continue;  // the sequences' pictures from files
            const Drawn d{id, s.x - s.width / 2, s.y - s.height / 2, s.width, s.height, s.alpha};
            if (OnScreen(d.left, d.top, d.width, d.height)) page.push_back(d);
        }
        brim_watch_close(watch);

        ASSERT_GT(game.size(), 8u);  // the band, the ground's objects, the display, the hero
        ASSERT_EQ(page.size(), game.size()) << "game:\n" << Describe(game) << "page:\n" << Describe(page);
        for (std::size_t i = 0; i < page.size(); ++i) {
            EXPECT_EQ(page[i].textureId, game[i].textureId) << i;
            EXPECT_NEAR(page[i].left, game[i].left, 0.5) << i << " " << page[i].textureId;
            EXPECT_NEAR(page[i].top, game[i].top, 0.5) << i << " " << page[i].textureId;
            EXPECT_NEAR(page[i].width, game[i].width, 0.5) << i << " " << page[i].textureId;
            EXPECT_NEAR(page[i].height, game[i].height, 0.5) << i << " " << page[i].textureId;
            EXPECT_NEAR(page[i].alpha, game[i].alpha, 0.01) << i << " " << page[i].textureId;
        }
    }
    fs::remove_all(work);
    fs::remove(work.string() + ".json");
}

}  // namespace
