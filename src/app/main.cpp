#include "app/main_loop.h"
#include "platform/platform.h"

int main() {
    plat::Init(plat::Backend::Sdl);
    const int code = RunProgram();
    plat::Shutdown();
    return code;
}
