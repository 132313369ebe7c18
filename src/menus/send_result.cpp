// Sending an entered result online: the worker runs the two requests while
// the dialog says "Please wait...", and its outcome is applied by the main
// thread at the start of a frame.
#include "common/switches.h"
#include "game/game.h"
#include "menus/exit_menu.h"
#include "menus/main_menu.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "net/conn_thread.h"
#include "storage/player_files.h"

void SendResult() {
    // The worker gets its own copy: nothing the main thread does while it
    // runs can change what it sends.
    SubmissionInput input;
    input.difficulty = difficulty;
    input.name = recordInputMenu.name;
    input.score = game.GetScore();
    input.country = CountryText(settings);
    gameState = gsSending;
    connThread.Start(input);
}

void ApplySubmissionOutcome() {
    if (gameState != gsSending) return;
    switch (connThread.Poll()) {
        case ConnThrd::Outcome::failed:
            gameState = gsConnectFailed;
            break;
        case ConnThrd::Outcome::done:
            iPrintsHide();
            exitMenu.Hide();
            mainMenu.ShowButtons();
            game.HideGameScene();
            game.ResetGame();
            gameState = gsRecords;
            mainMenu.ShowButtons();
            recordsMenu.Open();
            inMainMenu = true;
            menuBackground.Show();
            break;
        default:
            break;
    }
}
