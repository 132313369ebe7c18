// The player's settings (settings.dat, 18 bytes) and the three local
// high-score tables (records.dat, 480 bytes): fixed-size records read whole
// at start and written whole, atomically, whenever they change. They live in
// the player's data folder (DataFolder), never among the game's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct Settings {
    std::uint8_t windowed;       // 1 windowed, any other value full screen
    std::uint8_t soundOn;        // non-zero: sound effects play
    std::uint8_t musicOn;        // non-zero: music plays
    std::uint8_t addTextLength;  // the player's country: 0..10 characters
    char addText[10];
    std::uint8_t bossKey;        // scan code
    std::uint8_t bossKeyShift;
    std::uint8_t bossKeyAlt;
    std::uint8_t bossKeyCtrl;
};
struct RecordRow {
    std::uint8_t nameLength;  // 0..10
    char name[10];
    std::uint8_t unused;
    std::int32_t score;  // little-endian in the file
};
#pragma pack(pop)
static_assert(sizeof(Settings) == 18);
static_assert(sizeof(RecordRow) == 16);

constexpr int kTableCount = 3;
constexpr int kRowsPerTable = 10;
struct RecordTable {
    RecordRow rows[kTableCount][kRowsPerTable];  // [difficulty - 1][row - 1]; row 1 is the best
};
static_assert(sizeof(RecordTable) == 480);

extern Settings settings;     // the live settings
extern RecordTable records;   // the live high-score tables

constexpr const char* kSettingsName = "settings.dat";
constexpr const char* kRecordsName = "records.dat";
constexpr const char* kBossStateName = "boss.dat";

// The folder of the player's files for the rest of the run. The program sets
// it at start (DefaultDataFolder or --data-dir); until then it is "data",
// relative to the current folder, which only tests rely on.
void SetDataFolder(const std::filesystem::path& folder);
const std::filesystem::path& DataFolder();
std::string SettingsPath();   // DataFolder() / settings.dat
std::string RecordsPath();    // DataFolder() / records.dat
std::string BossStatePath();  // DataFolder() / boss.dat

// $XDG_DATA_HOME/brimhollow, or ~/.local/share/brimhollow when that is unset
// or not absolute; `home` is $HOME. Empty when neither is usable.
std::filesystem::path DefaultDataFolder(const char* xdgDataHome, const char* home);

// Player files of the older layout (kept beside the assets in `oldFolder`)
// are copied into DataFolder() on its first use: when it has no settings yet,
// each of the three files it lacks is copied. The old files stay where they
// are. Returns the names copied; a copy that fails is reported on standard
// error and the start goes on with the defaults.
std::vector<std::string> AdoptOlderFiles(const std::filesystem::path& oldFolder);

// Raised by LoadPersistentData when a file cannot be read whole or written;
// the message names the file and says what is wrong in plain words.
struct PersistentDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What boss.dat held: its first bytes, the game state and the
// in-main-menu flag of a game put away.
struct BossState {
    int bytes = 0;  // bytes read: 0 when there was no file
    std::uint8_t gameState = 0;
    std::uint8_t inMainMenu = 0;
};

// Creates the data folder if needed, reads settings.dat and records.dat into
// the live records, writing the defaults for a file that is missing, and
// reads and deletes boss.dat. Throws PersistentDataError when a file is too
// short, cannot be opened or the defaults cannot be written.
BossState LoadPersistentData();

// How a save went. On failure `message` names the file and says why, in
// the words the start-up uses; the live record in memory is untouched.
struct [[nodiscard]] SaveResult {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
};

// Replace the file with the live record, atomically: a temporary file in
// the data folder is written, flushed to disk and renamed over the old one.
// When any step fails the old file is left whole.
[[nodiscard]] SaveResult SaveSettings();
[[nodiscard]] SaveResult SaveRecords();

Settings DefaultSettings();
RecordTable DefaultRecordTable();  // "Anonymous1".."Anonymous3", 3000 down to 300
// Table `difficulty` (1..3) back to rows "Anonymous" with the default scores.
void ClearRecordTable(RecordTable& table, int difficulty);
std::string RowName(const RecordRow& row);         // the significant characters
void SetRowName(RecordRow& row, const std::string& name);  // at most 10 characters
std::string CountryText(const Settings& s);

// Writes `size` bytes as `path`, atomically as above; false on failure, with
// errno telling why. `mode`: the file's permissions (0600 for a secret).
[[nodiscard]] bool WriteFileAtomically(const char* path, const void* bytes, std::size_t size,
                                       unsigned mode = 0644);
// An errno value in plain words ("the disk is full").
std::string Reason(int error);
// The data files written since the previous call (paths as written).
std::vector<std::string> TakeFilesWritten();
