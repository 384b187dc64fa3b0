// The game's C-library random numbers: one generator that reproduces the
// Windows C runtime's rand (state = state x 214013 + 2531011, result bits
// 16..30), seedable, with its state readable and restorable so that a saved
// flight replays the same draws. Game code never uses the host's rand.
#pragma once
#include <cstdint>

enum : int32_t { KS_CRT_RAND_MAX = 0x7FFF };

// The state starts as after a seed of 1, as the runtime's does.
void KsCrtRandom_Seed(uint32_t seed);
// 0..32,767.
int32_t KsCrtRandom_Next(void);
uint32_t KsCrtRandom_State(void);
void KsCrtRandom_SetState(uint32_t state);
