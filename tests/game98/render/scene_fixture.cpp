#include "scene_fixture.h"

#include <algorithm>
#include <cstdio>

#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

std::vector<std::string> ScenePools::calls_;
RenderSceneDevice ScenePools::device_ = {};
std::vector<D3DTLVERTEX> ScenePools::submittedVertices_;
std::vector<Std3DTriangle> ScenePools::submittedTriangles_;

RenderSceneDevice EmulatedDevice() {
  RenderSceneDevice device = {};
  device.maxVertices = 65536;
  device.executeBufferBytes = 65536;
  return device;
}

void ScenePools::SetUp() {
  ResetOstrelState();
  calls_.clear();
  submittedVertices_.clear();
  submittedTriangles_.clear();
  device_ = {};
}

void ResetScene() {
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  RenderScene_BindDirect3D(nullptr);
  RenderScene_BindPicture(nullptr);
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
  SetFlightViewport(width, height, 0, 0);
}

void ScenePools::TearDown() {
  ResetScene();
  ResetOstrelState();
}

void ScenePools::RecordDirect3D(const RenderSceneDevice& device) {
  device_ = device;
  RenderSceneDirect3DLinks links = {};
  links.device = [](RenderSceneDevice* out) { *out = device_; };
  links.start_scene = [] { calls_.push_back("start"); };
  links.end_scene = [] { calls_.push_back("end"); };
  links.lock_execute_buffer = [] {
    calls_.push_back("lock");
    return 1;
  };
  links.add_vertices = [](const D3DTLVERTEX* vertices, int32_t count) {
    calls_.push_back("vertices " + std::to_string(count));
    submittedVertices_.assign(vertices, vertices + count);
    return 1;
  };
  links.begin_instructions = [] {
    calls_.push_back("begin");
    return 1;
  };
  links.add_triangles = [](const Std3DTriangle* triangles, int32_t count) {
    calls_.push_back("triangles " + std::to_string(count));
    submittedTriangles_.assign(triangles, triangles + count);
    return 1;
  };
  links.execute_buffer = [] {
    calls_.push_back("execute");
    return 1;
  };
  links.clear_z_buffer = [] { calls_.push_back("clear z"); };
  links.flush_texture_cache = [] { calls_.push_back("flush textures"); };
  links.opaque_texture = [](int32_t w, int32_t h, const uint16_t*, const uint8_t*) {
    calls_.push_back("opaque " + std::to_string(w) + "x" + std::to_string(h));
    return (Std3DTextureCacheEntry*)(uintptr_t)(0x1000 + w);
  };
  links.colour_key_texture = [](int32_t w, int32_t h, const uint16_t*, const uint8_t*) {
    calls_.push_back("key " + std::to_string(w) + "x" + std::to_string(h));
    return (Std3DTextureCacheEntry*)(uintptr_t)(0x2000 + w);
  };
  RenderScene_BindDirect3D(&links);
}

int TestMesh::Vertex(float x, float y, float z, float u, float v, float nx, float ny, float nz) {
  vertices.insert(vertices.end(), {x, y, z});
  normals.insert(normals.end(), {nx, ny, nz});
  texCoords.insert(texCoords.end(), {u, v});
  return (int)(vertices.size() / 3 - 1);
}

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

}  // namespace vantis_test
