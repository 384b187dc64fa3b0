// The mission file (.KSI) and its loading into the mission's records
// (create.h), the world position of an object reference, and the default
// backdrops. Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/mission/create.h"

// create_loadmission answers 1 when the mission is loaded, 0 when not (the
// file closed, the tables cleared); the reason of a refusal, empty for a
// file that could not be opened (the flight mode reported that), stays
// readable until the next load.
int32_t create_loadmission(const char* path);
const char* create_loaderror(void);
void create_getworldposition(uint16_t reference, uint16_t group);
void create_createbackdrop(void);
