/*
 * Sums microseconds in one counter; timeGetTime divides it by 1000 and wraps after 2^32
 * milliseconds.
 */
#include "port/world/time.h"

static uint64_t s_elapsedUs = 0;

void KsTime_Reset(void) { s_elapsedUs = 0; }

void KsTime_AdvanceHostClock(int64_t elapsed_us) {
  if (elapsed_us > 0) s_elapsedUs += (uint64_t)elapsed_us;
}

uint64_t KsTime_GetElapsedUs(void) { return s_elapsedUs; }

uint32_t timeGetTime(void) { return (uint32_t)(s_elapsedUs / 1000); }
