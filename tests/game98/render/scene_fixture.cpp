/*
 * Support code for tests of the flight renderer: it returns the global scene state to a fixed
 * start, builds small meshes by hand and reads back what was queued for drawing. A ScenePools test
 * may open the Direct3D layer on a fake device, whose recorded calls and cached textures it can
 * then query; teardown closes that again. TestMesh gathers vertices first and faces by their
 * indices, and Mesh then exposes the gathered arrays as a SceneMesh. BatchQuads works the other
 * way, from the global triangle and vertex buffers back to whole polygons.
 */
#include "scene_fixture.h"

#include <algorithm>
#include <cstdio>

#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"
#include "support/raster_scene.h"

namespace vantis_test {

void ScenePools::SetUp() { ResetOstrelState(); }

void ResetScene() {
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  BindFlightPicture();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  g_flightAuxBuffer = nullptr;
  g_viewportSpanMaskOffset = 0;
  g_useHardware3D = 0;
  g_powerVrBeginScenePending = 1;
  g_sceneFlushDrawTargetMarkers = 0;
  g_projScaleInt = 512;
  g_d3dVertexCount = g_d3dIndexCount = 0;
  g_projVertCount = g_sceneEdgeCursor = 0;
  g_visFaceCount = g_meshQueueIndex = g_phongSlotIndex = 0;
  g_curLayerId = 0;
  g_capVertexAlpha = 1;
  g_quitRequested = 0;
  SetFlightViewport(0, 0, 0, 0);
}

void AllocateScene(int32_t edges, int32_t vertices, uint16_t width, uint16_t height) {
  RenderScene_RaiseCapacities(edges, vertices);
  RenderScene_AllocateBuffers();
  BindFlightPicture();
  SetFlightViewport(width, height, 0, 0);
}

void ScenePools::TearDown() {
  ResetScene();
  if (fake_) {
    // The layer is reset while the fake it was opened on still exists; only then is the fake
    // destroyed.
    ResetDirect3DLayer();
    RenderTexture_RequestReset();
    fake_.reset();
  }
  ResetOstrelState();
}

void ScenePools::OpenDirect3D() {
  ResetDirect3DLayer();
  fake_ = std::make_unique<Direct3DFake>();
  fake_->MakeDisplay(640, 480);
  g_useHardware3D = 1;
  Renderer_InitD3DDevice();
  ASSERT_EQ(g_std3DDeviceOpen, 1) << "the layer opened on the fake";
  // Drops what opening the device recorded, so a test sees only the calls made after this point.
  fake_->calls.clear();
  fake_->executes.clear();
}

std::vector<std::string> ScenePools::SceneCalls() const {
  std::vector<std::string> out;
  if (!fake_) return out;
  for (const std::string& call : fake_->calls)
    if (call == "BeginScene" || call == "EndScene" || call == "Execute") out.push_back(call);
  return out;
}

// The cache keys a key variant one above its pixels, which in a model
// texture lie at an even address.
static bool KeyVariant(const Std3DTextureCacheEntry* entry) {
  // The entry's position in the cache selects its key, so callers must first check that the
  // pointer lies within the cache array.
  return (g_renderTextureCacheKeys[entry - g_renderTextureCache] & 1) != 0;
}

std::string ScenePools::Texture(const Std3DTextureCacheEntry* entry) {
  if (!entry) return "none";
  if (entry < g_renderTextureCache || entry >= g_renderTextureCache + RENDER_TEXTURE_CACHE_ENTRIES) return "unknown";
  return std::string(KeyVariant(entry) ? "key " : "opaque ") + std::to_string(entry->width) + "x" +
         std::to_string(entry->height);
}

const uint8_t* ScenePools::TexturePixels(const Std3DTextureCacheEntry* entry) {
  if (!entry || entry < g_renderTextureCache || entry >= g_renderTextureCache + RENDER_TEXTURE_CACHE_ENTRIES)
    return nullptr;
  const uint64_t key = g_renderTextureCacheKeys[entry - g_renderTextureCache];
  return (const uint8_t*)(uintptr_t)(KeyVariant(entry) ? key - 1 : key);
}

int TestMesh::Vertex(float x, float y, float z, float u, float v, float nx, float ny, float nz) {
  vertices.insert(vertices.end(), {x, y, z});
  normals.insert(normals.end(), {nx, ny, nz});
  texCoords.insert(texCoords.end(), {u, v});
  return (int)(vertices.size() / 3 - 1);
}

// Adds a triangle when d is negative, otherwise a quad, and returns the face's index. The
// 16-number record holds the corners in slots 0 to 3, edge numbers in 4 to 7 and the corners again
// in 8 to 11 and 12 to 15, with -1 for a triangle's fourth slot.
int TestMesh::Face(int a, int b, int c, int d, float nx, float ny, float nz) {
  int corners[4] = {a, b, c, d};
  int n = d < 0 ? 3 : 4;
  int32_t record[16];
  for (int k = 0; k < 4; ++k) {
    record[k] = k < n ? corners[k] : -1;
    record[8 + k] = k < n ? corners[k] : -1;
    record[12 + k] = k < n ? corners[k] : -1;
    record[4 + k] = -1;
    if (k >= n) continue;
    // The smaller index goes first, so two faces walking a shared edge in opposite directions get
    // the same number. After Face(0, 1, 2, -1) makes edges 0 to 2, Face(2, 1, 3, -1) reuses edge 1
    // and adds 3 and 4.
    std::pair<int, int> edge = {std::min(corners[k], corners[(k + 1) % n]), std::max(corners[k], corners[(k + 1) % n])};
    size_t e = 0;
    while (e < edges.size() && edges[e] != edge) ++e;
    if (e == edges.size()) edges.push_back(edge);
    record[4 + k] = (int32_t)e;
  }
  faces.insert(faces.end(), record, record + 16);
  faceNormals.insert(faceNormals.end(), {nx, ny, nz});
  axes.insert(axes.end(), {1, 0, 0, 0, 1, 0});
  return (int)(faces.size() / 16 - 1);
}

// The result points into this object's vectors and is overwritten by the next call. Call it again
// after adding vertices or faces, as growth can move the arrays and the counts are taken here.
SceneMesh* TestMesh::Mesh(float tx, float ty, float tz) {
  mesh = {};
  mesh.object = object;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) mesh.rotation[i] = mesh.inverseRotation[i] = identity[i];
  mesh.translation[0] = tx, mesh.translation[1] = ty, mesh.translation[2] = tz;
  mesh.cameraPosition[0] = -tx, mesh.cameraPosition[1] = -ty, mesh.cameraPosition[2] = -tz;
  mesh.vertexCount = (int32_t)(vertices.size() / 3);
  mesh.vertices = vertices.data();
  mesh.texCoords = texCoords.data();
  mesh.texCoordCount = mesh.vertexCount;
  mesh.vertexNormals = normals.data();
  mesh.vertexNormalCount = mesh.vertexCount;
  mesh.faceCount = (int32_t)(faces.size() / 16);
  mesh.edgeCount = (int32_t)edges.size();
  mesh.faceNormals = faceNormals.data();
  mesh.faceTextureAxes = axes.data();
  mesh.faces = faces.data();
  return &mesh;
}

std::vector<BatchQuad> BatchQuads() {
  std::vector<BatchQuad> quads;
  for (int32_t i = 0; i < g_d3dIndexCount;) {
    const uint32_t first = g_triBuffer[i].v0;
    uint32_t last = first;
    BatchQuad q = {0, 0, 0, 0, 1e9f, 1e9f, -1e9f, -1e9f, g_triBuffer[i].texture};
    // Successive triangles with the same first vertex form one polygon: (4, 5, 6) and (4, 6, 7)
    // give vertices 4 to 7.
    for (; i < g_d3dIndexCount && g_triBuffer[i].v0 == first; ++i) last = std::max(last, g_triBuffer[i].v2);
    for (uint32_t v = first; v <= last; ++v) {
      const D3DTLVERTEX& p = g_flightVertexBuffer[v];
      q.x += p.sx, q.y += p.sy;
      q.left = std::min(q.left, p.sx), q.right = std::max(q.right, p.sx);
      q.top = std::min(q.top, p.sy), q.bottom = std::max(q.bottom, p.sy);
    }
    q.x /= (float)(last - first + 1), q.y /= (float)(last - first + 1);
    q.corner_x = g_flightVertexBuffer[first].sx, q.corner_y = g_flightVertexBuffer[first].sy;
    quads.push_back(q);
  }
  return quads;
}

}  // namespace vantis_test
