// The menus' state for the scenario runner's dumps: each menu's focus, open
// flag and fade and its own fields.
#pragma once

#include <nlohmann/json.hpp>

nlohmann::json MenusState();
