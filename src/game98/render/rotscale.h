// The rotate-and-scale blitter of the software picture: draws one
// run-length bitmap at any 16-bit angle and 8.8 scale into a viewport-sized
// sprite buffer, laying each source row along a precomputed digital line and
// stepping from line to line perpendicular to it, then copies the touched box
// into the frame through the span buffer's occlusion test, turning the
// bitmap's colour indices into display colours on the way. The backdrops and
// the queued flight bitmaps use it.
//
// Coordinates are viewport pixels with x to the right and y upwards: y = 0 is
// the viewport's bottom row, buffer row max y - y. A caller sets the bitmap's
// depth (g_objectViewZ) and calls, in this order, rotscale_preparefastdraw
// (angle), rotscale_preparecolor (bitmap) and rotscale_rotatescaleimage.
//
// The line data is built once per angle, viewport, buffer pitch and pixel
// aspect, and kept until one of them changes. The sprite buffer is emptied
// again wherever a draw wrote, so no pixel of one bitmap shows up in a later
// one. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  ROTSPRITE_TANGENTS = 137,
  ROTSPRITE_POINTS = 1600,      // the longest line
  ROTSPRITE_SPAN_RUNS = 512,    // runs of one source row; the rest are dropped
  ROTSPRITE_COLOURS = 256,      // palette entries past these are ignored
  ROTSPRITE_EMPTY_8BPP = 64,    // an 8-bit buffer byte below this is an unconverted index
  ROTSPRITE_OPAQUE_HIGH = 128,  // high byte of an unconverted 16-bit buffer pixel
};

// Tangents in 16.16 by folded angle / 64: scaled by 1.1, divided by 1.1,
// and the square pixels' table.
extern const uint16_t* const g_rotSpriteTangent110;
extern const uint16_t* const g_rotSpriteTangent91;
extern const uint16_t* const g_rotSpriteTangent100;
extern const uint8_t g_rotSpriteColorShiftByFormat[9];
extern const uint8_t g_rotSpriteRunLengthMaskByFormat[9];

struct RotSpritePoint {
  int16_t x, y;
};

// The line data of one angle.
struct RotSpriteLineData {
  uint16_t angle;
  uint16_t sine, sineSign, cosine, cosineSign;  // sine and cosine of the folded angle, 0..0xfffe
  uint16_t majorCosine;                         // the length of one line position along the row direction
  uint16_t pointCount;                          // n: the viewport's width (x-major) or height (y-major)
  uint16_t flipY, flipX, singleFlip;
  uint16_t lineCase;          // flip y + flip x + major, 0..7
  uint16_t major, perpMajor;  // 0 x-major, 4 y-major
  uint32_t perpStep;          // 16.16
  uint16_t tangent;           // the line's tangent (T)
  uint16_t minorExtent;       // minor coordinate of the last point
  RotSpritePoint points[ROTSPRITE_POINTS];
  uint16_t rowFactor;                 // F, Q8
  int32_t offsets[ROTSPRITE_POINTS];  // byte offset of each point from the line's start
  // What the data was built for, besides the angle.
  uint16_t viewportWidth, viewportHeight;
  int32_t pitch;
  uint16_t axisSwapThreshold;
  uint8_t valid;
};
extern RotSpriteLineData g_flightSwRotSpriteCoeffStorage;

// [0] scale, [1] the position step the tables are for, [2] positions per
// source pixel, [3] lines per source row (8.8), [4 + j] and [260 + j] the
// fraction and integer part of (j + 1) x [2] / 256, [516] and [517] the
// output and input y aspect.
extern uint16_t g_rotSpriteScaleState[518];

// The current line: the start point, point 0's and the far end's minor
// coordinate, the start point's index along the line, the visible index
// range (-1, -1 when no point is inside).
extern int16_t g_flightSwRotSpriteEdgeCursorX, g_flightSwRotSpriteEdgeCursorY;
extern int32_t g_flightSwRotSpritePrimaryEdge, g_flightSwRotSpriteSecondaryEdge;
extern int32_t g_flightSwRotSpriteSpanBaseX;
extern int32_t g_flightSwRotSpriteClipMinX, g_flightSwRotSpriteClipMaxX;
extern uint8_t g_flightSwRotSpriteSpanRunsEnabled;

// The sprite buffer, filled with bytes of 64 by its owner; `bytes` is its
// size. A draw whose viewport needs more draws nothing.
void rotscale_SetRotatedSpriteDestBuffer(uint8_t* buffer, size_t bytes);

void rotscale_preparefastdraw(uint16_t angle);
// Reads the bitmap's converted palette (offset 12): the entries its
// conversion wrote (count at 28, image_set.h), at most 256; the colours
// past them are 0.
void rotscale_preparecolor(const uint8_t* bitmap);
// Draws the bitmap with its hot spot at viewport point (x, y) and copies it
// into the frame, taking the flight display's surface lock if it is not held.
void rotscale_rotatescaleimage(int16_t x, int16_t y, uint16_t scale, const uint8_t* bitmap);
// 0 when |depth| >> 8 is 0, else min(512, ((size / (|depth| >> 8)) x factor) >> 8).
uint16_t rotscale_calcscale(int32_t depth, uint16_t size, uint16_t factor);

// The line walk, open for tests: sets up the line through (x, y) for the
// current line data (0 when no line of the bitmap can show), and moves to
// the next line (0 when the bitmap has left the viewport).
int rotscale_SetStartLine(int32_t x, int32_t y);
int rotscale_StepLine(void);
