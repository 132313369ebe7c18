// One frame of the program: timing, the light fades, input, menus and game,
// in a fixed order. Called once per engine run phase by the main loop.
#pragma once

void FrameDispatch();
