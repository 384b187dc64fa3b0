// The DOS engine's span output: the pixels of each span the sweep settles
// (flat, copied from the background buffer, or Gouraud-shaded along a
// material's ramp with an ordered dither), and the span run ring that
// remembers every row's runs of the previous frame, so that a flat run whose
// colour already stands in the frame is not written again. Main thread only.
#pragma once
#include <cstdint>

void Dos94_xtrans2_clearruntable(void);
void Dos94_XTRANS2_beginoutput(void);
void Dos94_XTRANS2_endoutput(void);
// A flat span over [x0, x1) of a view row; colour 0 copies the background.
void Dos94_XTRANS2_outputCachedSpan(uint16_t row, uint16_t x0, uint16_t x1, uint8_t colour);
void Dos94_XTRANS2_outputGouraudSpan(uint16_t row, uint16_t x0, uint16_t x1, uint8_t material, uint16_t left_x,
                                     uint8_t left_shade, uint16_t right_x, uint8_t right_shade);
