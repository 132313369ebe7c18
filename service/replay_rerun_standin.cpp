// Stand-in until the game's checker library is linked in its place: it
// re-runs nothing, so it reports the file's own summary with the logic
// version unknown to this build. Every replay then stays pending, and no
// result is ever verified by it.
#include "replay_rerun.h"

RerunResult RerunReplay(const Replay& replay) {
    RerunResult result;
    result.logicKnown = false;
    result.summary = replay.summary;
    return result;
}

std::uint32_t RerunLogicVersion() { return 0; }
