// Synthetic scene meshes for the scene renderer's tests: a cube of 56-byte
// mesh vertices with its index ranges and one material, held with the mesh
// data record that points into it.
#pragma once
#include <cstdint>
#include <vector>

#include "ostrel/scene/scene_mesh.h"

namespace vantis_test {

struct SceneMeshSource {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<OstrelSceneMaterialSource> materials;
  std::vector<uint32_t> variant_table;
  std::vector<OstrelSceneComponentSource> components;
  std::vector<std::vector<uint8_t>> atlases;  // four when given
  OstrelSceneMeshData data = {};
  // Points `data` at the vectors (call after changing them).
  OstrelSceneMeshData& Bind();
};

// A cube of half-size `half` centred on the origin: 24 vertices (four per
// face, outward normals, texture coordinates 0-1 over each face), 36
// opaque indices, one material with a white base colour over the whole atlas.
SceneMeshSource CubeMesh(float half = 1.0f);

// One 56-byte mesh vertex: the component as a float value at byte 48, the
// primitive (the variant table's column, or the material itself when the
// mesh has no table) as a u32 at byte 52.
void PutMeshVertex(std::vector<uint8_t>* out, const float position[3], const float normal[3], const float uv[2],
                   uint32_t component, uint32_t primitive);

// Test atlases as the scene reads them: one-level 2D KTX2 images of RGBA8
// texels (red first, `w` x `h` of them), unorm or sRGB, as the model
// conversion's base-colour atlases are (`srgb`).
std::vector<uint8_t> AtlasImage(uint32_t w, uint32_t h, const std::vector<uint8_t>& texels, bool srgb = false);
// An atlas of one colour in that form.
std::vector<uint8_t> SolidAtlas(uint32_t w, uint32_t h, const uint8_t rgba[4], bool srgb = false);

}  // namespace vantis_test
