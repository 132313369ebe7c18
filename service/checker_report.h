// The one line a checker process prints, and what the service makes of it.
// Words separated by spaces, each key=value; text (names, countries,
// reasons) as hexadecimal bytes, so nothing in a hostile replay can forge a
// field:
//   outcome=ok logic=N difficulty=N score=N level=N frames=N ending=N name=HEX country=HEX game=HEX
//                                      game: the game's identity (GameIdentity)
//   outcome=logic logic=N               this build cannot re-run logic version N
//   outcome=differs checkpoint=N        the re-run left the recording there
//   outcome=damaged why=HEX             the file does not decode
//   outcome=limits why=HEX              the checker ran out of memory
// Before it reads the replay, a checker that has confined itself prints
// kCheckerReady on a line of its own: a checker that dies without it failed
// on this machine (it could not start, find what it needs or confine
// itself), whatever was in the replay.
// Exit status: 0 ok, 1 rejected (differs, damaged), 3 another logic
// version, 4 limits, 70 it could not run here, anything else a failure of
// the checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store.h"

namespace scores {

inline constexpr std::string_view kCheckerReady = "ready\n";
inline constexpr int kCheckerCannotRun = 70;

struct CheckerReport {
    std::string outcome;  // ok, logic, differs, damaged, limits
    std::uint32_t logic = 0, difficulty = 0, level = 0, frames = 0, ending = 0, checkpoint = 0;
    std::int64_t score = 0;
    std::string name, country, why;
    std::string game;  // bytes of the identity, empty from a checker that gives none
};

std::string FormatReport(const CheckerReport& report);
// None when the line is not a report.
std::optional<CheckerReport> ParseReport(std::string_view line);

// How a checker process ended, as the service saw it.
struct CheckerRun {
    enum class End {
        exited,      // `status` and `output`
        signalled,   // `signal`
        overran,     // killed at the wall-clock deadline
        notStarted,  // could not be started
        stopped,     // killed because its worker is stopping
    };
    End end = End::notStarted;
    int status = 0;
    int signal = 0;
    std::string output;
};

struct Verdict {
    JobOutcome outcome = JobOutcome::rejected;
    std::uint32_t needsLogic = 0;
    std::string reason;
    // A verified game's level reached and length in steps.
    std::uint32_t level = 0, frames = 0;
    std::string game;  // a verified game's identity, when its checker gave one
};

// The verdict on `job` from its checker's run; `logicVersion` is the one
// the checker reported as its own (0: none).
Verdict Judge(const VerifyJob& job, const CheckerRun& run, std::uint32_t logicVersion);

}  // namespace scores
