// The game's part of the scenario runner's state dump.
#pragma once

#include <nlohmann/json.hpp>

nlohmann::json GameDump();
