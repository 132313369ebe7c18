/*
 * Writes a checker's result as one line of text, reads such a line back, and turns a finished
 * checker run into a verdict on its job. FormatReport and ParseReport are two halves of one
 * format, with free text carried as hexadecimal. Judge first weighs how the process ended, and
 * parses the output only when it exited by itself. A report of a completed re-run is then held
 * against what the job claims, field by field, and the first mismatch decides.
 */
#include "checker_report.h"

#include <csignal>
#include <charconv>
#include <vector>

#include "net/score_protocol.h"

namespace scores {

namespace {

// Two lowercase digits a byte, high half first: "A b" becomes "412062", so a space, '=' or newline
// in the text cannot split a word or a line. The unsigned loop variable keeps c >> 4 within 0 to
// 15 for bytes from 0x80 up.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The reverse of Hex, taking capital digits too. An odd length or a character that is no digit
// gives nothing, while empty text gives an empty string.
std::optional<std::string> Unhex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // from_chars reports success on "4g" after reading only the 4, so the end pointer is what
        // shows that both digits were used.
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// True only if the whole text is one number that fits T: "", "12x" and an overflow fail. `out` may
// already hold the 12 of "12x", so it counts only on true.
template <typename T>
bool Number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string FormatReport(const CheckerReport& r) {
    std::string line = "outcome=" + r.outcome;
    if (r.outcome == "ok") {
        line += " logic=" + std::to_string(r.logic) + " difficulty=" + std::to_string(r.difficulty) +
                " score=" + std::to_string(r.score) + " level=" + std::to_string(r.level) +
                " frames=" + std::to_string(r.frames) + " ending=" + std::to_string(r.ending) +
                " name=" + Hex(r.name) + " country=" + Hex(r.country);
        // Left out when empty, and a line without the word parses back to an empty identity.
        if (!r.game.empty()) line += " game=" + Hex(r.game);
    } else if (r.outcome == "logic") {
        line += " logic=" + std::to_string(r.logic);
    } else if (r.outcome == "differs") {
        line += " checkpoint=" + std::to_string(r.checkpoint);
    } else {
        line += " why=" + Hex(r.why);
    }
    return line + "\n";
}

// Words may come in any order, and a repeated key keeps its last value. A key that is missing
// leaves the field's default: "outcome=ok" alone parses with logic 0, which Judge answers with
// waiting, never verified.
std::optional<CheckerReport> ParseReport(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    // One closing newline has been dropped, so another one means more than a single line was
    // printed.
    if (line.find('\n') != std::string_view::npos) return std::nullopt;
    CheckerReport r;
    bool ok = true;
    while (!line.empty() && ok) {
        const std::size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        // The last word has no space after it and leaves the line empty, which ends the loop. Two
        // spaces in a row make an empty word, refused below for want of an '='.
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "outcome") {
            r.outcome = value;
        } else if (key == "logic") {
            ok = Number(value, r.logic);
        } else if (key == "difficulty") {
            ok = Number(value, r.difficulty);
        } else if (key == "score") {
            ok = Number(value, r.score);
        } else if (key == "level") {
            ok = Number(value, r.level);
        } else if (key == "frames") {
            ok = Number(value, r.frames);
        } else if (key == "ending") {
            ok = Number(value, r.ending);
        } else if (key == "checkpoint") {
            ok = Number(value, r.checkpoint);
        } else if (key == "name" || key == "country" || key == "why" || key == "game") {
            const auto text = Unhex(value);
            ok = text.has_value();
            if (ok) (key == "name" ? r.name : key == "country" ? r.country : key == "why" ? r.why : r.game) = *text;
        }  // unknown keys: a newer checker's, ignored
    }
    // The outcome starts empty, so a line that never names one, an empty line included, is no
    // report.
    const bool known = r.outcome == "ok" || r.outcome == "logic" || r.outcome == "differs" ||
                       r.outcome == "damaged" || r.outcome == "limits";
    if (!ok || !known) return std::nullopt;
    return r;
}

Verdict Judge(const VerifyJob& job, const CheckerRun& run, std::uint32_t logicVersion) {
    auto rejected = [](std::string reason) { return Verdict{JobOutcome::rejected, 0, std::move(reason), {}}; };
    // This machine's fault, not the replay's: the result waits for a checker
    // that can run (admin reverify --pending).
    auto unchecked = [](std::string reason) { return Verdict{JobOutcome::unchecked, 0, std::move(reason), {}}; };
    std::string_view output = run.output;
    // The marker is taken off before parsing, since its newline would make the output two lines.
    // Whether it was there decides later between blaming the replay and blaming the machine.
    const bool ready = output.starts_with(kCheckerReady);
    if (ready) output.remove_prefix(kCheckerReady.size());
    switch (run.end) {
        case CheckerRun::End::notStarted:
            return unchecked("the checker could not be started");
        case CheckerRun::End::stopped:
            return Verdict{JobOutcome::retry, 0, "the check was stopped with its worker", {}};
        case CheckerRun::End::overran:
            return rejected("limits hit: the checker ran past its time");
        case CheckerRun::End::signalled:
            // Tested before `ready` is looked at: running out of CPU time rejects the replay with
            // or without the marker.
            if (run.signal == SIGXCPU) return rejected("limits hit: the checker ran out of CPU time");
            // Killed from outside (an operator, the kernel's memory killer),
            // not for what it read: tried again, a few times.
            if (run.signal == SIGKILL && job.attempts < 3) {
                return Verdict{JobOutcome::retry, 0, "the checker was killed", {}};
            }
            // A SIGKILL gets here only once job.attempts has reached 3. It skips this branch even
            // without the marker and is rejected below, so a job is not retried for ever.
            if (!ready && run.signal != SIGKILL) {
                return unchecked("the checker could not run here (signal " + std::to_string(run.signal) +
                                 " before it read the replay)");
            }
            return rejected("checker crashed (signal " + std::to_string(run.signal) + ")");
        case CheckerRun::End::exited: break;
    }
    const std::optional<CheckerReport> report = ParseReport(output);
    if (!report) {
        // The exit status matters only when no report could be read; a line that parses decides by
        // itself. Status 70 after the marker still means the machine failed.
        if (!ready || run.status == kCheckerCannotRun) {
            return unchecked("the checker could not run here (exit status " + std::to_string(run.status) + ")");
        }
        return rejected("checker crashed (exit status " + std::to_string(run.status) + ")");
    }
    const CheckerReport& r = *report;
    if (r.outcome == "damaged") return rejected("damaged file: " + r.why);
    if (r.outcome == "limits") return rejected("limits hit: " + r.why);
    if (r.outcome == "differs") {
        return rejected("the game does not replay as recorded (checkpoint " + std::to_string(r.checkpoint) + ")");
    }
    // Comes before the comparisons below, as figures from another logic version prove nothing. A
    // checker of version 0 re-runs none, so even its "ok" leaves the job waiting, with the version
    // it needs in the verdict.
    if (r.outcome == "logic" || r.logic != logicVersion || logicVersion == 0) {
        return Verdict{JobOutcome::waiting, r.logic, "needs logic version " + std::to_string(r.logic), {}};
    }
    // Tables count from 0 and difficulties from 1: table 0 wants difficulty 1.
    if (r.difficulty != static_cast<std::uint32_t>(job.table) + 1) return rejected("another table");
    // The game sends its name and country cleaned; a replay of an older game
    // may carry them as typed.
    if (score_protocol::CleanText(r.name) != job.name) return rejected("another name");
    if (score_protocol::CleanText(r.country) != job.country) return rejected("another country");
    if (r.score != job.score) {
        return rejected("different score: the game scores " + std::to_string(r.score));
    }
    return Verdict{JobOutcome::verified, 0, "", r.level, r.frames, r.game};
}

}  // namespace scores
