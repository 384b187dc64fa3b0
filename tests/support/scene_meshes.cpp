/*
 * Builds small meshes and atlas images in memory for tests. CubeMesh fills a SceneMeshSource's
 * vectors through PutMeshVertex and then calls Bind, which aims the plain data record at them. The
 * record owns nothing, so the vectors must outlive its use and Bind must run again after they
 * change. Atlas images are built separately and take effect once placed in `atlases` and bound.
 */
#include "support/scene_meshes.h"

#include <cstring>

#include "support/ktx2_writer.h"

namespace vantis_test {

std::vector<uint8_t> AtlasImage(uint32_t w, uint32_t h, const std::vector<uint8_t>& texels, bool srgb) {
  Ktx2File file;
  file.vk_format = srgb ? 43 : 37;  // R8G8B8A8_SRGB, R8G8B8A8_UNORM
  file.width = w, file.height = h;
  file.levels = {texels};
  return WriteKtx2(file);
}

std::vector<uint8_t> SolidAtlas(uint32_t w, uint32_t h, const uint8_t rgba[4], bool srgb) {
  std::vector<uint8_t> texels;
  for (uint32_t i = 0; i < w * h; ++i) texels.insert(texels.end(), rgba, rgba + 4);
  return AtlasImage(w, h, texels, srgb);
}

// Appends one vertex. Thirteen floats fill bytes 0 to 51: position at 0, normal at 12, the
// constants 1, 0, 0, 1 at 24, texture coordinates at 40 and the component at 48. The primitive
// follows as an integer, not a float.
void PutMeshVertex(std::vector<uint8_t>* out, const float position[3], const float normal[3], const float uv[2],
                   uint32_t component, uint32_t primitive) {
  float v[13] = {position[0], position[1], position[2], normal[0], normal[1], normal[2], 1, 0, 0, 1, uv[0], uv[1],
                 (float)component};
  size_t at = out->size();
  out->resize(at + OSTREL_SCENE_MESH_VERTEX_BYTES);
  std::memcpy(out->data() + at, v, sizeof v);
  std::memcpy(out->data() + at + 52, &primitive, 4);
}

// Empty vectors become null pointers. A copied SceneMeshSource still points at the source's
// vectors until Bind is called on the copy. Range starts and bounds are not touched here.
OstrelSceneMeshData& SceneMeshSource::Bind() {
  data.vertices = vertices.empty() ? nullptr : vertices.data();
  data.vertex_count = (uint32_t)(vertices.size() / OSTREL_SCENE_MESH_VERTEX_BYTES);
  data.indices = indices.empty() ? nullptr : indices.data();
  data.index_count = (uint32_t)indices.size();
  data.materials = materials.empty() ? nullptr : materials.data();
  data.material_count = (uint32_t)materials.size();
  data.variant_table = variant_table.empty() ? nullptr : variant_table.data();
  data.components = components.empty() ? nullptr : components.data();
  data.component_count = (uint32_t)components.size();
  // Slots without an atlas are cleared, so a second Bind leaves no stale pointers; entries beyond
  // the fourth are ignored.
  for (size_t i = 0; i < 4; ++i) {
    data.atlases[i].data = i < atlases.size() ? atlases[i].data() : nullptr;
    data.atlases[i].size = i < atlases.size() ? atlases[i].size() : 0;
  }
  return data;
}

SceneMeshSource CubeMesh(float half) {
  SceneMeshSource mesh;
  // Each face: its normal and two axes spanning it.
  static const float kFaces[6][3][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; ++f) {
    const float* n = kFaces[f][0];
    const float* u = kFaces[f][1];
    const float* v = kFaces[f][2];
    uint16_t base = (uint16_t)(f * 4);
    for (const auto& c : kCorners) {
      float p[3], uv[2] = {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f};
      // Steps from the centre to the face, then along its two axes. The first face's corner (-1,
      // -1) gives (1, -1, 1) times `half`.
      for (int k = 0; k < 3; ++k) p[k] = (n[k] + c[0] * u[k] + c[1] * v[k]) * half;
      PutMeshVertex(&mesh.vertices, p, n, uv, 0, 0);
    }
    // Two triangles, counterclockwise seen from outside, as the first axis crossed with the second
    // gives the normal. The last face has base 20 and uses 20, 21, 22, 20, 22, 23.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t q : quad) mesh.indices.push_back((uint16_t)(base + q));
  }
  OstrelSceneMaterialSource material = {};
  material.atlas_rects[0][2] = material.atlas_rects[0][3] = 1.0f;
  for (float& c : material.base_color_factor) c = 1.0f;
  material.roughness_factor = 1.0f;
  mesh.materials.push_back(material);
  mesh.Bind();
  // Mask and blend both start at the end, 36, so those ranges are empty and the whole cube is
  // opaque.
  mesh.data.opaque_count = mesh.data.mask_start = mesh.data.blend_start = (uint32_t)mesh.indices.size();
  const float bounds[6] = {-half, -half, -half, half, half, half};
  std::memcpy(mesh.data.bounds, bounds, sizeof bounds);
  return mesh;
}

}  // namespace vantis_test
