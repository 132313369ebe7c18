#include "menus/menu_input.h"

#include "common/boss_key.h"
#include "common/game_events.h"
#include "common/switches.h"
#include "menus/controls_menu.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/opt_menu.h"
#include "menus/play_keys.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "menus/start_game_menu.h"

namespace {

bool IsOptionsState(std::uint8_t state) {
    return state == gsOptions || state == gsOptionsTextEntry || state == gsOptionsBossKey;
}

// The main menu's buttons answer the pointer beside any panel, but not under
// the two dialogs that belong to the menus.
bool MainMenuTakesPointer() {
    return inMainMenu && gameState != gsConfirmExitGame && gameState != gsConfirmClearRecords;
}

// One row a panel: the states whose input is its, and the panel. Every
// frame's steps and the dump go through the panels in this order.
struct Route {
    bool (*owns)(std::uint8_t state);
    TPanel* panel;
};

const Route kRoutes[] = {
    {IsOptionsState, &optMenu},
    {IsControlsState, &controlsMenu},
    {[](std::uint8_t s) { return s == gsHelp; }, &helpMenu},
    {[](std::uint8_t s) { return s == gsMainMenu; }, &mainMenu},
    {[](std::uint8_t s) { return s == gsRecords; }, &recordsMenu},
    {[](std::uint8_t s) { return s == gsStartGameMenu; }, &startGameMenu},
    {[](std::uint8_t s) { return s == gsPlaying || s == gsPaused || s == gsWatching; }, &playKeys},
    {IsRecordInputState, &recordInputMenu},
    {IsQuestionState, &exitMenu},
};

// The panel of a state; none for the states that take no input.
TPanel* PanelOf(std::uint8_t state) {
    for (const Route& route : kRoutes)
        if (route.owns(state)) return route.panel;
    return nullptr;
}

void ClickAtPointer() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    if (!iMouseButtonClick(0)) return;
    const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
    if (MainMenuTakesPointer()) mainMenu.Click(at.px, at.py);
    // The state the main menu left decides who else hears the click.
    if (TPanel* panel = PanelOf(gameState)) panel->Click(pointer, at);
}

}  // namespace

void BossKeyCheck() {
    if (!BossKeyClick()) return;
    if (gameState == gsOptionsBossKey) {
        // The current combination pressed while a new one is awaited.
        gameState = gsOptions;
        return;
    }
    // While an action waits for its key, the controls panel refuses the
    // boss key itself, with a word: the game stays.
    if (gameState == gsControlsCapture) return;
    const bool pausedGame = gameState == gsPlaying;
    if (pausedGame) {
        gameState = gsPaused;
        NoteGameEvent(game_event::BossKey);
    }
    PutAway(pausedGame);
}

void KeyboardInput() {
    iTextInputSet(IsTextEntryState(gameState));
    BossKeyCheck();
    if (TPanel* panel = PanelOf(gameState)) panel->Keys();
}

void PointerHover() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    // Focus follows the pointer only when it moves, so a still pointer does
    // not take the focus back from the keyboard.
    if (pointer.x != lastPointerX || pointer.y != lastPointerY) {
        const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
        if (MainMenuTakesPointer()) mainMenu.Hover(at.px, at.py);
        if (TPanel* panel = PanelOf(gameState)) panel->Hover(pointer, at);
    }
    lastPointerX = pointer.x;
    lastPointerY = pointer.y;
}

void PointerClick() {
    ClickAtPointer();
    // A field that the frame's input opened takes the layout's text from the next frame on.
    iTextInputSet(IsTextEntryState(gameState));
}

void PanelStateFrame() {
    if (TPanel* panel = PanelOf(gameState)) panel->StateFrame();
}

void PanelsFrame() {
    for (const Route& route : kRoutes) route.panel->Frame();
}

void DumpPanels(nlohmann::json& menus) {
    for (const Route& route : kRoutes) route.panel->Dump(menus);
}
