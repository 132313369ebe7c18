// The watch page's module: a replay read with the game's own reader and run
// by the game's own replay player (every record checked, every checkpoint
// compared, the summary at the end), and the scene the page draws.
#include "watch/watch_api.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "replay_check/replay_player.h"
#include "sim/game_sim.h"
#include "storage/replay_file.h"
#include "watch/watch_scene.h"

// Plays a recorded game back through the sim and keeps what the page needs to show it.
// brim_watch_open decodes the bytes and builds a BrimWatch; brim_watch_run then steps the player,
// and a step that moves the sim on hands its events to the scene. brim_watch_scene turns the
// present state into the sprite and text lists, which the list getters merely point into, so it
// has to run before them. Open replays share nothing here but openError.
struct BrimWatch {
    Replay replay;
    GameSim sim;
    // Declared after replay and sim, so it is destroyed before the two objects it was built on.
    std::unique_ptr<TReplayPlayer> player;
    WatchScene scene;
    std::uint32_t simFrames = 0;  // the sim's steps the scene has seen
    std::string error;
    std::vector<BrimSprite> sprites;
    std::vector<BrimText> texts;

    int Status() const {
        switch (player->status()) {
            case TReplayPlayer::Status::Running: return BRIM_WATCH_RUNNING;
            case TReplayPlayer::Status::Ended: return BRIM_WATCH_ENDED;
            default: return BRIM_WATCH_FAILED;
        }
    }
    // One frame, and its events to the scene when the rules took a step
    // (the record that leaves the game takes none).
    int Step() {
        player->Step();
        // A changed frame count marks the events as new. Handing over the same events twice would
        // spoil the scene, whose picture swaps toggle: a repeated swap hides the picture.
        if (sim.frames != simFrames) {
            simFrames = sim.frames;
            scene.Apply(sim.events, sim);
        }
        // The first message is kept. badCheckpoint counts from 1; 0 means the player failed for
        // some other reason.
        if (player->status() == TReplayPlayer::Status::Failed && error.empty()) {
            const std::string total = std::to_string(replay.checkpoints.size());
            error = player->badCheckpoint
                        ? "Checkpoint " + std::to_string(player->badCheckpoint) + " of " + total +
                              " differs (after frame " + std::to_string(player->badFrame) +
                              "): this game does not play the way it was recorded."
                        : "This replay stops here: " + player->Error() + ".";
        }
        return Status();
    }
};

namespace {

std::string openError;

}  // namespace

extern "C" {

BrimWatch* brim_watch_open(const uint8_t* bytes, uint32_t size) {
    openError.clear();
    std::string error;
    std::optional<Replay> replay = DecodeReplay(std::span<const std::uint8_t>(bytes, size), error);
    if (!replay) {
        openError = error;
        return nullptr;
    }
    if (std::string why = TReplayPlayer::Refusal(*replay); !why.empty()) {
        openError = why + ".";
        return nullptr;
    }
    auto watch = std::make_unique<BrimWatch>();
    watch->replay = std::move(*replay);
    // Built on the watch's own replay and sim, so the replay has to be moved in first. Both live
    // on the heap with the watch and keep their addresses until it is closed.
    watch->player = std::make_unique<TReplayPlayer>(watch->replay, watch->sim);
    watch->scene.Reset();
    // The events the sim holds before its first step go to the scene here, because Step() looks at
    // them only after the player has moved on.
    watch->scene.Apply(watch->sim.events, watch->sim);
    // From here the caller owns the watch and gives it back through brim_watch_close.
    return watch.release();
}

// Points into the string all opens share; the next brim_watch_open clears it, so copy the text
// before that.
const char* brim_watch_open_error(void) { return openError.c_str(); }

void brim_watch_close(BrimWatch* watch) { delete watch; }

int brim_watch_run(BrimWatch* watch, uint32_t frame) {
    // Stepping past the last frame is what ends the game (or finds its end wrong).
    const std::size_t last = watch->replay.frames.size();
    // With 500 recorded frames, a request for 200 stops at 200, and a request for 500 goes on
    // stepping after frame 500 until the status leaves RUNNING. A request below the frames already
    // run does not rewind.
    while (watch->Status() == BRIM_WATCH_RUNNING && (watch->player->FramesRun() < frame || watch->player->FramesRun() >= last))
        watch->Step();
    return watch->Status();
}

const char* brim_watch_error(const BrimWatch* watch) { return watch->error.c_str(); }
uint32_t brim_watch_frame(const BrimWatch* watch) { return watch->player->FramesRun(); }
uint32_t brim_watch_frames(const BrimWatch* watch) { return static_cast<uint32_t>(watch->replay.frames.size()); }
uint32_t brim_watch_checkpoints_total(const BrimWatch* watch) {
    return static_cast<uint32_t>(watch->replay.checkpoints.size());
}
uint32_t brim_watch_checkpoints_matched(const BrimWatch* watch) {
    // If the fourth checkpoint differs, three matched. Otherwise the whole intervals run so far
    // are counted, the division dropping the unfinished one.
    if (watch->player->badCheckpoint) return watch->player->badCheckpoint - 1;
    return watch->player->FramesRun() / kReplayCheckpointInterval;
}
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
    // Until the first call both lists are empty and their counts 0.
    watch->scene.Build(watch->sim, watch->replay.name, watch->sprites, watch->texts);
    return static_cast<uint32_t>(watch->sprites.size());
}
const BrimSprite* brim_watch_sprites(const BrimWatch* watch) { return watch->sprites.data(); }
uint32_t brim_watch_texts(const BrimWatch* watch) { return static_cast<uint32_t>(watch->texts.size()); }
const BrimText* brim_watch_text_list(const BrimWatch* watch) { return watch->texts.data(); }

}  // extern "C"
