// The keys of a running game (pause, leave), of the pause, and of watching a
// replay (Esc or the pad's East stops, pause, left and right change the speed).
#pragma once

void PlayingKeys();
void PausedKeys();
void WatchingKeys();
