/*
 * Moves two global records, the settings and the high-score tables, between memory and disk as raw
 * bytes. The folder is set first, then AdoptOlderFiles may bring in older files, and only then
 * does LoadPersistentData run: it leaves a settings file behind, and adoption stops as soon as it
 * finds one. After that the program changes the globals and calls SaveSettings or SaveRecords.
 * Adopted files, defaults and saves all go through WriteFileAtomically, which also notes each path
 * for TakeFilesWritten. Start-up failures are thrown, while later save failures come back as a
 * SaveResult, both worded by Describe and Reason.
 */
#include "storage/player_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

// The records are copied to and from the files byte for byte.
static_assert(std::endian::native == std::endian::little);

// Both globals are all zero until LoadPersistentData fills them, so a save before that would store
// zeros over the player's files.
Settings settings{};
RecordTable records{};

namespace {

// Matches the size of `name` and `addText`. Lengths that come from a file are cut to it before
// they are used to read those arrays.
constexpr std::uint8_t kMaxTextLength = 10;
// Grows with each successful write until TakeFilesWritten empties it. There is no lock around it.
std::vector<std::string> filesWritten;

fs::path& Folder() {
    static fs::path folder = "data";
    return folder;
}

// Adds the closing full stop itself, so `what` is passed without one.
std::string Describe(const std::string& path, const std::string& what) {
    return path + " " + what + ".";
}

// Reads the first `size` bytes of `path` into `out`. False when the file does
// not exist; throws when it exists but cannot be read whole.
bool ReadRecord(const std::string& path, void* out, std::size_t size) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so this
    // is checked first to give a clear message.
    if (!fs::is_regular_file(path, ec))
        throw PersistentDataError(Describe(path, "cannot be read: it is not a file"));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PersistentDataError(Describe(path, "cannot be read: " + Reason(errno)));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    const auto got = in.gcount();
    // Only a short file is refused. Bytes beyond `size` are ignored, and the next save drops them
    // because it writes exactly the record's size.
    if (static_cast<std::size_t>(got) < size) {
        throw PersistentDataError(Describe(path, "is damaged: it holds " + std::to_string(got) +
                                                     " bytes, " + std::to_string(size) +
                                                     " are needed"));
    }
    return true;
}

// The start-up counterpart of Save: the same write and the same words, but a failure is thrown.
void WriteDefaults(const std::string& path, const void* bytes, std::size_t size) {
    if (!WriteFileAtomically(path.c_str(), bytes, size))
        throw PersistentDataError(Describe(path, "cannot be written: " + Reason(errno)));
}

// write() may take only part of the buffer, so the pointer and the remaining size advance by what
// was accepted and the loop goes on. A call interrupted by a signal is repeated; on other errors
// errno is left for the caller.
bool WriteAll(int fd, const unsigned char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A rename is an entry in the folder, so the folder needs its own fsync for the new name to
// survive a power loss. Failure is ignored because the file has already been replaced by then.
void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a save replaces: `path` itself, or the end of the chain of
// symbolic links it starts (a player may keep the files in a synced folder
// and link them here). A missing target is the file to create. Renaming over
// the link itself would turn it into a plain file. Empty for a loop.
std::string FinalTarget(const char* path) {
    fs::path target = path;
    // The hop limit is what ends a loop of links. The empty result then becomes ELOOP in
    // WriteFileAtomically.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return target.string();
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return target.string();
        // A relative link counts from the folder that holds the link, not from the current one:
        // data/settings.dat pointing to ../sync/s.dat gives data/../sync/s.dat.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return {};
}

}  // namespace

bool WriteFileAtomically(const char* path, const void* bytes, std::size_t size, unsigned mode) {
    const std::string target = FinalTarget(path);
    if (target.empty()) {
        errno = ELOOP;
        return false;
    }
    // The temporary file sits beside the final target, not beside the link, because rename()
    // cannot cross file systems.
    const std::string temp = target + ".tmp";
    // O_EXCL after removing a stale temp file: never write through a link
    // someone left in its place.
    struct stat st{};
    // lstat looks at the entry itself, so a stale link is removed and its target left alone. A
    // folder of that name stays, and the open below then fails with EEXIST.
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    // The first step to fail says why.
    int error = 0;
    // Passes its argument through and keeps only the first errno, since later steps still run and
    // may overwrite it.
    auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(WriteAll(fd, static_cast<const unsigned char*>(bytes), size));
    // The step stands left of `&&` so that it runs even after a failure; otherwise a failed write
    // would leave the descriptor open. The fsync has to precede the rename, or a crash could leave
    // the final name on a file whose data never reached the disk.
    ok = step(::fsync(fd) == 0) && ok;
    ok = step(::close(fd) == 0) && ok;
    if (ok) ok = step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        // unlink may have changed errno, so the saved cause is put back for callers that pass it
        // to Reason.
        errno = error;
        return false;
    }
    SyncFolderOf(target);
    // Notes the path the caller gave, not the link target that was written.
    filesWritten.emplace_back(path);
    return true;
}

// The results are fragments without a capital or full stop, because callers place them after
// "cannot be written: " and the like.
std::string Reason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EACCES:
        case EPERM: return "permission denied";
        case EROFS: return "the disk is read-only";
        case ENOENT: return "a folder on the way does not exist";
        case ENOTDIR: return "a part of the path is a file, not a folder";
        case EISDIR: return "it is a folder";
        case EEXIST: return "something else is in the place of its temporary file";
        default: return std::generic_category().message(error);
    }
}

void SetDataFolder(const fs::path& folder) { Folder() = folder; }
const fs::path& DataFolder() { return Folder(); }
std::string SettingsPath() { return (Folder() / kSettingsName).string(); }
std::string RecordsPath() { return (Folder() / kRecordsName).string(); }
std::string BossStatePath() { return (Folder() / kBossStateName).string(); }

fs::path DefaultDataFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (xdgDataHome && xdgDataHome[0] == '/') return fs::path(xdgDataHome) / "brimhollow";
    if (home && home[0] == '/') return fs::path(home) / ".local/share/brimhollow";
    return {};
}

std::vector<std::string> AdoptOlderFiles(const fs::path& oldFolder) {
    std::vector<std::string> copied;
    std::error_code ec;
    const fs::path folder = DataFolder();
    // Settings already in the new folder mean it is in use, so nothing is copied, even if one of
    // the other files is absent.
    if (oldFolder.empty() || fs::exists(folder / kSettingsName, ec)) return copied;
    // Compares the folders themselves, not their spelling. If the new one does not exist yet the
    // answer is false and copying goes on.
    if (fs::equivalent(oldFolder, folder, ec)) return copied;
    for (const char* name : {kSettingsName, kRecordsName, kBossStateName}) {
        const fs::path from = oldFolder / name, to = folder / name;
        if (!fs::is_regular_file(from, ec) || fs::exists(to, ec)) continue;
        std::ifstream in(from, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // An error here is not examined: without the folder the write below fails, and that is
        // reported.
        fs::create_directories(folder, ec);
        const bool read = in.is_open() && !in.bad();
        if (read && WriteFileAtomically(to.c_str(), bytes.data(), bytes.size())) {
            copied.emplace_back(name);
        } else {
            std::cerr << "Brimhollow: " << from.string() << " could not be taken over into "
                      << folder.string() << ": " << Reason(errno) << "\n";
        }
    }
    return copied;
}

std::vector<std::string> TakeFilesWritten() {
    std::vector<std::string> taken;
    // The swap hands over the list and leaves an empty one, so each path is reported once.
    taken.swap(filesWritten);
    return taken;
}

Settings DefaultSettings() {
    // The zeroed start leaves the country text and the three modifier fields at 0.
    Settings s{};
    s.windowed = 1;
    s.soundOn = 1;
    s.musicOn = 1;
    s.addTextLength = 0;
    s.bossKey = 88;  // F12
    return s;
}

void ClearRecordTable(RecordTable& table, int difficulty) {
    // An out-of-range difficulty changes nothing; it would otherwise index outside the table.
    if (difficulty < 1 || difficulty > kTableCount) return;
    for (int r = 0; r < kRowsPerTable; ++r) {
        // Only the length, the nine letters and the score change; the row's
        // other bytes stay as they were.
        RecordRow& row = table.rows[difficulty - 1][r];
        row.nameLength = 9;
        std::memcpy(row.name, "Anonymous", 9);
        // Row 0 gets 10 * 300 = 3000 and row 9 gets 1 * 300 = 300, so the rows stand best first.
        row.score = (10 - r) * 300;
    }
}

RecordTable DefaultRecordTable() {
    RecordTable table{};
    for (int t = 1; t <= kTableCount; ++t) {
        ClearRecordTable(table, t);
        // Replaces the plain names ClearRecordTable has just set. "Anonymous" and one digit make
        // exactly the 10 characters a row can hold.
        for (RecordRow& row : table.rows[t - 1])
            SetRowName(row, "Anonymous" + std::to_string(t));
    }
    return table;
}

std::string RowName(const RecordRow& row) {
    // The array has no terminating zero when all 10 characters are used, so the length byte
    // decides, capped in case it is larger than the array.
    return std::string(row.name, std::min(row.nameLength, kMaxTextLength));
}

void SetRowName(RecordRow& row, const std::string& name) {
    const std::size_t n = std::min<std::size_t>(name.size(), kMaxTextLength);
    // Clears what a longer earlier name left behind, which would otherwise be saved with the
    // record.
    std::memset(row.name, 0, sizeof row.name);
    std::memcpy(row.name, name.data(), n);
    row.nameLength = static_cast<std::uint8_t>(n);
}

std::string CountryText(const Settings& s) {
    return std::string(s.addText, std::min(s.addTextLength, kMaxTextLength));
}

namespace {

SaveResult Save(const std::string& path, const void* bytes, std::size_t size) {
    if (WriteFileAtomically(path.c_str(), bytes, size)) return {};
    return {false, Describe(path, "cannot be written: " + Reason(errno))};
}

}  // namespace

SaveResult SaveSettings() { return Save(SettingsPath(), &settings, sizeof settings); }
SaveResult SaveRecords() { return Save(RecordsPath(), &records, sizeof records); }

BossState LoadPersistentData() {
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only the error code
    // tells a failure. An empty folder means the current one and needs no creating.
    if (!Folder().empty() && !fs::create_directories(Folder(), ec) && ec) {
        throw PersistentDataError(
            Describe(Folder().string(), "cannot be made as a folder: " + Reason(ec.value())));
    }
    const std::string settingsPath = SettingsPath(), recordsPath = RecordsPath(),
                      bossStatePath = BossStatePath();
    if (ReadRecord(settingsPath, &settings, sizeof settings)) {
        // A length byte of 200 in the file becomes 10 here, so the live record keeps to the 0..10
        // range.
        settings.addTextLength = std::min(settings.addTextLength, kMaxTextLength);
    } else {
        settings = DefaultSettings();
        WriteDefaults(settingsPath, &settings, sizeof settings);
    }

    if (ReadRecord(recordsPath, &records, sizeof records)) {
        for (auto& table : records.rows)
            for (RecordRow& row : table) row.nameLength = std::min(row.nameLength, kMaxTextLength);
    } else {
        records = DefaultRecordTable();
        WriteDefaults(recordsPath, &records, sizeof records);
    }

    // A boss-state file is read and removed whatever it holds; the entry
    // decides what of it to use.
    BossState boss;
    if (fs::exists(bossStatePath, ec)) {
        unsigned char state[8] = {};
        std::ifstream in(bossStatePath, std::ios::binary);
        in.read(reinterpret_cast<char*>(state), sizeof state);
        // A file shorter than 8 bytes puts the stream in a failed state, and gcount then gives the
        // real number: 3 for a 3-byte file. The bytes not reached keep the zeros set above.
        const auto got = in ? sizeof state : static_cast<std::size_t>(in.gcount());
        in.close();
        boss.bytes = static_cast<int>(got);
        boss.gameState = state[0];
        boss.inMainMenu = state[1];
        fs::remove(bossStatePath, ec);
    }
    return boss;
}
