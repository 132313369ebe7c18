// libFuzzer target: the service's reading of a checker's report line. The
// checker runs on a hostile replay, so a checker that went wrong may print
// anything: it must never crash the service, and what it accepts must say
// the same when written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "checker_report.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A checker says it is ready before it reads; the report follows.
    std::string_view line = input;
    const bool ready = line.starts_with(scores::kCheckerReady);
    if (ready) line.remove_prefix(scores::kCheckerReady.size());
    const auto report = scores::ParseReport(line);
    scores::VerifyJob job;
    job.name = "Mira";
    job.score = 4200;
    scores::CheckerRun run;
    run.end = scores::CheckerRun::End::exited;
    run.output = std::string(input);
    const scores::Verdict verdict = scores::Judge(job, run, 7);
    if (!report) {
        // Never verified: rejected, or, from a checker that never got as far
        // as the replay, left for another.
        Check(verdict.outcome == (ready ? scores::JobOutcome::rejected : scores::JobOutcome::unchecked));
        return 0;
    }
    const auto again = scores::ParseReport(scores::FormatReport(*report));
    Check(again.has_value());
    Check(again->outcome == report->outcome);
    if (report->outcome == "ok") {
        Check(again->score == report->score && again->name == report->name && again->country == report->country &&
              again->logic == report->logic && again->difficulty == report->difficulty);
    }
    return 0;
}
