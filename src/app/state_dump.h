// The program's state as JSON, for the scenario runner's dumps. Each module
// adds its own section in BuildStateDump as it lands.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// `frame`: the number of engine steps run so far. The event lists (sounds,
// shell opens, files written, missing files, message boxes) hold what
// happened since the previous dump.
nlohmann::json BuildStateDump(std::int64_t frame);

// The dump as the runner writes it. A byte that is still not UTF-8 (a path
// of the file system, say) becomes U+FFFD rather than stopping the run.
std::string StateDumpText(std::int64_t frame);
