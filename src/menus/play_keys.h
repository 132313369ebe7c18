// The keys of a running game (pause, leave) and of the pause.
#pragma once

void PlayingKeys();
void PausedKeys();
