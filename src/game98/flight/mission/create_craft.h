// Craft creation in formation: one craft of the current flight group from
// the spawn parameters, armed, shielded and with its components. Main
// thread only.
#pragma once
#include <cstdint>

#include "game98/flight/mission/create.h"

// Creates a craft of the current flight group from the spawn parameters
// (create.h): its slot, or -1 when none was free or the group or its type
// cannot be made.
int32_t create_createcraft(void);
