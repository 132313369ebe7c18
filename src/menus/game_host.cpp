// What the game asks of the menus (game/host.h).
#include "game/host.h"

#include "menus/main_menu.h"

// The record entry is not there yet: every result goes back to the menu.
bool OfferRecordEntry() { return false; }

void ShowMainMenuScenery() { ShowMenuScenery(); }

void ShowMainMenuButtons() { mainMenu.ShowButtons(); }
