/*
 * Turns live play into a recording frame by frame and hands the finished replay to storage.
 * StartRecordedGame gives game and recorder one seed; LiveFrameInput then builds each frame's
 * input, and AfterGameFrame appends it. EndRecordedGame puts the result in lastReplay, where
 * KeepReplayForRecord can still add name and country. Phase changes are found against livePhase,
 * so LiveFrameInput must run once per frame.
 */
#include "game/replay_session.h"

#include "common/frame_clock.h"
#include "common/game_events.h"
#include "common/random.h"
#include "common/save_report.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/hero_input.h"
#include "net/score_protocol.h"
#include "storage/replay_library.h"

static_assert(score_protocol::kMaxTextBytes == kReplayMaxTextLength);

TReplayRecorder replayRecorder;
std::optional<Replay> lastReplay;

namespace {

PlayPhase livePhase = PlayPhase::Playing;

PlayPhase PhaseOf(std::uint8_t state) {
    if (state == gsPaused) return PlayPhase::Paused;
    if (state == gsConfirmExitToMenu) return PlayPhase::Asking;
    return PlayPhase::Playing;
}

// The origin matters just for a return to play: Paused to Playing gives Resume, Asking to Playing
// gives LeaveNo, while Paused to Asking gives LeaveAsked.
std::uint32_t MoveBetween(PlayPhase from, PlayPhase to) {
    if (from == to) return 0;
    switch (to) {
        case PlayPhase::Paused: return game_event::Pause;
        case PlayPhase::Asking: return game_event::LeaveAsked;
        default: return from == PlayPhase::Paused ? game_event::Resume : game_event::LeaveNo;
    }
}

}  // namespace

void StartRecordedGame() {
    const std::uint32_t seed = RandomState();
    // The first level's loading screen comes when the screen flow shows it.
    BeginGame(difficulty, seed, true);
    (void)TakeGameEvents();
    livePhase = PlayPhase::Playing;
    lastReplay.reset();
    replayRecorder.Begin(difficulty, seed);
}

FrameInput LiveFrameInput() {
    FrameInput input;
    input.frameTime = frameTime;
    if (gameState == gsPlaying && game.InPlay()) input.hero = ReadHeroInput();
    const PlayPhase now = PhaseOf(gameState);
    std::uint32_t events = TakeGameEvents() & (game_event::BossKey | game_event::FocusLost | game_event::Reopen);
    const std::uint32_t move = MoveBetween(livePhase, now);
    // A boss key or a lost screen only ever explains a pause.
    if (move != game_event::Pause) events &= ~(game_event::BossKey | game_event::FocusLost);
    input.events = events | move;
    livePhase = now;
    return input;
}

// The frame is added before the game-over check, so the recording includes the frame that ended
// the game.
void AfterGameFrame(const FrameInput& input) {
    if (!replayRecorder.Active()) return;
    replayRecorder.Add(input);
    if (game.gameOver) EndRecordedGame(ReplayEnding::GameOver);
}

void EndRecordedGame(ReplayEnding ending) {
    if (!replayRecorder.Active()) return;
    lastReplay = replayRecorder.Finish(ending);
    ReportFailedSave({SaveLastReplay(EncodeReplay(*lastReplay))});
}

void KeepReplayForRecord(int table, int row, const std::string& name, const std::string& country) {
    if (!lastReplay) return;
    // As the result is sent: the service compares the two.
    lastReplay->name = score_protocol::CleanText(name);
    lastReplay->country = score_protocol::CleanText(country);
    // Encoded once, after both fields are set, so the record's replay and the rewritten last
    // replay hold the same bytes.
    const std::vector<std::uint8_t> bytes = EncodeReplay(*lastReplay);
    ReportFailedSave({KeepRecordReplay(table, row, bytes), SaveLastReplay(bytes)});
}
