// The watch page's module: a replay read with the game's own reader, run
// frame by frame through the rules with every checkpoint compared, and the
// scene the page draws. The same checks as the game's watching and the
// service's checker: a replay that differs from what the rules do stops at
// the first checkpoint that differs.
#include "watch/watch_api.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/game_sim.h"
#include "storage/replay_file.h"
#include "watch/watch_scene.h"

struct BrimWatch {
    Replay replay;
    GameSim sim;
    WatchScene scene;
    PlayPhase phase = PlayPhase::Playing;
    std::uint32_t next = 0;  // frames run
    std::uint32_t matched = 0;
    int status = BRIM_WATCH_RUNNING;
    std::string error;
    std::vector<BrimSprite> sprites;
    std::vector<BrimText> texts;

    int Fail(std::string message) {
        error = std::move(message);
        return status = BRIM_WATCH_FAILED;
    }
    int Step();
};

namespace {

std::string openError;

// What a re-run cannot take; empty when it can run.
std::string Refusal(const Replay& r) {
    if (r.logicVersion != kLogicVersion)
        return "it was played with other rules of the game (logic version " + std::to_string(r.logicVersion) +
               "; this page plays " + std::to_string(kLogicVersion) + ")";
    if (r.difficulty < 1 || r.difficulty > 3) return "its difficulty is not 1, 2 or 3";
    if (r.summary.frames != r.frames.size()) return "its summary does not match its frames";
    if (r.checkpoints.size() != ReplayCheckpointCount(r.frames.size())) return "its checkpoints do not match its frames";
    return {};
}

}  // namespace

int BrimWatch::Step() {
    if (status != BRIM_WATCH_RUNNING) return status;
    if (next >= replay.frames.size() || phase == PlayPhase::Left) {
        // The rules reached the recorded end: the score it claims is the one they got.
        if (sim.GetScore() != static_cast<std::int32_t>(replay.summary.score))
            return Fail("the game ends with " + std::to_string(sim.GetScore()) + " points, not the " +
                        std::to_string(replay.summary.score) + " the replay claims");
        return status = BRIM_WATCH_ENDED;
    }
    const ReplayFrame& record = replay.frames[next];
    const std::string at = " at frame " + std::to_string(next + 1);
    if (record.frameTime > kLongestFrameTime) return Fail("a frame longer than any the game measures" + at);
    const std::optional<PlayPhase> moved = NextPhase(phase, record.events);
    if (!moved) return Fail("an event that cannot happen there" + at);
    phase = *moved;
    ++next;
    if (phase == PlayPhase::Left) {
        // The answer that ends the game is the game's last record.
        if (next != replay.frames.size()) return Fail("frames after the player left" + at);
        return Step();
    }
    const FrameInput input{record.frameTime, HeroFromButtons(record.heroButtons), record.events};
    scene.Apply(sim.Step(input), sim);
    if (next % kReplayCheckpointInterval == 0) {
        const std::uint32_t index = next / kReplayCheckpointInterval;
        if (replay.checkpoints[index - 1] != sim.StateHash())
            return Fail("checkpoint " + std::to_string(index) + " of " + std::to_string(replay.checkpoints.size()) +
                        " differs (after frame " + std::to_string(next) +
                        "): the rules do not play this game as it was recorded");
        matched = index;
    }
    if (sim.gameOver && next != replay.frames.size())
        return Fail("frames after the game ended at frame " + std::to_string(next));
    return status;
}

extern "C" {

BrimWatch* brim_watch_open(const uint8_t* bytes, uint32_t size) {
    openError.clear();
    std::string error;
    std::optional<Replay> replay = DecodeReplay(std::span<const std::uint8_t>(bytes, size), error);
    if (!replay) {
        openError = error;
        return nullptr;
    }
    if (std::string why = Refusal(*replay); !why.empty()) {
        openError = why + ".";
        return nullptr;
    }
    auto watch = std::make_unique<BrimWatch>();
    watch->replay = std::move(*replay);
    watch->scene.Reset();
    watch->scene.Apply(watch->sim.Start(watch->replay.difficulty, watch->replay.seed), watch->sim);
    return watch.release();
}

const char* brim_watch_open_error(void) { return openError.c_str(); }

void brim_watch_close(BrimWatch* watch) { delete watch; }

int brim_watch_run(BrimWatch* watch, uint32_t frame) {
    // Stepping past the last frame is what ends the game (or finds its end wrong).
    while (watch->status == BRIM_WATCH_RUNNING && (watch->next < frame || watch->next >= watch->replay.frames.size()))
        watch->Step();
    return watch->status;
}

const char* brim_watch_error(const BrimWatch* watch) { return watch->error.c_str(); }
uint32_t brim_watch_frame(const BrimWatch* watch) { return watch->next; }
uint32_t brim_watch_frames(const BrimWatch* watch) { return static_cast<uint32_t>(watch->replay.frames.size()); }
uint32_t brim_watch_checkpoints_total(const BrimWatch* watch) {
    return static_cast<uint32_t>(watch->replay.checkpoints.size());
}
uint32_t brim_watch_checkpoints_matched(const BrimWatch* watch) { return watch->matched; }
const char* brim_watch_name(const BrimWatch* watch) { return watch->replay.name.c_str(); }
const char* brim_watch_country(const BrimWatch* watch) { return watch->replay.country.c_str(); }
uint32_t brim_watch_summary_score(const BrimWatch* watch) { return watch->replay.summary.score; }
int32_t brim_watch_difficulty(const BrimWatch* watch) { return watch->replay.difficulty; }
int32_t brim_watch_score(const BrimWatch* watch) { return watch->sim.GetScore(); }
int32_t brim_watch_level(const BrimWatch* watch) { return watch->sim.GetLevel(); }
int32_t brim_watch_lives(const BrimWatch* watch) { return watch->sim.GetLives(); }
int32_t brim_watch_health(const BrimWatch* watch) { return watch->sim.GetHealth(); }
int32_t brim_watch_ammo(const BrimWatch* watch) { return watch->sim.GetAmmo(); }
double brim_watch_clock(const BrimWatch* watch) { return watch->sim.clock; }

uint32_t brim_watch_scene(BrimWatch* watch) {
    watch->scene.Build(watch->sim, watch->replay.name, watch->sprites, watch->texts);
    return static_cast<uint32_t>(watch->sprites.size());
}
const BrimSprite* brim_watch_sprites(const BrimWatch* watch) { return watch->sprites.data(); }
uint32_t brim_watch_texts(const BrimWatch* watch) { return static_cast<uint32_t>(watch->texts.size()); }
const BrimText* brim_watch_text_list(const BrimWatch* watch) { return watch->texts.data(); }

}  // extern "C"
