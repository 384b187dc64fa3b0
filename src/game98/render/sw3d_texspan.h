// The textured span routines of the software path: every visible run of a
// face row is mapped with perspective correction, exact at every 16th
// screen column and linear between, lit by the face's vertex intensity plus
// light samples taken on a 16 x 16 pixel grid, turned into one of 16 shade
// levels with an error-diffusion dither, and written as 8-bit palette
// indices or 16-bit colours through the texture's shade tables.
//
// Texture coordinates reach the pixel loops as Q8 texel coordinates of the
// chosen level (8 fractional bits); the shade value is the level in Q8,
// 0 to 0xEFF, which the dither can raise to level 15 at most. One family of
// pixel loops per frame depth: a fixed routine for each level width and
// height from 8 to 256, and a generic one for any other size. Main thread
// only, inside the face pass with the frame locked.
#pragma once
#include <cstdint>

#include "game98/render/sw3d_spanbuffer.h"

enum : int32_t {
  SW3D_LIGHT_SAMPLE_BLOCK = 16,  // pixels between light samples and perspective points
  SW3D_MAX_TEXTURE_SHIFT = 14,   // the largest level side, 16,384 texels
  SW3D_SHADE_MAX = 0xEFF,
  SW3D_FIXED_SIZES = 6,          // 8, 16, 32, 64, 128 and 256 texels a side
  SW3D_SPAN_RECIPROCALS = 70,
};

// A face's light-sample cache (Sw3dLightSample) holds one entry per
// 16-column block of the viewport: the light at the block's column on the
// top row of the current 16-row block, its change to 16 rows lower, and the
// stamp (row >> 4, plus the picture's stamp base) of the block it is for.

// The inputs of one segment of a run (at most 16 pixels).
extern int32_t g_sw3dSpanStartX;
extern int32_t g_sw3dSpanLength;
extern int32_t g_sw3dSpanVQ8;  // column of the first pixel
extern int32_t g_sw3dSpanUQ8;  // row of the first pixel
extern int32_t g_sw3dSpanStepVQ8;
extern int32_t g_sw3dSpanStepUQ8;
extern int32_t g_sw3dSpanShadeQ8;
extern int32_t g_sw3dSpanShadeStepQ8;
extern int32_t g_sw3dSpanShadeDitherAccum;  // 0 to 255, carried from segment to segment of a run

// Entry s: 1.5 x 2^(15 - s) for s up to 14 and 1.5 x 2^23 at 15; added to a
// coordinate it leaves round(t x 2^s x 256) in the sum's low bits.
extern const float g_sw3dTexCoordBiasByShift[16];
// 1 / n for n from 1 to 69; entry 0 holds 1.
extern const float g_sw3dSpanLengthReciprocal[SW3D_SPAN_RECIPROCALS];
// The dither accumulator at the start of a run on an even and an odd row.
extern const int32_t g_sw3dShadeDitherInitialByScanlineParity[2];

// Draws the run [x0, x1) of row g_sw3dCurrentScanlineY for
// g_sw3dCurrentFace, whose intensity origin and gradient are the span's;
// w0 is the face's W at (x0, row).
void sw3d_DrawTexturedSpan(int32_t x0, int32_t x1, float w0);

// The pixel loops: one segment from the inputs above. The generic routines
// (8-bit and 16-bit frames) take any level size and store the advanced
// coordinates, shade and accumulator back; the fixed routines wrap a
// column past the level's edge within its row and store only the
// accumulator. `g_sw3dShadeSpanRoutines[depth][width][height]` holds the
// fixed routines by frame depth (0 8-bit, 1 16-bit) and log2 of the level
// size less 3.
using Sw3dShadeSpanRoutine = void (*)(void);
void sw3d_DrawTexturedShadeSpanGeneric8(void);
void sw3d_DrawTexturedShadeSpanGeneric(void);
extern const Sw3dShadeSpanRoutine g_sw3dShadeSpanRoutines[2][SW3D_FIXED_SIZES][SW3D_FIXED_SIZES];
// The routine for the frame depth and the level chosen for the face.
Sw3dShadeSpanRoutine sw3d_ChooseShadeSpanRoutine(void);
