// Mirrored drawing of DELT line records: each record goes to the row and
// column mirrored about the axes and its pixels run leftward when mirrored
// horizontally.
#pragma once
#include <cstdint>

// Unclipped: every pixel is written.
void xflip_Delta_Flip(const uint8_t* lines, int16_t x, int16_t y, int16_t axis_x, int16_t axis_y, int16_t mirror_x,
                      int16_t mirror_y);
// Clipped (inclusive clip on all four sides); pixels of colour 0 are skipped.
void xflip_Delta_Clip_Flip(const uint8_t* lines, int16_t x, int16_t y, int16_t axis_x, int16_t axis_y, int16_t mirror_x,
                           int16_t mirror_y, int16_t clip_left, int16_t clip_top, int16_t clip_right,
                           int16_t clip_bottom);
