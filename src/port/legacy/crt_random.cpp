#include "port/legacy/crt_random.h"

namespace {

uint32_t g_crtRandomState = 1;

}  // namespace

void KsCrtRandom_Seed(uint32_t seed) { g_crtRandomState = seed; }

int32_t KsCrtRandom_Next(void) {
  g_crtRandomState = g_crtRandomState * 214013u + 2531011u;
  return (int32_t)((g_crtRandomState >> 16) & KS_CRT_RAND_MAX);
}

uint32_t KsCrtRandom_State(void) { return g_crtRandomState; }

void KsCrtRandom_SetState(uint32_t state) { g_crtRandomState = state; }
