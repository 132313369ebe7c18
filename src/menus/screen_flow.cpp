#include "menus/screen_flow.h"

#include "common/light.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/host.h"
#include "game/replay_session.h"
#include "menus/controls_menu.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_kit.h"
#include "menus/opt_menu.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "menus/start_game_menu.h"
#include "net/conn_thread.h"
#include "platform/platform.h"
#include "storage/player_files.h"
#include "storage/replay_file.h"
#include "storage/replay_library.h"
#include "common/save_report.h"

namespace {

struct PanelRow {
    Panel panel;
    std::uint8_t state;
    bool (*isOpen)();
    void (*open)();
    void (*close)();
};
// In the order the main menu closes the others.
constexpr PanelRow kPanels[] = {
    {Panel::Options, gsOptions, [] { return optMenu.open || controlsMenu.open; }, [] {
         optMenu.Open();
         editedSettings = settings;
     }, [] {
         // The controls belong to the options: they go with them.
         controlsMenu.Close();
         optMenu.Close();
     }},
    {Panel::Help, gsHelp, [] { return helpMenu.open; }, [] { helpMenu.Open(); }, [] { helpMenu.Close(); }},
    {Panel::Records, gsRecords, [] { return recordsMenu.open; }, [] { recordsMenu.Open(); },
     [] { recordsMenu.Close(); }},
    {Panel::StartGame, gsStartGameMenu, [] { return startGameMenu.open; }, [] { startGameMenu.Open(); },
     [] { startGameMenu.Close(); }},
};

}  // namespace

void SwitchState(std::uint8_t state) { gameState = state; }

void HideMainMenuButtons() { mainMenu.HideButtons(); }

void GameSceneToMenuScenery() {
    gameView.HideGameScene();
    ShowMenuScenery();
}

namespace {

// The menus give way to the game view, for a game played or watched.
void LeaveMenusForGameView() {
    iSpriteHide(cursorSprite);
    HideMainMenuButtons();
    iPrintsHide();
    // The decorations go with the background: behind the game's opaque band
    // they would only cost drawing, and a re-opened engine leaves them hidden.
    HideMenuScenery();
    EndMusic();
    if (!gameView.isSetUp) gameView.SetUp();
    inMainMenu = false;
    CloseAllPanels();  // the options save the settings
}

}  // namespace

void StartNewGame() {
    // The frame that starts a game shows its first level, not a step of it.
    gameState = gsNextLevel;
    LeaveMenusForGameView();
    StartRecordedGame();
}

void ShowStartedGame() {
    if (!gameView.LevelHeld()) return;
    gameView.ShowStartedLevel();
    gameState = gsPlaying;
}

void BackToMainMenu() {
    mainMenu.ShowButtons();
    gameState = gsMainMenu;
}

void TogglePanel(Panel panel) {
    mainMenu.Refresh();
    for (const PanelRow& row : kPanels) {
        if (row.panel != panel) continue;
        if (row.isOpen()) {
            row.close();
            gameState = gsMainMenu;
        } else {
            row.open();
            gameState = row.state;
        }
    }
    for (const PanelRow& row : kPanels)
        if (row.panel != panel && row.isOpen()) row.close();
}

// The two panels share the place beside the main menu: one fades out as the
// other fades in.
void OpenControls() {
    optMenu.Close();
    controlsMenu.Open();
    gameState = gsControls;
}

void CloseControls() {
    controlsMenu.Close();
    optMenu.Open();
    editedSettings = settings;
    gameState = gsOptions;
}

void CloseOpenPanels() {
    for (const PanelRow& row : kPanels)
        if (row.isOpen()) row.close();
}

void CloseAllPanels() {
    for (const PanelRow& row : kPanels) row.close();
}

void Ask(std::uint8_t question, std::uint8_t focus) {
    gameState = question;
    if (focus != 0) exitMenu.focus = focus;
    exitMenu.Show();
}

void ToRecords() {
    gameState = gsRecords;
    recordsMenu.Open();
}

int ShownRecordTable() { return recordsMenu.shownTable; }

void ReturnToMainMenu(GameMusicExit music) {
    gameView.HideGameScene();
    ShowMenuScenery();
    gameView.ResetGame();
    BackToMainMenu();
    inMainMenu = true;
    if (music == GameMusicExit::Stop) EndMusic();
    if (music == GameMusicExit::FullVolume) SetGameMusicVolume(1.0f);
    StartMusic(1);
}

// The game's way back after a game over without a record.
void ReturnToMainMenu() { ReturnToMainMenu(GameMusicExit::Stop); }

void WatchReplay(Replay replay, WatchReturn back) {
    LeaveMenusForGameView();
    // Watched in full light, whatever fade the menus were in.
    lightLevel = 200;
    ApplyLight();
    replayWatch.Start(std::move(replay), back);
    gameState = gsWatching;
    if (replayWatch.player->status() == TReplayPlayer::Status::Failed) EndWatching();
}

void EndWatching() {
    const WatchReturn back = replayWatch.back;
    // A replay that stops reproducing its game says why; one that played
    // to its end or was stopped by the player says nothing.
    if (replayWatch.player && replayWatch.player->status() == TReplayPlayer::Status::Failed)
        plat::ShowError("The replay stopped: " + replayWatch.player->Error(), "Brimhollow");
    replayWatch.Stop();
    loadingScreen.Hide();
    ReturnToMainMenu(GameMusicExit::Stop);
    iSpriteShow(cursorSprite);
    if (back == WatchReturn::Records) {
        ToRecords();
        mainMenu.ShowButtons();
    }
}

void SendResult() {
    // The worker gets its own copy: nothing the main thread does while it
    // runs can change what it sends.
    SubmissionInput input;
    input.difficulty = difficulty;
    input.name = recordInputMenu.name;
    input.score = game.GetScore();
    input.country = CountryText(settings);
    // The service re-runs the game before it lists the result.
    std::vector<std::uint8_t> replay;
    if (lastReplay) replay = EncodeReplay(*lastReplay);
    gameState = gsSending;
    connThread.Start(input, std::move(replay));
}

void ApplySubmissionOutcome() {
    if (gameState != gsSending) return;
    switch (connThread.Poll()) {
        case ConnThrd::Outcome::failed:
            gameState = gsConnectFailed;
            break;
        case ConnThrd::Outcome::done: {
            // The result is stored; a replay that did not go up waits in
            // replays/ for the next start.
            std::string note;
            if (std::optional<PendingReplay> unsent = connThread.TakeUnsent()) {
                note = "Your replay was not sent: it goes at the next start.";
                if (!SaveUnsentReplay(unsent->bytes, unsent->token))
                    note = "Your replay was not sent, and it could not be kept.";
            } else if (connThread.ReplayState() == ConnThrd::ReplayOutcome::sent) {
                ReportFailedSave({ForgetUnsentReplay()});
            }
            iPrintsHide();
            exitMenu.Hide();
            gameView.HideGameScene();
            gameView.ResetGame();
            ToRecords();
            recordsMenu.note = note;
            mainMenu.ShowButtons();
            inMainMenu = true;
            menuBackground.Show();
            break;
        }
        default:
            break;
    }
}
