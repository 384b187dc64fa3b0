// The software path's span buffer: visibility without a depth buffer. Each
// viewport row keeps a list of spans, runs of columns owned by one face,
// ordered by first column; a span that overlaps spans earlier in its list
// is the one shown there. As faces are scan-converted each new span is
// merged into its row, shortening, moving or removing the spans it hides
// and being cut where it is hidden; where exact handling would split a span
// in two, the smallest piece is given up instead. Once the scene is queued
// the face pass draws every face's surviving runs into the locked frame,
// each covered pixel once, and 2D elements standing at one depth are copied
// in only where no nearer face covers them.
//
// Nearness is measured two ways, both larger for nearer points: a face's
// depth range (its corners' g_projScaleInt / z) and its W plane (1 / z at a
// pixel). Ranges are compared with ranges, plane values with plane values.
// Main thread only, inside the picture.
#pragma once
#include <cstdint>

#include "game98/render/sw3d_setup.h"

// While set, odd rows get no spans (the flight's interlace setting).
extern int32_t g_sw3dSkipOddScanlines;
// Columns the merge gave up since the picture began: pieces of spans that
// lost their place to keep every span in one piece.
extern int64_t g_sw3dSpanColumnsGivenUp;

// The face pass's state for the span routines. While a face is drawn its
// intensity origin is the span's first column and the intensity there.
extern VisibleFace* g_sw3dCurrentFace;
extern int32_t g_sw3dCurrentScanlineY;
extern int32_t g_sw3dSpanFramebufferRowOffset;  // byte offset of the row's first viewport pixel
extern const uint8_t* g_sw3dSpanTexels;
extern const uint8_t* g_sw3dSpanShadeTable;
extern uint32_t g_sw3dSpanTexelMask;  // texels of the level - 1
extern int32_t g_sw3dSpanTextureWidthShift;
extern int32_t g_sw3dSpanTextureHeightShift;
extern int32_t g_sw3dCurrentLightSampleCacheStamp;
extern float g_sw3dLightSampleSubrowFloat;
extern float g_sw3dLightSampleRowsToNextBlockFloat;
extern float g_sw3dLightSampleSubrowLerpT;

// Merges the face's span of the row into the row's list and sets the face's
// row span pointer; the face's intensity origin (its left edge) and
// gradient hold the row's values. A span that covers no column, lies on a
// skipped odd row or is wholly hidden is not inserted, nor is any span once
// the picture's span records are used up.
void sw3d_InsertSpan(float left, float right, int32_t row, VisibleFace* face);
// Draws the visible runs of the faces from g_visFacePassStart on into the
// locked frame; with hardware 3D it ends the Direct3D picture instead.
void sw3d_DrawVisibleFacesToSurface(void);
// Copies the columns [first, end) of a row of 2D pixels standing at inverse
// depth `depth` (g_projScaleInt / z) into the frame wherever no nearer face
// covers them; `source` addresses the pixel of column `first`. The caller
// holds the surface lock.
void sw3d_BlitOccludedSpan(const uint8_t* source, int32_t first, int32_t end, int32_t row, float depth);
// Copies `count` pixels of the source, which addresses the pixel of column
// `first`, into the row at g_sw3dSpanFramebufferRowOffset from that column.
void sw3d_CopySpanToFramebuffer(const uint8_t* source, int32_t first, int32_t count);
