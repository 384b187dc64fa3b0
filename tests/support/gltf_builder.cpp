/*
 * Grows a glTF document step by step, with all binary data in buffer 0. Each adder appends to one
 * of the document's lists and most return an index for later calls. The constructor puts the root
 * at node 0, and Component hangs nodes with meshes under it. Triangles, Child and ComponentNode
 * take a component's position among the root's children, not its node index, so Component has to
 * come first.
 */
#include "support/gltf_builder.h"

namespace vantis_test {

namespace {

int AppendView(OstrelGltfDocument* d, const void* bytes, size_t size) {
  // AddAtlases also accepts documents that have no buffer yet.
  if (d->buffers.empty()) d->buffers.resize(1);
  std::vector<unsigned char>& data = d->buffers[0].data;
  // Pads to a multiple of 4 so that float data starts aligned. The first atlas text has 21 bytes,
  // so the next view starts at 24. The offset has to be read after this padding.
  data.resize((data.size() + 3) & ~(size_t)3);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = size;
  data.insert(data.end(), (const unsigned char*)bytes, (const unsigned char*)bytes + size);
  d->bufferViews.push_back(view);
  return (int)d->bufferViews.size() - 1;
}

}  // namespace

GltfBuilder::GltfBuilder() {
  d.buffers.resize(1);
  AddAtlases(&d);
  tinygltf::Node root;
  // Has to be the first node added, because Component and ComponentNode use node 0 as the root.
  root.name = "root";
  OstrelGltf_SetExtension(&root.extensions, "OSTREL_flight_model", R"({"role":"model"})");
  d.nodes.push_back(root);
  tinygltf::Scene scene;
  scene.nodes = {0};
  d.scenes.push_back(scene);
  d.defaultScene = 0;
}

void GltfBuilder::AddAtlases(OstrelGltfDocument* document) {
  for (const char* name : {"atlas_base_color", "atlas_normal", "atlas_metallic_roughness", "atlas_emissive"}) {
    const std::string bytes = std::string("KTX2:") + name;
    tinygltf::Image image;
    image.name = name;
    image.mimeType = "image/ktx2";
    image.bufferView = AppendView(document, bytes.data(), bytes.size());
    document->images.push_back(image);
  }
}

int GltfBuilder::View(const void* bytes, size_t size) { return AppendView(&d, bytes, size); }

// The width is the number of floats per element and has to match the type: nine floats as VEC3
// with width 3 give a count of 3.
int GltfBuilder::Floats(const std::vector<float>& values, int type, size_t width) {
  tinygltf::Accessor a;
  a.bufferView = View(values.data(), values.size() * 4);
  a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  a.type = type;
  a.count = values.size() / width;
  d.accessors.push_back(a);
  return (int)d.accessors.size() - 1;
}

int GltfBuilder::Indices(const std::vector<uint16_t>& values) {
  tinygltf::Accessor a;
  a.bufferView = View(values.data(), values.size() * 2);
  a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
  a.type = TINYGLTF_TYPE_SCALAR;
  a.count = values.size();
  d.accessors.push_back(a);
  return (int)d.accessors.size() - 1;
}

int GltfBuilder::Component(std::vector<double> translation, const std::string& extension) {
  tinygltf::Node node;
  // The index of the mesh appended below, so it is taken before the list grows.
  node.mesh = (int)d.meshes.size();
  node.translation = std::move(translation);
  OstrelGltf_SetExtension(&node.extensions, "OSTREL_flight_model", extension.c_str());
  d.meshes.emplace_back();
  d.nodes.push_back(node);
  d.nodes[0].children.push_back((int)d.nodes.size() - 1);
  // Position among the root's children. After a first component (node 1, result 0) and a child of
  // it (node 2), the next component is node 3 but returns 1.
  return (int)d.nodes[0].children.size() - 1;
}

tinygltf::Primitive& GltfBuilder::Triangles(int component, const std::vector<float>& positions,
                                            std::vector<uint16_t> indices, int material) {
  tinygltf::Primitive p;
  p.attributes["POSITION"] = Floats(positions, TINYGLTF_TYPE_VEC3, 3);
  // Without indices the primitive keeps tinygltf's default of -1 and draws its vertices in order.
  if (!indices.empty()) p.indices = Indices(indices);
  p.material = material;
  p.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh& mesh = d.meshes[(size_t)ComponentNode(component).mesh];
  mesh.primitives.push_back(p);
  // The reference points into the mesh's vector, so finish with it before adding more primitives
  // or components.
  return mesh.primitives.back();
}

int GltfBuilder::Child(int component, const std::string& extension) {
  tinygltf::Node node;
  OstrelGltf_SetExtension(&node.extensions, "OSTREL_flight_model", extension.c_str());
  d.nodes.push_back(node);
  const int index = (int)d.nodes.size() - 1;
  // The component is looked up only after the push, which may have moved the nodes in memory.
  ComponentNode(component).children.push_back(index);
  return index;
}

int GltfBuilder::Material(const char* mode, double cutoff) {
  tinygltf::Material m;
  m.alphaMode = mode;
  m.alphaCutoff = cutoff;
  // glTF's default is 1, fully metallic.
  m.pbrMetallicRoughness.metallicFactor = 0;
  d.materials.push_back(m);
  return (int)d.materials.size() - 1;
}

void GltfBuilder::Variants(int count) {
  tinygltf::Value::Array list;
  // The variants are empty objects without names; mappings refer to them by their position in this
  // list.
  for (int i = 0; i < count; ++i) list.push_back(tinygltf::Value(tinygltf::Value::Object{}));
  d.extensions["KHR_materials_variants"] = tinygltf::Value(tinygltf::Value::Object{{"variants", tinygltf::Value(list)}});
}

// Each pair becomes a mapping of its own, even when materials repeat: (3, 0) and (5, 1) give
// material 3 for variant 0 and material 5 for variant 1.
void GltfBuilder::Map(tinygltf::Primitive& p, std::vector<std::pair<int, int>> material_variant) {
  std::string text = R"({"mappings":[)";
  for (size_t i = 0; i < material_variant.size(); ++i) {
    text += (i ? "," : "") + std::string(R"({"material":)") + std::to_string(material_variant[i].first) +
            R"(,"variants":[)" + std::to_string(material_variant[i].second) + "]}";
  }
  OstrelGltf_SetExtension(&p.extensions, "KHR_materials_variants", (text + "]}").c_str());
}

}  // namespace vantis_test
