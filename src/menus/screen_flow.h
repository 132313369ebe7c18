// The transitions between screens. A menu asks here to go elsewhere and never
// reaches into another menu: opening and closing the panels beside the main
// menu, the questions of the dialog, the records, back to the main menu, and
// the sending of an entered result.
#pragma once

#include <cstdint>

#include "game/replay_watch.h"

enum class Panel { StartGame, Help, Options, Records };

// gameState is written here and by the router alone. A step that changes
// the state and nothing else (a panel's own rows, a controls row waiting for
// its key, the record entry's fields, the pause, a level built) comes here.
void SwitchState(std::uint8_t state);

void HideMainMenuButtons();
// The game's scene makes way for the menu's scenery (after a finished game's questions).
void GameSceneToMenuScenery();
// A new game from the start panel: the menus make way, the level is built next.
void StartNewGame();
// The new game's first level, held by StartNewGame, is shown and played.
void ShowStartedGame();
// A panel closed: the main menu's buttons and keys again.
void BackToMainMenu();
// Main-menu items 1..4: opens the panel (its state follows), or closes it
// when it is open (back to gsMainMenu); the other open panels close.
void TogglePanel(Panel panel);
// The controls panel in the place of the options (gsControls), and back to them.
void OpenControls();
void CloseControls();
// Every open panel closes (the options save).
void CloseOpenPanels();
// Every panel closes, open or not (the options save in any case).
void CloseAllPanels();

// The dialog asks `question` (a question state); `focus` 1 yes, 2 no, 0 as it was.
void Ask(std::uint8_t question, std::uint8_t focus = 0);
// The high-score tables, in gsRecords.
void ToRecords();
int ShownRecordTable();

// What happens to the game's music when a game gives way to the main menu.
enum class GameMusicExit {
    Keep,        // as it is (the record entry's cancel)
    Stop,        // both tracks stop before the menu's starts (after a game over)
    FullVolume,  // the game's track aloud again for the next game (after leaving)
};
// The game's scene and level go; the menu's scenery, buttons and music come.
void ReturnToMainMenu(GameMusicExit music);

// A recorded game plays in the game view (gsWatching) from the menus; when
// it ends or is stopped, the menus come back at `back`.
void WatchReplay(Replay replay, WatchReturn back);
void EndWatching();

// Sends the entered result online on the worker; "Please wait..." meanwhile.
void SendResult();
// The worker's outcome, applied at the start of a frame in gsSending.
void ApplySubmissionOutcome();
