#include "support/craft_scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "game98/render/backdrp2.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/fview.h"
#include "port/services/legacy_services.h"
#include "support/opt_writer.h"

namespace vantis_test {

namespace {

constexpr uint8_t kType = 1;

// Faces of one list over a mesh's vertices, edges numbered by vertex pairs.
// A face's texture axes (how far the model moves per unit of each texture
// coordinate, the software path's mapping) come from its corners 0, 1 and 3
// and their texture coordinates, so that they agree with the coordinates
// the Direct3D path interpolates; every face of the craft is a planar quad
// whose coordinates are affine in its points, so the two agree all over it.
struct List {
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  OptListSpec spec;
  void Quad(const std::vector<OptVec3>& v, const std::vector<OptVec2>& t, int32_t a, int32_t b, int32_t c, int32_t d) {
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
    // e1 = du1 A + dv1 B and e2 = du2 A + dv2 B, solved for A and B.
    const float du1 = t[b].u - t[a].u, dv1 = t[b].v - t[a].v, du2 = t[d].u - t[a].u, dv2 = t[d].v - t[a].v;
    const float det = du1 * dv2 - du2 * dv1;
    const float ea[3] = {e1.x, e1.y, e1.z}, eb[3] = {e2.x, e2.y, e2.z};
    for (int i = 0; i < 3; ++i) {
      f.tangents[i] = (ea[i] * dv2 - eb[i] * dv1) / det;
      f.tangents[3 + i] = (eb[i] * du1 - ea[i] * du2) / det;
    }
    spec.faces.push_back(f);
  }
  OptListSpec Take(int texture) {
    spec.texture = texture;
    spec.edges = (int32_t)edges.size();
    return spec;
  }
};

// The hull: rings of a lathe, each ring's last point repeating its first
// at the seam with coordinates of its own. The texture is unrolled around
// the hull, u running with the arc (the ring's radius times the segment) and
// v with the ring: that keeps a quad between two rings of different radii
// affine (u alone, as a share of the turn, would not be).
OptMeshSpec Hull() {
  const int segments = 24, rings = 12, columns = segments + 1;
  const float widest = 10.0f;  // the largest radius: u stays within 0 to 1
  OptMeshSpec mesh;
  mesh.meshType = 1;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      float z = -30.0f + 60.0f * (float)r / rings;
      float radius = 2.0f + 8.0f * std::sin(3.14159265f * (float)r / rings);
      float a = 6.2831853f * (float)(s % segments) / segments;
      mesh.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z});
      mesh.texCoords.push_back({radius * (float)s / (widest * segments), (float)r / rings});
      float l = std::sqrt(radius * radius * 1.0f + 1.0f);
      mesh.normals.push_back({radius * std::cos(a) / l, radius * std::sin(a) / l, 1.0f / l});
    }
  auto at = [&](int r, int s) { return r * columns + s; };
  List fine, coarse;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s)
      fine.Quad(mesh.vertices, mesh.texCoords, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
  for (int r = 0; r < rings; r += 2)
    for (int s = 0; s < segments; s += 2)
      coarse.Quad(mesh.vertices, mesh.texCoords, at(r, s), at(r, s + 2), at(r + 2, s + 2), at(r + 2, s));
  mesh.distances = {0.001f, 0.0f};
  mesh.lods = {{fine.Take(0)}, {coarse.Take(0)}};
  return mesh;
}

// A flat box: every face has four points of its own, so that each face
// takes the whole texture.
OptMeshSpec Wing(float side) {
  OptMeshSpec mesh;
  mesh.meshType = 5;
  const float x0 = side * 8, x1 = side * 24;
  auto corner = [&](int i) { return OptVec3{i & 1 ? x1 : x0, i & 2 ? 1.0f : -1.0f, i & 4 ? 8.0f : -8.0f}; };
  const int sides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  const OptVec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  List list;
  for (const auto& quad : sides) {
    const int32_t first = (int32_t)mesh.vertices.size();
    for (int k = 0; k < 4; ++k) {
      const OptVec3 p = corner(quad[k]);
      mesh.vertices.push_back(p);
      mesh.texCoords.push_back(corners[k]);
      mesh.normals.push_back({0, p.y > 0 ? 1.0f : -1.0f, 0});
    }
    list.Quad(mesh.vertices, mesh.texCoords, first, first + 1, first + 2, first + 3);
  }
  mesh.distances = {0.0f};
  mesh.lods = {{list.Take(0)}};
  return mesh;
}

// The skin: a chained 64 x 64 checker of red (entry 1) and blue (entry 2)
// squares of 8 texels (a texel each from the level of 8 x 8 down), its
// palette block shading both over the 16 light levels as the flight's
// model textures do; the other entries are black.
OptTextureSpec CraftSkin() {
  OptTextureSpec t = OptTexture(64, 64, true, 7);
  size_t at = 0;
  for (int32_t side = 64, square = 8; side >= 1; side /= 2, square = square > 1 ? square / 2 : 1)
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) t.pixels[at++] = ((x / square + y / square) & 1) ? 2 : 1;
  t.palette.assign(12288, 0);
  for (int32_t level = 0; level < 16; ++level) {
    const uint16_t red = (uint16_t)(ModelTexture_ShadeComponent(31, level) << 11 | ModelTexture_ShadeComponent(4, level) << 6 |
                                    ModelTexture_ShadeComponent(4, level));
    const uint16_t blue = (uint16_t)(ModelTexture_ShadeComponent(4, level) << 11 | ModelTexture_ShadeComponent(4, level) << 6 |
                                     ModelTexture_ShadeComponent(31, level));
    for (int32_t entry = 0; entry < 256; ++entry) t.palette[(size_t)level * 256 + entry] = (uint8_t)entry;
    const size_t colours = 4096 + (size_t)level * 512;
    t.palette[colours + 2] = (uint8_t)red, t.palette[colours + 3] = (uint8_t)(red >> 8);
    t.palette[colours + 4] = (uint8_t)blue, t.palette[colours + 5] = (uint8_t)(blue >> 8);
  }
  return t;
}

}  // namespace

OptModelSpec CraftModelSpec(void) {
  OptModelSpec spec;
  OptNamedTexture skin{"hull_skin", CraftSkin()};
  spec.textures = {skin};
  spec.meshes = {Hull(), Wing(1), Wing(-1)};
  return spec;
}

void BindFlightPicture() {
  KsRenderFlight picture = {};
  picture.draw_bitmaps = anim_sort_and_draw_bitmaps;
  picture.clear_bitmap_queue = anim_clearbitmapqueue;
  picture.add_bitmap_draw = anim_add_bitmap_draw;
  picture.make_local_lights = Ks_MakeLocalLights;
  picture.read_backdrop_lists = create_ReadBackdropLists;
  KsRenderFlight_Register(&picture);
}

void BindModelRenderer() {
  const OptModelRendererLinks renderer = RenderScene_ModelLoaderLinks();
  OptModel_BindRenderer(&renderer);
}

CraftScene::CraftScene(int count) : count_(count), craft_(count), rotations_(count) {
  std::vector<uint8_t> file = OptWriteOptimized(CraftModelSpec());
  int version = 0;
  uint32_t size = 0;
  source_ = KsOpt_ReadMemory(file.data(), file.size(), "craft.opt", &version, &size);
  if (!source_) return;
  BindModelRenderer();
  models_[kType] = OptModel_CreateRuntimeHandle(source_);
  if (!models_[kType]) return;
  rows_[kType].marks = 0x40;
  types_ = {models_, rows_};
  ModelMesh_BindTypes(&types_);

  RenderScene_RaiseCapacities(700, 400);
  RenderScene_AllocateBuffers();
  BindFlightPicture();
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

void CraftScene::Queue(int only) {
  RenderScene_Initialize(1);
  for (int i = 0; i < count_; ++i) {
    if (only >= 0 && i != only) continue;
    const int32_t* m = rotations_[i].data();
    g_objViewMat_R0_X = m[0], g_objViewMat_R0_Y = m[1], g_objViewMat_R0_Z = m[2];
    g_objViewMat_R1_X = m[3], g_objViewMat_R1_Y = m[4], g_objViewMat_R1_Z = m[5];
    g_objViewMat_R2_X = m[6], g_objViewMat_R2_Y = m[7], g_objViewMat_R2_Z = m[8];
    g_objectViewZ = g_objectTable[i].z;
    RenderScene_DrawObjectModel(&g_objectTable[i]);
  }
}

}  // namespace vantis_test
