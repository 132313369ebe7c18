/*
 * Keeps the settings and the record tables as raw memory images on disk, and supplies the atomic
 * file write that other storage code uses too. LoadPersistentData fills the two globals, creating
 * a missing file from defaults and throwing PersistentDataError when an existing one is unusable;
 * SaveSettings and SaveRecords write the globals back. Because the structs are the file format,
 * changing their layout changes what old files mean. Successful writes are noted in a shared list
 * until TakeFilesWritten collects it.
 */
#include "storage/persistent_data.h"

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


// The records are copied to and from the files byte for byte.
static_assert(std::endian::native == std::endian::little);

Settings settings{};
RecordTable records{};

namespace {

// The length bytes come from files, so they are capped with this before they serve as a count of
// characters.
constexpr std::uint8_t kMaxTextLength = 10;
std::vector<std::string> filesWritten;

std::string Describe(const char* path, const std::string& what) {
    return std::string(path) + ": " + what;
}

// Reads the first `size` bytes of `path` into `out`. False when the file does
// not exist; throws when it exists but cannot be read whole.
bool ReadRecord(const char* path, void* out, std::size_t size) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    if (!std::filesystem::is_regular_file(path, ec))
        throw PersistentDataError(Describe(path, "not a regular file"));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PersistentDataError(Describe(path, "the file cannot be opened"));
    // Bytes beyond `size` are ignored; a shorter file throws, though `out` has been partly
    // overwritten by then.
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    const auto got = in.gcount();
    if (static_cast<std::size_t>(got) < size) {
        throw PersistentDataError(Describe(path, "the file holds " + std::to_string(got) +
                                                     " bytes, " + std::to_string(size) +
                                                     " are needed"));
    }
    return true;
}

void WriteDefaults(const char* path, const void* bytes, std::size_t size) {
    if (!WriteFileAtomically(path, bytes, size))
        throw PersistentDataError(Describe(path, "the file cannot be written"));
}

bool WriteAll(int fd, const unsigned char* p, std::size_t size) {
    while (size > 0) {
        // write may accept fewer bytes than asked: if 4096 of 5000 go through, the next round
        // sends the remaining 904. A signal before anything was written gives EINTR and is simply
        // retried.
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

// After a rename the new directory entry is durable once the folder itself is synced. This is best
// effort: the file is already in place, so a failure is not reported.
void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool WriteFileAtomically(const char* path, const void* bytes, std::size_t size) {
    const std::string temp = std::string(path) + ".tmp";
    // O_EXCL after removing a stale temp file: never write through a link
    // someone left in its place.
    struct stat st{};
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, static_cast<const unsigned char*>(bytes), size);
    // The call stands before `&& ok` so that it runs even after a failed write; in the next line
    // that is what keeps the descriptor from leaking.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The data is synced before the rename, so a crash leaves the old file or the complete new
    // one. The temp file lies in the same folder because rename cannot cross file systems.
    if (ok) ok = ::rename(temp.c_str(), path) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolderOf(path);
    filesWritten.emplace_back(path);
    return true;
}

std::vector<std::string> TakeFilesWritten() {
    std::vector<std::string> taken;
    // The swap also empties the shared list, so a path is handed out once per write.
    taken.swap(filesWritten);
    return taken;
}

Settings DefaultSettings() {
    Settings s{};
    s.windowed = 1;
    s.soundOn = 1;
    s.musicOn = 1;
    s.addTextLength = 0;
    s.bossKey = 88;  // F12
    return s;
}

void ClearRecordTable(RecordTable& table, int difficulty) {
    if (difficulty < 1 || difficulty > kTableCount) return;
    for (int r = 0; r < kRowsPerTable; ++r) {
        // Only the length, the nine letters and the score change; the row's
        // other bytes stay as they were.
        RecordRow& row = table.rows[difficulty - 1][r];
        row.nameLength = 9;
        std::memcpy(row.name, "Anonymous", 9);
        // Row 0 gets 3000, row 1 gets 2700, and so on down in steps of 300.
        row.score = (10 - r) * 300;
    }
}

RecordTable DefaultRecordTable() {
    RecordTable table{};
    for (int t = 1; t <= kTableCount; ++t) {
        ClearRecordTable(table, t);
        // "Anonymous1" is exactly the ten characters a name may have.
        for (RecordRow& row : table.rows[t - 1])
            SetRowName(row, "Anonymous" + std::to_string(t));
    }
    return table;
}

std::string RowName(const RecordRow& row) {
    // The length decides where the name ends; a full ten-letter name need not be followed by a
    // zero.
    return std::string(row.name, std::min(row.nameLength, kMaxTextLength));
}

void SetRowName(RecordRow& row, const std::string& name) {
    const std::size_t n = std::min<std::size_t>(name.size(), kMaxTextLength);
    // Clears the whole field first, so letters of a longer old name do not stay behind in the
    // saved file.
    std::memset(row.name, 0, sizeof row.name);
    std::memcpy(row.name, name.data(), n);
    row.nameLength = static_cast<std::uint8_t>(n);
}

std::string CountryText(const Settings& s) {
    return std::string(s.addText, std::min(s.addTextLength, kMaxTextLength));
}

bool SaveSettings() { return WriteFileAtomically(kSettingsPath, &settings, sizeof settings); }

bool SaveRecords() { return WriteFileAtomically(kRecordsPath, &records, sizeof records); }

BossState LoadPersistentData() {
    if (ReadRecord(kSettingsPath, &settings, sizeof settings)) {
        settings.addTextLength = std::min(settings.addTextLength, kMaxTextLength);
    } else {
        settings = DefaultSettings();
        WriteDefaults(kSettingsPath, &settings, sizeof settings);
    }

    if (ReadRecord(kRecordsPath, &records, sizeof records)) {
        for (auto& table : records.rows)
            for (RecordRow& row : table) row.nameLength = std::min(row.nameLength, kMaxTextLength);
    } else {
        records = DefaultRecordTable();
        WriteDefaults(kRecordsPath, &records, sizeof records);
    }

    // A boss-state file is read and removed whatever it holds; the entry
    // decides what of it to use.
    BossState boss;
    std::error_code ec;
    if (std::filesystem::exists(kBossStatePath, ec)) {
        unsigned char state[8] = {};
        std::ifstream in(kBossStatePath, std::ios::binary);
        in.read(reinterpret_cast<char*>(state), sizeof state);
        // A short read puts the stream in a failed state, and gcount then tells how much came. A
        // one-byte file gives bytes 1 and a gameState, while inMainMenu stays 0 from the zeroed
        // buffer.
        const auto got = in ? sizeof state : static_cast<std::size_t>(in.gcount());
        in.close();
        boss.bytes = static_cast<int>(got);
        boss.gameState = state[0];
        boss.inMainMenu = state[1];
        std::filesystem::remove(kBossStatePath, ec);
    }
    return boss;
}
