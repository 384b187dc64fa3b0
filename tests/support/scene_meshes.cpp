#include "support/scene_meshes.h"

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"

namespace vantis_test {

namespace {

int DecodeRaw(OstrelCommandBuffer* cb, const void* data, uint64_t size, OstrelTextureFormat format,
              OstrelTexture** out) {
  const uint8_t* bytes = (const uint8_t*)data;
  if (size < 5 || std::memcmp(bytes, "RAW", 3) != 0 || size != 5u + 4u * bytes[3] * bytes[4]) return 1;
  OstrelTextureDesc desc = {bytes[3], bytes[4], 1, format, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 0};
  *out = Ostrel_CreateTexture(&desc);
  if (!*out) return 2;
  OstrelTextureUpload upload = {};
  upload.texture = *out;
  upload.width = bytes[3], upload.height = bytes[4];
  upload.encoded = bytes + 5;
  upload.encoded_size = (uint32_t)(size - 5);
  if (Ostrel_UploadTextureBatchCmd(cb, &upload, 1)) return 0;
  Ostrel_DestroyTexture(*out);
  *out = nullptr;
  return 2;
}

}  // namespace

int RawAtlas(OstrelCommandBuffer* cb, const void* data, uint64_t size, const char*, OstrelTexture** out) {
  return DecodeRaw(cb, data, size, OSTREL_TEXTURE_RGBA8, out);
}

int RawSrgbAtlas(OstrelCommandBuffer* cb, const void* data, uint64_t size, const char*, OstrelTexture** out) {
  return DecodeRaw(cb, data, size, OSTREL_TEXTURE_RGBA8_SRGB, out);
}

std::vector<uint8_t> RawImage(uint8_t w, uint8_t h, const uint8_t rgba[4]) {
  std::vector<uint8_t> image = {'R', 'A', 'W', w, h};
  for (int i = 0; i < w * h; ++i) image.insert(image.end(), rgba, rgba + 4);
  return image;
}

void PutMeshVertex(std::vector<uint8_t>* out, const float position[3], const float normal[3], const float uv[2],
                   uint32_t component, uint32_t primitive) {
  float v[13] = {position[0], position[1], position[2], normal[0], normal[1], normal[2], 1, 0, 0, 1, uv[0], uv[1],
                 (float)component};
  size_t at = out->size();
  out->resize(at + OSTREL_SCENE_MESH_VERTEX_BYTES);
  std::memcpy(out->data() + at, v, sizeof v);
  std::memcpy(out->data() + at + 52, &primitive, 4);
}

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
      for (int k = 0; k < 3; ++k) p[k] = (n[k] + c[0] * u[k] + c[1] * v[k]) * half;
      PutMeshVertex(&mesh.vertices, p, n, uv, 0, 0);
    }
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t q : quad) mesh.indices.push_back((uint16_t)(base + q));
  }
  OstrelSceneMaterialSource material = {};
  material.atlas_rects[0][2] = material.atlas_rects[0][3] = 1.0f;
  for (float& c : material.base_color_factor) c = 1.0f;
  material.roughness_factor = 1.0f;
  mesh.materials.push_back(material);
  mesh.Bind();
  mesh.data.opaque_count = mesh.data.mask_start = mesh.data.blend_start = (uint32_t)mesh.indices.size();
  const float bounds[6] = {-half, -half, -half, half, half, half};
  std::memcpy(mesh.data.bounds, bounds, sizeof bounds);
  return mesh;
}

}  // namespace vantis_test
