// Single-colour (silhouette) drawing of DELT images and the transparent
// byte copy: every pixel a segment covers takes one colour.
#pragma once
#include <cstdint>

void xcolor_Delta_Color_Image(const uint8_t* records, int16_t x, int16_t y, uint8_t colour);
// The clip is inclusive on all four sides; colour 0 draws nothing here.
void xcolor_Delta_Color_Clip(const uint8_t* records, int16_t x, int16_t y, int16_t clip_left, int16_t clip_top,
                             int16_t clip_right, int16_t clip_bottom, uint8_t colour);
// Copies the source bytes that are not 0.
void xcolor_Copy_Transparent(uint8_t* destination, const uint8_t* source, int32_t length);
