// Builds glTF documents in code in the shape of the flight-model contract:
// four atlas images ("atlas_base_color" and the others, small stand-in
// bytes) over buffer views of the one buffer, a root node of role "model"
// in the default scene, components of role "component" with meshes, and
// the accessors, primitives, materials and variants a test adds.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/model/gltf.h"

namespace vantis_test {

class GltfBuilder {
 public:
  GltfBuilder();

  // Adds the four atlas images of the contract to any document (each holds
  // "KTX2:" and its name).
  static void AddAtlases(OstrelGltfDocument* document);

  int View(const void* bytes, size_t size);
  int Floats(const std::vector<float>& values, int type, size_t width);
  int Indices(const std::vector<uint16_t>& values);
  // A child of the root with an empty mesh and the extension text (role
  // "component" by default): its index among the root's children.
  int Component(std::vector<double> translation = {}, const std::string& extension = R"({"role":"component"})");
  // A triangle list on a component: `positions` x, y, z each.
  tinygltf::Primitive& Triangles(int component, const std::vector<float>& positions, std::vector<uint16_t> indices,
                                 int material);
  // A node under a component with the extension text: its node index.
  int Child(int component, const std::string& extension);
  int Material(const char* mode, double cutoff = 0.5);
  void Variants(int count);
  // KHR_materials_variants mappings of (material, variant) pairs.
  static void Map(tinygltf::Primitive& primitive, std::vector<std::pair<int, int>> material_variant);
  tinygltf::Node& ComponentNode(int component) { return d.nodes[(size_t)d.nodes[0].children[(size_t)component]]; }

  OstrelGltfDocument d;
};

}  // namespace vantis_test
