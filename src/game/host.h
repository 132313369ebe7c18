// What the game asks of the program around it. The menus define these.
#pragma once

// Looks for a row the game's score earns in the table of the current
// difficulty; if there is one, opens the record entry (gameState becomes
// gsRecordInputName) and returns true.
bool OfferRecordEntry();

// After a game over without a record: the game's scene and level go, the
// menu's scenery, buttons and music come (the same way back the menus take).
void ReturnToMainMenu();
