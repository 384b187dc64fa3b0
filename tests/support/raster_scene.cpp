/*
 * Drives the software rasteriser by filling its global pools and reads the outcome back from those
 * same globals. A RasterScene owns the edges and vertices its faces point into, so it has to live
 * as long as those faces are used. Its constructor allocates the pools and begins a picture; spans
 * and faces then pile up until BeginPicture starts again. FrameSurface separately provides the
 * surface to draw into, and BuildSceneTexture packs pixels and shade tables into one block whose
 * inner addresses Apply hands to a mesh.
 */
#include "support/raster_scene.h"

#include <cstring>

#include "game98/opt/ks_opt.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "port/present/display.h"

namespace vantis_test {

SceneTexture BuildSceneTexture(int32_t width, int32_t height, const TexelFn& texel, bool levels,
                               const Shade8Fn& shade8, const Shade16Fn& shade16) {
  SceneTexture t;
  t.width = width;
  t.height = height;
  std::vector<uint8_t> pixels;
  int32_t w = width, h = height, level = 0;
  for (;;) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pixels.push_back(texel(level, x, y));
    // Halving stops as soon as either side reaches 8 or 1. With levels set, 32 x 16 yields 32 x 16
    // and 16 x 8, 640 bytes in all, while a texture that starts with a side of 8 gets one level
    // only.
    if (!levels || w == 8 || h == 8 || w == 1 || h == 1) break;
    w /= 2, h /= 2, ++level;
  }
  t.pixel_bytes = (uint32_t)pixels.size();
  OptModelTexture header = {};
  header.paletteCount = 1;
  // Counts the full-size level alone, whereas dataSize covers every level: 512 against 640 for a
  // 32 x 16 texture with levels. Zero marks a texture built without levels.
  header.textureSize = levels ? width * height : 0;
  header.dataSize = (int32_t)pixels.size();
  header.width = width;
  header.height = height;
  t.record.assign(sizeof header, 0);
  std::memcpy(t.record.data(), &header, sizeof header);
  t.record.insert(t.record.end(), pixels.begin(), pixels.end());
  const size_t block = t.record.size();
  // Room for 16 x 256 one-byte entries (4096) followed by 16 x 256 two-byte entries (8192).
  t.record.resize(block + 12288);
  for (int32_t l = 0; l < 16; ++l)
    for (int32_t i = 0; i < 256; ++i) {
      // By default level 3 with texel 0x25 gives 53 here, since only the low four bits of the
      // texel survive, and 0x0325 in the 16-bit table, which keeps the whole texel.
      const uint8_t entry = shade8 ? shade8(l, (uint8_t)i) : (uint8_t)(l * 16 + (i & 15));
      const uint16_t colour = shade16 ? shade16(l, (uint8_t)i) : (uint16_t)(l << 8 | i);
      t.record[block + l * 256 + i] = entry;
      std::memcpy(t.record.data() + block + 4096 + 2 * (l * 256 + i), &colour, 2);
    }
  return t;
}

// The mesh receives addresses inside this texture's record, so the texture must outlive the mesh's
// use of it, and a change that reallocates the record calls for another Apply.
void SceneTexture::Apply(SceneMesh* mesh) {
  mesh->texture = texture();
  mesh->texels = texels();
  mesh->shadeTable = shade_table();
  mesh->colourTable = reinterpret_cast<uint16_t*>(shade_table() + 4096);
}

// Both vectors get their full size here, four entries a face, and are never resized, because the
// faces keep raw pointers to the edges stored in them.
RasterScene::RasterScene(int32_t width, int32_t height, int32_t projection_scale)
    : screen_edges_(4 * RENDER_SCENE_FACES), screen_vertices_(4 * RENDER_SCENE_FACES) {
  BindFlightPicture();
  RenderScene_RaiseCapacities(64, 64);
  RenderScene_AllocateBuffers();
  SetFlightViewport((uint16_t)width, (uint16_t)height, 0, 0);
  g_projScaleInt = projection_scale;
  BeginPicture();
}

// Puts the shared globals back by hand as well as freeing the buffers, so that the counts,
// capacities and viewport of this scene do not carry over into the next test.
RasterScene::~RasterScene() {
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  g_projScaleInt = 512;
  g_projVertCount = g_sceneEdgeCursor = 0;
  g_visFaceCount = g_visFacePassStart = g_meshQueueIndex = g_phongSlotIndex = 0;
  g_curLayerId = 0;
  g_sw3dSpanColumnsGivenUp = 0;
  g_sw3dSkipOddScanlines = 0;
  SetFlightViewport(0, 0, 0, 0);
}

void RasterScene::BeginPicture() {
  RenderScene_UnlockBuffers();
  RenderScene_Initialize(1);
  g_sw3dSpanColumnsGivenUp = 0;
}

// Walks to the end of the row's list through the link itself, so an empty row needs no separate
// case. The place at the end matters, as ShownAt lets later spans win, and the sentinel face is
// what marks the span as cockpit.
void RasterScene::AddOpaqueSpan(int32_t row, int32_t first, int32_t end) {
  SceneSpan* span = g_pSceneSpanDataCur++;
  *span = {nullptr, first, end, 0, 0, &g_sw3dOcclusionSentinelFace};
  SceneSpan** link = &g_scanlineSpanHeads[row];
  while (*link) link = &(*link)->next;
  *link = span;
}

void RasterScene::DrawMesh(SceneMesh* mesh) { RenderScene_DrawSceneMesh(mesh); }

int32_t RasterScene::AddScreenFace(const std::vector<ScreenCorner>& corners, const float w_plane[3],
                                   SceneMesh* mesh, const float v_plane[3], const float u_plane[3]) {
  // What the cull makes of a face: its record with a light-sample slot.
  const int32_t index = g_visFaceCount++;
  VisibleFace* face = &g_visFaceList[index];
  *face = {};
  face->faceNumber = index;
  face->mesh = mesh;
  face->sortKey = index;
  // Slots are stride + 1 entries apart. The index stops at the last slot, so once the slots run
  // out the further faces share that one.
  face->lightSampleCache = g_scenePhongData + (size_t)g_phongSlotIndex * (size_t)(g_phongSlotStride + 1);
  if (g_phongSlotIndex < RENDER_SCENE_LIGHT_SLOTS - 1) ++g_phongSlotIndex;
  const float scale = (float)g_projScaleInt;
  // A larger w is nearer, so the search for the nearest starts at 0 and for the farthest at a huge
  // value; corners with w at or below 0 leave nearestW at 0.
  face->nearestW = 0;
  face->farthestW = 1e30f;
  // Each face has four entries of its own, face 3 using 12 to 15, so a face may have at most four
  // corners.
  const size_t base = (size_t)index * 4;
  for (size_t k = 0; k < corners.size(); ++k) {
    const ScreenCorner& c = corners[k];
    // The plane gives 1 / z and the scale turns it into the rasteriser's w: a constant plane of
    // 0.01 (z = 100) at scale 512 gives 5.12.
    const float w = scale * (w_plane[0] * c.x + w_plane[1] * c.y + w_plane[2]);
    screen_vertices_[base + k] = {c.x, c.y, w, c.intensity, 0, 0};
    if (w > face->nearestW) face->nearestW = w;
    if (w < face->farthestW) face->farthestW = w;
  }
  for (int i = 0; i < 3; ++i) {
    face->planes[SW3D_PLANE_W + i] = w_plane[i];
    face->planes[SW3D_PLANE_V + i] = v_plane ? v_plane[i] : 0;
    face->planes[SW3D_PLANE_U + i] = u_plane ? u_plane[i] : 0;
  }
  for (size_t k = 0; k < corners.size(); ++k) {
    SceneEdge* edge = &screen_edges_[base + k];
    // The modulo closes the outline, joining corner 3 of a quad back to corner 0. An edge with a
    // negative set-up result is left out, so edgeCount can be lower than the number of corners.
    if (sw3d_SetupEdge(edge, &screen_vertices_[base + k], &screen_vertices_[base + (k + 1) % corners.size()]) >= 0)
      face->edges[face->edgeCount++] = edge;
  }
  // A face left without edges is not scan-converted and gets an empty row range, yet it keeps its
  // record and index.
  if (face->edgeCount > 0)
    sw3d_ScanConvertFace(face);
  else
    face->topRow = face->bottomRow = 0;
  return index;
}

// Spans are half-open, so x equal to end is outside. The last match in list order is kept, and the
// face's distance from the start of the list is the index AddScreenFace returned.
int32_t RasterScene::ShownAt(int32_t x, int32_t y) const {
  const SceneSpan* shown = nullptr;
  for (const SceneSpan* s = g_scanlineSpanHeads[y]; s; s = s->next)
    if (s->first <= x && x < s->end) shown = s;
  if (!shown) return -1;
  if (shown->face == &g_sw3dOcclusionSentinelFace) return -2;
  return (int32_t)(shown->face - g_visFaceList);
}

int32_t RasterScene::SpanCount(int32_t y) const {
  int32_t count = 0;
  for (const SceneSpan* s = g_scanlineSpanHeads[y]; s; s = s->next) ++count;
  return count;
}

// The hosts_ member is constructed before this body runs, so the quiet hosts are registered before
// the device is made. Clear comes last because it locks the surface created just above it.
FrameSurface::FrameSurface(int32_t width, int32_t height, int32_t bytes_per_pixel)
    : width_(width), height_(height), bytes_(bytes_per_pixel) {
  KsDisplay_Reset();
  DirectDrawCreate_Compat(nullptr, &device_);
  device_->lpVtbl->SetDisplayMode(device_, (DWORD)width, (DWORD)height, (DWORD)(8 * bytes_per_pixel), 0, 0);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = (DWORD)width;
  description.dwHeight = (DWORD)height;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  device_->lpVtbl->CreateSurface(device_, &description, &g_flightAuxiliarySurface, nullptr);
  g_surfaceWidth = width;
  g_surfaceHeight = height;
  g_flightBytesPerPixel = bytes_per_pixel;
  Clear(0);
}

// Releases the surface before the device that made it; hosts_ is destroyed only after this body
// has finished.
FrameSurface::~FrameSurface() {
  KsDisplay_Reset();
  if (g_flightAuxiliarySurface) g_flightAuxiliarySurface->lpVtbl->Release(g_flightAuxiliarySurface);
  g_flightAuxiliarySurface = nullptr;
  if (device_) device_->lpVtbl->Release(device_);
  g_flightBytesPerPixel = 1;
}

// The pitch may be wider than a row, so rows are copied one at a time and the result has no
// padding. A failed lock returns an empty vector.
std::vector<uint8_t> FrameSurface::Read() const {
  std::vector<uint8_t> out;
  DDSURFACEDESC description;
  const int32_t pitch = KsDisplay_LockRaw(g_flightAuxiliarySurface, &description);
  if (pitch <= 0) return out;
  const uint8_t* pixels = static_cast<const uint8_t*>(description.lpSurface);
  for (int32_t y = 0; y < height_; ++y) out.insert(out.end(), pixels + y * pitch, pixels + y * pitch + width_ * bytes_);
  KsDisplay_UnlockRaw(g_flightAuxiliarySurface, description.lpSurface);
  return out;
}

// Sets bytes, not pixels: at 2 bytes a pixel, 0x12 makes each pixel 0x1212. Any padding past the
// row's width is left alone, and a failed lock changes nothing.
void FrameSurface::Clear(uint8_t value) {
  DDSURFACEDESC description;
  const int32_t pitch = KsDisplay_LockRaw(g_flightAuxiliarySurface, &description);
  if (pitch <= 0) return;
  for (int32_t y = 0; y < height_; ++y)
    std::memset(static_cast<uint8_t*>(description.lpSurface) + y * pitch, value, (size_t)width_ * bytes_);
  KsDisplay_UnlockRaw(g_flightAuxiliarySurface, description.lpSurface);
}

}  // namespace vantis_test
