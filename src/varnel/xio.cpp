#include "varnel/xio.h"

#include "varnel/xtimer.h"

uint32_t xio_Poll_Fast_Input(void) { return xtimer_Current_Time(); }
