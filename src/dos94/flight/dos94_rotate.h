// The DOS engine's small Q15 routines (signed sine and cosine from the shared
// sine table of game98/render/trig2.h, saturating 2- and 3-term dot
// products, the narrowing rules) and the three component turns that move
// parts of a craft while it is drawn: the folding wings of the Kestra craft,
// the corvette's gun turrets and the Dorvan craft's wings. A turn changes the
// object transform block for one component; Dos94_FVIEW_restorerotation puts
// it back. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_transform.h"

int16_t Dos94_trig2_getsignedsin(uint16_t angle);
int16_t Dos94_trig2_getsignedcos(uint16_t angle);
// The saturating narrowing of a 32-bit sum of Q15 products: its high half
// clamped to -0x3FFF..0x3FFF, doubled, plus bit 15 of the sum.
int16_t Dos94_Q15Saturate(int32_t sum);
// The plain narrowing: the low 16 bits of sum >> 15.
int16_t Dos94_Q15Narrow(int32_t sum);
int16_t Dos94_math2_dot2Q15(int16_t a, int16_t b, int16_t c, int16_t d);
int16_t Dos94_math2_dot3Q15(const int16_t u[3], const int16_t v[3]);

void Dos94_FVIEW_tessfoldrotation(Dos94TransformBlock* block, uint16_t angle);
void Dos94_FVIEW_corvettegunrotation(Dos94TransformBlock* block, uint16_t angle);
void Dos94_FVIEW_dorvanrotation(Dos94TransformBlock* block, uint16_t angle, int component);
void Dos94_FVIEW_restorerotation(Dos94TransformBlock* block);
