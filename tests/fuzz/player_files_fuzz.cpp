// The settings and records files (and the boss-state file) as the program
// reads them at start. Input: three length bytes (settings, records / 2,
// boss; 255 means the file is absent), then the files' bytes in that order.
#include <algorithm>
#include <cstring>

#include "app/main_loop.h"
#include "common/switches.h"
#include "fuzz_support.h"
#include "storage/player_files.h"

namespace {

void Place(const char* path, int length, const std::uint8_t*& at, const std::uint8_t* end) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (length == 255) return;
    const std::size_t n = std::min<std::size_t>(std::size_t(length), std::size_t(end - at));
    fuzz::WriteScratch(path, at, n);
    at += n;
}

bool Load() {
    try {
        ApplyBossState(LoadPersistentData());
        return true;
    } catch (const PersistentDataError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inScratch = [] {
        std::filesystem::current_path(fuzz::Scratch());
        return true;
    }();
    (void)inScratch;
    if (size < 3) return 0;
    const std::uint8_t* at = data + 3;
    const std::uint8_t* end = data + size;
    Place(SettingsPath().c_str(), data[0], at, end);
    Place(RecordsPath().c_str(), data[1] == 255 ? 255 : data[1] * 2, at, end);
    Place(BossStatePath().c_str(), data[2], at, end);
    // The list of files written would otherwise grow from input to input,
    // which the leak check takes for a leak and looks into every time.
    struct Forget {
        ~Forget() { TakeFilesWritten(); }
    } forget;
    if (!Load()) return 0;

    FUZZ_CHECK(settings.addTextLength <= 10);
    FUZZ_CHECK(CountryText(settings).size() <= 10);
    for (const auto& table : records.rows)
        for (const RecordRow& row : table) FUZZ_CHECK(RowName(row).size() <= 10);
    FUZZ_CHECK(difficulty == 1);
    FUZZ_CHECK(!std::filesystem::exists(BossStatePath()));

    // What was read, written back, reads the same.
    const Settings readSettings = settings;
    const RecordTable readRecords = records;
    FUZZ_CHECK(SaveSettings() && SaveRecords());
    FUZZ_CHECK(Load());
    FUZZ_CHECK(std::memcmp(&readSettings, &settings, sizeof settings) == 0);
    FUZZ_CHECK(std::memcmp(&readRecords, &records, sizeof records) == 0);
    return 0;
}
