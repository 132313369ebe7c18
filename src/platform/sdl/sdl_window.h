// The SDL window behind a platform window handle, for the engine's renderer.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace plat::sdl {

// nullptr for 0, an unknown handle or under the headless backend.
SDL_Window* NativeWindow(plat::WindowHandle window);

}  // namespace plat::sdl
