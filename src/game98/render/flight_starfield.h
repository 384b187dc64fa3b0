// The star background of the software picture: up to 3,072 stars set on the
// faces of a cube around the camera, turning with the view, each in a random
// grey, drawn only over pixels that still show the flight's background (so
// the backdrops drawn before keep theirs). The colours are rolled once per
// flight (and per viewing of a recording) from the game's random sequence
// and kept for all its pictures; the stars' jitter directions once per run
// of the program. Both tables are reported to the GPU renderer's sky
// capture. Main thread only, inside the flight display's surface lock.
#pragma once
#include <cstdint>

enum : uint32_t {
  FLIGHT_STARFIELD_STARS = 3072,
};

// 1 with the high-detail starfield, 2 without (or by the detail preset).
extern int16_t g_starDensity;
extern int32_t g_starfieldGridDimension;  // 32 / density, worked out at every picture
// While 0 every picture rolls new colours; the flight start primes the table
// with it at 0 and sets it to 1.
extern int32_t g_starfieldColorCacheReusable;
// The tables' handles (0 none) and whether each is filled.
extern uint16_t g_starfieldColors16Handle, g_starfieldColors8Handle, g_starfieldRandomVectorIndicesHandle;
extern uint8_t g_starfieldColors16Initialized, g_starfieldColors8Initialized;
extern uint8_t g_starfieldRandomVectorIndicesInitialized;

void FlightStarfield_Render(void);
// The priming at the start of a flight or of a recording's viewing: one
// picture with a zero camera and a zero viewport, which rolls the colours
// and draws nothing; then the colours are kept.
void FlightStarfield_RenderOnce(void);
// The end of a run of the program: every table given back and marked
// unfilled, so that a later run in the same process draws its directions
// from the C library's sequence as the first did (and draws as many numbers
// from it).
void FlightStarfield_Release(void);
