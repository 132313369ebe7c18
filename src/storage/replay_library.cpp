/*
 * Stores, moves and reads back replay files, and matches each table row's file with the score row
 * it was recorded for. Replays are written through Write, which makes the folder first, and
 * removed through Remove; both turn a failure into a SaveResult that names the path.
 * ReadReplayBytes limits the size but does not decode. RecordReplayOffered does decode, and keeps
 * what it learned in a static map. KeepRecordReplay has to run once for each row inserted, or
 * files and rows drift apart.
 */
#include "storage/replay_library.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "net/score_protocol.h"
#include "storage/replay_file.h"

namespace fs = std::filesystem;

static_assert(kReplayMaxTextLength == sizeof(RecordRow{}.name),
              "a replay carries a record row's name");

namespace {

SaveResult Failed(const std::string& path, const std::string& what) {
    return {false, path + " " + what + "."};
}

// The folder, made when missing. Empty result on success.
SaveResult MakeFolder() {
    std::error_code ec;
    const std::string folder = ReplaysFolder();
    // create_directories also returns false when the folder is already there, so only a set error
    // code counts as a failure.
    if (!fs::create_directories(folder, ec) && ec)
        return Failed(folder, "cannot be made as a folder: " + Reason(ec.value()));
    return {};
}

SaveResult Write(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (SaveResult made = MakeFolder(); !made) return made;
    if (WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) return {};
    return Failed(path, "cannot be written: " + Reason(errno));
}

// Removes the file; a file that is not there is no failure.
SaveResult Remove(const std::string& path) {
    std::error_code ec;
    // remove returns false without setting ec when nothing is there, which is why ec is tested and
    // the return value is not.
    fs::remove(path, ec);
    if (ec) return Failed(path, "cannot be removed: " + Reason(ec.value()));
    return {};
}

bool ValidTable(int table) { return table >= 1 && table <= kTableCount; }

}  // namespace

std::string ReplaysFolder() { return (DataFolder() / kReplaysFolderName).string(); }
std::string LastReplayPath() { return (DataFolder() / kReplaysFolderName / "last.bhreplay").string(); }

std::string RecordReplayPath(int table, int row) {
    // The range check also keeps the name within its buffer: table 2, row 7 gives
    // table2-row07.bhreplay, 21 characters and the ending zero in 32 bytes.
    if (!ValidTable(table) || row < 1 || row > kRowsPerTable) return {};
    char name[32];
    std::snprintf(name, sizeof name, "table%d-row%02d%s", table, row, kReplayExtension);
    return (DataFolder() / kReplaysFolderName / name).string();
}

bool HasRecordReplay(int table, int row) {
    // The row is checked here as well as in RecordReplayPath, because records is indexed before
    // the call is made.
    return ValidTable(table) && row >= 1 && row <= kRowsPerTable &&
           RecordReplayOffered(table, row, records.rows[table - 1][row - 1]);
}

bool RecordReplayOffered(int table, int row, const RecordRow& record) {
    const std::string path = RecordReplayPath(table, row);
    if (path.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    // The menu asks every frame: a file is decoded again only when it changed.
    struct Seen {
        fs::file_time_type time;
        std::uintmax_t size = 0;
        std::optional<Replay> replay;
    };
    static std::map<std::string, Seen> seen;
    Seen& entry = seen[path];
    if (entry.time != time || entry.size != size) {
        // The entry is stamped before the file is read, so one that fails to read or decode is
        // remembered with no replay and is not tried again until its time or size changes.
        entry = {time, size, std::nullopt};
        std::string error;
        if (const auto bytes = ReadReplayBytes(path, error)) {
            entry.replay = DecodeReplay(*bytes, error);
            if (entry.replay) entry.replay->frames = {};  // only its start, name and end are wanted
        }
    }
    if (!entry.replay) return true;
    // Recorded as it was sent: cleaned (older games kept it as typed).
    const std::string name = score_protocol::CleanText(RowName(record));
    // Compared afresh on each call, since the row can change while the file stays the same. The
    // replay's score is unsigned and the row's signed, hence the cast.
    return entry.replay->difficulty == table && static_cast<std::int32_t>(entry.replay->summary.score) == record.score &&
           score_protocol::CleanText(entry.replay->name) == name;
}

SaveResult SaveLastReplay(std::span<const std::uint8_t> bytes) { return Write(LastReplayPath(), bytes); }

SaveResult KeepRecordReplay(int table, int row, std::span<const std::uint8_t> bytes) {
    const std::string path = RecordReplayPath(table, row);
    if (path.empty())
        return {false, "There is no row " + std::to_string(row) + " in table " + std::to_string(table) +
                           " to keep a replay for."};
    if (SaveResult made = MakeFolder(); !made) return made;
    // From the bottom up, each row's replay takes the place of the one below;
    // a row without one leaves the row below without one. The last row's goes.
    for (int r = kRowsPerTable - 1; r >= row; --r) {
        // With row 8, row 9's file goes to 10 and then row 8's to 9, which leaves 8 free. Going
        // the other way would overwrite files not yet moved. rename replaces its target, so the
        // old row 10 needs no removal of its own.
        const std::string from = RecordReplayPath(table, r), to = RecordReplayPath(table, r + 1);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(from, ec))) {
            fs::rename(from, to, ec);
            if (ec) return Failed(from, "cannot be moved down a row: " + Reason(ec.value()));
        } else if (SaveResult removed = Remove(to); !removed) {
            return removed;
        }
    }
    // The loop does nothing for the last row, so its old file is removed here; otherwise a failed
    // write would leave it beside the new record.
    if (row == kRowsPerTable) {
        if (SaveResult removed = Remove(path); !removed) return removed;
    }
    return Write(path, bytes);
}

SaveResult ClearTableReplays(int table) {
    if (!ValidTable(table)) return {false, "There is no table " + std::to_string(table) + " to clear."};
    SaveResult result;
    for (int r = 1; r <= kRowsPerTable; ++r) {
        SaveResult removed = Remove(RecordReplayPath(table, r));
        // Every row is tried; the first failure is told.
        if (!removed && result) result = removed;
    }
    return result;
}

std::string UnsentReplayPath() { return (DataFolder() / kReplaysFolderName / "unsent.bhreplay").string(); }
std::string UnsentTokenPath() { return (DataFolder() / kReplaysFolderName / "unsent.token").string(); }

SaveResult SaveUnsentReplay(std::span<const std::uint8_t> bytes, const std::string& token) {
    // The token last: a token on disk always has its replay beside it.
    if (SaveResult written = Write(UnsentReplayPath(), bytes); !written) return written;
    const std::string path = UnsentTokenPath();
    if (WriteFileAtomically(path.c_str(), token.data(), token.size(), 0600)) return {};
    return Failed(path, "cannot be written: " + Reason(errno));
}

std::optional<UnsentReplay> LoadUnsentReplay() {
    std::error_code ec;
    if (!fs::is_regular_file(UnsentTokenPath(), ec)) return std::nullopt;
    std::ifstream in(UnsentTokenPath(), std::ios::binary);
    UnsentReplay unsent;
    // One byte more than the longest token accepted, 128, so a longer file fills the buffer and is
    // refused instead of being cut short.
    char piece[129];
    in.read(piece, sizeof piece);
    unsent.token.assign(piece, static_cast<std::size_t>(in.gcount()));
    // A token is a short run of printable characters that needs no quoting
    // in a URL.
    if (unsent.token.empty() || unsent.token.size() >= sizeof piece) return std::nullopt;
    for (const unsigned char c : unsent.token)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') return std::nullopt;
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = ReadReplayBytes(UnsentReplayPath(), error);
    if (!bytes || bytes->empty()) return std::nullopt;
    unsent.bytes = std::move(*bytes);
    return unsent;
}

SaveResult ForgetUnsentReplay() {
    // The token goes first: if the second removal fails, the replay left behind has no token and
    // LoadUnsentReplay ignores it.
    if (SaveResult removed = Remove(UnsentTokenPath()); !removed) return removed;
    return Remove(UnsentReplayPath());
}

std::optional<std::vector<std::uint8_t>> ReadReplayBytes(const std::string& path, std::string& error) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = path + " cannot be read: there is no such file.";
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        error = path + " cannot be read: it is not a file.";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be read: " + Reason(errno) + ".";
        return std::nullopt;
    }
    // Read in pieces, stopping once past the largest replay, whatever size
    // the file claims.
    std::vector<std::uint8_t> bytes;
    char piece[1 << 16];
    // The last piece usually comes short and sets the stream's fail state, but gcount still tells
    // how many bytes arrived, and they are kept. The size is tested before each piece, so bytes
    // passes the 64 MiB limit by at most one 64 KiB piece.
    while (bytes.size() <= kReplayMaxFileBytes && in.read(piece, sizeof piece).gcount() > 0)
        bytes.insert(bytes.end(), piece, piece + in.gcount());
    if (in.bad()) {
        error = path + " cannot be read: " + Reason(errno) + ".";
        return std::nullopt;
    }
    if (bytes.size() > kReplayMaxFileBytes) {
        error = path + " is far larger than any replay, so it is not one.";
        return std::nullopt;
    }
    return bytes;
}
