// The music system's clock: elapsed microseconds become sequencer ticks and
// two slower clocks (60 Hz fades and deferred commands, 10 Hz ducking).
#pragma once
#include <cstdint>

struct SonaryInstance;

void sonary_advance(SonaryInstance* instance, int32_t elapsed_us);

int32_t SnClock_Init(SonaryInstance* instance);
int32_t SnClock_Deinit(SonaryInstance* instance);
// One step of the music ducking (10 Hz).
void SnClock_DuckStep(SonaryInstance* instance);
