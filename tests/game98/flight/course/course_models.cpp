/*
 * Builds box-shaped OPT models in memory for the course tests and puts them in place of the loaded
 * models of the types named. Load finds the highest mesh number of each type, has ModelFile write
 * a file with that many meshes, reads it back and installs a runtime model made from it. Free
 * restores the earlier models, type rows and mesh binding. Load starts with Free, so two sets are
 * never in place at once.
 */
#include "course_models.h"

#include <algorithm>
#include <string>

#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "port/services/legacy_services.h"
#include "support/craft_scene.h"
#include "support/opt_writer.h"

namespace vantis_test {

namespace {

// A box's corners: 0-3 on its low z, 4-7 on its high z.
std::vector<OptVec3> Corners(const GateMeshBox& b) {
  const float x0 = (float)b.min[0], y0 = (float)b.min[1], z0 = (float)b.min[2];
  const float x1 = (float)b.max[0], y1 = (float)b.max[1], z1 = (float)b.max[2];
  // The quads below index this order. Corner 0 is the box's minimum and corner 6 its maximum,
  // which ModelFile relies on; adding 4 gives the same corner at high z.
  return {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
}

// Corners run round the face, so neighbours in the list share an edge. Seen from outside, each of
// the six faces runs clockwise in right-handed axes.
struct Quad {
  int32_t corners[4];
  OptVec3 normal;
};
// The faces across z, then the four sides.
const Quad kAcrossZ[] = {{{0, 1, 2, 3}, {0, 0, -1}}, {{4, 7, 6, 5}, {0, 0, 1}}};
const Quad kSides[] = {{{0, 4, 5, 1}, {0, -1, 0}},
                       {{3, 2, 6, 7}, {0, 1, 0}},
                       {{0, 3, 7, 4}, {-1, 0, 0}},
                       {{1, 5, 6, 2}, {1, 0, 0}}};

// One face list, its edges numbered by the corner pairs they join.
template <size_t N>
int FaceList(OptWriter& w, const Quad (&quads)[N]) {
  // An edge shared by two faces gets one number: the four sides have 16 borders but only 12 edges.
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  std::vector<OptFace> faces;
  for (const Quad& q : quads) {
    OptFace f = {};
    for (int c = 0; c < 4; ++c) {
      // One index serves both because ModelFile writes one normal for each corner, in the same
      // order.
      f.vertex[c] = f.normal[c] = q.corners[c];
      f.texCoord[c] = c;
      auto key = std::minmax(q.corners[c], q.corners[(c + 1) % 4]);
      auto found = edges.find(key);
      // The right side of the assignment is evaluated first, so size() is read before the new
      // entry is added and the numbers start at 0.
      f.edge[c] = found != edges.end() ? found->second : (edges[key] = (int32_t)edges.size());
    }
    f.faceNormal = q.normal;
    faces.push_back(f);
  }
  return w.Faces((int32_t)edges.size(), faces);
}

// An 8 x 8 texture of one 5-6-5 colour at every shade level.
int SolidTexture(OptWriter& w, const std::string& name, uint16_t colour) {
  return w.Texture(name, OptPalettedTexture(8, 8, std::vector<uint8_t>(64, 1),
                                            OptColourPalette([colour](int, int) { return colour; })));
}

std::vector<uint8_t> ModelFile(int type, int last, const CourseBoxes& boxes, const CourseLooks& looks,
                               const CourseKinds& kinds) {
  OptWriter w(2);
  std::vector<int> meshes;
  // Numbers without a box still get a default one, so that a mesh's place in the root list stays
  // equal to its number.
  for (int mesh = 0; mesh <= last; ++mesh) {
    const auto found = boxes.find({type, mesh});
    const GateMeshBox box = found == boxes.end() ? GateMeshBox{} : found->second;
    std::vector<OptVec3> points = Corners(box);
    std::vector<OptVec3> normals;
    // 0.57 is about 1 / sqrt(3), giving a length near 1. The signs follow the coordinates
    // themselves, with 0 taken as positive.
    for (const OptVec3& p : points) normals.push_back({p.x < 0 ? -0.57f : 0.57f, p.y < 0 ? -0.57f : 0.57f, p.z < 0 ? -0.57f : 0.57f});
    const OptVec3 low = points[0], high = points[6];
    // Faces use only indices 0 to 7, so these two extra points are never drawn.
    points.push_back(low);  // the mesh's box closes its vertices
    points.push_back(high);
    const int vertices = w.Vertices(points), coordinates = w.TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const int vertex_normals = w.VertexNormals(normals);
    const auto kind = kinds.find({type, mesh});
    // Size, centre and both ends come from the same two corners: x from -100 to 300 gives size 400
    // and centre 100. The kind is 1 unless the caller names one.
    const int descriptor =
        w.Descriptor(kind == kinds.end() ? 1 : kind->second, {high.x - low.x, high.y - low.y, high.z - low.z},
                     {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2}, low, high);
    const auto look = looks.find({type, mesh});
    const std::string name = "course" + std::to_string(type) + "_" + std::to_string(mesh);
    std::vector<int> near;
    if (look != looks.end() && !look->second.variants.empty()) {
      std::vector<int> variants;
      for (size_t v = 0; v < look->second.variants.size(); ++v)
        variants.push_back(SolidTexture(w, name + "_" + std::to_string(v), look->second.variants[v]));
      near.push_back(w.Switch(variants));
    }
    near.push_back(FaceList(w, kAcrossZ));
    near.push_back(FaceList(w, kSides));
    int lod = 0;
    // A far colour of 0 means no second level, so pure black cannot be asked for.
    if (look != looks.end() && look->second.far) {
      // The first level only up to depth 1; the second at any depth.
      const int far = w.Group("", {SolidTexture(w, name + "_far", look->second.far), FaceList(w, kAcrossZ),
                                   FaceList(w, kSides)});
      lod = w.Lod({1.0f, 0.0f}, {w.Group("", near), far});
    } else {
      lod = w.Lod({0.0f}, {w.Group("", near)});
    }
    meshes.push_back(w.Group("mesh" + std::to_string(mesh), {vertices, coordinates, vertex_normals, descriptor, lod}));
  }
  w.SetRoots(meshes);
  return w.Build();
}

}  // namespace

bool CourseModels::Load(const CourseBoxes& boxes, const CourseLooks& looks, const CourseKinds& kinds) {
  Free();
  saved_types_ = *ModelMesh_Types();
  // Set before any step that can fail, so that Free also undoes a Load that stopped halfway.
  bound_ = true;
  BindModelRenderer();
  std::map<int, int> highest;
  // All three maps count: a type with boxes 0 and 1 and a look for mesh 3 gets four meshes.
  for (const auto& [key, box] : boxes) highest[key.first] = std::max(highest[key.first], key.second);
  for (const auto& [key, look] : looks) highest[key.first] = std::max(highest[key.first], key.second);
  for (const auto& [key, kind] : kinds) highest[key.first] = std::max(highest[key.first], key.second);
  for (const auto& [type, last] : highest) {
    saved_.push_back({type, g_loadedModels[type], g_modelTypeTable[type]});
    // Free releases whatever handle it finds here. Without this zero, a failed read would make it
    // free the original model and then put the dead handle back.
    g_loadedModels[type] = 0;
    const std::vector<uint8_t> file = ModelFile(type, last, boxes, looks, kinds);
    int version = 0;
    uint32_t size = 0;
    const uint16_t source = KsOpt_ReadMemory(file.data(), file.size(), "course.opt", &version, &size);
    if (!source) return false;
    sources_.push_back(source);
    g_loadedModels[type] = OptModel_CreateRuntimeHandle(source);
    if (!g_loadedModels[type]) return false;
    g_modelTypeTable[type].flags = MODEL_TYPES_OPT;
  }
  ModelMesh_ClearCaches();
  const ModelMeshTypes types = {g_loadedModels, g_modelTypeTable};
  ModelMesh_BindTypes(&types);
  return true;
}

void CourseModels::Free() {
  if (!bound_) return;
  ModelMesh_BindTypes(&saved_types_);
  ModelMesh_ClearCaches();
  // A zero handle belongs to a type whose model could not be built. The sources are released only
  // after the runtime models made from them.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (g_loadedModels[it->type]) Memory_FreeHandle(g_loadedModels[it->type]);
    g_loadedModels[it->type] = it->model;
    g_modelTypeTable[it->type] = it->row;
  }
  saved_.clear();
  for (uint16_t source : sources_) Memory_FreeHandle(source);
  sources_.clear();
  bound_ = false;
}

}  // namespace vantis_test
