#include "ostrel/model/opt_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/model/opt_file.h"
#include "support/byte_builder.h"
#include "support/opt_writer.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::OptFace;
using vantis_test::OptWriter;
using Bytes = std::vector<uint8_t>;

struct ModelDeleter {
  void operator()(OstrelOptModel* model) const { opt_free(model); }
};
using ModelPtr = std::unique_ptr<OstrelOptModel, ModelDeleter>;

ModelPtr Load(const Bytes& bytes, std::string* message = nullptr) {
  char text[OSTREL_OPT_MESSAGE_BYTES];
  std::memset(text, 'x', sizeof text);
  ModelPtr model(opt_load_memory(bytes.data(), bytes.size(), text));
  if (message) *message = text;
  return model;
}

OptFace Quad(int32_t a, int32_t b, int32_t c, int32_t d) {
  OptFace f{};
  const int32_t v[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) f.vertex[i] = v[i], f.edge[i] = i, f.texCoord[i] = v[i], f.normal[i] = v[i];
  f.faceNormal = {0, 0, 1};
  for (int i = 0; i < 6; ++i) f.tangents[i] = (float)i;
  return f;
}

// A palette whose entry (level, index) is level * 256 + index.
Bytes CountingPalette() {
  return vantis_test::OptColourPalette([](int level, int index) { return level * 256 + index; });
}

TEST(OptReader, HeaderRules) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    int32_t version;
    const char* message;
  } cases[] = {
      {"older layout, 18 bytes", vantis_test::ByteBuilder().U32(14).Zeros(14).Take(), true, 0, ""},
      {"17 bytes", vantis_test::ByteBuilder().U32(13).Zeros(13).Take(), false, 0, "file too small (17 bytes)"},
      {"version 2", vantis_test::ByteBuilder().I32(-2).U32(1000).Zeros(1000).Take(), true, 2, ""},
      {"one byte too many", vantis_test::ByteBuilder().I32(-2).U32(1000).Zeros(1001).Take(), false, 0,
       "size mismatch: file=1009 header_expects=1008"},
      {"older layout too short", vantis_test::ByteBuilder().U32(100).Zeros(20).Take(), false, 0,
       "size mismatch: file=24 header_expects=104"},
      // An 8-byte prefix and 10 bytes leave no room for the body's 14 bytes
      // of fields (the flight refuses such a file too).
      {"new layout without table fields", vantis_test::ByteBuilder().I32(-5).U32(10).Zeros(10).Take(), false, 0,
       "file too small (18 bytes)"},
      // Versions past the flight's 2 are read: the conversion knows later ones.
      {"version 5 with its fields", vantis_test::ByteBuilder().I32(-5).U32(14).Zeros(14).Take(), true, 5, ""},
      // Neither layout, and a version no i32 holds.
      {"first word 0", vantis_test::ByteBuilder().I32(0).U32(14).Zeros(14).Take(), false, 0, "unknown version word 0"},
      {"first word INT32_MIN", vantis_test::ByteBuilder().I32(INT32_MIN).U32(14).Zeros(14).Take(), false, 0,
       "unknown version word -2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    ModelPtr model = Load(c.bytes, &message);
    ASSERT_EQ(model != nullptr, c.ok);
    EXPECT_EQ(message, c.message);
    if (model) {
      EXPECT_EQ(model->version, c.version);
      EXPECT_EQ(model->meshCount, 0);
      EXPECT_EQ(model->textureCount, 0);
    }
  }
  std::string message;
  EXPECT_EQ(opt_load_memory(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(Load({}, &message), nullptr);
  EXPECT_EQ(message, "file too small (0 bytes)");
}

TEST(OptReader, ReadsAMeshWithEverythingItCarries) {
  OptWriter w(2);
  vantis_test::OptDescriptorSpec d;
  d.meshType = 7;
  d.explosionFlags = 0x80000001u;
  d.span = {1, 2, 3};
  d.centre = {4, 5, 6};
  d.minimum = {-1, -2, -3};
  d.maximum = {7, 8, 9};
  d.targetId = 12;
  d.target = {10, 11, 12};
  vantis_test::OptGlowSpec glow;
  glow.core = 0x80FF4020u;
  glow.position = {3, 4, 5};
  const std::vector<int> lod0 = {w.Faces(9, {Quad(0, 1, 2, 3), Quad(0, 2, 3, -1)})};
  const Bytes file = w.BuildMesh(
      {},
      {w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w.VertexNormals({{0, 0, 1}}),
       w.TexCoords({{0, 0}, {1, 0}}), w.FullDescriptor(d), w.RotationScale({1, 2, 3}, {0, 0, 32767}, {0, 32767, 0}, {32767, 0, 0}),
       w.Hardpoint(1, {5, 6, 7}), w.Hardpoint(1, {8, 9, 10}), w.EngineGlow(glow),
       w.Lod({10.0f, 20.0f, 30.0f}, {w.Group("lod0", lod0), w.Group("lod1", {})})});
  ModelPtr model = Load(file);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->version, 2);
  ASSERT_EQ(model->meshCount, 1);
  const OstrelOptMesh& mesh = model->meshes[0];
  EXPECT_EQ(mesh.vertexCount, 4);
  EXPECT_EQ(mesh.vertices[7], 1.0f);
  EXPECT_EQ(mesh.normalCount, 1);
  EXPECT_EQ(mesh.texCoordCount, 2);
  EXPECT_EQ(mesh.texCoords[2], 1.0f);
  ASSERT_TRUE(mesh.hasDescriptor);
  EXPECT_EQ(mesh.descriptor.meshType, 7);
  EXPECT_EQ(mesh.descriptor.explosionFlags, 0x80000001u);
  EXPECT_EQ(mesh.descriptor.boundsMax[2], 9.0f);
  EXPECT_EQ(mesh.descriptor.targetId, 12);
  EXPECT_EQ(mesh.descriptor.target[0], 10.0f);
  ASSERT_TRUE(mesh.hasRotationScale);
  EXPECT_EQ(mesh.rotationScale.pivot[2], 3.0f);
  EXPECT_EQ(mesh.rotationScale.upAxis[0], 32767.0f);
  ASSERT_EQ(mesh.hardpointCount, 2);
  EXPECT_EQ(mesh.hardpoints[1].type, 1);
  EXPECT_EQ(mesh.hardpoints[1].position[2], 10.0f);
  ASSERT_EQ(mesh.engineGlowCount, 1);
  EXPECT_EQ(mesh.engineGlows[0].coreColor, 0x80FF4020u);
  EXPECT_EQ(mesh.engineGlows[0].position[1], 4.0f);
  EXPECT_EQ(mesh.engineGlows[0].right[0], 1.0f);
  // Three distances and two roots: the third level has no face groups.
  ASSERT_EQ(mesh.lodCount, 3);
  EXPECT_EQ(mesh.lods[2].distance, 30.0f);
  EXPECT_EQ(mesh.lods[1].faceGroupCount, 0);
  EXPECT_EQ(mesh.lods[2].faceGroupCount, 0);
  ASSERT_EQ(mesh.lods[0].faceGroupCount, 1);
  const OstrelOptFaceGroup& group = mesh.lods[0].faceGroups[0];
  EXPECT_EQ(group.texture, -1);  // read before any texture
  EXPECT_EQ(group.alternativeCount, 1);
  EXPECT_EQ(group.edgeCount, 9);
  ASSERT_EQ(group.faceCount, 2);
  EXPECT_EQ(group.faces[0].vertex[3], 3);
  EXPECT_EQ(group.faces[1].vertex[3], -1);
  EXPECT_EQ(group.faces[1].normal[2], 3);
  EXPECT_EQ(group.faces[1].faceNormal[2], 1.0f);
  EXPECT_EQ(group.faces[1].texturing[5], 5.0f);
}

TEST(OptReader, GroupsNestTwoLevelsBelowTheMesh) {
  OptWriter w(2);
  const int deep = w.Group("g3", {w.Hardpoint(3, {0, 0, 0})});
  const int g2 = w.Group("g2", {w.Hardpoint(2, {0, 0, 0}), deep});
  const int g1 = w.Group("g1", {w.Hardpoint(1, {0, 0, 0}), g2});
  ModelPtr model = Load(w.BuildMesh({}, {g1}));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshes[0].hardpointCount, 2);
  EXPECT_EQ(model->meshes[0].hardpoints[0].type, 1);
  EXPECT_EQ(model->meshes[0].hardpoints[1].type, 2);
}

TEST(OptReader, TextureStateFollowsTextureReferenceAndSwitchNodes) {
  OptWriter w(2);
  const Bytes pal = CountingPalette();
  const int root_texture = w.Texture("Root", vantis_test::OptPalettedTexture(2, 2, {1, 2, 3, 4}, pal));
  std::vector<int> alternatives;
  for (int i = 0; i < 20; ++i) alternatives.push_back(w.Reference("Alt" + std::to_string(i)));
  const int tri = w.Faces(0, {Quad(0, 1, 2, -1)});
  const int lod0 = w.Group("lod0", {tri, w.Reference("Later"), tri, w.Switch(alternatives), tri});
  // A texture at the end of level 0 gives the last face group read before it
  // its texture when that group had none; the state then carries on.
  const int lod1 = w.Group("lod1", {tri, w.Texture("Second", vantis_test::OptPalettedTexture(1, 1, {5}, pal))});
  const int mesh = w.Group("mesh", {w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), w.Lod({1.0f, 2.0f}, {lod0, lod1})});
  const int mesh2 = w.Group("mesh2", {w.Lod({1.0f}, {w.Group("lod", {tri})})});
  // Defined after its first reference: it fills the entry the reference made.
  const int later = w.Texture("Later", vantis_test::OptPalettedTexture(1, 1, {9}, pal));
  w.SetRoots({root_texture, mesh, mesh2, later});
  ModelPtr model = Load(w.Build());
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 2);
  ASSERT_EQ(model->textureCount, 23);
  EXPECT_STREQ(model->textures[0].name, "Root");
  EXPECT_STREQ(model->textures[1].name, "Later");
  EXPECT_EQ(model->textures[1].width, 1);
  ASSERT_NE(model->textures[1].pixels, nullptr);
  EXPECT_EQ(model->textures[1].pixels[0], 9);
  EXPECT_EQ(model->textures[5].pixels, nullptr);  // "Alt3": named, never defined
  const OstrelOptLod& l0 = model->meshes[0].lods[0];
  ASSERT_EQ(l0.faceGroupCount, 3);
  EXPECT_EQ(l0.faceGroups[0].texture, 0);
  EXPECT_EQ(l0.faceGroups[1].texture, 1);
  const OstrelOptFaceGroup& switched = l0.faceGroups[2];
  EXPECT_EQ(switched.texture, 2);
  ASSERT_EQ(switched.alternativeCount, 16);  // the first 16 of 20
  EXPECT_EQ(switched.alternatives[15], 17);
  EXPECT_EQ(opt_face_group_texture(&switched, 0), 2);
  EXPECT_EQ(opt_face_group_texture(&switched, 2), 4);
  EXPECT_EQ(opt_face_group_texture(&switched, 16), -1);
  EXPECT_EQ(opt_face_group_texture(&l0.faceGroups[0], 5), 0);
  // Level 1 starts from the state saved before level 0: the Root texture.
  const OstrelOptLod& l1 = model->meshes[0].lods[1];
  ASSERT_EQ(l1.faceGroupCount, 1);
  EXPECT_EQ(l1.faceGroups[0].texture, 0);
  // Level 0's state crosses into the next mesh: the switch's texture list.
  const OstrelOptFaceGroup& carried = model->meshes[1].lods[0].faceGroups[0];
  EXPECT_EQ(carried.texture, 2);
  EXPECT_EQ(carried.alternativeCount, 16);
}

TEST(OptReader, LastTextureOfALevelFillsAnUntexturedLastGroup) {
  OptWriter w(2);
  const Bytes pal = CountingPalette();
  const int tri = w.Faces(0, {Quad(0, 1, 2, -1)});
  const int lod0 = w.Group("lod0", {tri, w.Texture("T", vantis_test::OptPalettedTexture(1, 1, {5}, pal))});
  ModelPtr model = Load(w.BuildMesh({}, {w.Lod({1.0f}, {lod0})}));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshes[0].lods[0].faceGroups[0].texture, 0);
}

TEST(OptReader, TexturesKeepTheFirstPixelsAndTheLastSizeAndPalette) {
  OptWriter w(2);
  const Bytes first_palette = vantis_test::OptColourPalette([](int, int) { return 0x1111; });
  const Bytes last_palette = vantis_test::OptColourPalette([](int, int) { return 0x2222; });
  const int first = w.Texture("Shared", vantis_test::OptPalettedTexture(2, 2, {1, 2, 3, 4}, first_palette));
  w.AddChild(first, w.TextureAlpha({10, 20, 30, 40}));
  const int last = w.Texture("Shared", vantis_test::OptPalettedTexture(4, 4, Bytes(16, 7), last_palette));
  w.AddChild(last, w.TextureAlpha(Bytes(16, 99)));
  w.SetRoots({first, last});
  ModelPtr model = Load(w.Build());
  ASSERT_TRUE(model);
  ASSERT_EQ(model->textureCount, 1);
  const OstrelOptTexture& t = model->textures[0];
  EXPECT_EQ(t.width, 4);
  EXPECT_EQ(t.height, 4);
  EXPECT_EQ(t.pixelByteCount, 4);  // readers decode only the bytes present
  EXPECT_EQ(t.pixels[3], 4);
  ASSERT_EQ(t.alphaCount, 4);
  EXPECT_EQ(t.alpha[3], 40);
  EXPECT_EQ(t.palette[4095], 0x2222);
  EXPECT_EQ(t.nativeShadeTable, nullptr);
}

TEST(OptReader, RefusesTextureSidesOfZeroOrLess) {
  for (auto [width, height] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{-3, -3}}) {
    OptWriter w(2);
    vantis_test::OptTextureSpec spec = vantis_test::OptPalettedTexture(4, 4, Bytes(16, 1), CountingPalette());
    spec.width = width;
    spec.height = height;
    w.SetRoots({w.Texture("Bad", spec)});
    ModelPtr model = Load(w.Build());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->textureCount, 1);
    EXPECT_EQ(model->textures[0].width, 0);
    EXPECT_EQ(model->textures[0].pixels, nullptr);
    EXPECT_EQ(model->textures[0].palette[100], 0);
  }
  // Sides whose product needs 64 bits: the pixels cannot be there, nothing
  // is read beyond the file.
  OptWriter w(2);
  vantis_test::OptTextureSpec spec = vantis_test::OptPalettedTexture(4, 4, Bytes(16, 1), {});
  spec.width = 65536;
  spec.height = 65536;
  w.SetRoots({w.Texture("Huge", spec)});
  ModelPtr model = Load(w.Build());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->textures[0].pixels, nullptr);
  EXPECT_EQ(model->textures[0].width, 65536);
}

TEST(OptReader, MipChainsAndOffsets) {
  struct Case {
    int32_t width, height, bytes, mip_flag, mips;
  } cases[] = {
      {64, 32, 2700, 1, 3}, {64, 32, 2731, 1, 7}, {64, 32, 2047, 1, 1}, {1, 1, 5, 1, 1}, {64, 32, 2048, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bytes);
    OptWriter w(2);
    w.SetRoots({w.Texture("T", vantis_test::OptPalettedTexture(c.width, c.height, Bytes((size_t)c.bytes, 3),
                                                               CountingPalette(), c.mip_flag != 0))});
    ModelPtr model = Load(w.Build());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->textures[0].mipCount, c.mips);
  }
  OstrelOptTexture t{};
  t.width = 64;
  t.height = 32;
  t.mipCount = 3;
  int32_t w = 0, h = 0;
  EXPECT_EQ(opt_texture_mip_offset(&t, 2, &w, &h), 2560);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(opt_texture_mip_offset(&t, 3, &w, &h), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

// The texture-size word marks a chain of levels only when it equals width x
// height; then the data size counts the pixels, otherwise one level does.
// The palette that follows is found behind exactly those pixels, as the
// flight finds it.
TEST(OptReader, OnlyATextureSizeOfWidthTimesHeightMarksAChain) {
  struct Case {
    int32_t textureSize;
    size_t stored;  // pixel bytes in the file, then the palette
    int64_t pixels;
    int32_t mips;
  } cases[] = {{0, 16, 16, 1}, {1, 16, 16, 1}, {17, 16, 16, 1}, {16, 21, 21, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textureSize);
    OptWriter w(2);
    vantis_test::OptTextureSpec spec =
        vantis_test::OptPalettedTexture(4, 4, Bytes(c.stored, 2), CountingPalette());
    spec.textureSize = c.textureSize;
    spec.dataSize = 21;
    w.SetRoots({w.Texture("T", spec)});
    ModelPtr model = Load(w.Build());
    ASSERT_TRUE(model);
    const OstrelOptTexture& t = model->textures[0];
    EXPECT_EQ(t.pixelByteCount, c.pixels);
    EXPECT_EQ(t.mipCount, c.mips);
    EXPECT_EQ(t.palette[5], 5);
    EXPECT_EQ(t.palette[256 * 3 + 7], 256 * 3 + 7);
  }
  EXPECT_EQ(opt_texture_pixel_bytes(65536, 87381, 256, 256), 87381);
  EXPECT_EQ(opt_texture_pixel_bytes(0, 87381, 256, 256), 65536);
  EXPECT_EQ(opt_texture_pixel_bytes(0, 0, 65536, 65536), (int64_t)1 << 32);
}

// Version 0 stores twelve index words a face (84 bytes): no vertex-normal
// indices, a face takes its vertices' normals.
TEST(OptReader, VersionZeroFacesAreEightyFourBytes) {
  OptWriter w(0);
  OptFace a = Quad(0, 1, 2, 3);
  OptFace b = Quad(3, 2, 1, -1);
  for (int i = 0; i < 4; ++i) a.normal[i] = b.normal[i] = 9;  // not stored in version 0
  b.edge[0] = 4, b.edge[1] = 5, b.edge[2] = 6, b.edge[3] = -1;
  b.texCoord[0] = 1;
  b.faceNormal = {0, 1, 0};
  for (int i = 0; i < 6; ++i) b.tangents[i] = 10.0f + (float)i;
  const int faces = w.Faces(7, {a, b});
  const Bytes file = w.BuildMesh({}, {w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                    w.Lod({1.0f}, {w.Group("lod0", {faces})}), w.Hardpoint(2, {1, 2, 3})});
  ModelPtr model = Load(file);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->version, 0);
  ASSERT_EQ(model->meshCount, 1);
  EXPECT_EQ(model->meshes[0].hardpointCount, 1);
  ASSERT_EQ(model->meshes[0].lodCount, 1);
  ASSERT_EQ(model->meshes[0].lods[0].faceGroupCount, 1);
  const OstrelOptFaceGroup& group = model->meshes[0].lods[0].faceGroups[0];
  EXPECT_EQ(group.edgeCount, 7);
  ASSERT_EQ(group.faceCount, 2);
  const OstrelOptFace& first = group.faces[0];
  const OstrelOptFace& second = group.faces[1];
  const int32_t first_vertices[4] = {0, 1, 2, 3}, second_vertices[4] = {3, 2, 1, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first.vertex[i], first_vertices[i]) << i;
    EXPECT_EQ(first.normal[i], first_vertices[i]) << i;
    EXPECT_EQ(second.vertex[i], second_vertices[i]) << i;
    EXPECT_EQ(second.normal[i], second_vertices[i]) << i;
    EXPECT_EQ(second.edge[i], b.edge[i]) << i;
  }
  EXPECT_EQ(second.texCoord[0], 1);
  EXPECT_EQ(first.faceNormal[2], 1.0f);
  EXPECT_EQ(second.faceNormal[1], 1.0f);
  EXPECT_EQ(first.texturing[5], 5.0f);
  EXPECT_EQ(second.texturing[0], 10.0f);
  EXPECT_EQ(second.texturing[5], 15.0f);

  OstrelOptFile f;
  ASSERT_TRUE(opt_file_open(file.data(), file.size(), &f));
  EXPECT_EQ(opt_file_face_bytes(&f), 84u);
  EXPECT_EQ(opt_file_face_list_bytes(&f, 2), 172u);
  OptWriter w2(2);
  const Bytes file2 = w2.BuildMesh({}, {});
  ASSERT_TRUE(opt_file_open(file2.data(), file2.size(), &f));
  EXPECT_EQ(opt_file_face_bytes(&f), 100u);
}

// A legacy file (versions 0 and 1) gives each face list the arrays reached
// last before it: the mesh keeps all of them, and each face's indices name
// its own list's entries. Version 2 keeps the mesh's last array of each
// kind (a level's are not read) and the indices as stored. An array inside a
// level reaches the lists after it in its own group only.
TEST(OptReader, LegacyFaceListsIndexTheirOwnArrays) {
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    OptWriter w(version);
    const int first_vertices = w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const int first_uvs = w.TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const int first_normals = w.VertexNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    const int first_list = w.Faces(4, {Quad(0, 1, 2, 3)});
    const int second_vertices = w.Vertices({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
    const int second_uvs = w.TexCoords({{0.5f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.75f}});
    const int second_normals = w.VertexNormals({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    const int second_list = w.Faces(3, {Quad(2, 1, 0, -1)});
    // Level 1 brings its own vertices inside a group; the list after that
    // group is back on the level's arrays.
    const int inner_vertices = w.Vertices({{9, 9, 9}, {9, 8, 9}, {8, 9, 9}});
    const int inner_list = w.Faces(3, {Quad(0, 1, 2, -1)});
    const int inner_group = w.Group("inner", {inner_vertices, inner_list});
    const int after_list = w.Faces(3, {Quad(0, 1, 2, -1)});
    const int level0 = w.Group("lod0", {first_list, second_vertices, second_uvs, second_normals, second_list});
    const int level1 = w.Group("lod1", {inner_group, after_list});
    ModelPtr model =
        Load(w.BuildMesh({}, {first_vertices, first_uvs, first_normals, w.Lod({0.0f, 500.0f}, {level0, level1})}));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshCount, 1);
    const OstrelOptMesh& mesh = model->meshes[0];
    ASSERT_EQ(mesh.lodCount, 2);
    ASSERT_EQ(mesh.lods[0].faceGroupCount, 2);
    ASSERT_EQ(mesh.lods[1].faceGroupCount, 2);
    const OstrelOptFace& second = mesh.lods[0].faceGroups[1].faces[0];
    const OstrelOptFace& inner = mesh.lods[1].faceGroups[0].faces[0];
    const OstrelOptFace& after = mesh.lods[1].faceGroups[1].faces[0];
    EXPECT_EQ(mesh.lods[0].faceGroups[0].faces[0].vertex[2], 2);
    EXPECT_EQ(second.vertex[3], -1) << "a triangle stays a triangle";
    if (version == 2) {
      ASSERT_EQ(mesh.vertexCount, 4);
      EXPECT_EQ(second.vertex[0], 2);
      EXPECT_EQ(second.texCoord[0], 2);
      EXPECT_EQ(inner.vertex[0], 0);
      continue;
    }
    ASSERT_EQ(mesh.vertexCount, 4 + 3 + 3);
    ASSERT_EQ(mesh.texCoordCount, 4 + 3);
    ASSERT_EQ(mesh.normalCount, 4 + 3);
    // The second list's corner 0 is its own array's entry 2: (6, 6, 5).
    const int32_t v = second.vertex[0];
    ASSERT_EQ(v, 4 + 2);
    EXPECT_EQ(mesh.vertices[3 * v + 0], 6.0f);
    EXPECT_EQ(mesh.vertices[3 * v + 2], 5.0f);
    EXPECT_EQ(second.texCoord[0], 4 + 2);
    EXPECT_EQ(mesh.texCoords[2 * second.texCoord[0]], 0.75f);
    EXPECT_EQ(second.normal[1], 4 + 1);
    EXPECT_EQ(mesh.normals[3 * second.normal[1]], 1.0f);
    // Level 1: the group's list names the group's vertices, the list after
    // the group the mesh's (level 0's arrays stay in level 0).
    EXPECT_EQ(inner.vertex[0], 7);
    EXPECT_EQ(mesh.vertices[3 * 7 + 0], 9.0f);
    EXPECT_EQ(after.vertex[0], 0);
    EXPECT_EQ(after.vertex[2], 2);
  }
}

TEST(OptReader, VersionOneKeepsTheNativeShadeTable) {
  OptWriter w(1);
  Bytes block(12288);
  for (size_t i = 0; i < block.size(); ++i) block[i] = (uint8_t)(i * 3);
  w.SetRoots({w.Texture("T", vantis_test::OptPalettedTexture(1, 1, {0}, block))});
  ModelPtr model = Load(w.Build());
  ASSERT_TRUE(model);
  ASSERT_NE(model->textures[0].nativeShadeTable, nullptr);
  EXPECT_EQ(model->textures[0].nativeShadeTable[12287], (uint8_t)(12287 * 3));
  // The colours sit behind the block's 4,096 bytes of shade maps.
  EXPECT_EQ(model->textures[0].palette[1], (uint16_t)((uint8_t)(4098 * 3) | ((uint8_t)(4099 * 3) << 8)));
}

// A group that is its own child: the walk stops at the depth cap and the
// load still succeeds; a group that names itself many times would cost
// exponential work and is refused.
TEST(OptReader, CyclesEnd) {
  {
    OptWriter w(2);
    const int loop = w.Group("loop", {});
    w.AddChild(loop, loop);
    w.AddChild(loop, w.Faces(0, {Quad(0, 1, 2, -1)}));
    ModelPtr model = Load(w.BuildMesh({}, {w.Lod({1.0f}, {w.Group("lod", {loop})})}));
    ASSERT_TRUE(model);
    // Mesh, level-of-detail node and level root are levels 0 to 2; the loop
    // is met at levels 3 to OSTREL_OPT_MAX_DEPTH, its faces at 4 to the cap.
    EXPECT_EQ(model->meshes[0].lods[0].faceGroupCount, OSTREL_OPT_MAX_DEPTH - 3);
  }
  {
    OptWriter w(2);
    const int loop = w.Group("loop", {});
    for (int i = 0; i < 4; ++i) w.AddChild(loop, loop);
    std::string message;
    ModelPtr model = Load(w.BuildMesh({}, {w.Lod({1.0f}, {w.Group("lod", {loop})})}), &message);
    EXPECT_FALSE(model);
    EXPECT_EQ(message, "node walk does not end (a cycle of node references)");
  }
}

TEST(OptReader, SkipsWhatDoesNotFit) {
  OptWriter w(2);
  const int vertices = w.Vertices({{1, 2, 3}, {4, 5, 6}});
  const int hardpoint = w.Hardpoint(4, {1, 1, 1});
  const Bytes good = w.BuildMesh({}, {vertices, hardpoint});
  // A vertex count larger than the data, a hardpoint whose data pointer
  // lies outside the file, a child table entry pointing past the end.
  Bytes file = good;
  vantis_test::PutU32At(file, w.NodeAt(vertices) + 16, 1000);
  vantis_test::PutU32At(file, w.NodeAt(hardpoint) + 20, 0x7FFFFFF0u);
  ModelPtr model = Load(file);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshes[0].vertexCount, 0);
  EXPECT_EQ(model->meshes[0].hardpointCount, 0);
  Bytes broken_table = good;
  vantis_test::PutU32At(broken_table, w.RootTableAt(), 0x12345678u);
  model = Load(broken_table);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshCount, 0);
}

// A payload pointer that names the file's prefix names nothing: the length
// words are not mesh data.
TEST(OptReader, PointersIntoThePrefixNameNothing) {
  OptWriter w(2);
  const int vertices = w.Vertices({{1, 2, 3}, {4, 5, 6}});
  Bytes file = w.BuildMesh({}, {vertices});
  vantis_test::PutU32At(file, w.NodeAt(vertices) + 16, 1);
  vantis_test::PutU32At(file, w.NodeAt(vertices) + 20, w.PointerTo(w.PrefixBytes()) - 4);
  ModelPtr model = Load(file);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 1);
  EXPECT_EQ(model->meshes[0].vertexCount, 0);
}

TEST(OptReader, LoadsFiles) {
  vantis_test::TempDir dir;
  OptWriter w(2);
  const Bytes file = w.BuildMesh({}, {w.Vertices({{1, 2, 3}})});
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("model.opt"), file));
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("empty.opt"), ""));
  char message[OSTREL_OPT_MESSAGE_BYTES];
  ModelPtr model(opt_load_file(dir.Path("model.opt").c_str(), message));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshes[0].vertices[2], 3.0f);
  EXPECT_FALSE(opt_load_file(dir.Path("missing.opt").c_str(), message));
  EXPECT_EQ(std::string(message), "cannot open '" + dir.Path("missing.opt") + "'");
  EXPECT_FALSE(opt_load_file(dir.Path("empty.opt").c_str(), message));
  EXPECT_EQ(std::string(message), "empty file '" + dir.Path("empty.opt") + "'");
}

TEST(OptReader, RotationScaleAxes) {
  OstrelOptRotationScale r = {{5, 5, 5}, {10, -10, 32767}, {0, 32767, 0}, {32767, 0, 0}};
  EXPECT_TRUE(opt_rotation_scale_is_identity(&r));
  r.rotationAxis[2] = -32767;
  r.upAxis[0] = -32767;
  EXPECT_TRUE(opt_rotation_scale_is_identity(&r));
  r.upAxis[0] = 32767;
  EXPECT_FALSE(opt_rotation_scale_is_identity(&r));
  r = {{0, 0, 0}, {64, 0, 32767}, {0, 32767, 0}, {32767, 0, 0}};
  EXPECT_FALSE(opt_rotation_scale_is_identity(&r));
}

}  // namespace
