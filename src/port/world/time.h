// The host clock: the microseconds the port has handed to the game. It
// stands still while the port pauses the game, and answers the 1998 code's
// millisecond clock.
#pragma once
#include <cstdint>

void KsTime_Reset(void);
// Values of 0 or less are ignored.
void KsTime_AdvanceHostClock(int64_t elapsed_us);
uint64_t KsTime_GetElapsedUs(void);
// The host clock in milliseconds, truncated to 32 bits: the program's own
// stand-in for the multimedia timer call of the 1998 code.
uint32_t timeGetTime(void);
