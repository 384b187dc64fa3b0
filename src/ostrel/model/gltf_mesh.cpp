/*
 * Turns a glTF document in memory into the render half of an OstrelFlightModel: atlas bytes,
 * materials, one merged vertex and index array, and a table of materials per primitive and
 * variant. The steps run in a fixed order, because materials set the variant slots that size the
 * table, sizing checks the node tree that the reading pass then walks unchecked, and the index
 * partition needs the alpha classes taken from both. Each step writes straight into the model and
 * returns 0 on failure. The entry point clears the model first and releases whatever was built
 * when a step fails.
 */
#include "ostrel/model/gltf_mesh.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The position here is the slot in model->atlases, and images are matched by exact name, so the
// order of images in the document does not matter.
const char* const kAtlasNames[OSTREL_FLIGHT_ATLAS_COUNT] = {"atlas_base_color", "atlas_normal",
                                                            "atlas_metallic_roughness", "atlas_emissive"};

// A missing extension, a value that is not an object and a role that is not a string all count as
// not having the role.
bool has_role(const tinygltf::Node& node, const char* role) {
  auto found = node.extensions.find("OSTREL_flight_model");
  if (found == node.extensions.end() || !found->second.IsObject()) return false;
  const tinygltf::Value& value = found->second.Get("role");
  return value.IsString() && value.Get<std::string>() == role;
}

// Integers count as numbers too, so a JSON 1 and a JSON 1.0 read alike; any other type, including
// a missing value, gives the fallback.
float number(const tinygltf::Value& value, float fallback) {
  return value.IsNumber() ? (float)value.GetNumberAsDouble() : fallback;
}

// Offset and scale of a texture's KHR_texture_transform (the rotation is
// not used); all zero when the texture is unset or has no transform.
void transform_of(int texture, const tinygltf::ExtensionMap& extensions, float* out) {
  std::memset(out, 0, 4 * sizeof(float));
  if (texture < 0) return;
  auto found = extensions.find("KHR_texture_transform");
  if (found == extensions.end() || !found->second.IsObject()) return;
  const tinygltf::Value& offset = found->second.Get("offset");
  const tinygltf::Value& scale = found->second.Get("scale");
  // Each pair falls back on its own, offset to 0 and scale to 1, when it is missing or does not
  // hold two elements. An offset of [0.5, 0] without a scale gives 0.5, 0, 1, 1, so a present
  // transform without a scale differs from the all-zero result of an absent one.
  out[0] = offset.IsArray() && offset.ArrayLen() == 2 ? number(offset.Get(0), 0) : 0;
  out[1] = offset.IsArray() && offset.ArrayLen() == 2 ? number(offset.Get(1), 0) : 0;
  out[2] = scale.IsArray() && scale.ArrayLen() == 2 ? number(scale.Get(0), 1) : 1;
  out[3] = scale.IsArray() && scale.ArrayLen() == 2 ? number(scale.Get(1), 1) : 1;
}

// Starts from the defaults and overwrites only what the glTF material gives, so short factor
// arrays keep the default for their missing entries. The result is false only for an unknown alpha
// mode or a bad mask cutoff, and that fails the whole model.
bool build_material(const tinygltf::Material& m, OstrelFlightMaterial* out) {
  *out = Ostrel_FlightMaterialDefaults();
  out->doubleSided = m.doubleSided ? 1 : 0;
  if (m.alphaMode == "OPAQUE") {
    out->alphaMode = OSTREL_FLIGHT_ALPHA_OPAQUE;
  } else if (m.alphaMode == "MASK") {
    // The cutoff is checked only here because the other modes do not read it. The finite test is
    // needed since NaN would pass both range comparisons.
    if (!std::isfinite(m.alphaCutoff) || m.alphaCutoff < 0.0 || m.alphaCutoff > 1.0) return false;
    out->alphaMode = OSTREL_FLIGHT_ALPHA_MASK;
    out->alphaCutoff = (float)m.alphaCutoff;
  } else if (m.alphaMode == "BLEND") {
    out->alphaMode = OSTREL_FLIGHT_ALPHA_BLEND;
  } else {
    return false;
  }
  if (m.extras.IsObject()) {
    const tinygltf::Value& mode = m.extras.Get("ostrelEmissiveMode");
    if (mode.IsString() && mode.Get<std::string>() == "legacy_srgb_srcalpha") {
      out->emissiveMode = OSTREL_FLIGHT_EMISSIVE_LEGACY_SRGB_SRCALPHA;
    }
  }
  // The metallic-roughness factors and both of its texture transforms are read only when the
  // material has that block; otherwise they keep the values from the defaults.
  const bool pbr = OstrelGltf_HasMetallicRoughness(m);
  if (pbr) {
    for (size_t i = 0; i < 4 && i < m.pbrMetallicRoughness.baseColorFactor.size(); ++i) {
      out->baseColorFactor[i] = (float)m.pbrMetallicRoughness.baseColorFactor[i];
    }
    out->metallicFactor = (float)m.pbrMetallicRoughness.metallicFactor;
    out->roughnessFactor = (float)m.pbrMetallicRoughness.roughnessFactor;
  }
  for (size_t i = 0; i < 3 && i < m.emissiveFactor.size(); ++i) out->emissiveFactor[i] = (float)m.emissiveFactor[i];
  if (auto found = m.extensions.find("KHR_materials_emissive_strength"); found != m.extensions.end()) {
    out->emissiveStrength = number(found->second.Get("emissiveStrength"), 1.0f);
  }
  if (pbr) {
    transform_of(m.pbrMetallicRoughness.baseColorTexture.index, m.pbrMetallicRoughness.baseColorTexture.extensions,
                 out->baseColorTransform);
    transform_of(m.pbrMetallicRoughness.metallicRoughnessTexture.index,
                 m.pbrMetallicRoughness.metallicRoughnessTexture.extensions, out->metallicRoughnessTransform);
  }
  transform_of(m.normalTexture.index, m.normalTexture.extensions, out->normalTransform);
  transform_of(m.emissiveTexture.index, m.emissiveTexture.extensions, out->emissiveTransform);
  return true;
}

// Reads `width` floats of element i when the attribute is present with
// `count` elements; else the fallback.
void attribute(const OstrelGltfDocument* d, const tinygltf::Primitive& p, const char* name, size_t count, size_t i,
               int width, const float* fallback, float* out) {
  // The attribute must have as many elements as POSITION, or it is ignored for the whole
  // primitive. A failed read also ends in the fallback, which overwrites all `width` floats and so
  // leaves no partly written value.
  auto found = p.attributes.find(name);
  if (found != p.attributes.end() && found->second >= 0 && (size_t)found->second < d->accessors.size() &&
      d->accessors[(size_t)found->second].count == count &&
      OstrelGltf_AccessorReadFloat(d, found->second, i, out, width)) {
    return;
  }
  std::memcpy(out, fallback, (size_t)width * sizeof(float));
}

// The matrix is column-major with the translation in m[12] to m[14]. Input and output must be
// different arrays, since p is still read after out[0] is written.
void transform_point(const float* m, const float* p, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

void transform_direction(const float* m, const float* d, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
  const double length = std::sqrt((double)out[0] * out[0] + (double)out[1] * out[1] + (double)out[2] * out[2]);
  // A vector of almost no length is left as it is instead of being divided by nearly zero. The
  // zero tangent fallback relies on this and stays zero.
  if (length > 1e-9) {
    for (int r = 0; r < 3; ++r) out[r] = (float)(out[r] / length);
  }
}

// The glTF world frame to the model frame: (x, y, z) lies at (-x, -z, y).
void to_model(const float* v, float* out) {
  // The copies let input and output be the same array. The mapping has determinant -1, so it flips
  // handedness as well as turning the axes.
  const float x = v[0], y = v[1], z = v[2];
  out[0] = -x;
  out[1] = -z;
  out[2] = y;
}

// Pointers are overwritten, not freed, so a model that still owns render data must be released
// before it is built again. The model's other fields are left alone.
void zero_mesh_half(OstrelFlightModel* model) {
  model->vertices = nullptr;
  model->vertexCount = 0;
  model->indices = nullptr;
  model->indexCount = 0;
  model->opaqueCount = model->maskFirst = model->maskCount = model->blendFirst = model->blendCount = 0;
  std::memset(model->atlases, 0, sizeof model->atlases);
  model->materialCount = 0;
  model->materials = nullptr;
  model->variantCount = model->variantSlots = model->primitiveCount = 0;
  model->primitiveMaterials = nullptr;
}

// The four atlas images, copied out of their buffer views.
int copy_atlases(const OstrelGltfDocument* d, OstrelFlightModel* model) {
  for (uint32_t a = 0; a < OSTREL_FLIGHT_ATLAS_COUNT; ++a) {
    const tinygltf::Image* image = nullptr;
    // The first image with the name wins; later duplicates are ignored.
    for (const tinygltf::Image& candidate : d->images) {
      if (candidate.name == kAtlasNames[a]) {
        image = &candidate;
        break;
      }
    }
    if (!image) {
      SDL_Log("[flight_gltf] missing atlas image '%s'", kAtlasNames[a]);
      return 0;
    }
    const tinygltf::BufferView* view =
        image->bufferView >= 0 && (size_t)image->bufferView < d->bufferViews.size() ? &d->bufferViews[(size_t)image->bufferView]
                                                                                     : nullptr;
    const tinygltf::Buffer* buffer =
        view && view->buffer >= 0 && (size_t)view->buffer < d->buffers.size() ? &d->buffers[(size_t)view->buffer] : nullptr;
    // The offset is compared first so that the subtraction cannot wrap. With a 100-byte buffer and
    // an offset of 90, a length of 20 fails against the 10 bytes left.
    if (!buffer || buffer->data.empty() || view->byteOffset > buffer->data.size() ||
        view->byteLength > buffer->data.size() - view->byteOffset) {
      SDL_Log("[flight_gltf] atlas '%s' has no buffer_view data", kAtlasNames[a]);
      return 0;
    }
    // At least one byte is requested because malloc(0) may return null, which would look like a
    // failed allocation. The model gets its own copy, so its atlases do not depend on the
    // document's lifetime.
    model->atlases[a].data = (uint8_t*)std::malloc(view->byteLength ? view->byteLength : 1);
    if (!model->atlases[a].data) return 0;
    std::memcpy(model->atlases[a].data, buffer->data.data() + view->byteOffset, view->byteLength);
    model->atlases[a].size = view->byteLength;
  }
  return 1;
}

// The material variants' count and the materials.
int build_materials(const OstrelGltfDocument* d, const char* name, OstrelFlightModel* model) {
  uint32_t variants = 0;
  if (auto found = d->extensions.find("KHR_materials_variants"); found != d->extensions.end()) {
    const tinygltf::Value& list = found->second.Get("variants");
    variants = list.IsArray() ? (uint32_t)list.ArrayLen() : 0;
  }
  model->variantCount = variants;
  // There is at least one slot, so a model without variants still has a row for its default
  // materials: 0 or 1 variants give one slot, 3 give three.
  model->variantSlots = variants > 1 ? variants : 1;

  if (d->materials.size() > OSTREL_FLIGHT_MAX_MATERIALS) {
    SDL_Log("[flight_gltf] '%s' has %zu materials (over cap %u)", name, d->materials.size(), OSTREL_FLIGHT_MAX_MATERIALS);
    return 0;
  }
  if (!d->materials.empty()) {
    model->materials = (OstrelFlightMaterial*)std::calloc(d->materials.size(), sizeof(OstrelFlightMaterial));
    if (!model->materials) return 0;
  }
  // Set before the loop, and also when the list is empty, since alpha_classes checks material
  // references against this count.
  model->materialCount = (uint32_t)d->materials.size();
  for (uint32_t m = 0; m < model->materialCount; ++m) {
    if (!build_material(d->materials[m], &model->materials[m])) {
      SDL_Log("[flight_gltf] '%s' material %u has invalid alpha state", name, m);
      return 0;
    }
  }
  return 1;
}

// The model's root node of the default scene: one node with the model
// role and at most the components' count of children; null when not.
const tinygltf::Node* model_root(const OstrelGltfDocument* d) {
  if (d->defaultScene < 0 || (size_t)d->defaultScene >= d->scenes.size()) return nullptr;
  const tinygltf::Scene& scene = d->scenes[(size_t)d->defaultScene];
  if (scene.nodes.size() != 1 || scene.nodes[0] < 0 || (size_t)scene.nodes[0] >= d->nodes.size()) return nullptr;
  const tinygltf::Node& root = d->nodes[(size_t)scene.nodes[0]];
  if (!has_role(root, "model") || root.children.size() > OSTREL_FLIGHT_MAX_COMPONENTS) return nullptr;
  return &root;
}

// The merged vertex, index and primitive arrays, sized from the
// components' primitives (each checked first).
int allocate_geometry(const OstrelGltfDocument* d, const char* name, const tinygltf::Node& root,
                      OstrelFlightModel* model) {
  const uint32_t slots = model->variantSlots;
  // The totals are 64-bit so that large accessor counts cannot wrap before they are compared with
  // the caps.
  uint64_t vertex_count = 0, index_count = 0;
  uint32_t primitive_count = 0;
  for (int child : root.children) {
    if (child < 0 || (size_t)child >= d->nodes.size()) return 0;
    const tinygltf::Node& node = d->nodes[(size_t)child];
    if (node.mesh < 0 || (size_t)node.mesh >= d->meshes.size() || !has_role(node, "component")) return 0;
    for (const tinygltf::Primitive& p : d->meshes[(size_t)node.mesh].primitives) {
      auto position = p.attributes.find("POSITION");
      if (position == p.attributes.end() || position->second < 0 || (size_t)position->second >= d->accessors.size()) {
        return 0;
      }
      if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return 0;  // -1: not given, the glTF default
      const size_t count = d->accessors[(size_t)position->second].count;
      vertex_count += count;
      if (p.indices >= 0) {
        if ((size_t)p.indices >= d->accessors.size()) return 0;
        index_count += d->accessors[(size_t)p.indices].count;
      } else {
        // A primitive without indices gets one index per vertex, which read_primitives numbers in
        // sequence.
        index_count += count;
      }
      ++primitive_count;
    }
  }
  if (vertex_count > OSTREL_GLTF_MESH_MAX_VERTICES) {
    SDL_Log("[flight_gltf] '%s' merged vertex count %u over uint16 cap", name,
            (unsigned)(vertex_count > 0xFFFFFFFFu ? 0xFFFFFFFFu : vertex_count));
    return 0;
  }
  // Keeps the index count within 2,147,483,647, so the count and its size in bytes at two bytes
  // each both fit in 32 bits.
  if (index_count > 0xFFFFFFFFu / 2) return 0;
  // When either total is zero both arrays stay null and both counts become 0 below, but the
  // primitives are still counted and get their material rows.
  if (vertex_count && index_count) {
    model->vertices = (OstrelFlightVertex*)std::calloc((size_t)vertex_count, sizeof(OstrelFlightVertex));
    model->indices = (uint16_t*)std::calloc((size_t)index_count, sizeof(uint16_t));
    if (!model->vertices || !model->indices) return 0;
  }
  if (primitive_count) {
    model->primitiveMaterials = (uint32_t*)std::malloc((size_t)primitive_count * slots * sizeof(uint32_t));
    if (!model->primitiveMaterials) return 0;
    // A filler only: read_primitives sets every slot of every row before alpha_classes reads the
    // table.
    std::memset(model->primitiveMaterials, 0xFF, (size_t)primitive_count * slots * sizeof(uint32_t));
  }
  model->vertexCount = model->vertices ? (uint32_t)vertex_count : 0;
  model->indexCount = model->indices ? (uint32_t)index_count : 0;
  model->primitiveCount = primitive_count;
  return 1;
}

// The components' primitives into the merged arrays, in the model frame,
// with each primitive's material per variant.
int read_primitives(const OstrelGltfDocument* d, const tinygltf::Node& root, OstrelFlightModel* model) {
  const uint32_t slots = model->variantSlots;
  // `base` is the first merged vertex of the current primitive, `written` the next free index
  // place and `primitive` the current table row; all three run on across components.
  uint32_t base = 0, written = 0, primitive = 0;
  for (size_t c = 0; c < root.children.size(); ++c) {
    float world[16];
    if (!OstrelGltf_NodeWorldTransform(d, root.children[c], world)) return 0;
    const tinygltf::Node& node = d->nodes[(size_t)root.children[c]];
    for (const tinygltf::Primitive& p : d->meshes[(size_t)node.mesh].primitives) {
      const int position = p.attributes.at("POSITION");
      const size_t count = d->accessors[(size_t)position].count;
      static const float kUp[3] = {0, 0, 1}, kZeroUv[2] = {0, 0}, kTangent[4] = {0, 0, 0, 1};
      for (size_t i = 0; model->vertices && i < count; ++i) {
        OstrelFlightVertex& v = model->vertices[base + i];
        float p3[3] = {0, 0, 0}, n[3], t[4], world_value[3];
        // Position is the one attribute without a fallback, so a failed read ends the build.
        if (!OstrelGltf_AccessorReadFloat(d, position, i, p3, 3)) return 0;
        attribute(d, p, "NORMAL", count, i, 3, kUp, n);
        attribute(d, p, "TEXCOORD_0", count, i, 2, kZeroUv, v.texCoord);
        attribute(d, p, "TANGENT", count, i, 4, kTangent, t);
        transform_point(world, p3, world_value);
        to_model(world_value, v.position);
        transform_direction(world, n, world_value);
        to_model(world_value, v.normal);
        transform_direction(world, t, world_value);
        to_model(world_value, v.tangent);
        v.tangent[3] = -t[3];  // the model frame is mirrored
        v.component = (float)c;
        // The indices carry no primitive number, so partition_indices reads this tag to find the
        // class of a triangle.
        v.primitive = primitive;
      }
      if (p.indices >= 0) {
        const size_t indices = d->accessors[(size_t)p.indices].count;
        for (size_t k = 0; model->indices && k < indices; ++k) {
          uint32_t index = 0;
          if (!OstrelGltf_AccessorReadIndex(d, p.indices, k, &index)) return 0;
          // Moves the index from the primitive's own numbering to the merged one: index 5 after
          // 100 earlier vertices becomes 105. The sum is 64-bit, and a value over 65535 is pinned
          // because the cast would turn 70000 into 4464.
          const uint64_t shifted = (uint64_t)index + base;
          model->indices[written++] = (uint16_t)(shifted > 65535 ? 65535 : shifted);
        }
      } else {
        for (size_t k = 0; model->indices && k < count; ++k) model->indices[written++] = (uint16_t)(base + k);
      }
      // Rows lie one after another, `slots` entries each: with three slots, primitive 2 starts at
      // entry 6.
      uint32_t* row = model->primitiveMaterials + (size_t)primitive * slots;
      // Every slot starts with the primitive's own material, so a variant that no mapping names
      // keeps it.
      for (uint32_t s = 0; s < slots; ++s) row[s] = p.material >= 0 ? (uint32_t)p.material : OSTREL_FLIGHT_NO_MATERIAL;
      if (auto found = p.extensions.find("KHR_materials_variants"); found != p.extensions.end()) {
        const tinygltf::Value& mappings = found->second.Get("mappings");
        for (size_t m = 0; mappings.IsArray() && m < mappings.ArrayLen(); ++m) {
          const tinygltf::Value& mapping = mappings.Get((int)m);
          const tinygltf::Value& material = mapping.Get("material");
          // A mapping whose material is missing, negative or not an integer sets its variants to
          // no material. Upper bounds are left to alpha_classes.
          const uint32_t value = material.IsInt() && material.Get<int>() >= 0 ? (uint32_t)material.Get<int>()
                                                                               : OSTREL_FLIGHT_NO_MATERIAL;
          const tinygltf::Value& list = mapping.Get("variants");
          for (size_t n = 0; list.IsArray() && n < list.ArrayLen(); ++n) {
            const tinygltf::Value& variant = list.Get((int)n);
            // Variant numbers outside the row are skipped, as they would write into another
            // primitive's row. When two mappings name the same variant, the later one wins.
            if (variant.IsInt() && variant.Get<int>() >= 0 && (uint32_t)variant.Get<int>() < slots) {
              row[variant.Get<int>()] = value;
            }
          }
        }
      }
      base += (uint32_t)count;
      ++primitive;
    }
  }
  return 1;
}

// Every variant of a primitive keeps its alpha class: the index ranges
// are cut once for all variants. *classes gets each primitive's class;
// false when a variant would change it.
int alpha_classes(const char* name, const OstrelFlightModel* model, std::vector<uint32_t>* classes) {
  const uint32_t slots = model->variantSlots, primitive_count = model->primitiveCount;
  std::vector<uint32_t>& klass = *classes;
  klass.assign(primitive_count, 0);
  for (uint32_t prim = 0; prim < primitive_count; ++prim) {
    const uint32_t* row = model->primitiveMaterials + (size_t)prim * slots;
    if (row[0] != OSTREL_FLIGHT_NO_MATERIAL && row[0] >= model->materialCount) {
      SDL_Log("[flight_gltf] '%s' primitive %u references invalid material %u", name, prim, row[0]);
      return 0;
    }
    // A primitive without a material gets class 0, the first range of the partition.
    klass[prim] = row[0] == OSTREL_FLIGHT_NO_MATERIAL ? 0 : model->materials[row[0]].alphaMode;
    for (uint32_t s = 1; s < slots; ++s) {
      const bool valid = row[s] == OSTREL_FLIGHT_NO_MATERIAL || row[s] < model->materialCount;
      // An invalid number becomes mode -1 for the message and is never used to read the materials.
      const int mode = row[s] == OSTREL_FLIGHT_NO_MATERIAL ? 0 : (valid ? (int)model->materials[row[s]].alphaMode : -1);
      if (!valid || (uint32_t)mode != klass[prim]) {
        SDL_Log("[flight_gltf] '%s' primitive %u variant %u changes alpha class (material %u mode %d -> material %u mode %d)",
                name, prim, s, row[0], (int)klass[prim], row[s], mode);
        return 0;
      }
    }
  }
  return 1;
}

// The indices reordered opaque, then mask, then blend.
int partition_indices(const char* name, const std::vector<uint32_t>& klass, OstrelFlightModel* model) {
  const uint32_t primitive_count = model->primitiveCount;
  if (model->indexCount) {
    std::vector<uint16_t> sorted;
    sorted.reserve(model->indexCount);
    uint32_t counts[3] = {0, 0, 0};
    // One pass per class keeps the triangles of a class in their original order. Triangles of
    // classes blend, opaque, mask give opaqueCount 3, maskFirst 3, maskCount 3, blendFirst 6 and
    // blendCount 3.
    for (uint32_t pass = 0; pass < 3; ++pass) {
      for (uint32_t t = 0; t + 3 <= model->indexCount; t += 3) {
        const uint16_t first = model->indices[t];
        // The first vertex decides for the whole triangle. An index beyond the vertices is taken
        // as primitive 0, which keeps the lookup inside the array.
        const uint32_t prim = first < model->vertexCount ? model->vertices[first].primitive : 0;
        if ((prim < primitive_count ? klass[prim] : 0) != pass) continue;
        sorted.insert(sorted.end(), model->indices + t, model->indices + t + 3);
        counts[pass] += 3;
      }
    }
    // Fails when some indices were not copied, for example when 10 indices leave one over after
    // three triangles. The model's indices are replaced only after this check.
    if (sorted.size() != model->indexCount) {
      SDL_Log("[flight_gltf] '%s' index partition retained %u of %u indices", name, (unsigned)sorted.size(),
              model->indexCount);
      return 0;
    }
    std::memcpy(model->indices, sorted.data(), sorted.size() * sizeof(uint16_t));
    model->opaqueCount = counts[0];
    model->maskFirst = counts[0];
    model->maskCount = counts[1];
    model->blendFirst = counts[0] + counts[1];
    model->blendCount = counts[2];
  }
  return 1;
}

// The first failing step stops the rest, and what was already allocated stays in the model for the
// caller to release.
int build(const OstrelGltfDocument* d, const char* name, OstrelFlightModel* model) {
  if (!copy_atlases(d, model) || !build_materials(d, name, model)) return 0;
  const tinygltf::Node* root = model_root(d);
  if (!root || !allocate_geometry(d, name, *root, model) || !read_primitives(d, *root, model)) return 0;
  std::vector<uint32_t> klass;
  if (!alpha_classes(name, model, &klass) || !partition_indices(name, klass, model)) return 0;
  // The summary of a built model is for whoever traces a model's road; a
  // flight builds one per craft, so at the default level it would fill the
  // console of every flight.
  SDL_LogTrace(SDL_LOG_CATEGORY_APPLICATION,
               "[flight_gltf] %s: %u verts, %u indices (%u opaque, %u mask, %u blend), %u prims, %u materials, "
               "%u variants, "
               "atlases base=%zu nrm=%zu mr=%zu emis=%zu",
               name, model->vertexCount, model->indexCount, model->opaqueCount, model->maskCount, model->blendCount,
               model->primitiveCount, model->materialCount, model->variantCount, (size_t)model->atlases[0].size,
               (size_t)model->atlases[1].size, (size_t)model->atlases[2].size, (size_t)model->atlases[3].size);
  return 1;
}

}  // namespace

// A null model returns 0 untouched, while null data still leaves the model cleared. On success the
// model owns its arrays, to be released with Ostrel_GltfMeshFree.
int Ostrel_GltfMeshBuildData(const OstrelGltfDocument* data, const char* name, OstrelFlightModel* model) {
  if (!model) return 0;
  zero_mesh_half(model);
  if (!data) return 0;
  int ok = 0;
  try {
    ok = build(data, name ? name : "<memory glTF>", model);
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  if (!ok) Ostrel_GltfMeshFree(model);
  return ok;
}

// Also runs on half-built models, which works because zero_mesh_half made each pointer null before
// the build began. The arrays come from malloc and calloc, so they have to be released with free.
void Ostrel_GltfMeshFree(OstrelFlightModel* model) { Ostrel_FlightModelReleaseRenderData(model); }
