// Device input. Only the fast poll that the tick clock runs between long
// draw and load steps is here so far; it keeps the clock moving.
#pragma once
#include <cstdint>

// Returns the tick time.
uint32_t xio_Poll_Fast_Input(void);
