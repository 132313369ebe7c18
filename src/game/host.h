// What the game asks of the program around it. The menus define these.
#pragma once

// Looks for a row the game's score earns in the table of the current
// difficulty; if there is one, opens the record entry (gameState becomes
// gsRecordInputName) and returns true.
bool OfferRecordEntry();

// The main menu's scenery (background and decorations) and its buttons.
void ShowMainMenuScenery();
void ShowMainMenuButtons();
