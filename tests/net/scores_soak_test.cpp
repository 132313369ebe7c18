// Random games of the real program, headless through the scenario runner,
// each sent with its replay to a real score service with its defaults: every
// one must come out verified. BRIM_SOAK_GAMES sets how many (a few by
// default; `make soak-scores` plays 500 and prints its figures).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "support/scratch.h"
#include "support/send_scenario.h"
#include "support/service_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Plays seeded random games through the real program and sends each to one running score service,
// then checks that the service verified them all. RandomGame builds a key script from RandomPlay,
// an optional interruption and a typed name, and keeps the expected name and country beside it.
// The test plays and sends the games one by one, then polls the service's SQLite database until
// nothing is pending or time runs out. The flags in Game only label traces and count the kinds
// played.
struct Game {
    test_support::SendCase send;
    bool paused = false, bossKey = false, reopened = false;
};

// Runs, jumps, cord and throws at random for about `frames` frames.
std::string RandomPlay(std::mt19937& random, int frames) {
    // One generator draws everything, so adding, removing or reordering a draw changes every later
    // game for the same seed. `frames` counts passes, not exact frames: about one pass in ten
    // writes a key press instead of `frames 1`.
    std::string out;
    const char* held = nullptr;
    for (int n = 0; n < frames; ++n) {
        if (random() % 60 == 0) {
            const char* want = random() % 3 == 0 ? "LEFT" : random() % 2 ? "RIGHT" : nullptr;
            // The old key is released before a new one is held, so LEFT and RIGHT are never down
            // together.
            if (held) out += std::string("release ") + held + "\n";
            if (want) out += std::string("hold ") + want + "\n";
            held = want;
        }
        switch (random() % 40) {
            case 0: out += "press LCTRL\n"; break;
            case 1: out += "press UP\n"; break;
            case 2: out += "press SPACE\n"; break;
            case 3: out += "press DOWN\n"; break;
            default: out += "frames 1\n"; break;
        }
    }
    // Without this release the key would still be down in whatever script is appended next.
    if (held) out += std::string("release ") + held + "\n";
    return out;
}

Game RandomGame(std::mt19937& random) {
    Game game;
    test_support::SendCase& c = game.send;
    c.watch = false;
    c.difficulty = 1 + static_cast<int>(random() % 3);
    // Between 50 and 849 passes come before the interruption, and up to 199 follow it.
    std::string play = RandomPlay(random, 50 + static_cast<int>(random() % 800));
    switch (random() % 4) {
        case 0:  // the pause key, with keys held meanwhile that the game ignores
            game.paused = true;
            play += "press P\nhold RIGHT\nframes " + std::to_string(60 + random() % 60) + "\nrelease RIGHT\nframes 5\npress P\n";
            break;
        case 1:  // the boss key: the window goes and comes back paused
            game.bossKey = true;
            play += "press F12\nframes 3\nwindow restore\nframes 20\npress P\n";
            break;
        case 2:  // the boss key in full screen closes the engine: a re-open
            game.reopened = true;
            c.fullScreen = true;
            play += "press F12\nframes 3\nwindow activate\nframes 30\npress P\n";
            break;
        default: break;
    }
    // The closing frame gives the script at least one frame after the last key, even when the
    // random tail is empty.
    c.play = play + RandomPlay(random, static_cast<int>(random() % 200)) + "frames 1\n";
    // A name of 0 to 12 typed letters (ten are kept), some capitals.
    c.typing.clear();
    c.name.clear();
    const int letters = static_cast<int>(random() % 13);
    for (int i = 0; i < letters; ++i) {
        const char letter = static_cast<char>('A' + random() % 26);
        const bool capital = random() % 3 == 0;
        c.typing += capital ? std::string("hold LSHIFT\nframes 1\npress ") + letter + "\nrelease LSHIFT\n"
                            : std::string("press ") + letter + "\n";
        // Typing goes on past ten letters but the expected name does not: 12 letters give 12
        // presses and a 10-character name.
        if (c.name.size() < 10) c.name += capital ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    // The high bytes are Latin-1. The last literal is split because a hex escape takes every hex
    // digit after it, so the final `a` would otherwise join `\xf1`.
    static const char* const kCountries[] = {"", "Gr\xfcnland", "S\xe3o Tom\xe9", "\xc9ire", "<b>&amp;", "A|B",
                                             "\xd8ster\xf8y", "Espa\xf1" "a"};
    c.country = kCountries[random() % std::size(kCountries)];
    return game;
}

int SoakGames() {
    const char* text = std::getenv("BRIM_SOAK_GAMES");
    const int n = text ? std::atoi(text) : 0;
    // Unset, non-numeric, zero and negative values all fall back to 4.
    return n > 0 ? n : 4;
}

TEST(ScoresSoak, RandomGamesSentToTheServiceAreAllVerified) {
    const int games = SoakGames();
    const fs::path base = test_support::ScratchFolder("brim-soak");
    const std::string db = (base / "scores.db").string();
    test_support::ServiceProcess service(db);
    ASSERT_GT(service.Port(), 0);
    // The seed depends on the count, so a failing run repeats with the same count, but a shorter
    // run plays different games rather than the first few of a longer one.
    std::mt19937 random(20270104u + static_cast<unsigned>(games));
    std::map<std::string, int> kinds;
    const auto start = Clock::now();
    int sent = 0;
    for (int i = 0; i < games; ++i) {
        const Game game = RandomGame(random);
        SCOPED_TRACE("game " + std::to_string(i) + ": difficulty " + std::to_string(game.send.difficulty) +
                     (game.paused ? ", paused" : "") + (game.bossKey ? ", boss key" : "") +
                     (game.reopened ? ", re-opened" : ""));
        const fs::path work = base / ("game" + std::to_string(i));
        fs::create_directories(work / "data");
        test_support::PlayAndSend(work, service.Root(), game.send);
        // A fatal assertion inside a helper returns only from that helper, so the loop has to look
        // for failures itself. Breaking here also leaves this game's folder in place.
        if (::testing::Test::HasFailure()) {
            std::ofstream(work / "play.txt") << game.send.play;  // kept for a look
            break;
        }
        ++sent;
        ++kinds["difficulty " + std::to_string(game.send.difficulty)];
        // Adding a bool counts 0 or 1, and creates the entry even at 0, so the figures list kinds
        // that never came up.
        kinds["paused"] += game.paused;
        kinds["boss key"] += game.bossKey;
        kinds["re-opened"] += game.reopened;
        kinds["empty name"] += game.send.name.empty();
        fs::remove_all(work);
    }
    const auto played = Clock::now();

    // Every one verified, none left waiting or turned away.
    std::map<std::string, int> statuses;
    // The allowance grows with the run: 60 s for 4 games, 160 s for 500.
    const auto deadline = Clock::now() + std::chrono::seconds(60 + games / 5);
    for (;;) {
        // Each pass starts afresh, or a `pending` group seen earlier would linger after its rows
        // had moved on.
        statuses.clear();
        sqlite3* conn = nullptr;
        if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(conn, 5000);
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(conn, "SELECT status || ' ' || reason, count(*) FROM results GROUP BY 1", -1, &stmt,
                               nullptr);
            // If the prepare fails, `stmt` stays null: the loop is skipped, finalizing null does
            // nothing, and the next pass tries again.
            while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
                statuses[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int(stmt, 1);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(conn);
        int pending = 0, stored = 0;
        for (const auto& [status, count] : statuses) {
            pending += status.starts_with("pending") ? count : 0;
            stored += count;
        }
        // Waiting for `sent` rows rather than `games` lets a run that broke off early finish
        // without using up the deadline.
        if ((stored >= sent && pending == 0) || Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const auto checked = Clock::now();
    std::string summary;
    for (const auto& [status, count] : statuses) summary += "  " + status + ": " + std::to_string(count) + "\n";
    EXPECT_EQ(statuses.size(), 1u) << summary;
    // The key ends in a space because the query joins status and reason with one, and the reason
    // is empty here. Comparing with `games` makes a run that stopped early fail here too.
    EXPECT_EQ(statuses["verified "], games) << summary;

    using Seconds = std::chrono::duration<double>;
    std::printf("%d random games sent:", games);
    for (const auto& [kind, count] : kinds) std::printf(" %s %d,", kind.c_str(), count);
    std::printf("\n  played and sent in %.1f s (%.2f s a game); all checked %.1f s after the last\n%s",
                Seconds(played - start).count(), Seconds(played - start).count() / games,
                Seconds(checked - played).count(), summary.c_str());
    EXPECT_EQ(service.Stop(), 0);
    // The service is stopped before its database folder goes; after a failure the folder stays for
    // inspection.
    if (!::testing::Test::HasFailure()) fs::remove_all(base);
}

}  // namespace
