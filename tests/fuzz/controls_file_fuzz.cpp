// The controls file: whatever it holds, every action keeps a named first key,
// no key or pad button serves two actions, the volumes stay in range, and
// what is used writes and reads back unchanged.
#include <set>
#include <string_view>

#include "fuzz_support.h"
#include "storage/controls_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ControlsReading r =
        ParseControls(std::string_view(reinterpret_cast<const char*>(data), size));
    std::set<int> keys, buttons;
    for (const ActionBinding& b : r.controls.actions) {
        FUZZ_CHECK(*KeyLabel(b.keys[0]) != '\0');
        FUZZ_CHECK(b.keys[1] == 0 || *KeyLabel(b.keys[1]) != '\0');
        for (int key : b.keys)
            if (key) FUZZ_CHECK(keys.insert(key).second);
        FUZZ_CHECK(buttons.insert(b.padButton).second);
        FUZZ_CHECK(*PadButtonLabel(b.padButton) != '\0');
    }
    FUZZ_CHECK(r.controls.musicVolume >= 0 && r.controls.musicVolume <= kMaxVolume);
    FUZZ_CHECK(r.controls.soundVolume >= 0 && r.controls.soundVolume <= kMaxVolume);
    const ControlsReading back = ParseControls(FormatControls(r.controls));
    FUZZ_CHECK(back.problems.empty());
    FUZZ_CHECK(back.controls == r.controls);
    return 0;
}
