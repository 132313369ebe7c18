// Which way a figure looks. The values index the pictures kept per facing.
#pragma once

#include <cstdint>

enum Facing : std::uint8_t { FacingLeft = 0, FacingRight = 1 };
