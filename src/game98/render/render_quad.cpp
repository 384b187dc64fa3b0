/*
 * Turns a sprite bitmap into a small textured polygon in the scene's Direct3D batch. The four
 * corners are rotated in whole pixels, passed through the viewport's edge clippers by way of the
 * shared index lists, and written out as a triangle fan at one depth. The batch counters are
 * shared with the rest of the scene, so a full batch is submitted and restarted before the sprite
 * is added. The pools must be locked and the hardware frame set up first.
 */
#include "game98/render/render_quad.h"

#include <algorithm>
#include <cstring>

#include "game98/maths/math_fpu.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_clip.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/world/flightobj.h"
#include "port/legacy/ddraw_present.h"

// The top byte is the alpha. It levels off at 0x30 from entry 10 on, so late frames stay faintly
// visible.
const uint32_t g_billboardGenus13FrameColors[32] = {
    0xFFFFFFFF, 0xE0FFFFFF, 0xF0FFFFFF, 0xF0FFFFFF, 0xE0FFFFFF, 0xD0FFFFFF, 0xB0FFFFFF, 0x90FFFFFF,
    0x70FFFFFF, 0x50FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF,
    0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF,
    0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF, 0x30FFFFFF,
};

namespace {

constexpr uint32_t kFarthestViewDistance = 0x1000000;
constexpr uint32_t kSpriteWordFiltered = STD3D_RS_Z_TEST | STD3D_RS_ALPHA_BLEND | STD3D_RS_LINEAR_MAG |
                                         STD3D_RS_LINEAR_MIN | STD3D_RS_SUBPIXEL | STD3D_RS_DITHER;  // 0xB92
constexpr uint32_t kSpriteWord = STD3D_RS_Z_TEST | STD3D_RS_ALPHA_BLEND | STD3D_RS_SUBPIXEL | STD3D_RS_DITHER;  // 0xA12
static_assert(kSpriteWordFiltered == 0xB92 && kSpriteWord == 0xA12, "the sprites' render-state words");

// Copies the bytes, so the field needs no particular alignment inside the record.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool DepthLess(void) { return g_std3DZCmpMask == D3DPCMPCAPS_LESS; }

}  // namespace

// Distance 0 gives w = 1, 2048 gives 0.5 and 6144 gives 0.25. With a LESS compare these become 0,
// 0.5 and 0.75, so the nearer sprite wins either way.
float RenderQuad_Depth(uint32_t viewDistance) {
  const float w = 1.0f / ((float)viewDistance * (1.0f / 2048.0f) + 1.0f);
  return DepthLess() ? 1.0f - w : w;
}

// A side of 100 gives 128, 0 gives 2 and 300 stops at 256.
int32_t RenderQuad_TextureSide(uint32_t side) {
  int32_t t = 2;
  while (t < 256 && (uint32_t)t < side) t *= 2;
  return t;
}

void RenderQuad_DrawRotatedSprite(uint16_t angle, int32_t x, int32_t y, uint16_t scale, uint8_t* bitmap) {
  if (OstrelDx5_IsClassicFlightRenderingSuppressed() || !bitmap || !g_flightVertexBuffer || !g_triBuffer) return;

  uint32_t colour = 0xFFFFFFFFu;
  const uint16_t object = g_billboardObjectOrTypeIndex;
  if (object < FLIGHTOBJ_SLOTS && g_objectTable[object].genus == 13)
    colour = g_billboardGenus13FrameColors[g_objectTable[object].frame & 31];
  // As an unsigned number a negative depth lies past the limit, so it takes the farthest-depth
  // branch.
  const uint32_t distance = (uint32_t)g_objectViewZ;
  float depth;
  if (distance <= kFarthestViewDistance) {
    depth = RenderQuad_Depth(distance);
  } else {
    colour = 0xFFFFFFFFu;
    // Both constants are the depth at the limit: 0x1000000 / 2048 = 8192, so w = 1 / 8193, or
    // about 0.99988 with LESS.
    depth = FloatFromBits(DepthLess() ? 0x3F7FF800u : 0x38FFF800u);
  }

  const uint32_t width = ReadU32(bitmap + SPECIES_BITMAP_WIDTH), height = ReadU32(bitmap + SPECIES_BITMAP_HEIGHT);
  int32_t textureWidth = RenderQuad_TextureSide(width), textureHeight = RenderQuad_TextureSide(height);
  if (g_pStd3DCurDevice && g_pStd3DCurDevice->squareOnly)
    textureWidth = textureHeight = textureWidth > textureHeight ? textureWidth : textureHeight;
  // The image fills just part of the rounded-up texture: a width of 100 in a 128 texture ends at u
  // = 0.78125. Past 256 the whole texture is used.
  const float u = width > 256 ? 1.0f : (float)width / (float)textureWidth;
  const float v = height > 256 ? 1.0f : (float)height / (float)textureHeight;

  // The corners, turned about the centre.
  const int32_t halfWidth = (int32_t)(((int64_t)scale * width) >> 9);
  // The shift by 9 divides by 256 for the scale and by 2 for the half: scale 256 and height 100
  // give 50. The product is 64-bit because scale times side can pass 32 bits.
  const int32_t halfHeight = (int32_t)(((int64_t)scale * height) >> 9);
  const int32_t centreY = (int32_t)g_flightVpHeight - y;
  // Row k here pairs with row k of the texture corners below, so the two tables must keep the same
  // order.
  const int32_t signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const float corners[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
  ProjectedVertex vertices[4 + 2 * RENDER_CLIP_LIST];
  for (int k = 0; k < 4; ++k) {
    const int32_t sj = signs[k][0] * halfWidth, tl = signs[k][1] * halfHeight;
    const int32_t px = x + trig2_cosinedwordmult(sj, angle) + trig2_sinedwordmult(tl, angle);
    const int32_t py = centreY + trig2_cosinedwordmult(tl, angle) - trig2_sinedwordmult(sj, angle);
    vertices[k] = {(float)px, (float)py, 1.0f, 0.0f, corners[k][0], corners[k][1]};
    g_clipIdxA[k] = k;
  }

  // Clipped against the top, bottom, left and right edges of the viewport.
  g_clipCountA = 4;
  g_clipVertCursor = 4;
  // Must equal the length of the vertices array, since the clippers write crossings up to this
  // limit.
  g_clipVertLimit = 4 + 2 * RENDER_CLIP_LIST;
  g_clipOverflow = 0;
  auto stage = [&](const int32_t* in, int32_t count, int32_t* outCount, void (*clip)(int32_t, int32_t, ProjectedVertex*)) {
    *outCount = 0;
    // For k = 0 the previous vertex is the last one, which closes the polygon. An empty list skips
    // the loop, so the remainder by zero is never reached.
    for (int32_t k = 0; k < count; ++k) clip(in[(k + count - 1) % count], in[k], vertices);
  };
  stage(g_clipIdxA, g_clipCountA, &g_clipCountB, RenderClip_ClipPolyTop);
  stage(g_clipIdxB, g_clipCountB, &g_clipCountA, RenderClip_ClipPolyBottom);
  stage(g_clipIdxA, g_clipCountA, &g_clipCountB, RenderClip_ClipPolyLeft);
  stage(g_clipIdxB, g_clipCountB, &g_clipCountA, RenderClip_ClipPolyRight);
  // An incomplete polygon is dropped whole rather than drawn with a corner missing.
  if (g_clipOverflow || g_clipCountA < 3) return;
  const int32_t n = g_clipCountA;

  // The fan adds n - 2 triangles, so testing for n is slightly stricter than needed.
  auto fits = [n] { return g_d3dVertexCount + n <= g_maxBatchVerts && g_d3dIndexCount + n <= g_maxBatchTris; };
  if (!fits() && g_d3dVertexCount > 0) {
    // The submission runs in extended FPU precision; single precision is set again afterwards. The
    // counts are zeroed here because RenderScene_SubmitBatch leaves them as they were.
    Math_SetFpuExtendedPrecisionMode();
    RenderScene_SubmitBatch();
    Math_SetFpuSinglePrecisionMode();
    g_d3dVertexCount = g_d3dIndexCount = 0;
  }
  // A batch that cannot take the sprite even empty (no device) draws nothing.
  if (!fits()) return;

  // RenderScene_InitHardwareFrame sets this flag again for the next picture. The sprite that finds
  // it set is drawn with alpha 0xFE in place of its own colour.
  if (g_capVertexAlpha) {
    g_capVertexAlpha = 0;
    colour = 0xFEFFFFFFu;
  }
  const int32_t first = g_d3dVertexCount;
  for (int32_t k = 0; k < n; ++k) {
    const ProjectedVertex& p = vertices[g_clipIdxA[k]];
    // The origin moves viewport coordinates to surface coordinates. One value serves as both depth
    // and reciprocal w at each corner, so the texture is mapped without perspective.
    g_flightVertexBuffer[first + k] = {p.x + g_flightVpOriginX, p.y + g_flightVpOriginY, depth, depth, colour, 0,
                                       p.u, p.v};
  }
  g_d3dVertexCount += n;

  uint16_t* palette = (uint16_t*)(bitmap + ReadU32(bitmap + SPECIES_BITMAP_PALETTE));
  const uint8_t* code = bitmap + ReadU32(bitmap + SPECIES_BITMAP_FRAME) + SPECIES_BITMAP_FRAME_CODE;
  const int32_t colours = (int32_t)std::min<uint32_t>(ReadU32(bitmap + SPECIES_BITMAP_COLOURS), 256);
  Std3DTextureCacheEntry* texture = RenderTexture_GetOrCreateBitmap(
      textureWidth, textureHeight, palette, colours, code, (int32_t)ReadU32(bitmap + SPECIES_BITMAP_PACKING));
  const uint32_t word = g_bilinearEnabled ? kSpriteWordFiltered : kSpriteWord;
  // A fan around the first vertex: four vertices give (0, 1, 2) and (0, 2, 3), offset by the
  // sprite's place in the batch.
  for (int32_t k = 2; k < n; ++k)
    g_triBuffer[g_d3dIndexCount++] = {(uint32_t)first, (uint32_t)(first + k - 1), (uint32_t)(first + k), word, texture};
}
