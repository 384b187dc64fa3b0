/*
 * Draws four corner brackets around a rectangle of the flight view, each made of an arm along the
 * row and a leg down the column. Hud_DrawBoxInXTrans drops boxes wholly outside the viewport, then
 * either hands over to the Direct3D routine or copies clipped one-row spans into the surface
 * itself. Both routes take their arm lengths from Hud_BoxArm and a depth from the distance. The
 * Direct3D route appends quads to the scene's shared vertex and triangle arrays and submits what
 * these hold first when room runs short.
 */
#include "game98/render/hud_box.h"

#include <algorithm>
#include <cstring>

#include "game98/maths/math_fpu.h"
#include "game98/render/render_quad.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "port/present/display.h"
#include "port/session/startup.h"

namespace {

constexpr uint32_t kBarWord = STD3D_RS_RGB | STD3D_RS_Z_TEST | STD3D_RS_Z_WRITE;  // 0x9800
static_assert(kBarWord == 0x9800, "the bars' render-state word");

// One span of the software box: its pixels, the colour of every column.
uint8_t g_span[640 * 2];  // the viewport is at most 640 pixels wide

// Submits and empties a batch that holds anything.
void FlushBatch(void) {
  if (g_d3dVertexCount <= 0) return;
  Math_SetFpuExtendedPrecisionMode();
  RenderScene_SubmitBatch();
  Math_SetFpuSinglePrecisionMode();
  g_d3dVertexCount = g_d3dIndexCount = 0;
}

// Room for a whole box: eight bars of four vertices and two triangles need 32 vertices and 16
// triangles, and count + 31 < limit is the same as count + 32 <= limit.
bool BarRoom(void) { return g_d3dVertexCount + 31 < g_maxBatchVerts && g_maxBatchTris - g_d3dIndexCount >= 16; }

}  // namespace

// The two rules meet at 24, where 24 >> 3 is also 3. A side of 80 gives 10 and a side of 2 gives
// 2.
int32_t Hud_BoxArm(int32_t side) { return std::min(side, side < 24 ? 3 : side >> 3); }

void Hud_DrawBoxInXTrans(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance) {
  const int32_t vw = g_flightVpWidth, vh = g_flightVpHeight;
  if (y + height < 1 || x + width < 1 || x >= vw || y >= vh || height <= 0 || width <= 0) return;
  if (g_useHardware3D) {
    Hud_DrawBoxOverlayHW(x, y, width, height, colour, distance);
    return;
  }
  const int32_t arm = Hud_BoxArm(width), leg = Hud_BoxArm(height);
  const int32_t right = x + width, bottom = y + height;
  const int32_t bytes = g_flightBytesPerPixel == 2 ? 2 : 1;
  // The buffer's 1280 bytes hold 640 columns of two-byte pixels or 1280 of one byte.
  const int32_t columns = std::min<int32_t>(vw, (int32_t)sizeof g_span / bytes);
  if (bytes == 2) {
    const uint16_t pixel = g_flightTextPalette[colour];
    for (int32_t i = 0; i < columns; ++i) std::memcpy(g_span + 2 * i, &pixel, 2);
  } else {
    std::memset(g_span, colour, (size_t)columns);
  }
  // A distance below 1 counts as 1, which keeps the divisor above zero.
  const float inverseDepth = (float)g_projScaleInt / (float)std::max(distance, 1);
  // Locks only when no lock is held yet and unlocks below only in that case, so a caller's own
  // lock stays in place.
  const bool lock = g_surfaceLockCount == 0;
  if (lock) KsDisplay_LockSurface();
  // Cuts a run to the viewport and drops it when nothing is left; `end` is exclusive.
  auto span = [&](int32_t row, int32_t first, int32_t end) {
    first = std::max(first, 0);
    end = std::min(end, columns);
    if (row >= 0 && row < vh && first < end) sw3d_BlitOccludedSpan(g_span, first, end, row, inverseDepth);
  };
  auto arms = [&](int32_t row) {
    if (x + arm > 0) span(row, x, x + arm);
    if (right - arm < vw) span(row, right - arm, right);
  };
  auto legs = [&](int32_t row) {
    if (x >= 0) span(row, x, x + 1);
    if (right <= vw) span(row, right - 1, right);
  };
  if (y >= 0) arms(y);
  if (bottom <= vh) arms(bottom - 1);
  // Row y belongs to the arms, so the legs begin one row down. A box at y = 0 of height 5 has legs
  // of 3: rows 1 and 2 here, row 3 in the next loop, and row 4 is the bottom arm.
  for (int32_t row = y + 1; row <= y + leg - 1; ++row) legs(row);
  // The lower legs start below the upper ones where the box is short.
  for (int32_t row = std::max(bottom - leg, y + leg); row <= bottom - 2; ++row) legs(row);
  if (lock) KsDisplay_UnlockSurface();
}

void Hud_DrawBoxOverlayHW(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance) {
  if (!g_flightVertexBuffer || !g_triBuffer) return;
  if (!BarRoom()) FlushBatch();
  // All eight bars go into one batch, or none.
  if (!BarRoom()) return;
  const uint8_t* entry = g_swPalette + 3 * colour;
  // Times 4 widens a 6-bit channel to 8 bits, so 63 becomes 252; alpha is full.
  const uint32_t argb = 0xFF000000u | (uint32_t)(entry[0] * 4) << 16 | (uint32_t)(entry[1] * 4) << 8 |
                        (uint32_t)(entry[2] * 4);
  const float depth = RenderQuad_Depth((uint32_t)std::max(distance, 1));
  const int32_t arm = Hud_BoxArm(width), leg = Hud_BoxArm(height);
  const int32_t right = x + width, bottom = y + height;
  const int32_t vw = g_flightVpWidth, vh = g_flightVpHeight;

  auto quad = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    // Triangle indices count from the start of the batch, so the first vertex's number is taken
    // before the four are added. The two triangles share the diagonal from corner 0 to corner 2.
    const int32_t v = g_d3dVertexCount;
    const float corners[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    for (int k = 0; k < 4; ++k)
      g_flightVertexBuffer[v + k] = {corners[k][0] + g_flightVpOriginX, corners[k][1] + g_flightVpOriginY, depth, depth,
                                     argb, 0, 0.0f, 0.0f};
    g_d3dVertexCount += 4;
    g_triBuffer[g_d3dIndexCount++] = {(uint32_t)v, (uint32_t)v + 1, (uint32_t)v + 2, kBarWord, nullptr};
    g_triBuffer[g_d3dIndexCount++] = {(uint32_t)v, (uint32_t)v + 2, (uint32_t)v + 3, kBarWord, nullptr};
  };
  auto across = [&](int32_t row, int32_t first, int32_t last) {
    if (first < last) quad((float)first, (float)row, (float)last, (float)row, (float)last, (float)(row + 1),
                           (float)first, (float)(row + 1));
  };
  auto down = [&](int32_t column, int32_t first, int32_t last) {
    if (first < last) quad((float)column, (float)first, (float)column, (float)last, (float)(column + 1), (float)last,
                           (float)(column + 1), (float)first);
  };
  // Ends are exclusive, and one at or past the limit becomes limit - 1: in a viewport 640 wide,
  // 640 gives 639.
  auto inside = [](int32_t end, int32_t limit) { return end >= limit ? limit - 1 : end; };

  const int32_t leftFirst = std::max(x, 0), leftLast = inside(x + arm, vw);
  const int32_t rightFirst = std::max(right - arm, 0), rightLast = inside(right, vw);
  if (y >= 0 && y < vh) {
    across(y, leftFirst, leftLast);
    across(y, rightFirst, rightLast);
  }
  // The bottom bars lie in row y + height and the right ones in column x + width, one pixel beyond
  // the software path's. The right + 1 fills the corner pixel, as the right column stops just
  // above this row.
  if (bottom >= 0 && bottom < vh) {
    across(bottom, leftFirst, leftLast);
    across(bottom, rightFirst, inside(right + 1, vw));
  }
  const int32_t topFirst = std::max(y, 0), topLast = inside(y + leg, vh);
  const int32_t lowFirst = std::max(bottom - leg, 0), lowLast = inside(bottom, vh);
  if (x >= 0 && x < vw) {
    down(x, topFirst, topLast);
    down(x, lowFirst, lowLast);
  }
  if (right >= 0 && right < vw) {
    down(right, topFirst, topLast);
    down(right, lowFirst, lowLast);
  }
}
