/*
 * Draws one visible run of a textured, lit face into the frame, with perspective-correct texture
 * coordinates and a dithered shade. sw3d_DrawTexturedSpan cuts the run at multiples of 16 columns,
 * divides by 1 / z only at the cuts and steps linearly in between, with light for the same columns
 * coming from RowLight's cache. Each segment is passed in the g_sw3dSpan globals to a pixel
 * routine picked once per run. The dither accumulator alone carries over from one segment's
 * routine to the next. The current face, row, row offset, texture level, shade table and light
 * sample state must be set before a run is drawn.
 */
#include "game98/render/sw3d_texspan.h"

#include <cstring>

#include "game98/render/flight_light.h"
#include "port/present/display.h"

// The segment handed to a pixel routine, rewritten before each call. V runs along a texture row
// and U down the rows, both in 1/256 texel; shade is in 1/256 level.
int32_t g_sw3dSpanStartX = 0;
int32_t g_sw3dSpanLength = 0;
int32_t g_sw3dSpanVQ8 = 0;
int32_t g_sw3dSpanUQ8 = 0;
int32_t g_sw3dSpanStepVQ8 = 0;
int32_t g_sw3dSpanStepUQ8 = 0;
int32_t g_sw3dSpanShadeQ8 = 0;
int32_t g_sw3dSpanShadeStepQ8 = 0;
int32_t g_sw3dSpanShadeDitherAccum = 0;

// Entry s is 1.5 x 2^(15 - s), where a float's last bit is worth 2^-(8 + s), so a coordinate
// counted in whole textures comes out in 1/256 texel of a level 2^s wide. With s = 6, 0.5 gives
// 8192, which is texel 32. The factor 1.5 leaves room for negative values within the same binade.
const float g_sw3dTexCoordBiasByShift[16] = {
    49152.0f, 24576.0f, 12288.0f, 6144.0f, 3072.0f, 1536.0f, 768.0f, 384.0f,
    192.0f,   96.0f,    48.0f,    24.0f,   12.0f,   6.0f,    3.0f,   12582912.0f,
};

// Entry n is 1 / n; entry 0 only fills the place. The lookups here use 1 to 16, the distance to a
// block boundary or a segment's length.
const float g_sw3dSpanLengthReciprocal[SW3D_SPAN_RECIPROCALS] = {
#define R(n) 1.0f / (n)
    1.0f,   R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10), R(11), R(12), R(13),
    R(14),  R(15), R(16), R(17), R(18), R(19), R(20), R(21), R(22), R(23), R(24), R(25), R(26), R(27),
    R(28),  R(29), R(30), R(31), R(32), R(33), R(34), R(35), R(36), R(37), R(38), R(39), R(40), R(41),
    R(42),  R(43), R(44), R(45), R(46), R(47), R(48), R(49), R(50), R(51), R(52), R(53), R(54), R(55),
    R(56),  R(57), R(58), R(59), R(60), R(61), R(62), R(63), R(64), R(65), R(66), R(67), R(68), R(69),
#undef R
};
// Odd rows start half a level ahead, so a flat shade halfway between levels 0 and 1 gives 0, 1, 0,
// 1 on even rows and 1, 0, 1, 0 on odd ones: a checkerboard instead of stripes.
const int32_t g_sw3dShadeDitherInitialByScanlineParity[2] = {0, 128};

namespace {

constexpr float kShadeBias = 49152.0f;       // round(v x 256)
constexpr float kIntegerBias = 12582912.0f;  // round(v)
constexpr float kLightToShade = 15.0f;

// v + bias, less the bias's bit pattern: v rounded to the bias's binade's
// last bit (the float sum rounds to nearest).
int32_t BiasConvert(float v, float bias) {
  const float sum = v + bias;
  uint32_t a, b;
  std::memcpy(&a, &sum, 4);
  std::memcpy(&b, &bias, 4);
  // The unsigned difference wraps to the right negative number: -1 with bias 49152 gives -256.
  return (int32_t)(a - b);
}
int32_t CoordQ8(float t, int32_t shift) { return BiasConvert(t, g_sw3dTexCoordBiasByShift[shift]); }
int32_t ShadeQ8(float light) {
  const int32_t shade = BiasConvert(light * kLightToShade, kShadeBias);
  // The lower clamp matters because DitherLevel masks to 4 bits: a shade of -1 with an empty
  // accumulator would come out as level 15.
  return shade < 0 ? 0 : shade > SW3D_SHADE_MAX ? SW3D_SHADE_MAX : shade;
}

// The level of one pixel and the accumulator after it: the shade's
// fraction and the accumulator carry into the next level.
inline uint32_t DitherLevel(uint32_t shade, uint32_t* accumulator) {
  const uint32_t sum = shade + *accumulator;
  *accumulator = sum & 255u;
  return (sum >> 8) & 15u;
}

// The shade table starts with 16 levels of 256 one-byte pixels, 4096 bytes, followed by the same
// grid in two-byte pixels.
template <int Bytes>
inline void PutPixel(uint8_t* row, int32_t x, uint32_t level, uint8_t texel) {
  const uint32_t entry = level * 256u + texel;
  if constexpr (Bytes == 1) {
    row[x] = g_sw3dSpanShadeTable[entry];
  } else {
    std::memcpy(row + 2 * x, g_sw3dSpanShadeTable + 4096 + 2 * entry, 2);
  }
}

template <int Bytes>
uint8_t* SegmentRow(void) {
  return g_surfacePixels + g_sw3dSpanFramebufferRowOffset + (ptrdiff_t)g_sw3dSpanStartX * Bytes;
}

// Any level size: the texel index is masked to the level, so a column past
// the level's edge moves into the neighbouring row.
template <int Bytes>
void DrawGeneric(void) {
  uint32_t v = (uint32_t)g_sw3dSpanVQ8, u = (uint32_t)g_sw3dSpanUQ8, shade = (uint32_t)g_sw3dSpanShadeQ8;
  uint32_t accumulator = (uint32_t)g_sw3dSpanShadeDitherAccum;
  uint8_t* row = SegmentRow<Bytes>();
  const uint32_t shift = (uint32_t)g_sw3dSpanTextureWidthShift;
  for (int32_t x = 0; x < g_sw3dSpanLength; ++x) {
    // The signed shifts round negative coordinates down, and the mask then brings the index back
    // into the level; this needs a texel count that is a power of two.
    const uint32_t index = ((uint32_t)((int32_t)v >> 8) + ((uint32_t)((int32_t)u >> 8) << shift)) & g_sw3dSpanTexelMask;
    const uint32_t level = DitherLevel(shade, &accumulator);
    PutPixel<Bytes>(row, x, level, g_sw3dSpanTexels[index]);
    v += (uint32_t)g_sw3dSpanStepVQ8;
    u += (uint32_t)g_sw3dSpanStepUQ8;
    shade += (uint32_t)g_sw3dSpanShadeStepQ8;
  }
  g_sw3dSpanVQ8 = (int32_t)v;
  g_sw3dSpanUQ8 = (int32_t)u;
  g_sw3dSpanShadeQ8 = (int32_t)shade;
  g_sw3dSpanShadeDitherAccum = (int32_t)accumulator;
}

// A level of 2^WidthShift x 2^HeightShift texels. Column and row share one
// word: the low half holds the column's fraction of the row width, so a
// column past the edge wraps within its row, and the high half the row
// with 7 fractional bits, its lowest bit catching the column's carry and
// cleared after every step. Two pixels are made per step.
template <int Bytes, int WidthShift, int HeightShift>
void DrawFixed(void) {
  // Zero, negative and multiple-of-256 lengths draw nothing; sw3d_DrawTexturedSpan passes 1 to 16.
  if ((g_sw3dSpanLength & 255) == 0 || g_sw3dSpanLength < 0) return;
  constexpr uint32_t kCarry = 0x10000u;
  constexpr uint32_t kKeep = 0xFFFFu | ((uint32_t)(((uint64_t)1 << (8 + HeightShift)) - 1) << 16 & ~kCarry);
  auto pack = [](int32_t v, int32_t u) {
    // The column is scaled so that the level's width fills 16 bits: at width 64, column 10.5 is
    // 2688 in V, becomes 10752, and its top 6 bits read 10 again.
    return (((uint32_t)u << 16) & ~kCarry) | (((uint32_t)v << (8 - WidthShift)) & 0xFFFFu);
  };
  uint32_t position = pack(g_sw3dSpanVQ8, g_sw3dSpanUQ8) & kKeep;
  const uint32_t step = pack(g_sw3dSpanStepVQ8, g_sw3dSpanStepUQ8);
  uint32_t shade = (uint32_t)g_sw3dSpanShadeQ8, accumulator = (uint32_t)g_sw3dSpanShadeDitherAccum;
  const uint32_t shade_step = (uint32_t)g_sw3dSpanShadeStepQ8;
  uint8_t* row = SegmentRow<Bytes>();
  auto texel = [&]() {
    const uint32_t column = (position & 0xFFFFu) >> (16 - WidthShift);
    const uint32_t line = (position >> 24) & ((1u << HeightShift) - 1);
    const uint8_t t = g_sw3dSpanTexels[(line << WidthShift) + column];
    // The mask wraps the row at the level's height and drops the column's carry, which would
    // otherwise creep into the row's fraction.
    position = (position + step) & kKeep;
    return t;
  };
  int32_t x = 0;
  for (; x + 1 < g_sw3dSpanLength; x += 2) {
    uint8_t pair[2 * Bytes];
    const uint8_t t0 = texel();
    const uint32_t l0 = DitherLevel(shade, &accumulator);
    shade += shade_step;
    const uint8_t t1 = texel();
    const uint32_t l1 = DitherLevel(shade, &accumulator);
    shade += shade_step;
    PutPixel<Bytes>(pair, 0, l0, t0);
    PutPixel<Bytes>(pair, 1, l1, t1);
    std::memcpy(row + x * Bytes, pair, sizeof pair);
  }
  if (x < g_sw3dSpanLength) {
    const uint8_t t0 = texel();
    PutPixel<Bytes>(row, x, DitherLevel(shade, &accumulator), t0);
  }
  // Position and shade are not written back, since the caller reloads them for every segment; the
  // accumulator must be, so the dither runs on across the cut.
  g_sw3dSpanShadeDitherAccum = (int32_t)accumulator;
}

// The light of one block column on the current row, through the face's
// cache: kept for the 16 rows of a block, its bottom sample taken over as
// the next block's top. `w` is 1 / z for the samples: at the column itself
// on the row when `own_position`, else the row's value at the boundary.
float RowLight(VisibleFace* face, int32_t column, float w, bool own_position) {
  Sw3dLightSample* cache = face->lightSampleCache;
  if (!cache) return 0;
  auto sample = [&](int32_t y, float at_w) {
    return FlightLight_ComputeSoftwareFaceSampleIntensity(face, SW3D_LIGHT_SAMPLE_BLOCK * column, y, at_w);
  };
  const int32_t y = g_sw3dCurrentScanlineY, sub = y & (SW3D_LIGHT_SAMPLE_BLOCK - 1), block_top = y - sub;
  const float b = face->planes[SW3D_PLANE_W + 1];
  // The plane's row gradient moves w from the current row up to the block's top and down to its
  // bottom.
  const float top_w = own_position ? w - b * (float)sub : w;
  const float bottom_w = own_position ? w + b * (float)(SW3D_LIGHT_SAMPLE_BLOCK - sub) : w;
  Sw3dLightSample& entry = cache[column];
  const int32_t stamp = g_sw3dCurrentLightSampleCacheStamp;
  if (entry.stamp != stamp) {
    // A stamp one behind marks the block of rows just above, so its bottom becomes this top and
    // one new sample is enough. Any other stamp needs both samples. The top must be settled before
    // the difference is taken from it.
    if (entry.stamp == stamp - 1) {
      entry.top += entry.difference;
    } else {
      entry.top = sample(block_top, top_w);
    }
    entry.stamp = stamp;
    entry.difference = sample(block_top + SW3D_LIGHT_SAMPLE_BLOCK, bottom_w) - entry.top;
  }
  return entry.top + entry.difference * g_sw3dLightSampleSubrowLerpT;
}

}  // namespace

void sw3d_DrawTexturedShadeSpanGeneric8(void) { DrawGeneric<1>(); }
void sw3d_DrawTexturedShadeSpanGeneric(void) { DrawGeneric<2>(); }

#define SW3D_HEIGHTS(bytes, width)                                                                        \
  {&DrawFixed<bytes, width, 3>, &DrawFixed<bytes, width, 4>, &DrawFixed<bytes, width, 5>,                  \
   &DrawFixed<bytes, width, 6>, &DrawFixed<bytes, width, 7>, &DrawFixed<bytes, width, 8>}
#define SW3D_WIDTHS(bytes)                                                                                 \
  {SW3D_HEIGHTS(bytes, 3), SW3D_HEIGHTS(bytes, 4), SW3D_HEIGHTS(bytes, 5),                                 \
   SW3D_HEIGHTS(bytes, 6), SW3D_HEIGHTS(bytes, 7), SW3D_HEIGHTS(bytes, 8)}
// Indexed by pixel size, then width shift - 3, then height shift - 3, covering sides of 8 to 256
// texels.
const Sw3dShadeSpanRoutine g_sw3dShadeSpanRoutines[2][SW3D_FIXED_SIZES][SW3D_FIXED_SIZES] = {SW3D_WIDTHS(1),
                                                                                            SW3D_WIDTHS(2)};
#undef SW3D_WIDTHS
#undef SW3D_HEIGHTS

// Reads the texture shifts, so they must be set first. Sizes outside the table fall back to the
// generic routines, and any pixel size other than 2 is drawn as one byte.
Sw3dShadeSpanRoutine sw3d_ChooseShadeSpanRoutine(void) {
  const int32_t depth = g_flightBytesPerPixel == 2 ? 1 : 0;
  const int32_t w = g_sw3dSpanTextureWidthShift - 3, h = g_sw3dSpanTextureHeightShift - 3;
  if (w >= 0 && w < SW3D_FIXED_SIZES && h >= 0 && h < SW3D_FIXED_SIZES) return g_sw3dShadeSpanRoutines[depth][w][h];
  return depth ? sw3d_DrawTexturedShadeSpanGeneric : sw3d_DrawTexturedShadeSpanGeneric8;
}

// Draws columns [x0, x1) of the current row; w0 is 1 / z at x0. Light is read one block column
// past the last one drawn, so the face's cache must reach that far: a run ending at column 640
// reads entry 40.
void sw3d_DrawTexturedSpan(int32_t x0, int32_t x1, float w0) {
  VisibleFace* face = g_sw3dCurrentFace;
  if (!face || x0 >= x1 || x0 < 0) return;
  const int32_t y = g_sw3dCurrentScanlineY;
  const float* plane = face->planes;
  const float a_v = plane[SW3D_PLANE_V], a_u = plane[SW3D_PLANE_U], a_w = plane[SW3D_PLANE_W];
  const Sw3dIntensityPoint* origin = face->intensityOrigin;
  const float origin_x = origin ? origin->x : 0, origin_intensity = origin ? origin->intensity : 0;
  const float gradient = face->intensityGradient;
  const float s0 = ((float)x0 - origin_x) * gradient + origin_intensity;
  g_sw3dSpanShadeDitherAccum = g_sw3dShadeDitherInitialByScanlineParity[y & 1];

  const double row_v = (double)plane[SW3D_PLANE_V + 1] * y + plane[SW3D_PLANE_V + 2];
  const double row_u = (double)plane[SW3D_PLANE_U + 1] * y + plane[SW3D_PLANE_U + 2];
  const double row_w = (double)plane[SW3D_PLANE_W + 1] * y + plane[SW3D_PLANE_W + 2];
  // The planes hold V / z and U / z, which are linear on screen; dividing by 1 / z gives the true
  // coordinate.
  const float v0 = (float)(row_v + (double)a_v * x0) / w0, u0 = (float)(row_u + (double)a_u * x0) / w0;
  // Using x1 - 1 avoids an empty last segment. For a run [20, 50) the blocks are 1 to 3, the first
  // boundary is 32, and the segments are 12, 16 and 2 columns long.
  const int32_t first_block = x0 / SW3D_LIGHT_SAMPLE_BLOCK, last_block = (x1 - 1) / SW3D_LIGHT_SAMPLE_BLOCK;
  const int32_t boundary = SW3D_LIGHT_SAMPLE_BLOCK * (first_block + 1), to_boundary = boundary - x0;
  const int32_t within = x0 % SW3D_LIGHT_SAMPLE_BLOCK;
  const int32_t wshift = g_sw3dSpanTextureWidthShift, hshift = g_sw3dSpanTextureHeightShift;
  const Sw3dShadeSpanRoutine routine = sw3d_ChooseShadeSpanRoutine();

  // First segment: to the first boundary, or to x1 when the run ends
  // before it; its steps reach the boundary either way.
  float w = (float)(row_w + (double)a_w * boundary);
  float reciprocal = 1.0f / w;
  float v_numerator = (float)(row_v + (double)a_v * boundary), u_numerator = (float)(row_u + (double)a_u * boundary);
  const float vb = v_numerator * reciprocal, ub = u_numerator * reciprocal;
  g_sw3dSpanVQ8 = CoordQ8(v0, wshift);
  g_sw3dSpanUQ8 = CoordQ8(u0, hshift);
  g_sw3dSpanStepVQ8 = CoordQ8((vb - v0) * g_sw3dSpanLengthReciprocal[to_boundary], wshift);
  g_sw3dSpanStepUQ8 = CoordQ8((ub - u0) * g_sw3dSpanLengthReciprocal[to_boundary], hshift);
  const int32_t length = last_block == first_block ? x1 - x0 : to_boundary;
  // w0 is moved back to the block's left edge, where the light sample stands; the light at x0 is
  // then interpolated between the two edges.
  const float left = RowLight(face, first_block, w0 - a_w * (float)within, true);
  const float right = RowLight(face, first_block + 1, w, false);
  const float light = left + (right - left) * (float)within / 16.0f;
  const int32_t shade_start = ShadeQ8(light + s0);
  int32_t shade_end = ShadeQ8(s0 + (float)length * gradient + right);
  int32_t difference = shade_end - shade_start;
  // Keeps a falling shade from stepping below its end value, despite the rounding of the step.
  if (difference < 0) difference += 16;
  g_sw3dSpanStartX = x0;
  g_sw3dSpanLength = length;
  g_sw3dSpanShadeQ8 = shade_start;
  g_sw3dSpanShadeStepQ8 = BiasConvert((float)difference * g_sw3dSpanLengthReciprocal[length], kIntegerBias);
  routine();

  // Whole blocks, and the last one up to x1: the steps always span a block.
  int32_t v_q8 = CoordQ8(vb, wshift), u_q8 = CoordQ8(ub, hshift);
  for (int32_t block = first_block + 1; block <= last_block; ++block) {
    const int32_t start = SW3D_LIGHT_SAMPLE_BLOCK * block, next = start + SW3D_LIGHT_SAMPLE_BLOCK;
    w += 16.0f * a_w;
    reciprocal = 1.0f / w;
    v_numerator += 16.0f * a_v;
    u_numerator += 16.0f * a_u;
    const int32_t v_next = CoordQ8(v_numerator * reciprocal, wshift), u_next = CoordQ8(u_numerator * reciprocal, hshift);
    const float s_next = (float)(next - x0) * gradient + s0;
    const int32_t end = ShadeQ8(s_next + RowLight(face, block + 1, w, false));
    int32_t change = end - shade_end;
    // The shift below rounds down, so a fall needs this lift. From 20 to 0 the change is -20,
    // becomes -4 and steps by -1, ending at 4; unlifted it would step by -2 and reach -12, which
    // the level mask turns into a bright pixel.
    if (change < 0) change += 16;
    g_sw3dSpanStartX = start;
    g_sw3dSpanLength = block == last_block ? x1 - start : SW3D_LIGHT_SAMPLE_BLOCK;
    g_sw3dSpanVQ8 = v_q8;
    g_sw3dSpanUQ8 = u_q8;
    // Subtracting unsigned avoids signed overflow, and the shift by 4 divides by the block's 16
    // columns even when the run stops short of the next boundary.
    g_sw3dSpanStepVQ8 = (int32_t)((uint32_t)v_next - (uint32_t)v_q8) >> 4;
    g_sw3dSpanStepUQ8 = (int32_t)((uint32_t)u_next - (uint32_t)u_q8) >> 4;
    g_sw3dSpanShadeQ8 = shade_end;
    g_sw3dSpanShadeStepQ8 = change >> 4;
    routine();
    v_q8 = v_next, u_q8 = u_next, shade_end = end;
  }
}
