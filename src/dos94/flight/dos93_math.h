// The 1993 edition's integer geometry: a rounding unsigned divide assembled
// from 16-bit divisions, a fixed-point divide, per-term rounded eye depths,
// its screen projection, and arctangents that take the nearest entry of the
// shared arctangent table (game98/render/trig2.h) instead of interpolating.
// The eye-depth, projection and arctangent routines of the transforms hand
// over to these while the 1993 edition's assets are selected; the divides are
// also used by the 1994 edge tracers and the radar. All arithmetic the
// routines state in 16 or 32 bits wraps as stated (unsigned, or done in a
// wider type and narrowed). Pure functions but for the viewport globals the
// projection reads.
#pragma once
#include <cstdint>

uint32_t Dos93_math2_divide32u(uint32_t a, uint32_t b);
uint32_t Dos93_math2_DivideByFixed16(uint32_t a, uint32_t b);
int32_t Dos93_transfm2_geteye(const int16_t direction[3], const int32_t offset[3]);
int32_t Dos93_TRANSFM2_getscreenx(int32_t x, int32_t z);
int32_t Dos93_TRANSFM2_getscreeny(int32_t y, int32_t z);
void Dos93_trig2_calcarctan(uint32_t a, uint32_t b, uint16_t* out_angle, uint16_t* out_index);
int32_t Dos93_trig2_arctan(int32_t y, int32_t x);
// Low 16 bits the heading, the next 16 the pitch, the high 32 the distance.
uint64_t Dos93_trig2_ctop(int32_t x, int32_t y, int32_t z);
// The arctangent table index of two magnitudes p <= q.
uint32_t Dos93_ArctanIndex(uint32_t p, uint32_t q);
