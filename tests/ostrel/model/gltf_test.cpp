/*
 * Checks the glTF document layer: validation, writing as GLB or text, parsing from memory or from
 * a file, accessor reads and node transforms. Each test starts from the document made by
 * Triangle(), which passes validation, and changes only what it needs, so a failure can be traced
 * to that change. Parsing from memory accepts only data carried in the GLB itself, while parsing
 * from a file may also follow buffer URIs that stay within the model's folder. Failing calls
 * report through a message buffer of OSTREL_GLTF_MESSAGE_BYTES.
 */
#include "ostrel/model/gltf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Appends the floats in the host's byte order. glTF buffers are little-endian, so the fixture
// needs a little-endian host.
void PutFloats(std::vector<unsigned char>* data, std::initializer_list<float> values) {
  for (float v : values) {
    unsigned char bytes[4];
    std::memcpy(bytes, &v, 4);
    data->insert(data->end(), bytes, bytes + 4);
  }
}

// One triangle: positions (3 x VEC3 float), u16 indices, a material, a node
// with a child, one scene.
OstrelGltfDocument Triangle() {
  // Later tests depend on this layout: positions at bytes 0-35, indices at 36-41, padding at
  // 42-43, accessor 0 for positions and accessor 1 for indices. Changing it shifts the offsets
  // they use.
  OstrelGltfDocument d;
  d.asset.version = "2.0";
  tinygltf::Buffer buffer;
  PutFloats(&buffer.data, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Each index is written as its low byte followed by a zero high byte.
  for (uint16_t i : {0, 1, 2}) buffer.data.insert(buffer.data.end(), {(unsigned char)i, 0});
  // Two bytes of padding bring the buffer from 42 to 44, a multiple of four.
  buffer.data.insert(buffer.data.end(), {0, 0});
  d.buffers.push_back(buffer);
  tinygltf::BufferView positions, indices;
  positions.buffer = 0, positions.byteOffset = 0, positions.byteLength = 36;
  indices.buffer = 0, indices.byteOffset = 36, indices.byteLength = 6;
  d.bufferViews = {positions, indices};
  tinygltf::Accessor p, i;
  p.bufferView = 0, p.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT, p.type = TINYGLTF_TYPE_VEC3, p.count = 3;
  i.bufferView = 1, i.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, i.type = TINYGLTF_TYPE_SCALAR, i.count = 3;
  d.accessors = {p, i};
  tinygltf::Material material;
  material.name = "M";
  d.materials.push_back(material);
  tinygltf::Primitive prim;
  prim.attributes["POSITION"] = 0;
  prim.indices = 1;
  prim.material = 0;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.primitives.push_back(prim);
  d.meshes.push_back(mesh);
  tinygltf::Node root, child;
  root.name = "root";
  // The parent only moves while the child rotates and scales, so a world transform multiplied in
  // the wrong order would give a different result.
  root.translation = {10, 0, 0};
  root.children = {1};
  child.name = "child";
  child.mesh = 0;
  child.rotation = {0, 0, 0.70710678, 0.70710678};  // 90 degrees about z
  child.scale = {2, 2, 2};
  d.nodes = {root, child};
  tinygltf::Scene scene;
  scene.nodes = {0};
  d.scenes.push_back(scene);
  d.defaultScene = 0;
  // The flags value is the largest 32-bit unsigned number and would not survive a trip through a
  // signed 32-bit integer. EXPECT is used because gtest's ASSERT macros cannot appear in a
  // function that returns a value.
  EXPECT_TRUE(OstrelGltf_SetExtension(&d.nodes[1].extensions, "OSTREL_flight_model",
                                      R"({"role":"component","meshType":7,"flags":4294967295,"size":[0.5,-0]})"));
  return d;
}

std::vector<uint8_t> Glb(const OstrelGltfDocument& d) {
  std::vector<uint8_t> glb;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  EXPECT_TRUE(OstrelGltf_WriteGlb(&d, &glb, message)) << message;
  return glb;
}

TEST(Gltf, GlbRoundTrip) {
  const OstrelGltfDocument d = Triangle();
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  ASSERT_TRUE(OstrelGltf_Validate(&d, message)) << message;
  const std::vector<uint8_t> glb = Glb(d);
  // The smallest size with both chunks: a 12-byte file header and two 8-byte chunk headers.
  ASSERT_GE(glb.size(), 28u);
  EXPECT_EQ(std::memcmp(glb.data(), "glTF", 4), 0);
  EXPECT_EQ(glb.size() % 4, 0u);
  OstrelGltfDocument back;
  ASSERT_TRUE(OstrelGltf_ParseMemory(glb.data(), glb.size(), &back, message)) << message;
  EXPECT_EQ(back.buffers[0].data, d.buffers[0].data);
  // Data from the binary chunk belongs to a buffer without a URI.
  EXPECT_TRUE(back.buffers[0].uri.empty());
  ASSERT_EQ(back.nodes.size(), 2u);
  EXPECT_EQ(back.nodes[1].name, "child");
  // Both sides are compared as parsed JSON, so key order and number spelling do not matter; the -0
  // that went in equals the 0 expected here.
  EXPECT_EQ(json::parse(OstrelGltf_ExtensionJson(back.nodes[1].extensions, "OSTREL_flight_model")),
            json::parse(R"({"role":"component","meshType":7,"flags":4294967295,"size":[0.5,0]})"));
  // Asking for an extension the node lacks gives an empty string.
  EXPECT_EQ(OstrelGltf_ExtensionJson(back.nodes[0].extensions, "OSTREL_flight_model"), "");
  EXPECT_EQ(back.defaultScene, 0);
}

// Parsing from memory has no folder to resolve against, so it refuses a buffer with an external
// URI, and it refuses data URIs too, although the file parser accepts them.
TEST(Gltf, MemoryRoadRefuses) {
  const std::string external =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"model.bin"}]})";
  const std::string data_uri =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":1,"uri":"data:application/octet-stream;base64,AA=="}]})";
  std::vector<uint8_t> no_json = Glb(Triangle());
  // Byte 16 follows the 12-byte header and the chunk's 4-byte length.
  no_json[16] = 'X';  // the first chunk's type
  std::vector<uint8_t> short_bin = Glb(Triangle());
  // The lengths recorded in the file stay as they were, so the data now ends before the point they
  // promise.
  short_bin.resize(short_bin.size() - 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // prefix
  } cases[] = {
      {"external buffer", std::vector<uint8_t>(external.begin(), external.end()), "buffer 0 refers to external data"},
      {"data-URI buffer", std::vector<uint8_t>(data_uri.begin(), data_uri.end()), "buffer 0 refers to data-URI data"},
      {"GLB without JSON chunk", no_json, "GLB has no JSON chunk"},
      {"not JSON", {'{', 'x'}, "glTF JSON does not parse"},
      {"empty", {}, "invalid glTF input"},
      {"GLB cut short", short_bin, "glTF parse failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts filled so that the empty node list below proves a failed parse clears it.
    OstrelGltfDocument d = Triangle();
    char message[OSTREL_GLTF_MESSAGE_BYTES] = "";
    EXPECT_FALSE(OstrelGltf_ParseMemory(c.bytes.data(), c.bytes.size(), &d, message));
    // rfind with position 0 matches only at the start, which makes this a prefix test; the parse
    // failure row leaves the rest of the text open.
    EXPECT_EQ(std::string(message).rfind(c.message, 0), 0u) << message;
    EXPECT_TRUE(d.nodes.empty());
  }
}

// Each row breaks one rule. The figures follow the layout of Triangle(): a view of 9 bytes from
// offset 36 ends at 45, past the 44-byte buffer; four positions need 48 bytes of a 36-byte view;
// byte 40 is the low byte of the third index, and 3 is one past the last vertex.
TEST(Gltf, ValidationNamesTheFirstFault) {
  struct Case {
    const char* name;
    std::function<void(OstrelGltfDocument&)> damage;
    const char* message;
  } cases[] = {
      {"view past its buffer", [](OstrelGltfDocument& d) { d.bufferViews[1].byteLength = 9; },
       "buffer view 1 leaves its buffer"},
      {"view without buffer", [](OstrelGltfDocument& d) { d.bufferViews[0].buffer = 3; }, "buffer view 0 names no buffer"},
      {"odd stride", [](OstrelGltfDocument& d) { d.bufferViews[0].byteStride = 6; }, "buffer view 0 has stride 6"},
      {"accessor past its view", [](OstrelGltfDocument& d) { d.accessors[0].count = 4; },
       "accessor 0 leaves its buffer view"},
      {"unknown type", [](OstrelGltfDocument& d) { d.accessors[1].type = 77; }, "accessor 1 has an unknown type"},
      {"index past the vertices", [](OstrelGltfDocument& d) { d.buffers[0].data[40] = 3; },
       "mesh 0 primitive 0 index 2 is out of range"},
      {"float indices",
       [](OstrelGltfDocument& d) { d.meshes[0].primitives[0].indices = 0; },
       "mesh 0 primitive 0 has indices that are not unsigned scalars"},
      {"missing material", [](OstrelGltfDocument& d) { d.meshes[0].primitives[0].material = 1; },
       "mesh 0 primitive 0 names no material"},
      {"missing texture", [](OstrelGltfDocument& d) { d.materials[0].emissiveTexture.index = 0; },
       "material 0 names no texture"},
      {"texture without image",
       [](OstrelGltfDocument& d) {
         // The texture exists but the document has no images, so source 2 points nowhere.
         d.textures.resize(1);
         d.textures[0].source = 2;
       },
       "texture 0 names no image"},
      {"child twice",
       [](OstrelGltfDocument& d) {
         // Node 1 is already a child of node 0, and a node may have only one parent.
         d.nodes.resize(3);
         d.nodes[2].children = {1};
       },
       "node 2 has a bad child 1"},
      {"cycle",
       [](OstrelGltfDocument& d) {
         // The result is 0 -> 1 -> 0. Each node has exactly one parent, so the single-parent rule
         // is satisfied and only the cycle check can catch it.
         d.nodes[0].children.clear();
         d.nodes[1].children = {0};
         d.nodes[0].children = {1};
       },
       "node 0 lies on a cycle"},
      {"self child", [](OstrelGltfDocument& d) { d.nodes[1].children = {1}; }, "node 1 has a bad child 1"},
      {"node mesh", [](OstrelGltfDocument& d) { d.nodes[0].mesh = 5; }, "node 0 names no mesh"},
      {"scene node", [](OstrelGltfDocument& d) { d.scenes[0].nodes = {9}; }, "scene 0 names no node 9"},
      {"default scene", [](OstrelGltfDocument& d) { d.defaultScene = 1; }, "the default scene does not exist"},
      {"variant mapping",
       [](OstrelGltfDocument& d) {
         // Material 0 exists, but the document declares no variants, so variant 0 is the part that
         // fails.
         OstrelGltf_SetExtension(&d.meshes[0].primitives[0].extensions, "KHR_materials_variants",
                                 R"({"mappings":[{"material":0,"variants":[0]}]})");
       },
       "mesh 0 primitive 0 variant mapping names no variant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelGltfDocument d = Triangle();
    c.damage(d);
    char message[OSTREL_GLTF_MESSAGE_BYTES] = "";
    EXPECT_FALSE(OstrelGltf_Validate(&d, message));
    // The whole message must match, so the damage must not trip an earlier check first.
    EXPECT_STREQ(message, c.message);
  }
}

TEST(Gltf, AccessorReadsAndTransforms) {
  OstrelGltfDocument d = Triangle();
  float v[3];
  ASSERT_TRUE(OstrelGltf_AccessorReadFloat(&d, 0, 1, v, 3));
  EXPECT_EQ(v[0], 1.0f);
  // The accessor has three elements, so element 3 is one past the end.
  EXPECT_FALSE(OstrelGltf_AccessorReadFloat(&d, 0, 3, v, 3));
  // Accessor 2 does not exist yet; it is added further down.
  EXPECT_FALSE(OstrelGltf_AccessorReadFloat(&d, 2, 0, v, 3));
  uint32_t index = 9;
  ASSERT_TRUE(OstrelGltf_AccessorReadIndex(&d, 1, 2, &index));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(OstrelGltf_AccessorReadIndex(&d, 0, 0, &index));  // not a scalar

  // Normalized bytes with a stride of 4: every second byte pair.
  d.buffers[0].data.insert(d.buffers[0].data.end(), {255, 0, 9, 9, 51, 102, 9, 9});
  tinygltf::BufferView view;
  // Offset 44 is the buffer's length before the insertion above. Each element is two bytes wide,
  // and the stride of 4 steps over the two 9s after it.
  view.buffer = 0, view.byteOffset = 44, view.byteLength = 8, view.byteStride = 4;
  d.bufferViews.push_back(view);
  tinygltf::Accessor a;
  a.bufferView = 2, a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, a.type = TINYGLTF_TYPE_VEC2;
  a.count = 2, a.normalized = true;
  d.accessors.push_back(a);
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  ASSERT_TRUE(OstrelGltf_Validate(&d, message)) << message;
  ASSERT_TRUE(OstrelGltf_AccessorReadFloat(&d, 2, 1, v, 2));
  // Element 1 starts at 44 + 4 and holds 51 and 102; normalized unsigned bytes are divided by 255,
  // giving 0.2 and 0.4.
  EXPECT_FLOAT_EQ(v[0], 0.2f);
  EXPECT_FLOAT_EQ(v[1], 0.4f);

  // The child turns 90 degrees about z, scales by 2, under a parent moved
  // 10 along x: its local x axis lands on (0, 2, 0), its origin on (10, 0, 0).
  float world[16];
  ASSERT_TRUE(OstrelGltf_NodeWorldTransform(&d, 1, world));
  // The matrix is column-major: elements 0-2 are the child's x axis and 12-14 its origin.
  const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(world[i], expected[i], 1e-5) << i;
  // The root still has its translation of 10 along x, but the matrix replaces it: the child's
  // origin becomes (0, 5, 0), not (10, 5, 0).
  d.nodes[0].matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
  ASSERT_TRUE(OstrelGltf_NodeWorldTransform(&d, 1, world));
  EXPECT_NEAR(world[12], 0, 1e-6);
  EXPECT_NEAR(world[13], 5, 1e-6);
  EXPECT_FALSE(OstrelGltf_NodeWorldTransform(&d, 2, world));
}

// The text form refers to buffers and images by their URIs and embeds neither, so whoever writes
// the text has to store the binary data separately.
TEST(Gltf, TextKeepsBufferAndImageUris) {
  OstrelGltfDocument d = Triangle();
  d.buffers[0].uri = "ship.bin";
  tinygltf::Image named, bare;
  named.name = "Tex00";
  named.uri = "textures/ship_Tex00.png";
  named.mimeType = "image/png";
  // An image with neither URI nor pixels is still written, and it must not gain a bufferView
  // entry.
  bare.name = "Tex01 (missing pixels)";
  d.images = {named, bare};
  std::string text;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  ASSERT_TRUE(OstrelGltf_WriteText(&d, &text, message)) << message;
  const json j = json::parse(text);
  EXPECT_EQ(j["buffers"][0]["uri"], "ship.bin");
  EXPECT_EQ(j["buffers"][0]["byteLength"], d.buffers[0].data.size());
  EXPECT_EQ(j["images"][0]["uri"], "textures/ship_Tex00.png");
  EXPECT_EQ(j["images"][0]["mimeType"], "image/png");
  EXPECT_FALSE(j["images"][1].contains("bufferView"));
  EXPECT_EQ(text.find("base64"), std::string::npos);
}

TEST(Gltf, FileRoadReadsBuffersInsideItsFolderOnly) {
  vantis_test::TempDir dir;
  OstrelGltfDocument d = Triangle();
  const std::string bin(d.buffers[0].data.begin(), d.buffers[0].data.end());
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("models/ship.bin"), bin));
  // This file exists and holds the right bytes, so a parser that followed the path would succeed;
  // the refusals must come from the path check and not from a missing file.
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("outside.bin"), bin));
  // A sub-folder named "data:" beside the model: a URI that only starts like
  // embedded data is a path through it, which the library would open.
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("models/data:/note.txt"), "a folder"));
  // The check has to judge the decoded path: %2e%2e is '..' and %2F is a slash, while s%68ip.bin
  // decodes to ship.bin and has to load. A URI starting with 'data:' but lacking the base64 form
  // is treated as a path and refused if it climbs out of the folder.
  struct Case {
    const char* uri;
    bool ok;
  } cases[] = {{"ship.bin", true}, {"../outside.bin", false}, {"sub/../../outside.bin", false},
               {"/etc/passwd", false}, {"C:/ship.bin", false},
               // The library percent-decodes a URI before it opens the file.
               {"%2e%2e/outside.bin", false}, {"%2E%2E%2Foutside.bin", false}, {"sub/%2e./../outside.bin", false},
               {"%2fetc/passwd", false}, {"ship.bin%00.txt", false}, {"s%68ip.bin", true},
               {"data:/../../outside.bin", false}, {"data:application/octet-stream,../outside.bin", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // Only the URI changes from row to row; the buffer's data stays the same, so an accepted row
    // can be compared with it.
    d.buffers[0].uri = c.uri;
    char message[OSTREL_GLTF_MESSAGE_BYTES];
    ASSERT_TRUE(OstrelGltf_WriteFile(&d, dir.Path("models/ship.gltf").c_str(), 0, message)) << message;
    OstrelGltfDocument back;
    EXPECT_EQ(OstrelGltf_ParseFile(dir.Path("models/ship.gltf").c_str(), &back, message), c.ok ? 1 : 0) << message;
    if (c.ok) {
      EXPECT_EQ(back.buffers[0].data, d.buffers[0].data);
    } else {
      EXPECT_STREQ(message, "buffer 0 URI leaves the model's folder");
    }
  }
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  OstrelGltfDocument back;
  // A model file that does not exist is reported as a failure.
  EXPECT_FALSE(OstrelGltf_ParseFile(dir.Path("missing.gltf").c_str(), &back, message));
  // Data the library decodes is still read from the URI itself.
  ASSERT_TRUE(vantis_test::WriteHostFile(
      dir.Path("models/embedded.gltf"),
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":1,"uri":"data:application/octet-stream;base64,Kg=="}]})"));
  ASSERT_TRUE(OstrelGltf_ParseFile(dir.Path("models/embedded.gltf").c_str(), &back, message)) << message;
  EXPECT_EQ(back.buffers[0].data, std::vector<unsigned char>{42});
}

}  // namespace
