// What the game asks of the menus (game/host.h).
#include "game/host.h"

#include "menus/main_menu.h"

// OfferRecordEntry is the record entry's (record_input_menu.cpp).

void ShowMainMenuScenery() { ShowMenuScenery(); }

void ShowMainMenuButtons() { mainMenu.ShowButtons(); }
