/*
 * Gathers event bits with OR, so repeats merge until taken and cleared.
 */
#include "common/game_events.h"

namespace {
std::uint32_t pending = 0;
}

void NoteGameEvent(std::uint32_t events) { pending |= events; }

std::uint32_t TakeGameEvents() {
    const std::uint32_t taken = pending;
    pending = 0;
    return taken;
}
