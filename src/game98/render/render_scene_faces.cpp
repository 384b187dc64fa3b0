#include "game98/render/render_scene_faces.h"

#include <algorithm>
#include <cstring>

#include "game98/opt/ks_opt.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_clip.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "port/legacy/ddraw_present.h"

int32_t g_bilinearEnabled = 1;
float g_textureMipScale = 1.0f;
int32_t g_meshReusableProjectedVertexCount = 0;

static RenderSceneDevice g_device = {};

int32_t RenderScene_EmitFlightVertex(int32_t index, const ProjectedVertex* vertices) {
  const ProjectedVertex& v = vertices[index];
  const float scale = (float)g_projScaleInt;
  D3DTLVERTEX& out = g_flightVertexBuffer[g_d3dVertexCount];
  out.sx = v.x + g_flightVpOriginX;
  out.sy = v.y + g_flightVpOriginY;
  float w = v.w < 0.0f ? scale : v.w;
  out.rhw = w;
  float z = 1.0f / (scale / w * (1.0f / 2048.0f) + 1.0f);
  out.sz = g_device.depthCompareLess ? 1.0f - z : z;
  float intensity = v.intensity >= 0.0f ? std::min(v.intensity, 1.0f) : 0.0f;
  int32_t grey = std::min(255, 48 - (int32_t)(-320.0f * intensity));
  uint32_t alpha = g_capVertexAlpha ? 0xFEu : 0xFFu;
  out.color = alpha << 24 | (uint32_t)grey << 16 | (uint32_t)grey << 8 | (uint32_t)grey;
  out.specular = 0;
  out.tu = v.u;
  out.tv = v.v;
  return g_d3dVertexCount++;
}

// The batch index of each of the mesh's own projected vertices, -1 until
// emitted: kept in the edge pool, which is sized for it.
static int32_t* EmittedTable(void) { return (int32_t*)g_sceneEdgeList; }

static void ForgetEmitted(int32_t count) {
  int32_t* table = EmittedTable();
  for (int32_t i = 0; i < count; ++i) table[i] = -1;
}

// On a device of square textures only, the shorter side's coordinate is
// scaled by 1 / 2^k, k the smallest that makes the shorter side times 2^k
// reach the longer.
static void SquareCoordinates(const OptModelTexture* texture, float* u, float* v) {
  int32_t w = texture->width, h = texture->height;
  if (w == h || w <= 0 || h <= 0) return;
  int64_t shorter = std::min(w, h), longer = std::max(w, h);
  float f = 1.0f;
  while (shorter < longer) {
    shorter *= 2;
    f *= 0.5f;
  }
  if (h < w) *v *= f;
  else *u *= f;
}

struct TextureLevel {
  const uint8_t* pixels;
  int32_t width, height;
};

// The level the face's minification estimate chooses. Smaller levels are
// used only as far as the texture's pixel data holds them.
static TextureLevel ChooseLevel(const SceneMesh* mesh, const VisibleFace& face) {
  const OptModelTexture* texture = mesh->texture;
  TextureLevel level = {mesh->texels, texture->width, texture->height};
  double scaled = (double)face.minification * (double)g_textureMipScale;
  int32_t m = scaled >= 2147483647.0 ? INT32_MAX : scaled > -2147483648.0 ? (int32_t)scaled : 0;
  if (texture->textureSize != texture->width * texture->height) return level;
  int64_t offset = 0, available = texture->dataSize;
  int32_t w = level.width, h = level.height;
  while (m > 256 && w != 8 && h != 8) {
    int64_t next = offset + (int64_t)w * h;
    if (next + (int64_t)(w / 2) * (h / 2) > available) break;
    m >>= 2;
    offset = next;
    w /= 2;
    h /= 2;
  }
  level.pixels = mesh->texels + offset;
  level.width = w;
  level.height = h;
  return level;
}

// The key texture of a level, or null: none without key entries, none for a
// projectile (whose texture then loses its key for good, for any object),
// none for a nameless or marked texture. A variant of the full-size level
// that cannot be made marks the texture's name, so it is not tried again.
static Std3DTextureCacheEntry* KeyTexture(SceneMesh* mesh, uint8_t genus, const TextureLevel& level) {
  // The colour table lies in the model's image wherever the model's layout
  // put it, not always at an even address: its words are copied.
  uint8_t* countAt = (uint8_t*)(mesh->colourTable + MODEL_TEXTURE_KEY_COUNT);
  uint16_t count;
  std::memcpy(&count, countAt, sizeof count);
  if (count == 0) return nullptr;
  if (genus == 5 || genus == 6) {
    count = 0;
    std::memcpy(countAt, &count, sizeof count);
    return nullptr;
  }
  if (!mesh->textureName || mesh->textureName[0] == '_') return nullptr;
  Std3DTextureCacheEntry* key =
      RenderTexture_GetOrCreateColorKey(level.width, level.height, mesh->colourTable, level.pixels);
  if (!key && level.width == mesh->texture->width && level.height == mesh->texture->height) mesh->textureName[0] = '_';
  return key;
}

// Runs one clipping stage over `in`, emptying the stage's output first.
template <class Clip>
static void Stage(const int32_t* in, int32_t count, int32_t* outCount, Clip clip, ProjectedVertex* vertices) {
  *outCount = 0;
  for (int32_t k = 0; k < count; ++k) clip(in[(k + count - 1) % count], in[k], vertices);
}

void RenderScene_DrawMeshFaces(SceneMesh* mesh) {
  if (OstrelDx5_IsClassicFlightRenderingSuppressed()) return;
  std3D_DescribeDevice(&g_device);

  const int32_t reusable = mesh->firstProjectedVertex + mesh->projectedVertexCount;
  g_meshReusableProjectedVertexCount = reusable;
  g_clipVertCursor = reusable;
  g_clipVertLimit = g_projVertMax;
  ForgetEmitted(reusable);
  int32_t* emitted = EmittedTable();
  ProjectedVertex* vertices = g_projVertList;
  const uint8_t genus = mesh->object ? ((const uint8_t*)mesh->object)[1] : 0;

  const uint8_t* previousPixels = nullptr;
  Std3DTextureCacheEntry* opaque = nullptr;
  Std3DTextureCacheEntry* key = nullptr;

  for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) {
    const VisibleFace& face = g_visFaceList[mesh->firstVisibleFace + i];
    const int32_t* f = mesh->faces + (size_t)face.faceNumber * 16;
    const int32_t corners = f[7] == -1 ? 3 : 4;
    const int32_t cursorBefore = g_clipVertCursor;
    g_clipOverflow = 0;

    // Corners, with a copy of a vertex whose coordinates another face set.
    g_clipCountA = g_clipCountB = 0;
    for (int32_t k = 0; k < corners; ++k) {
      int32_t index = g_vertexRemap[f[k]];
      float tu = 0.0f, tv = 0.0f;
      if (mesh->texCoords) {
        const float* t = mesh->texCoords + (size_t)f[8 + k] * 2;
        tu = t[0], tv = t[1];
      }
      if (g_device.squareTexturesOnly && mesh->texture) SquareCoordinates(mesh->texture, &tu, &tv);
      if (vertices[index].u != tu || vertices[index].v != tv) {
        if (g_clipVertCursor >= g_clipVertLimit) {
          g_clipOverflow = 1;
          break;
        }
        ProjectedVertex& copy = vertices[g_clipVertCursor];
        copy = vertices[index];
        copy.u = tu;
        copy.v = tv;
        index = g_clipVertCursor++;
      }
      g_clipIdxA[g_clipCountA++] = index;
    }

    if (face.nearFlag == -1 && !g_clipOverflow) {
      std::memcpy(g_clipIdxB, g_clipIdxA, sizeof(int32_t) * (size_t)g_clipCountA);
      g_clipCountB = g_clipCountA;
      Stage(g_clipIdxB, g_clipCountB, &g_clipCountA, RenderClip_ClipPolyNear, vertices);
    }
    if (!g_clipOverflow) Stage(g_clipIdxA, g_clipCountA, &g_clipCountB, RenderClip_ClipPolyTop, vertices);
    if (!g_clipOverflow) Stage(g_clipIdxB, g_clipCountB, &g_clipCountA, RenderClip_ClipPolyBottom, vertices);
    if (!g_clipOverflow) Stage(g_clipIdxA, g_clipCountA, &g_clipCountB, RenderClip_ClipPolyLeft, vertices);
    if (!g_clipOverflow) Stage(g_clipIdxB, g_clipCountB, &g_clipCountA, RenderClip_ClipPolyRight, vertices);
    // A face whose copies or crossings did not fit the vertex pool is left
    // out whole rather than drawn misshapen.
    if (g_clipOverflow || g_clipCountA < 3) {
      g_clipVertCursor = cursorBefore;
      continue;
    }
    const int32_t n = g_clipCountA;

    // The face's vertices, its key copies and its triangles must fit the
    // batch: a batch without room is submitted first.
    auto fits = [&] { return g_d3dVertexCount + 2 * n <= g_maxBatchVerts && g_d3dIndexCount + 2 * (n - 2) <= g_maxBatchTris; };
    if (!fits() && g_d3dVertexCount > 0) {
      RenderScene_SubmitBatch();
      g_d3dVertexCount = g_d3dIndexCount = 0;
      ForgetEmitted(reusable);
      previousPixels = nullptr;  // the new batch looks its textures up again
    }
    if (!fits()) continue;

    int32_t batch[RENDER_CLIP_LIST];
    for (int32_t k = 0; k < n; ++k) {
      int32_t index = g_clipIdxA[k];
      if (index < reusable) {
        if (emitted[index] < 0) emitted[index] = RenderScene_EmitFlightVertex(index, vertices);
        batch[k] = emitted[index];
      } else {
        batch[k] = RenderScene_EmitFlightVertex(index, vertices);
      }
    }

    if (!mesh->texture) {
      opaque = key = nullptr;
      previousPixels = nullptr;
    } else if (TextureLevel level = ChooseLevel(mesh, face); level.pixels != previousPixels) {
      previousPixels = level.pixels;
      opaque = RenderTexture_GetOrCreateOpaque(level.width, level.height, mesh->colourTable + 2048, level.pixels);
      key = KeyTexture(mesh, genus, level);
    }

    const uint32_t opaqueWord = g_bilinearEnabled ? RENDER_FACE_OPAQUE_FILTERED : RENDER_FACE_OPAQUE;
    const uint32_t blendedWord = g_bilinearEnabled ? RENDER_FACE_BLENDED_FILTERED : RENDER_FACE_BLENDED;
    if (key) {
      const int32_t first = g_d3dVertexCount;
      for (int32_t k = 0; k < n; ++k) {
        g_flightVertexBuffer[first + k] = g_flightVertexBuffer[batch[k]];
        g_flightVertexBuffer[first + k].color = 0xFFFFFFFFu;
      }
      g_d3dVertexCount += n;
      for (int32_t k = 2; k < n; ++k)
        g_triBuffer[g_d3dIndexCount++] = {(uint32_t)first, (uint32_t)(first + k - 1), (uint32_t)(first + k), blendedWord, key};
    }
    for (int32_t k = 2; k < n; ++k) {
      uint32_t word = opaqueWord;
      if (g_capVertexAlpha) {
        word = blendedWord;
        g_capVertexAlpha = 0;
      }
      g_triBuffer[g_d3dIndexCount++] = {(uint32_t)batch[0], (uint32_t)batch[k - 1], (uint32_t)batch[k], word, opaque};
    }
  }
}
