// The short names the DOS flights give their craft: the name at the start
// of each of the DOS engine's 19 craft definitions, which the cockpit's
// target display writes before the flight group's name.
#pragma once
#include <cstdint>

enum : uint32_t {
  DOS94_CRAFT_DEFINITIONS = 19,    // the craft of slots 1 to 17, then of slots 118 and 119
  DOS94_CRAFT_SHORT_NAME_MAX = 6,  // characters, without the terminator
};

// The short name of DOS craft definition `row` (slot - 1; 17 and 18 for
// slots 118 and 119); null past the table.
const char* Dos94CraftNames_Short(uint32_t row);
