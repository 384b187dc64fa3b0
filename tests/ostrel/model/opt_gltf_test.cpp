/*
 * Converts small models into glTF and checks geometry, flight data, materials, textures and the
 * files written. OptWriter produces the bytes; Convert parses them, builds the document in memory
 * and keeps the model, handle, message and captured stderr together for the assertions. The same
 * change of frame runs through the expected values: a file position (x, y, z) becomes (-x, z, -y)
 * times 25 / 1024, while directions are mapped without that scale. The last group calls the
 * converter that writes to disk and reads its output back.
 */
#include "ostrel/model/opt_gltf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::OptFace;
using vantis_test::OptVec3;
using vantis_test::OptWriter;
using Bytes = std::vector<uint8_t>;
using nlohmann::json;

constexpr float k = 0.0244140625f;

struct ModelDeleter {
  void operator()(OstrelOptModel* model) const { opt_free(model); }
};
struct HandleDeleter {
  void operator()(OptGltf* handle) const { OptGltf_Free(handle); }
};
using ModelPtr = std::unique_ptr<OstrelOptModel, ModelDeleter>;
using HandlePtr = std::unique_ptr<OptGltf, HandleDeleter>;

// A failed parse is recorded as a test failure and returned as null, so callers have to check the
// model before using it.
ModelPtr Parse(const Bytes& file) {
  char message[OSTREL_OPT_MESSAGE_BYTES];
  ModelPtr model(opt_load_memory(file.data(), file.size(), message));
  EXPECT_TRUE(model) << message;
  return model;
}

// Members are destroyed in reverse order, so the handle is freed before the model it was built
// from.
struct Conversion {
  ModelPtr model;
  HandlePtr handle;
  std::string message;
  std::string stderr_text;
  // Needs a handle. A temporary Conversion lives to the end of its full expression, so
  // Convert(...).doc() can be read within one statement.
  const OstrelGltfDocument& doc() const { return *OptGltf_Data(handle.get()); }
};

// Null options mean the defaults, under which normals are repaired but not smoothed. The name
// turns up in node names, uris and messages.
Conversion Convert(const Bytes& file, const OptGltfOptions* options = nullptr, const char* name = "ship") {
  Conversion c;
  c.model = Parse(file);
  // Shows in a failed comparison that the call wrote no message.
  char message[OSTREL_GLTF_MESSAGE_BYTES] = "unset";
  OptGltf* handle = nullptr;
  testing::internal::CaptureStderr();
  // A failed parse skips the build but not the line below, because a started capture has to be
  // ended before the next one can begin.
  const int ok = c.model ? OptGltf_BuildMemory(c.model.get(), name, options, &handle, message) : 0;
  c.stderr_text = testing::internal::GetCapturedStderr();
  c.handle.reset(handle);
  c.message = message;
  // A handle comes back exactly when the call reports success.
  EXPECT_EQ(ok != 0, handle != nullptr);
  return c;
}

// Takes three or four vertex indices and marks an unused fourth corner with -1. All four entries
// of normals are read whatever the corner count, so the list must hold four.
OptFace Face(std::vector<int32_t> v, OptVec3 normal = {0, 0, 1}, std::vector<int32_t> normals = {-1, -1, -1, -1}) {
  OptFace f{};
  for (int i = 0; i < 4; ++i) {
    f.vertex[i] = i < (int)v.size() ? v[(size_t)i] : -1;
    f.edge[i] = -1;
    // Texture coordinates reuse the vertex index, so a model's coordinate list has to run parallel
    // to its vertices unless the test overwrites this.
    f.texCoord[i] = f.vertex[i];
    f.normal[i] = normals[(size_t)i];
  }
  f.faceNormal = normal;
  return f;
}

// A palette whose base shade level (15) has entry i = i * 257 (5-6-5).
Bytes Palette() {
  // The shade level is ignored, so all levels hold the same colours. Index 255 gives 255 * 257 =
  // 65535, which still fits 16 bits.
  return vantis_test::OptColourPalette([](int, int index) { return index * 257; });
}

json Extension(const OstrelGltfDocument& doc, size_t node) {
  const std::string text = OstrelGltf_ExtensionJson(doc.nodes[node].extensions, "OSTREL_flight_model");
  // Parsing without exceptions gives a discarded value for bad text, which lets the check below
  // print that text.
  json j = json::parse(text, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

// Flattens an accessor into one list, two floats for each VEC2 element and three for any other
// type, so it suits the VEC2 and VEC3 attributes read here.
std::vector<float> Floats(const OstrelGltfDocument& doc, int accessor) {
  std::vector<float> out;
  const tinygltf::Accessor& a = doc.accessors[(size_t)accessor];
  const int width = a.type == TINYGLTF_TYPE_VEC2 ? 2 : 3;
  for (size_t i = 0; i < a.count; ++i) {
    float v[3];
    EXPECT_TRUE(OstrelGltf_AccessorReadFloat(&doc, accessor, i, v, width));
    out.insert(out.end(), v, v + width);
  }
  return out;
}

std::vector<uint32_t> Indices(const OstrelGltfDocument& doc, int accessor) {
  std::vector<uint32_t> out(doc.accessors[(size_t)accessor].count);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(OstrelGltf_AccessorReadIndex(&doc, accessor, i, &out[i]));
  return out;
}

// One quad mesh: corners at (0,0,0), (1024,0,0), (1024,1024,0), (0,1024,0),
// which map to whole numbers (1024 file units are 25 glTF units).
Bytes QuadModel(std::vector<int> extra_children = {}, OptWriter* writer = nullptr) {
  OptWriter own(2);
  // Extra children are indices into the writer that made them, so a caller who passes some must
  // pass that writer too.
  OptWriter& w = writer ? *writer : own;
  std::vector<int> children = {
      w.Vertices({{0, 0, 0}, {1024, 0, 0}, {1024, 1024, 0}, {0, 1024, 0}}),
      w.VertexNormals({{0, 0, 1}}),
      w.TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
      w.Lod({100.0f}, {w.Group("lod0", {w.Faces(4, {Face({0, 1, 2, 3}, {0, 0, 1}, {0, 0, 0, 0})})})}),
  };
  // Appended after the standard children and in the given order, which the node indices in the
  // tests depend on.
  children.insert(children.end(), extra_children.begin(), extra_children.end());
  w.SetRoots({w.Group("hull", children)});
  return w.Build();
}

TEST(OptGltf, QuadBecomesTwoTrianglesOverFourVertices) {
  Conversion c = Convert(QuadModel());
  ASSERT_TRUE(c.handle) << c.message;
  const OstrelGltfDocument& d = c.doc();
  EXPECT_EQ(d.asset.generator, "opt2gltf");
  ASSERT_EQ(d.meshes.size(), 1u);
  // A mesh without a descriptor has type 0 and is named Default; type 7 gives Bridge further down.
  EXPECT_EQ(d.meshes[0].name, "Mesh00_Default");
  ASSERT_EQ(d.meshes[0].primitives.size(), 1u);
  const tinygltf::Primitive& p = d.meshes[0].primitives[0];
  EXPECT_EQ(p.material, 0);  // no texture: Mat_Untextured is material 0 of 1
  EXPECT_EQ(d.materials[0].name, "Mat_Untextured");
  // The quad is wound the other way round its normal than the files wind
  // their faces: each triangle's last two corners swap.
  EXPECT_EQ(Indices(d, p.indices), (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
  const std::vector<float> positions = Floats(d, p.attributes.at("POSITION"));
  // The corner (1024, 1024, 0) becomes (-25, 0, -25): x is negated, the file's z goes to y and its
  // y, negated, to z.
  EXPECT_EQ(positions, (std::vector<float>{0, 0, 0, -25, 0, 0, -25, 0, -25, 0, 0, -25}));
  // The limits are those of the mapped positions, so the file's largest x gives the smallest one
  // here.
  EXPECT_EQ(d.accessors[(size_t)p.attributes.at("POSITION")].minValues, (std::vector<double>{-25, 0, -25}));
  EXPECT_EQ(d.accessors[(size_t)p.attributes.at("POSITION")].maxValues, (std::vector<double>{0, 0, 0}));
  const std::vector<float> normals = Floats(d, p.attributes.at("NORMAL"));
  for (size_t v = 0; v < 4; ++v) EXPECT_EQ(normals[3 * v + 1], 1.0f);  // (0,0,1) maps to (0,1,0)
  // Texture coordinates pass through unchanged, with no flip of v.
  EXPECT_EQ(Floats(d, p.attributes.at("TEXCOORD_0")), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  // Every piece of the data buffer starts on a multiple of 4.
  for (const tinygltf::BufferView& view : d.bufferViews) EXPECT_EQ(view.byteOffset % 4, 0u);
  EXPECT_EQ(d.buffers[0].uri, "ship.bin");
  EXPECT_EQ(d.defaultScene, 0);
  EXPECT_EQ(d.scenes[0].nodes, (std::vector<int>{0}));
  EXPECT_EQ(d.extensionsUsed, (std::vector<std::string>{"OSTREL_flight_model"}));
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  EXPECT_TRUE(OstrelGltf_Validate(&d, message)) << message;
}

TEST(OptGltf, ModelWithoutMeshesIsARootAlone) {
  OptWriter w(2);
  w.SetRoots({});
  Conversion c = Convert(w.Build());
  ASSERT_TRUE(c.handle);
  const OstrelGltfDocument& d = c.doc();
  ASSERT_EQ(d.nodes.size(), 1u);
  EXPECT_EQ(d.nodes[0].name, "OPT_ship");
  EXPECT_TRUE(d.nodes[0].children.empty());
  // The root carries its role even when nothing hangs below it, which is why the extension is
  // listed as used for an empty model.
  EXPECT_EQ(Extension(d, 0), json::parse(R"({"role":"model"})"));
  ASSERT_EQ(d.materials.size(), 1u);
  EXPECT_EQ(d.materials[0].name, "Mat_Untextured");
  EXPECT_EQ(d.extensionsUsed, (std::vector<std::string>{"OSTREL_flight_model"}));
}

TEST(OptGltf, FlightExtensionCarriesTheSemantics) {
  OptWriter w(2);
  vantis_test::OptDescriptorSpec desc;
  desc.meshType = 7;
  desc.explosionFlags = 3;
  // The span is a size, so it changes axes but not sign: (1024, 2048, 3072) becomes [25, 75, 50],
  // while the centre with the same numbers becomes [-25, 75, -50].
  desc.span = {1024, 2048, 3072};
  desc.centre = {1024, 2048, 3072};
  desc.minimum = {-1024, -2048, -3072};
  desc.maximum = {1024, 2048, 4096};
  desc.targetId = 5;
  desc.target = {1024, 0, 0};
  vantis_test::OptGlowSpec glow;
  glow.core = 0x80FF4020u;  // alpha 128, red 255, green 64, blue 32
  glow.outer = 0xFF000000u;
  glow.size = {1024, 2048, 3072};
  glow.position = {0, 0, 1024};
  // The position mapping is a reflection: axes that are a rotation after
  // it are a left-handed set in the file.
  glow.look = {0, 0, -1};
  // Differs from the first glow in the disabled flag alone, so the two nodes show what that flag
  // changes.
  vantis_test::OptGlowSpec off = glow;
  off.disabled = 1;
  const Bytes file = QuadModel(
      {w.FullDescriptor(desc), w.RotationScale({1024, 0, 0}, {0, 0, 32768}, {0, 16384, 0}, {32768, 0, 0}),
       w.Hardpoint(1, {1024, 0, 0}), w.Hardpoint(1, {0, 1024, 0}), w.EngineGlow(glow), w.EngineGlow(off)},
      &w);
  Conversion c = Convert(file);
  ASSERT_TRUE(c.handle) << c.message;
  const OstrelGltfDocument& d = c.doc();
  // The root, the mesh's component, two hardpoints and two glows.
  ASSERT_EQ(d.nodes.size(), 6u);
  EXPECT_EQ(d.nodes[0].children, (std::vector<int>{1}));
  EXPECT_EQ(d.nodes[1].name, "Mesh00_Bridge");
  EXPECT_EQ(d.nodes[1].children, (std::vector<int>{2, 3, 4, 5}));
  const json component = Extension(d, 1);
  // Bounds are put in order again after the mapping: x is negated, so boundsMin takes -25 from the
  // file's maximum of 1024. The rotation axes are divided by 32768 instead of being scaled as
  // positions, so 16384 gives 0.5; the pivot is an ordinary position.
  const json expected = json::parse(R"({"role":"component","meshType":7,"explosionFlags":3,"targetId":5,
      "span":[25,75,50],"center":[-25,75,-50],"boundsMin":[-25,-75,-50],"boundsMax":[25,100,50],
      "target":[-25,0,-0],"rotation":{"pivot":[-25,0,-0],"rotationAxis":[-0,1,-0],"directionAxis":[-0,0,-0.5],"upAxis":[-1,0,-0]}})");
  EXPECT_EQ(component, expected) << component.dump();
  EXPECT_EQ(d.nodes[2].name, "hardpoint_1");
  // Hardpoints are named after their type, so two of type 1 share a name; glows are numbered
  // instead.
  EXPECT_EQ(d.nodes[3].name, "hardpoint_1");
  EXPECT_EQ(d.nodes[3].translation, (std::vector<double>{0, 0, -25}));
  EXPECT_EQ(Extension(d, 2), json::parse(R"({"role":"hardpoint","type":1})"));
  EXPECT_EQ(d.nodes[4].name, "engine_glow_0");
  EXPECT_EQ(d.nodes[5].name, "engine_glow_1");
  const json on = Extension(d, 4);
  EXPECT_EQ(on["enabled"], true);
  // A disabled glow still gets its node and its number, and only the flag tells them apart.
  EXPECT_EQ(Extension(d, 5)["enabled"], false);
  // Each channel is divided by 255 and rounded to six decimals: 64 / 255 gives 0.25098 and 128 /
  // 255 gives 0.501961. Alpha moves from the top byte to the last place.
  const double core[4] = {1, 0.25098, 0.12549, 0.501961};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(on["coreColor"][(size_t)i].get<double>(), core[i]);
  EXPECT_EQ(on["outerColor"], json::parse("[0,0,0,1]"));
  EXPECT_EQ(d.nodes[4].translation, (std::vector<double>{0, 25, 0}));
  // The size keeps its order, since it is measured along the node's own axes and the rotation
  // turns those into the glTF frame.
  EXPECT_EQ(d.nodes[4].scale, (std::vector<double>{25, 50, 75}));
  // The rotation turns the node's x, y and z axes onto the mapped right,
  // up and look axes: (-1,0,0), (0,0,-1) and (0,-1,0).
  float world[16];
  ASSERT_TRUE(OstrelGltf_NodeLocalTransform(&d, 4, world));
  // The matrix is stored by columns, so each row of this table is one node axis, turned and then
  // stretched by its scale.
  const float expected_columns[3][3] = {{-25, 0, 0}, {0, 0, -50}, {0, -75, 0}};  // scaled by 25, 50, 75
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(world[col * 4 + row], expected_columns[col][row], 1e-5);
}

TEST(OptGltf, MeshWithoutDescriptorOrTarget) {
  Conversion c = Convert(QuadModel());
  ASSERT_TRUE(c.handle);
  // Without a descriptor the type, flags and target id are zero, and the spatial fields are left
  // out instead of being written as zeros.
  EXPECT_EQ(Extension(c.doc(), 1),
            json::parse(R"({"role":"component","meshType":0,"explosionFlags":0,"targetId":0})"));
  OptWriter w(2);
  vantis_test::OptDescriptorSpec desc;
  // With only the type set, the descriptor still yields the box fields, but no target and no
  // rotation.
  desc.meshType = 1;
  Conversion untargeted = Convert(QuadModel({w.FullDescriptor(desc)}, &w));
  ASSERT_TRUE(untargeted.handle);
  const json j = Extension(untargeted.doc(), 1);
  EXPECT_TRUE(j.contains("span"));
  EXPECT_FALSE(j.contains("target"));
  EXPECT_FALSE(j.contains("rotation"));
}

// Alternatives (3, 7) in a document with three variants; another group
// switches between six textures.
TEST(OptGltf, VariantsMapAlternativesToMaterials) {
  // The longest switch sets the number of variants, up to four: 3 alternatives give 3 variants and
  // 6 give 4.
  for (int largest : {3, 6}) {
    SCOPED_TRACE(largest);
    OptWriter w(2);
    std::vector<int> textures;
    // The eight textures come first among the roots, so texture Ti gets material i and the
    // expected materials below can be read as texture numbers.
    for (int i = 0; i < 8; ++i) textures.push_back(w.Texture("T" + std::to_string(i), vantis_test::OptPalettedTexture(1, 1, {1}, Palette())));
    std::vector<int> many;
    for (int i = 0; i < largest; ++i) many.push_back(w.Reference("T" + std::to_string(i)));
    // Each switch or reference applies to the faces after it, so the three face nodes become three
    // primitives: one with two alternatives, one with many and one with a single texture.
    const int lod0 = w.Group("lod0", {w.Switch({w.Reference("T3"), w.Reference("T7")}),
                                      w.Faces(0, {Face({0, 1, 2})}), w.Switch(many), w.Faces(0, {Face({0, 2, 3})}),
                                      w.Reference("T1"), w.Faces(0, {Face({1, 2, 3})})});
    const int mesh = w.Group("hull", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w.Lod({1.0f}, {lod0})});
    textures.push_back(mesh);
    w.SetRoots(textures);
    Conversion c = Convert(w.Build());
    ASSERT_TRUE(c.handle) << c.message;
    const OstrelGltfDocument& d = c.doc();
    const int variants = largest > 4 ? 4 : largest;
    ASSERT_EQ(d.extensions.at("KHR_materials_variants").Get("variants").ArrayLen(), (size_t)variants);
    EXPECT_EQ(d.extensions.at("KHR_materials_variants").Get("variants").Get(variants - 1).Get("name").Get<std::string>(),
              "Variant" + std::to_string(variants - 1));
    EXPECT_EQ(d.extensionsUsed, (std::vector<std::string>{"OSTREL_flight_model", "KHR_materials_variants"}));
    const auto& prims = d.meshes[0].primitives;
    ASSERT_EQ(prims.size(), 3u);
    // Collects the material for each variant of a primitive, checking on the way that mapping m
    // names variant m.
    auto mapped = [&](size_t prim) {
      std::vector<int> materials;
      const tinygltf::Value& maps = prims[prim].extensions.at("KHR_materials_variants").Get("mappings");
      for (size_t m = 0; m < maps.ArrayLen(); ++m) {
        EXPECT_EQ(maps.Get((int)m).Get("variants").Get(0).Get<int>(), (int)m);
        materials.push_back(maps.Get((int)m).Get("material").Get<int>());
      }
      return materials;
    };
    EXPECT_EQ(prims[0].material, 3);
    // The first alternative serves variant 0 and the last one fills all variants beyond the list,
    // giving {3, 7, 7} or {3, 7, 7, 7}.
    std::vector<int> expected_first(variants, 7);
    expected_first[0] = 3;
    EXPECT_EQ(mapped(0), expected_first);
    std::vector<int> expected_many;
    // With six alternatives only the first four are mapped, because there are no variants for the
    // others.
    for (int v = 0; v < variants; ++v) expected_many.push_back(v);
    EXPECT_EQ(mapped(1), expected_many);
    EXPECT_EQ(prims[2].material, 1);
    // A primitive with one texture looks the same in every variant and so carries no mapping.
    EXPECT_EQ(prims[2].extensions.count("KHR_materials_variants"), 0u);
    char message[OSTREL_GLTF_MESSAGE_BYTES];
    EXPECT_TRUE(OstrelGltf_Validate(&d, message)) << message;
  }
}

// 21,846 triangles whose corners all differ by their texture coordinates:
// 65,538 vertices cannot be named by 16-bit indices.
TEST(OptGltf, MeshBeyondSixteenBitIndicesIsLeftOutWithAMessage) {
  // 21845 triangles make 65535 corners, which 16-bit indices can still name; one more triangle
  // makes 65538.
  for (int triangles : {21845, 21846}) {
    SCOPED_TRACE(triangles);
    OptWriter w(2);
    std::vector<vantis_test::OptVec2> uvs;
    std::vector<OptFace> faces;
    for (int t = 0; t < triangles; ++t) {
      OptFace f = Face({0, 1, 2});
      for (int c = 0; c < 3; ++c) {
        // Every corner gets a coordinate of its own, (t, c), which keeps corners from being merged
        // although all triangles share three positions.
        f.texCoord[c] = (int32_t)uvs.size();
        uvs.push_back({(float)t, (float)c});
      }
      faces.push_back(f);
    }
    const int big = w.Group("big", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), w.TexCoords(uvs),
                                    w.Hardpoint(2, {0, 0, 0}), w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, faces)})})});
    const int small = w.Group("small", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                        w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {Face({0, 1, 2})})})})});
    w.SetRoots({big, small});
    Conversion c = Convert(w.Build());
    ASSERT_TRUE(c.handle) << c.message;
    if (triangles == 21845) {
      EXPECT_EQ(c.doc().meshes.size(), 2u);
      // None of the corners were merged: 3 * 21845 vertices reach the first accessor.
      EXPECT_EQ(c.doc().accessors[0].count, 65535u);
      EXPECT_EQ(c.stderr_text, "");
    } else {
      ASSERT_EQ(c.doc().meshes.size(), 1u);
      // The second mesh keeps the number of its place in the file even though the first one is
      // gone.
      EXPECT_EQ(c.doc().meshes[0].name, "Mesh01_Default");
      EXPECT_EQ(c.doc().nodes.size(), 2u);  // its hardpoint is left out with it
      EXPECT_EQ(c.stderr_text, "opt2gltf: ship: mesh 0 has more than 65536 distinct corners; left out\n");
    }
  }
}

TEST(OptGltf, RepairsCanonicalNormalsAndReportsThem) {
  OptWriter w(2);
  // Vertex 0's normal is zero, vertex 1's opposes the face; vertex 3 is
  // used by both triangles of the quad and keeps its first normal.
  const int mesh = w.Group(
      "hull", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
               w.VertexNormals({{0, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 0.6f, 0.8f}}),
               w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {Face({0, 1, 2, 3}, {0, 0, 1}, {0, 1, 2, 3})})})})});
  w.SetRoots({mesh});
  Conversion c = Convert(w.Build());
  ASSERT_TRUE(c.handle);
  // Corner 0 belongs to both triangles of the quad, yet its repair is counted once.
  EXPECT_EQ(c.stderr_text, "opt2gltf: ship: repaired 1 zero + 1 face-opposed canonical normals\n");
  const tinygltf::Primitive& p = c.doc().meshes[0].primitives[0];
  const std::vector<float> n = Floats(c.doc(), p.attributes.at("NORMAL"));
  ASSERT_EQ(n.size(), 12u);
  // Corners 0 and 1 take the face normal, which maps to (0, 1, 0); the tilted normal (0, 0.6, 0.8)
  // is acceptable and is only mapped, to (0, 0.8, -0.6).
  const float expected[4][3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0.8f, -0.6f}};
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[3 * (size_t)v + (size_t)i], expected[v][i], 1e-6);

  // Without repair the zero normal stays zero and nothing is reported.
  OptGltfOptions plain{-1.0f, 0, 0, nullptr, 0};
  Conversion raw = Convert(w.Build(), &plain);
  EXPECT_EQ(raw.stderr_text, "");
  const std::vector<float> rn = Floats(raw.doc(), raw.doc().meshes[0].primitives[0].attributes.at("NORMAL"));
  // The y component of corner 0, which the repair above turned into 1.
  EXPECT_EQ(rn[1], 0.0f);
}

TEST(OptGltf, SmoothingUsesTheCornerNormalBuilder) {
  // Two quads folded 90 degrees along the y axis, with file normals that
  // point anywhere: the builder's normals replace them.
  OptWriter w(2);
  // The first quad lies in the plane z = 0 and the second in x = 0; they meet on the edge between
  // vertices 0 and 1.
  const int mesh = w.Group(
      "hull", {w.Vertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}}),
               w.VertexNormals({{5, 5, 5}}),
               w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {Face({0, 2, 3, 1}, {0, 0, 1}, {0, 0, 0, 0}),
                                                            Face({0, 1, 5, 4}, {1, 0, 0}, {0, 0, 0, 0})})})})});
  w.SetRoots({mesh});
  // One limit on each side of the 90-degree fold.
  for (float angle : {30.0f, 100.0f}) {
    SCOPED_TRACE(angle);
    OptGltfOptions options{angle, 1, 0, nullptr, 0};
    Conversion c = Convert(w.Build(), &options);
    ASSERT_TRUE(c.handle) << c.message;
    const tinygltf::Primitive& p = c.doc().meshes[0].primitives[0];
    const std::vector<float> n = Floats(c.doc(), p.attributes.at("NORMAL"));
    // Hard edge: each quad's four corners keep their face's mapped normal;
    // merged: the two shared corners each get one averaged normal.
    EXPECT_EQ(n.size() / 3, angle < 90 ? 8u : 6u);
    for (size_t v = 0; v < n.size() / 3; ++v) {
      const double length = std::sqrt(n[3 * v] * n[3 * v] + n[3 * v + 1] * n[3 * v + 1] + n[3 * v + 2] * n[3 * v + 2]);
      EXPECT_NEAR(length, 1.0, 1e-5);
    }
  }
  // A vertex index outside the vertex array leaves the mesh out when smoothing.
  OptWriter bad(2);
  // The second face names vertex 9 of an array of three.
  bad.SetRoots({bad.Group("hull", {bad.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                  bad.Lod({1.0f}, {bad.Group("lod0", {bad.Faces(0, {Face({0, 1, 2}), Face({0, 1, 9})})})})})});
  OptGltfOptions smooth{45.0f, 1, 0, nullptr, 0};
  Conversion refused = Convert(bad.Build(), &smooth);
  ASSERT_TRUE(refused.handle);
  EXPECT_TRUE(refused.doc().meshes.empty());
  // Without smoothing only the bad face is dropped.
  Conversion kept = Convert(bad.Build());
  ASSERT_EQ(kept.doc().meshes.size(), 1u);
  // The three indices of the one good triangle.
  EXPECT_EQ(kept.doc().accessors[(size_t)kept.doc().meshes[0].primitives[0].indices].count, 3u);
}

TEST(OptGltf, TrianglesAndNormalsFaceTheSideTheFaceNormalNames) {
  // One triangle and one quad in the z = 0 plane, each stated to face +z
  // (glTF +y), wound either way round, with and without smoothing: every
  // triangle's front (counter-clockwise in glTF's frame, the scene's front
  // once mapped back) and every normal face the stated side, not the
  // winding. Normals built from the winding alone once pointed the craft's
  // faces inward, and the sun lit them from behind; triangles kept in the
  // winding's order were culled on the near side of the craft and drawn on
  // the far one.
  const std::vector<std::vector<int32_t>> faces = {{0, 1, 2}, {0, 2, 1}, {0, 1, 3, 2}, {0, 2, 3, 1}};
  // In each pair of corner lists the first winds counter-clockwise seen from +z and the second
  // clockwise, so the stated normal agrees with the winding in one and opposes it in the other.
  for (const float smoothing : {45.0f, -1.0f})
    for (const std::vector<int32_t>& corners : faces) {
      SCOPED_TRACE(::testing::PrintToString(corners) + (smoothing < 0 ? " unsmoothed" : " smoothed"));
      OptWriter w(2);
      w.SetRoots({w.Group("hull", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                                   w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {Face(corners, {0, 0, 1})})})})})});
      OptGltfOptions options{smoothing, 1, 0, nullptr, 0};
      Conversion c = Convert(w.Build(), &options);
      ASSERT_TRUE(c.handle) << c.message;
      ASSERT_EQ(c.doc().meshes.size(), 1u);
      const tinygltf::Primitive& p = c.doc().meshes[0].primitives[0];
      const std::vector<float> n = Floats(c.doc(), p.attributes.at("NORMAL"));
      // One vertex for each corner: the two triangles of a quad share their common corners instead
      // of repeating them.
      ASSERT_EQ(n.size() / 3, corners.size());
      for (size_t v = 0; v < n.size() / 3; ++v) EXPECT_NEAR(n[3 * v + 1], 1.0f, 1e-5) << "vertex " << v;
      const std::vector<float> at = Floats(c.doc(), p.attributes.at("POSITION"));
      const std::vector<uint32_t> triangles = Indices(c.doc(), p.indices);
      // A face of n corners gives n - 2 triangles, so 3 indices for a triangle and 6 for a quad.
      ASSERT_EQ(triangles.size(), 3 * (corners.size() - 2));
      for (size_t t = 0; t < triangles.size(); t += 3) {
        const float* a = &at[3 * triangles[t]];
        const float* b = &at[3 * triangles[t + 1]];
        const float* e = &at[3 * triangles[t + 2]];
        // The y component of (b - a) x (e - a): the winding's normal along +y.
        const float up = (b[2] - a[2]) * (e[0] - a[0]) - (b[0] - a[0]) * (e[2] - a[2]);
        EXPECT_GT(up, 0.0f) << "triangle " << t / 3;
      }
    }
}

TEST(OptGltf, MeshWithoutLevelZeroFacesIsLeftOut) {
  OptWriter w(2);
  // Vertices and a hardpoint but no level of detail, so there are no faces to build a mesh from.
  const int empty = w.Group("empty", {w.Vertices({{0, 0, 0}}), w.Hardpoint(3, {0, 0, 0})});
  const int hull = w.Group("hull", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                    w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {Face({0, 1, 2})})})})});
  w.SetRoots({empty, hull});
  Conversion c = Convert(w.Build());
  ASSERT_TRUE(c.handle);
  ASSERT_EQ(c.doc().meshes.size(), 1u);
  EXPECT_EQ(c.doc().meshes[0].name, "Mesh01_Default");
  // The root and the hull; the hardpoint of the empty mesh is dropped along with it.
  EXPECT_EQ(c.doc().nodes.size(), 2u);
}

// ---- textures and materials -------------------------------------------------

TEST(OptGltfTextures, AlphaClassification) {
  struct Case {
    // The classes 0, 1 and 2 match the modes OPAQUE, MASK and BLEND of the material test below.
    // Ten partial values in a hundred still allow masking and eleven do not. An image that is
    // transparent throughout is blended, and one without values counts as opaque.
    int zeros, full, partial, klass;
  } cases[] = {
      {0, 100, 0, 0}, {100, 0, 0, 2}, {45, 45, 10, 1}, {45, 44, 11, 2}, {1, 99, 0, 1}, {0, 50, 50, 2}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes alpha;
    alpha.insert(alpha.end(), (size_t)c.zeros, 0);
    alpha.insert(alpha.end(), (size_t)c.full, 255);
    alpha.insert(alpha.end(), (size_t)c.partial, 128);
    EXPECT_EQ(OptGltf_ClassifyAlpha(alpha.data(), alpha.size()), c.klass) << c.zeros << "/" << c.full << "/" << c.partial;
  }
  // Without an array the count is not acted on, and the answer is opaque.
  EXPECT_EQ(OptGltf_ClassifyAlpha(nullptr, 5), 0);
}

// Textures with their alpha values, decoded and classified into materials.
Bytes TexturedModel(const std::vector<std::pair<std::string, Bytes>>& textures, int width = 10, int height = 10,
                    int version = 2) {
  OptWriter w(version);
  std::vector<int> roots;
  for (const auto& [name, alpha] : textures) {
    Bytes pixels((size_t)width * height);
    // Each pixel holds its own position as palette index, so a test can work out the colour of
    // pixel i from i alone. The default 10 x 10 size makes alpha counts read as percentages.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)i;
    const int t = w.Texture(name, vantis_test::OptPalettedTexture(width, height, pixels, Palette()));
    // An empty list means no alpha node at all, which is not the same as one that is too short.
    if (!alpha.empty()) w.AddChild(t, w.TextureAlpha(alpha));
    roots.push_back(t);
  }
  w.SetRoots(roots);
  return w.Build();
}

Bytes Alpha(int zeros, int full, int partial) {
  Bytes a;
  a.insert(a.end(), (size_t)zeros, 0);
  a.insert(a.end(), (size_t)full, 255);
  // Neither 0 nor 255, so it counts as a partial value.
  a.insert(a.end(), (size_t)partial, 77);
  return a;
}

TEST(OptGltfTextures, ImagesMaterialsAndAlphaModes) {
  Conversion c = Convert(TexturedModel({{"Opaque", {}}, {"Masked", Alpha(45, 45, 10)}, {"Glass", Alpha(0, 0, 100)},
                                        {"Short", Alpha(0, 50, 0)}}));
  ASSERT_TRUE(c.handle) << c.message;
  const OstrelGltfDocument& d = c.doc();
  ASSERT_EQ(d.images.size(), 4u);
  // One material for each texture in the same order, and Mat_Untextured after them for faces
  // without a texture.
  ASSERT_EQ(d.materials.size(), 5u);
  EXPECT_EQ(d.images[1].name, "Tex01");
  EXPECT_EQ(d.images[1].uri, "textures/ship_Tex01.png");
  EXPECT_EQ(d.images[1].mimeType, "image/png");
  EXPECT_EQ(d.textures[1].source, 1);
  EXPECT_EQ(d.textures[1].sampler, 0);
  EXPECT_EQ(d.samplers[0].magFilter, 9729);
  EXPECT_EQ(d.samplers[0].minFilter, 9987);
  EXPECT_EQ(d.samplers[0].wrapS, 10497);
  struct Expect {
    const char* mode;
    double cutoff;
  } modes[] = {{"OPAQUE", 0.5}, {"MASK", 0.5}, {"BLEND", 0.5}, {"OPAQUE", 0.5}};
  for (size_t m = 0; m < 4; ++m) {
    EXPECT_EQ(d.materials[m].name, "Mat_Tex0" + std::to_string(m));
    EXPECT_EQ(d.materials[m].alphaMode, modes[m].mode) << m;
    EXPECT_EQ(d.materials[m].pbrMetallicRoughness.baseColorTexture.index, (int)m);
    EXPECT_EQ(d.materials[m].pbrMetallicRoughness.metallicFactor, 0.0);
    EXPECT_EQ(d.materials[m].pbrMetallicRoughness.roughnessFactor, 1.0);
    // Holds for the masked and blended materials as well: transparency does not switch off
    // culling.
    EXPECT_FALSE(d.materials[m].doubleSided);
  }
  EXPECT_EQ(d.materials[4].name, "Mat_Untextured");
  EXPECT_EQ(d.materials[4].pbrMetallicRoughness.baseColorFactor, (std::vector<double>{0.6, 0.6, 0.6, 1.0}));

  // Pixel i has palette index i; entry i of shade 15 is i * 257 in 5-6-5.
  OstrelGltfImageView view{};
  ASSERT_TRUE(OptGltf_ImageView(c.handle.get(), 1, &view));
  ASSERT_EQ(view.width, 10);
  // 37 * 257 = 9509 splits into red 4, green 41 and blue 5. Widened to 8 bits these are 4 * 8 + 1
  // = 33, 41 * 4 + 2 = 166 and 5 * 8 + 1 = 41. The added high bits make a full channel 255: 31 * 8
  // + 7.
  const uint16_t colour = 37 * 257;
  const int r5 = colour >> 11, g6 = (colour >> 5) & 63, b5 = colour & 31;
  EXPECT_EQ(view.pixels[37 * 4 + 0], r5 * 8 + r5 / 4);
  EXPECT_EQ(view.pixels[37 * 4 + 1], g6 * 4 + g6 / 16);
  EXPECT_EQ(view.pixels[37 * 4 + 2], b5 * 8 + b5 / 4);
  EXPECT_EQ(view.pixels[37 * 4 + 3], 0);  // 45 zeros, then 45 full values
  // Pixel 50 falls in the run of full values, which covers 45 to 89.
  EXPECT_EQ(view.pixels[50 * 4 + 3], 255);
  // "Short" has 50 alpha values for 100 pixels: the rest read 255.
  ASSERT_TRUE(OptGltf_ImageView(c.handle.get(), 3, &view));
  EXPECT_EQ(view.pixels[99 * 4 + 3], 255);
  // There are four images, so index 4 is the first one past the end.
  EXPECT_FALSE(OptGltf_ImageView(c.handle.get(), 4, &view));
  EXPECT_FALSE(OptGltf_ImageView(c.handle.get(), -1, &view));
}

TEST(OptGltfTextures, StoredPixelsShorterThanTheImageLeaveItMissing) {
  // Chained textures whose data-size word covers less than width x height:
  // 3 bytes for 4 x 4, and one byte for the largest side decoded. Neither is
  // decoded (the second would be 256 MB of pixels the file never held), nor
  // is a side beyond the largest decoded; a chain that covers its image
  // still is. The model is built all the same, and one warning names the
  // texture and what is wrong with it.
  struct Case {
    int32_t width, height;
    // A complete chain for 4 x 4 is 16 + 4 + 1 = 21 bytes, one for each pixel of each level. The
    // 8193 x 1 image also stores enough for its full size, so its side alone is the reason it is
    // refused.
    std::vector<uint8_t> stored;
    const char* damage;  // null: decoded, no warning
  } cases[] = {
      {4, 4, {200, 6, 7}, "it declares 4x4 pixels but stores 3 bytes"},
      {8192, 8192, {200}, "it declares 8192x8192 pixels but stores 1 byte"},
      {8193, 1, std::vector<uint8_t>(8193 + 4096 + 1, 200),
       "it declares 8193x1 pixels, more than the 8192 a side that are decoded"},
      {4, 4, std::vector<uint8_t>(16 + 4 + 1, 200), nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    OptWriter w(2);
    w.SetRoots(
        {w.Texture("Short", vantis_test::OptPalettedTexture(k.width, k.height, k.stored, Palette(), true))});
    const std::vector<uint8_t> file = w.Build();
    // The log and the allocation watch start after the file is built, so the writer's own memory
    // does not count.
    vantis_test::LogCapture log;
    vantis_test::AllocationWatch watch;
    Conversion c = Convert(file);
    if (watch.Measures()) {
      // One megabyte leaves ample room for this small model, while decoding 8192 x 8192 at four
      // bytes a pixel would take 256 MB.
      EXPECT_LT(watch.Largest(), 1u << 20);
    }
    ASSERT_TRUE(c.handle);
    // A damaged texture keeps its entry in the image list, marked by its name, though it has no
    // pixels to view.
    ASSERT_EQ(c.doc().images.size(), 1u);
    OstrelGltfImageView view{};
    EXPECT_EQ(OptGltf_ImageView(c.handle.get(), 0, &view), !k.damage);
    EXPECT_EQ(c.doc().images[0].name, k.damage ? "Tex00 (missing pixels)" : "Tex00");
    if (!k.damage) {
      // The last pixel of the 4 x 4 image: red 25 widens to 25 * 8 + 25 / 4 = 206.
      EXPECT_EQ(view.pixels[15 * 4], 206) << "index 200: 0xC8C8, red 25";
      EXPECT_EQ(log.Count("ostrel.opt"), 0);
    } else {
      EXPECT_EQ(log.Count("ostrel.opt"), 1);
      EXPECT_TRUE(log.Contains(std::string("ostrel.opt: ship: texture 'Short' (Tex00): ") + k.damage +
                               "; it is left out"));
    }
  }
  // Several damaged textures: still one line for the model, naming the first.
  OptWriter w(2);
  w.SetRoots({w.Texture("Wide", vantis_test::OptPalettedTexture(64, 64, {1}, Palette(), true)),
              w.Texture("Tall", vantis_test::OptPalettedTexture(32, 32, {2}, Palette(), true))});
  vantis_test::LogCapture log;
  Conversion c = Convert(w.Build());
  ASSERT_TRUE(c.handle);
  EXPECT_EQ(log.Count("ostrel.opt"), 1);
  EXPECT_TRUE(log.Contains("ostrel.opt: ship: texture 'Wide' (Tex00): it declares 64x64 pixels but stores 1 byte; "
                           "it and 1 more damaged textures are left out"));
}

TEST(OptGltfTextures, TextureWithoutPixelsIsAMissingImage) {
  OptWriter w(2);
  // The faces refer to a name that no texture in the file has. The reference still creates an
  // image entry, without a uri.
  w.SetRoots({w.Group("hull", {w.Lod({1.0f}, {w.Group("lod0", {w.Reference("Nowhere")})})})});
  Conversion c = Convert(w.Build());
  ASSERT_TRUE(c.handle);
  ASSERT_EQ(c.doc().images.size(), 1u);
  EXPECT_EQ(c.doc().images[0].name, "Tex00 (missing pixels)");
  EXPECT_TRUE(c.doc().images[0].uri.empty());
  OstrelGltfImageView view{};
  EXPECT_FALSE(OptGltf_ImageView(c.handle.get(), 0, &view));
}

TEST(OptGltfTextures, AlphaOverrides) {
  // Materials 0 to 3 in this order start as OPAQUE, BLEND, MASK and BLEND, which is what the
  // overrides below have to change.
  const Bytes file = TexturedModel({{"Hull", {}}, {"Canopy", Alpha(0, 0, 100)}, {"Grille", Alpha(45, 45, 10)},
                                    {"Window", Alpha(0, 0, 100)}});
  struct Case {
    const char* name;
    // Each record holds a name, a mode (0 opaque, 1 mask, 2 blend) and a cutoff from 0 to 1. Names
    // are matched without regard to case, either as the texture's own name or as its Tex number.
    // Two records for the same texture are refused, whether they repeat one name or use both
    // forms.
    std::vector<OstrelOptAlphaOverride> overrides;
    const char* message;   // empty: success
    const char* mode3;     // material 3's alpha mode on success
    double cutoff3;
    const char* mode1;
  } cases[] = {
      {"by Tex form in lower case", {{"tex03", 1, 0.25f}}, "", "MASK", 0.25, "BLEND"},
      {"by name", {{"CANOPY", 0, 0.0f}}, "", "BLEND", 0.5, "OPAQUE"},
      {"blend", {{"Grille", 2, 0.0f}}, "", "BLEND", 0.5, "BLEND"},
      {"needs alpha values", {{"Hull", 2, 0.5f}}, "invalid alpha override for texture 'Hull'", "", 0, ""},
      {"mode 3", {{"Hull", 3, 0.5f}}, "invalid alpha override 0", "", 0, ""},
      {"empty name", {{"Hull", 0, 0.5f}, {"", 0, 0.5f}}, "invalid alpha override 1", "", 0, ""},
      {"value 1.5", {{"Hull", 1, 1.5f}}, "invalid alpha override 0", "", 0, ""},
      {"duplicate", {{"window", 1, 0.5f}, {"WINDOW", 2, 0.5f}}, "duplicate alpha override 'WINDOW'", "", 0, ""},
      {"both forms", {{"Window", 1, 0.5f}, {"Tex03", 2, 0.5f}}, "multiple alpha overrides resolve to texture 'Window'", "",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptGltfOptions options{-1.0f, 1, 0, c.overrides.data(), c.overrides.size()};
    Conversion conv = Convert(file, &options);
    // A refused override fails the whole conversion, so there is no document to look at and the
    // remaining columns do not apply.
    if (c.message[0]) {
      EXPECT_FALSE(conv.handle);
      EXPECT_EQ(conv.message, c.message);
      continue;
    }
    ASSERT_TRUE(conv.handle) << conv.message;
    const OstrelGltfDocument& d = conv.doc();
    const std::string mode3 = d.materials[3].alphaMode;
    const std::string mode1 = d.materials[1].alphaMode;
    // This case changes material 2, which has no column in the table.
    if (std::string(c.name) == "blend") {
      EXPECT_EQ(d.materials[2].alphaMode, "BLEND");
      continue;
    }
    EXPECT_EQ(mode3, c.mode3);
    // The cutoff is taken over for MASK, here 0.25, and stays at 0.5 when the material was not
    // overridden.
    EXPECT_EQ(d.materials[3].alphaCutoff, c.cutoff3);
    EXPECT_EQ(mode1, c.mode1);
  }
  // A count of 2 with a null pointer is refused before any record is read.
  OptGltfOptions no_records{-1.0f, 1, 0, nullptr, 2};
  Conversion none = Convert(file, &no_records);
  EXPECT_EQ(none.message, "alpha override count has no records");

  vantis_test::LogCapture log;
  const OstrelOptAlphaOverride unused[] = {{"Nothing", 1, 0.5f}};
  OptGltfOptions options{-1.0f, 1, 0, unused, 1};
  Conversion conv = Convert(file, &options);
  // An override whose name matches no texture is not an error; the model is built and the log
  // names the override.
  ASSERT_TRUE(conv.handle);
  EXPECT_TRUE(log.Contains("ostrel.opt: ship: unused alpha override 'Nothing'"));
}

TEST(OptGltfTextures, EmissiveImages) {
  // Shade 15 and 8 equal for index 200 (self-lit), differing for others;
  // shades 0-6 equal for index 201 (classically lit in version 5 files).
  const Bytes palette = vantis_test::OptColourPalette([](int level, int index) {
    // Pure red at every level, so shading never darkens it and its texels count as self-lit.
    if (index == 200) return 0xF800;
    // Green on the dark levels and blue above them, so the colour found in the image tells which
    // level it was taken from.
    if (index == 201) return level <= 6 ? 0x07E0 : 0x001F;
    // Red grows with the level, 16 at level 8 and 30 at level 15, so these texels are not
    // self-lit; 30 still fits the 5-bit channel.
    return (level * 2) << 11;
  });
  auto model = [&](int version, const std::string& name, Bytes pixels) {
    OptWriter w(version);
    w.SetRoots({w.Texture(name, vantis_test::OptPalettedTexture(2, 2, pixels, palette))});
    return w.Build();
  };
  OptGltfOptions emissive{-1.0f, 1, 1, nullptr, 0};
  Conversion v2 = Convert(model(2, "Lights", {200, 1, 200, 2}), &emissive);
  ASSERT_TRUE(v2.handle);
  const OstrelGltfDocument& d = v2.doc();
  // The emissive image follows the base image and has a texture of its own, which the material
  // names beside its base colour.
  ASSERT_EQ(d.images.size(), 2u);
  EXPECT_EQ(d.images[1].name, "Tex00_emissive");
  EXPECT_EQ(d.images[1].uri, "textures/ship_Tex00_emissive.png");
  EXPECT_EQ(d.textures[1].source, 1);
  EXPECT_EQ(d.materials[0].emissiveTexture.index, 1);
  EXPECT_EQ(d.materials[0].emissiveFactor, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(d.materials[0].extras.Get("ostrelEmissiveMode").Get<std::string>(), "legacy_srgb_srcalpha");
  OstrelGltfImageView view{};
  ASSERT_TRUE(OptGltf_ImageView(v2.handle.get(), 1, &view));
  // The two texels of index 200 are opaque red, and the others are cleared to zero, alpha
  // included.
  const uint8_t expected[16] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(view.pixels, view.pixels + 16), Bytes(expected, expected + 16));

  // Without the switch, or without a self-lit texel: no emissive image.
  EXPECT_EQ(Convert(model(2, "Lights", {200, 1, 200, 2})).doc().images.size(), 1u);
  EXPECT_EQ(Convert(model(2, "Dark", {1, 2, 3, 4}), &emissive).doc().images.size(), 1u);
  // Version 5: the classic test, colours from shade 10; "_" names never glow.
  Conversion v5 = Convert(model(5, "Panel", {201, 0, 0, 0}), &emissive);
  ASSERT_EQ(v5.doc().images.size(), 2u);
  ASSERT_TRUE(OptGltf_ImageView(v5.handle.get(), 1, &view));
  EXPECT_EQ(view.pixels[2], 255);  // shade 10 of index 201 is pure blue
  EXPECT_EQ(Convert(model(5, "_Panel", {201, 0, 0, 0}), &emissive).doc().images.size(), 1u);
}

// ---- files -------------------------------------------------------------------

TEST(OptGltfFiles, WritesALoadableGltfThatRoundTrips) {
  vantis_test::TempDir dir;
  OptWriter w(2);
  const Bytes file = QuadModel({w.Hardpoint(1, {1, 2, 3})}, &w);
  ModelPtr model = Parse(file);
  ASSERT_TRUE(model);
  // Neither folder exists yet, so the converter has to create both.
  const std::string folder = dir.Path("out/models");
  // The converter prints its summary to stdout; it is captured so that it can be compared and
  // stays out of the test log.
  testing::internal::CaptureStdout();
  ASSERT_EQ(opt2gltf_convert(model.get(), folder.c_str(), "ship", -1.0f, 1, 0), 1);
  const std::string summary = testing::internal::GetCapturedStdout();
  // The size adds up four vertices of positions (4 * 12 = 48), normals (48) and texture
  // coordinates (4 * 8 = 32), and six 16-bit indices (12): 140 bytes.
  EXPECT_EQ(summary, "ship -> " + folder + "/ship.gltf\n  meshes=1 primitives=1 vertices=(per-mesh) variants=0\n"
                     "  textures=0 materials=1 bin=" +
                         std::to_string(48 + 48 + 32 + 12) + " bytes\n");
  EXPECT_TRUE(vantis_test::HostPathExists(folder + "/ship.bin"));

  // The library reads the file with its own file access.
  tinygltf::TinyGLTF loader;
  tinygltf::Model loaded;
  std::string err, warn;
  ASSERT_TRUE(loader.LoadASCIIFromFile(&loaded, &err, &warn, folder + "/ship.gltf")) << err;
  OstrelGltfDocument ours;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  ASSERT_TRUE(OstrelGltf_ParseFile((folder + "/ship.gltf").c_str(), &ours, message)) << message;
  Conversion c = Convert(file);
  // The written file, read once by tinygltf alone and once by the project's parser, must agree
  // with the conversion in memory down to the bytes of the buffer.
  for (const OstrelGltfDocument* d : {&loaded, &ours}) {
    ASSERT_EQ(d->meshes.size(), 1u);
    const int position = d->meshes[0].primitives[0].attributes.at("POSITION");
    EXPECT_EQ(d->accessors[(size_t)position].count, 4u);
    EXPECT_EQ(d->accessors[(size_t)position].minValues, c.doc().accessors[0].minValues);
    EXPECT_EQ(d->accessors[(size_t)position].maxValues, c.doc().accessors[0].maxValues);
    EXPECT_EQ(d->buffers[0].data, c.doc().buffers[0].data);
    ASSERT_EQ(d->materials.size(), c.doc().materials.size());
    EXPECT_EQ(d->materials[0].name, "Mat_Untextured");
    EXPECT_EQ(d->nodes.size(), 3u);
    // Compared as text, so the order of the keys and the absence of spaces count too.
    EXPECT_EQ(OstrelGltf_ExtensionJson(d->nodes[2].extensions, "OSTREL_flight_model"),
              R"({"role":"hardpoint","type":1})");
  }
}

TEST(OptGltfFiles, TexturesBecomePngFilesAndMissingOnesGrey) {
  vantis_test::TempDir dir;
  OptWriter w(2);
  // The first face uses a texture the file holds and the second a name it lacks, so the model has
  // one image with pixels and one without.
  const int lod0 = w.Group("lod0", {w.Reference("Hull"), w.Faces(0, {Face({0, 1, 2})}), w.Reference("Gone"),
                                    w.Faces(0, {Face({0, 2, 3})})});
  const int hull = w.Group("hull", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w.Lod({1.0f}, {lod0})});
  const int texture = w.Texture("Hull", vantis_test::OptPalettedTexture(4, 2, Bytes(8, 3), Palette()));
  w.SetRoots({texture, hull});
  ModelPtr model = Parse(w.Build());
  ASSERT_TRUE(model);
  testing::internal::CaptureStdout();
  // A texture without pixels does not make the conversion fail.
  ASSERT_EQ(opt2gltf_convert(model.get(), dir.path().c_str(), "craft", -1.0f, 1, 0), 1);
  testing::internal::GetCapturedStdout();
  std::string png;
  ASSERT_TRUE(vantis_test::ReadHostFile(dir.Path("textures/craft_Tex00.png"), &png));
  // A PNG signature has these three letters after its first byte.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // In memory a missing texture has no uri; on disk it gets a file, and the glTF names that file
  // like any other.
  ASSERT_TRUE(vantis_test::ReadHostFile(dir.Path("textures/craft_Tex01.png"), &png));
  tinygltf::TinyGLTF loader;
  tinygltf::Model loaded;
  std::string err, warn;
  ASSERT_TRUE(loader.LoadASCIIFromFile(&loaded, &err, &warn, dir.Path("craft.gltf"))) << err;
  ASSERT_EQ(loaded.images.size(), 2u);
  EXPECT_EQ(loaded.images[0].uri, "textures/craft_Tex00.png");
  EXPECT_EQ(loaded.images[1].uri, "textures/craft_Tex01.png");
}

TEST(OptGltfFiles, RefusesNamesThatLeaveTheFolder) {
  vantis_test::TempDir dir;
  ModelPtr model = Parse(QuadModel());
  const std::string folder = dir.Path("out");
  // Created beforehand, so that a refusal is due to the name and the folder is already part of the
  // snapshot.
  ASSERT_TRUE(vantis_test::MakeHostDirectory(folder));
  // Taken of the parent folder, because "../ship" would put its files beside "out" and not inside
  // it.
  const vantis_test::TreeSnapshot before = vantis_test::SnapshotTree(dir.path());
  // Both kinds of slash, the parent folder, a drive prefix and an empty name are each refused,
  // whatever platform the test runs on.
  for (const char* name : {"../ship", "a/b", "a\\b", "..", "C:ship", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(opt2gltf_convert(model.get(), folder.c_str(), name, -1.0f, 1, 0), 0);
  }
  // The refusal has to come before any output: no file or folder may be left behind by any of
  // these names.
  EXPECT_EQ(vantis_test::SnapshotTree(dir.path()).listing, before.listing);
  // A folder that is a file.
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("plain"), "x"));
  EXPECT_EQ(opt2gltf_convert(model.get(), dir.Path("plain").c_str(), "ship", -1.0f, 1, 0), 0);
}

}  // namespace
