// Scaled drawing of DELT line records by 1/256 scale factors, through
// per-column and per-row tables of 320 entries rebuilt at every draw.
#pragma once
#include <cstdint>

enum : int32_t { VARNEL_SCALE_TABLE = 320 };

// (x, y) is the unscaled canvas position and width x height the unscaled
// image size; the scaled image is centred on it. The clip is inclusive. 0
// when refused (image reaching past the tables, scale below 1) or wholly
// outside the clip; 1 after drawing.
int16_t xscale_Scale_Delta_Clip(const uint8_t* lines, int16_t x, int16_t y, int16_t width, int16_t height,
                                int16_t offset_x, int16_t offset_y, int16_t scale_x, int16_t scale_y, int16_t clip_left,
                                int16_t clip_top, int16_t clip_right, int16_t clip_bottom);
// The scaled image's canvas rect (x', y', x' + W, y' + H) for that draw.
void xscale_Scaled_Rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t scale_x, int16_t scale_y,
                        int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
