// Scenario scripts: every command parsed or a ScriptError, values in range.
#include <sstream>

#include "fuzz_support.h"
#include "scenario/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        for (const scenario::Command& c : scenario::ParseScript(in)) {
            FUZZ_CHECK(c.line >= 1);
            for (int key : c.keys) FUZZ_CHECK(key >= 1 && key <= 255);
            if (c.op == scenario::Op::Pad) {
                // A pad's stick leans over the whole axis; the pointer stays in the picture.
                FUZZ_CHECK(c.pad >= 1 && c.pad <= 4);
                FUZZ_CHECK(c.x >= -32768 && c.x <= 32767 && c.y >= -32768 && c.y <= 32767);
            } else {
                FUZZ_CHECK(c.x >= 0 && c.x <= 799 && c.y >= 0 && c.y <= 599);
            }
            FUZZ_CHECK(c.count >= 0 && c.count <= 10'000'000);
        }
    } catch (const scenario::ScriptError&) {
    }
    return 0;
}
