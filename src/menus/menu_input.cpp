#include "menus/menu_input.h"

#include "common/boss_key.h"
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

// One row a panel: which states are its, and its keys, hover and click.
struct Route {
    bool (*owns)(std::uint8_t state);
    void (*keys)();
    void (*hover)(const PointerReading& pointer, ScreenPoint at);
    void (*click)(const PointerReading& pointer, ScreenPoint at);
};

const Route kRoutes[] = {
    {[](std::uint8_t s) { return s == gsMainMenu; }, [] { mainMenu.Keys(); }, nullptr, nullptr},
    {IsOptionsState, [] { optMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { optMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { optMenu.Click(at.px, at.py); }},
    {IsControlsState, [] { controlsMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { controlsMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { controlsMenu.Click(at.px, at.py); }},
    {[](std::uint8_t s) { return s == gsHelp; }, [] { helpMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { helpMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { helpMenu.Click(at.px, at.py); }},
    {[](std::uint8_t s) { return s == gsRecords; }, [] { recordsMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { recordsMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { recordsMenu.Click(at.px, at.py); }},
    {[](std::uint8_t s) { return s == gsStartGameMenu; }, [] { startGameMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { startGameMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { startGameMenu.Click(at.px, at.py); }},
    {[](std::uint8_t s) { return s == gsPlaying; }, PlayingKeys, nullptr, nullptr},
    {[](std::uint8_t s) { return s == gsPaused; }, PausedKeys, nullptr, nullptr},
    {[](std::uint8_t s) { return s == gsWatching; }, WatchingKeys, nullptr, nullptr},
    {IsRecordInputState, [] { recordInputMenu.Keys(); },
     [](const PointerReading& p, ScreenPoint at) { recordInputMenu.Hover(p.x, p.y, at.px, at.py); },
     [](const PointerReading& p, ScreenPoint at) { recordInputMenu.Click(p.x, p.y, at.px, at.py); }},
    {IsQuestionState, [] { exitMenu.Keys(); },
     [](const PointerReading&, ScreenPoint at) { exitMenu.Hover(at.px, at.py); },
     [](const PointerReading&, ScreenPoint at) { exitMenu.Click(at.px, at.py); }},
};

// The panel of a state; none for the states that take no input.
const Route* RouteOf(std::uint8_t state) {
    for (const Route& route : kRoutes)
        if (route.owns(state)) return &route;
    return nullptr;
}

void ClickAtPointer() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    if (!iMouseButtonClick(0)) return;
    const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
    if (MainMenuTakesPointer()) mainMenu.Click(at.px, at.py);
    // The state the main menu left decides who else hears the click.
    const Route* route = RouteOf(gameState);
    if (route && route->click) route->click(pointer, at);
}

}  // namespace

void KeyboardInput() {
    iTextInputSet(IsTextEntryState(gameState));
    BossKeyCheck();
    if (const Route* route = RouteOf(gameState)) route->keys();
}

void PointerHover() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    // Focus follows the pointer only when it moves, so a still pointer does
    // not take the focus back from the keyboard.
    if (pointer.x != lastPointerX || pointer.y != lastPointerY) {
        const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
        if (MainMenuTakesPointer()) mainMenu.Hover(at.px, at.py);
        const Route* route = RouteOf(gameState);
        if (route && route->hover) route->hover(pointer, at);
    }
    lastPointerX = pointer.x;
    lastPointerY = pointer.y;
}

void PointerClick() {
    ClickAtPointer();
    // A field that the frame's input opened takes the layout's text from the next frame on.
    iTextInputSet(IsTextEntryState(gameState));
}
