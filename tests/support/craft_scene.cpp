#include "support/craft_scene.h"

#include <cmath>
#include <map>
#include <utility>

#include "game98/flight/fview.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/transfm2.h"
#include "port/legacy/legacy_services.h"
#include "support/opt_writer.h"

namespace vantis_test {

namespace {

constexpr uint8_t kType = 1;

// Faces of one list over a mesh's vertices, edges numbered by vertex pairs.
struct List {
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  OptListSpec spec;
  void Quad(const std::vector<OptVec3>& v, int32_t a, int32_t b, int32_t c, int32_t d) {
    OptFace f = {};
    int32_t corners[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
      f.vertex[k] = f.texCoord[k] = f.normal[k] = corners[k];
      auto key = std::minmax(corners[k], corners[(k + 1) % 4]);
      auto found = edges.find(key);
      f.edge[k] = found != edges.end() ? found->second : (edges[key] = (int32_t)edges.size());
    }
    OptVec3 e1 = {v[b].x - v[a].x, v[b].y - v[a].y, v[b].z - v[a].z};
    OptVec3 e2 = {v[d].x - v[a].x, v[d].y - v[a].y, v[d].z - v[a].z};
    OptVec3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    f.faceNormal = length > 0 ? OptVec3{n.x / length, n.y / length, n.z / length} : OptVec3{0, 0, 1};
    const float axes[6] = {0.05f, 0, 0, 0, 0.05f, 0};
    for (int i = 0; i < 6; ++i) f.tangents[i] = axes[i];
    spec.faces.push_back(f);
  }
  OptListSpec Take(int texture) {
    spec.texture = texture;
    spec.edges = (int32_t)edges.size();
    return spec;
  }
};

OptMeshSpec Hull() {
  const int segments = 24, rings = 12;
  OptMeshSpec mesh;
  mesh.meshType = 1;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      float z = -30.0f + 60.0f * (float)r / rings;
      float radius = 2.0f + 8.0f * std::sin(3.14159265f * (float)r / rings);
      float a = 6.2831853f * (float)s / segments;
      mesh.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z});
      mesh.texCoords.push_back({(float)s / segments, (float)r / rings});
      float l = std::sqrt(radius * radius * 1.0f + 1.0f);
      mesh.normals.push_back({radius * std::cos(a) / l, radius * std::sin(a) / l, 1.0f / l});
    }
  auto at = [&](int r, int s) { return r * segments + s % segments; };
  List fine, coarse;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) fine.Quad(mesh.vertices, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
  for (int r = 0; r < rings; r += 2)
    for (int s = 0; s < segments; s += 2)
      coarse.Quad(mesh.vertices, at(r, s), at(r, s + 2), at(r + 2, s + 2), at(r + 2, s));
  mesh.distances = {0.001f, 0.0f};
  mesh.lods = {{fine.Take(0)}, {coarse.Take(0)}};
  return mesh;
}

OptMeshSpec Wing(float side) {
  OptMeshSpec mesh;
  mesh.meshType = 5;
  const float x0 = side * 8, x1 = side * 24;
  for (int i = 0; i < 8; ++i) {
    mesh.vertices.push_back({i & 1 ? x1 : x0, i & 2 ? 1.0f : -1.0f, i & 4 ? 8.0f : -8.0f});
    mesh.texCoords.push_back({(float)(i & 1), (float)((i >> 2) & 1)});
    mesh.normals.push_back({0, i & 2 ? 1.0f : -1.0f, 0});
  }
  List list;
  list.Quad(mesh.vertices, 0, 1, 3, 2);
  list.Quad(mesh.vertices, 4, 6, 7, 5);
  list.Quad(mesh.vertices, 0, 4, 5, 1);
  list.Quad(mesh.vertices, 2, 3, 7, 6);
  list.Quad(mesh.vertices, 0, 2, 6, 4);
  list.Quad(mesh.vertices, 1, 5, 7, 3);
  mesh.distances = {0.0f};
  mesh.lods = {{list.Take(0)}};
  return mesh;
}

}  // namespace

OptModelSpec CraftModelSpec(void) {
  OptModelSpec spec;
  OptNamedTexture skin{"hull_skin", OptTexture(64, 64, true, 7)};
  skin.texture.palette = OptPaletteBlock(7);
  spec.textures = {skin};
  spec.meshes = {Hull(), Wing(1), Wing(-1)};
  return spec;
}

CraftScene::CraftScene(int count) : count_(count), craft_(count), rotations_(count) {
  std::vector<uint8_t> file = OptWriteOptimized(CraftModelSpec());
  int version = 0;
  uint32_t size = 0;
  source_ = KsOpt_ReadMemory(file.data(), file.size(), "craft.opt", &version, &size);
  if (!source_) return;
  models_[kType] = OptModel_CreateRuntimeHandle(source_);
  if (!models_[kType]) return;
  rows_[kType].marks = 0x40;
  types_ = {models_, rows_};
  ModelMesh_BindTypes(&types_);

  RenderScene_RaiseCapacities(600, 320);
  RenderScene_AllocateBuffers();
  SetFlightViewport(640, 480, 0, 0);
  for (int row = 0; row < 480; ++row) {
    if (row < 360)
      mask_.insert(mask_.end(), {0x01, 0, 0, 129});  // 640 of view
    else
      mask_.insert(mask_.end(), {0xFF, 160, 0, 65, 160});  // cockpit, view, cockpit
  }
  g_flightAuxBuffer = mask_.data();
  g_viewportSpanMaskOffset = 0;

  g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = 32767;
  g_objectLightDirectionX = 18918, g_objectLightDirectionY = -18918, g_objectLightDirectionZ = 18918;
  for (int i = 0; i < count_; ++i) {
    KsFlightObject& o = g_objectTable[i];
    o = {};
    o.type = kType;
    o.genus = 0;
    o.state = &craft_[i];
    const int32_t depth = i < 10 ? 300 : i < 20 ? 3000 : 30000;
    o.x = (i % 5 - 2) * depth / 4;
    o.y = (i % 3 - 1) * depth / 6;
    o.z = depth;
    double a = 0.7 * i, b = 0.3 * i;
    double m[9] = {std::cos(a), 0, -std::sin(a), std::sin(a) * std::sin(b), std::cos(b), std::cos(a) * std::sin(b),
                   std::sin(a) * std::cos(b), -std::sin(b), std::cos(a) * std::cos(b)};
    for (int k = 0; k < 9; ++k) rotations_[i].push_back((int32_t)std::lround(m[k] * 32767.0));
  }
  ok_ = true;
}

CraftScene::~CraftScene() {
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  g_flightAuxBuffer = nullptr;
  SetFlightViewport(0, 0, 0, 0);
  for (int i = 0; i < count_; ++i) g_objectTable[i] = {};
  g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = 0;
  g_objectLightDirectionX = g_objectLightDirectionY = g_objectLightDirectionZ = 0;
  ModelMesh_BindTypes(nullptr);
  Memory_FreeHandle(models_[kType]);
  Memory_FreeHandle(source_);
}

void CraftScene::Queue() {
  RenderScene_Initialize(1);
  for (int i = 0; i < count_; ++i) {
    const int32_t* m = rotations_[i].data();
    g_objViewMat_R0_X = m[0], g_objViewMat_R0_Y = m[1], g_objViewMat_R0_Z = m[2];
    g_objViewMat_R1_X = m[3], g_objViewMat_R1_Y = m[4], g_objViewMat_R1_Z = m[5];
    g_objViewMat_R2_X = m[6], g_objViewMat_R2_Y = m[7], g_objViewMat_R2_Z = m[8];
    g_objectViewZ = g_objectTable[i].z;
    RenderScene_DrawObjectModel(&g_objectTable[i]);
  }
}

}  // namespace vantis_test
