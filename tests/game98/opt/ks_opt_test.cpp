/*
 * Builds OPT model files in memory, hands them to the reader and checks the one-block image it
 * returns behind a memory handle. The tests either damage a valid sample and expect a refusal, or
 * walk the image and compare its pointers, payloads and colours with the file and with the model
 * conversion. The fixture records the handles it reads and frees them in TearDown, so an image
 * stays usable to the end of its test. A second fixture adds storage folders and a render-asset
 * mission for loading by file name.
 */
#include "game98/opt/ks_opt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game98/flight/storage_folders.h"
#include "model_probe.h"
#include "ostrel/model/opt_reader.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "support/byte_builder.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// The number the handle memory would hand out next: unchanged when a call
// left nothing allocated behind.
uint16_t NextHandle() {
  // Comparing two probes relies on a freed number being handed out again, so a handle leaked
  // between them shifts the second result.
  uint16_t h = Memory_AllocHandle(1);
  Memory_FreeHandle(h);
  return h;
}

class OptReader : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that frees a handle itself must take it out of the list first, or it would be freed a
    // second time here.
    for (uint16_t h : handles_) Memory_FreeHandle(h);
  }
  uint16_t Read(const std::vector<uint8_t>& file, int* version = nullptr, uint32_t* size = nullptr) {
    int v = 0;
    uint32_t s = 0;
    // Both outputs are always requested and then copied to whichever pointers the caller gave. A
    // zero handle means the file was refused and is not recorded for freeing.
    uint16_t h = KsOpt_ReadMemory(file.data(), file.size(), "test.opt", &v, &s);
    if (version) *version = v;
    if (size) *size = s;
    if (h) handles_.push_back(h);
    return h;
  }
  // The result points straight into the handle's memory, so it must not be used once the handle is
  // freed.
  static OptModelHandle* Image(uint16_t h) { return (OptModelHandle*)Memory_LockHandle(h); }
  std::vector<uint16_t> handles_;
};

// A small valid model whose parts a case can damage: a group holding
// vertices, texture coordinates, normals, a face list, a descriptor and a
// texture with its own block, and a second texture sharing that block.
struct Sample {
  OptWriter w;
  // These are the writer's numbers for the nodes. NodeAt, PayloadAt and ChildTableAt turn them
  // into file offsets after the model is built.
  int group, vertices, texCoords, normals, faces, descriptor, texture, shared;
  std::vector<uint8_t> file;

  explicit Sample(int version = 2) : w(version) {
    vertices = w.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    texCoords = w.TexCoords({{0, 0}, {1, 0}, {1, 1}});
    normals = w.VertexNormals({{0, 0, 1}, {0, 0, -1}});
    // Four index quadruples come first, for vertices, edges, texture coordinates and normals, then
    // the face normal and two tangents. The fourth texture coordinate goes back to 0 because only
    // three exist, and the normals use 0 and 1 because only two exist.
    OptFace face = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 0}, {0, 0, 1, 1}, {0, 0, 1}, {1, 2, 3, 4, 5, 6}};
    faces = w.Faces(4, {face});
    descriptor = w.Descriptor(1, {1, 1, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {1, 1, 0});
    OptTextureSpec own = OptTexture(4, 4, false, 3);
    own.palette = OptPaletteBlock(3);
    texture = w.Texture("Skin", own);
    OptTextureSpec borrower = OptTexture(2, 2, false, 4);
    borrower.sharesWith = texture;
    shared = w.Texture("borrower", borrower);
    // This order fixes the child numbers used by the tests: vertices 0, faces 3, the owning
    // texture 5 and the borrower 6.
    group = w.Group("mesh", {vertices, texCoords, normals, faces, descriptor, texture, shared});
    w.SetRoots({group});
    file = w.Build();
  }
  // Offsets count from the start of the file, so anything in the body needs the 8-byte prefix
  // added.
  void Word(size_t offset, uint32_t value) { PutU32At(file, offset, value); }
};

TEST_F(OptReader, AModelBecomesOneImageWithEveryReferenceInsideIt) {
  Sample s;
  int version = -1;
  uint32_t size = 0;
  uint16_t h = Read(s.file, &version, &size);
  ASSERT_NE(h, 0);
  EXPECT_EQ(version, 2);
  OptModelHandle* image = Image(h);
  // The image records its own address. After a move, the difference from the new address tells how
  // far its pointers must shift.
  EXPECT_EQ(image->self, image);
  EXPECT_EQ(image->rootCount, 1);
  EXPECT_EQ((uint8_t*)image->roots, (uint8_t*)image + 24);
  EXPECT_TRUE(PointersInside(image, size));
  // The body is copied last, 8-byte aligned, and the names point into it.
  size_t body = s.file.size() - 8;
  // Equal remainders mean that size - body, where the body starts in the image, is a multiple of
  // 8.
  EXPECT_EQ(size % 8, body % 8);
  EXPECT_EQ(std::memcmp((uint8_t*)image + size - body, s.file.data() + 8, body), 0);
  const OptModelNode* group = NodeAt(image, 0);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->name, "mesh");
  // The name text follows the 24-byte node header. The writer's offset counts from the file start,
  // so 8 is taken off to count from the body.
  EXPECT_EQ((uint8_t*)group->name, (uint8_t*)image + size - body + (s.w.NodeAt(s.group) + 24 - 8));
  EXPECT_EQ(group->childCount, 7);
  const OptModelNode* vertices = NodeAt(image, 0, {0});
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices->kind, OPT_NODE_MESH_VERTICES);
  EXPECT_EQ(vertices->dataCount, 4);
  // Vertices are three floats each, so float 3 is the x of the second vertex, (1, 0, 0).
  EXPECT_EQ(((const float*)vertices->payload)[3], 1.0f);
  for (const OptModelNode* node : {group, vertices, NodeAt(image, 0, {3}), NodeAt(image, 0, {5})})
    EXPECT_EQ((uintptr_t)node % 8, 0u);
  // Both textures use the owner's copy of the block.
  const OptModelTexture* own = (const OptModelTexture*)NodeAt(image, 0, {5})->payload;
  const OptModelTexture* borrower = (const OptModelTexture*)NodeAt(image, 0, {6})->payload;
  // The 4 x 4 texture has 16 bytes of pixels, and its colour block follows them directly.
  EXPECT_EQ(own->palette, OptModelTexture_Pixels(own) + 16);
  EXPECT_EQ(borrower->palette, own->palette);
  EXPECT_EQ(std::memcmp(own->palette, OptPaletteBlock(3).data(), 12288), 0);
}

TEST_F(OptReader, AModelWithoutRootsIsAHeaderAndTheBody) {
  OptWriter w;
  std::vector<uint8_t> file = w.Build();
  uint32_t size = 0;
  uint16_t h = Read(file, nullptr, &size);
  ASSERT_NE(h, 0);
  // With no root entries the body begins right behind the 24-byte header, which is already a
  // multiple of 8 and needs no padding.
  EXPECT_EQ(size, 24 + file.size() - 8);
  EXPECT_EQ(Image(h)->rootCount, 0);
  EXPECT_EQ(std::memcmp((uint8_t*)Image(h) + 24, file.data() + 8, file.size() - 8), 0);
}

TEST_F(OptReader, TheFirstWordGivesTheVersionAndThePrefix) {
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    Sample s(version);
    int read = -1;
    ASSERT_NE(Read(s.file, &read), 0);
    EXPECT_EQ(read, version);
  }
}

TEST_F(OptReader, InvalidFilesAreRefusedAndLeaveNothingBehind) {
  // Damage is done in place, so the loop builds a fresh Sample for every case and no damage
  // carries over to the next.
  struct Case {
    const char* what;
    // Within a node the name pointer is at 0, the child count at 8, the data count at 16 and the
    // payload pointer at 20. A texture payload starts with its block pointer, then the palette
    // count at 4, texture size at 8, data size at 12, width at 16 and height at 20, with pixels
    // from 24. The unowned block case therefore uses 24 + 16 + 4, which lands 4 bytes inside the
    // owner's block instead of at its start.
    std::function<void(Sample&)> damage;
  };
  // The prefix holds the version word at 0 and the body length at 4. The body header takes 14
  // bytes: global offset at 0, root count at 6, root table pointer at 10, so a body of 13 cannot
  // hold it. Face indices start 4 bytes into the payload, 16 bytes per quadruple: 4 + 8 is the
  // third vertex index, and 4 is the first value past vertices 0 to 3. The negative case uses -2
  // because other tests here use -1 for an absent fourth corner.
  const Case cases[] = {
      {"first word 0", [](Sample& s) { s.Word(0, 0); }},
      {"first word -3", [](Sample& s) { s.Word(0, (uint32_t)-3); }},
      {"length one more than the body", [](Sample& s) { s.Word(4, (uint32_t)(s.file.size() - 7)); }},
      {"length one less than the body", [](Sample& s) { s.Word(4, (uint32_t)(s.file.size() - 9)); }},
      {"body shorter than its header", [](Sample& s) { s.file.resize(8 + 13); s.Word(4, 13); }},
      {"global offset that overflows", [](Sample& s) { s.Word(8, 0xFFFFFF00u); }},
      {"negative root count", [](Sample& s) { s.Word(8 + 6, (uint32_t)-1); }},
      {"root count past 65,536", [](Sample& s) { s.Word(8 + 6, 65537); }},
      {"root table outside the body", [](Sample& s) { s.Word(8 + 10, s.w.PointerTo(s.file.size())); }},
      {"root below the global offset", [](Sample& s) { s.Word(s.w.RootTableAt(), 4); }},
      {"node header cut by the end", [](Sample& s) { s.Word(s.w.RootTableAt(), s.w.PointerTo(s.file.size() - 20)); }},
      {"name without its terminator",
       [](Sample& s) { s.Word(s.w.NodeAt(s.group), s.w.PointerTo(s.file.size() - 1)); s.file.back() = 'x'; }},
      {"child count past 65,536", [](Sample& s) { s.Word(s.w.NodeAt(s.group) + 8, 65537); }},
      {"data count past 1,000,000", [](Sample& s) { s.Word(s.w.NodeAt(s.vertices) + 16, 1000001); }},
      {"descriptor without data", [](Sample& s) { s.Word(s.w.NodeAt(s.descriptor) + 20, 0); }},
      {"payload outside the body", [](Sample& s) { s.Word(s.w.NodeAt(s.vertices) + 20, s.w.PointerTo(s.file.size()) + 1); }},
      {"a node its own child",
       [](Sample& s) { s.Word(s.w.ChildTableAt(s.group), s.w.PointerTo(s.w.NodeAt(s.group))); }},
      {"texture width 0", [](Sample& s) { s.Word(s.w.PayloadAt(s.texture) + 16, 0); }},
      {"texture height 16,385", [](Sample& s) { s.Word(s.w.PayloadAt(s.texture) + 20, 16385); }},
      {"17 own palettes", [](Sample& s) { s.Word(s.w.PayloadAt(s.texture) + 4, 17); }},
      {"pixels past the body", [](Sample& s) { s.Word(s.w.PayloadAt(s.texture) + 16, 200); }},
      {"chained data smaller than a level",
       [](Sample& s) { s.Word(s.w.PayloadAt(s.texture) + 8, 16), s.Word(s.w.PayloadAt(s.texture) + 12, 15); }},
      {"shared block that no texture owns",
       [](Sample& s) { s.Word(s.w.PayloadAt(s.shared), s.w.PointerTo(s.w.PayloadAt(s.texture) + 24 + 16 + 4)); }},
      {"vertex index past the vertices", [](Sample& s) { s.Word(s.w.PayloadAt(s.faces) + 4 + 8, 4); }},
      {"negative vertex index", [](Sample& s) { s.Word(s.w.PayloadAt(s.faces) + 4, (uint32_t)-2); }},
      {"edge index past the edges", [](Sample& s) { s.Word(s.w.PayloadAt(s.faces) + 4 + 16, 4); }},
      {"texture coordinate index past them", [](Sample& s) { s.Word(s.w.PayloadAt(s.faces) + 4 + 32 + 12, 3); }},
      {"normal index past the normals", [](Sample& s) { s.Word(s.w.PayloadAt(s.faces) + 4 + 48 + 4, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s;
    c.damage(s);
    LogCapture log;
    // Taken just before the read, so that the second probe after it can show only what the refused
    // read left allocated.
    uint16_t next = NextHandle();
    // The value 7 differs from both expected results, which proves that a refusal writes -1 and 0.
    // The reader is called directly because the Read helper starts its size at 0 and would hide an
    // output left unwritten.
    int version = 7;
    uint32_t size = 7;
    EXPECT_EQ(KsOpt_ReadMemory(s.file.data(), s.file.size(), "broken.opt", &version, &size), 0);
    EXPECT_EQ(version, -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(NextHandle(), next);
    // A refusal must be logged exactly once and must carry the name that the caller passed in.
    EXPECT_EQ(log.Count("ks.models: Invalid or unreadable OPT model: broken.opt"), 1);
  }
}

TEST_F(OptReader, APathDeeperThan255LevelsIsRefused) {
  // The loop wraps the leaf in this many groups. With 255 of them the leaf lies 255 steps below
  // the root and is still accepted; one more is refused.
  for (int depth : {255, 256}) {
    OptWriter w;
    int node = w.Group("leaf", {});
    for (int i = 0; i < depth; ++i) node = w.Group("", {node});
    w.SetRoots({node});
    SCOPED_TRACE(depth);
    EXPECT_EQ(Read(w.Build()) != 0, depth == 255);
  }
}

TEST_F(OptReader, ANodeReachedTwiceIsOneNode) {
  OptWriter w;
  int shared = w.Vertices({{1, 2, 3}});
  int a = w.Group("a", {shared, OptWriter::kEmpty}), b = w.Group("b", {shared});
  // The vertex node is reachable by three routes: through a, through b and as root 2. An empty
  // entry keeps its place in the table as a null pointer, so the entries around it keep their
  // numbers.
  w.SetRoots({a, b, shared, OptWriter::kEmpty});
  uint16_t h = Read(w.Build());
  ASSERT_NE(h, 0);
  OptModelHandle* image = Image(h);
  // Addresses are compared, not contents, because two equal copies of the node would satisfy a
  // content check.
  EXPECT_EQ(NodeAt(image, 0, {0}), NodeAt(image, 1, {0}));
  EXPECT_EQ(NodeAt(image, 2), NodeAt(image, 0, {0}));
  EXPECT_EQ(NodeAt(image, 0, {1}), nullptr);
  EXPECT_EQ(image->roots[3], nullptr);
}

TEST_F(OptReader, PayloadsFollowTheirKind) {
  OptWriter w;
  int role = w.Add(OPT_NODE_DESCRIPTOR_ROLE, "", 3, {1, 2, 3, 4});  // no payload kept
  // The node is given 72 bytes of data, so the null payload expected below comes from its kind and
  // not from missing data.
  int glow = w.Add(OPT_NODE_ENGINE_GLOW, "", 1, std::vector<uint8_t>(72, 9));
  int reference = w.Reference("Skin");
  // A face list cut by the end of the body after its indices: the normal
  // and tangents it lacks read as zero.
  OptFace face = {{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3}, {4, 5, 6, 7, 8, 9}};
  int arrays = w.Group("", {w.Vertices({{1, 1, 1}}), w.TexCoords({{0, 0}}), w.VertexNormals({{0, 0, 1}})});
  int cut = w.Faces(1, {face});
  // The resize below drops everything behind the cut, so the face list is made last and joined to
  // its group afterwards.
  w.AddChild(arrays, cut);
  w.SetRoots({role, glow, reference, arrays});
  std::vector<uint8_t> file = w.Build();
  // Keeps 72 of the payload's 104 bytes: the leading word, 64 bytes of indices and the first float
  // of the normal.
  file.resize(w.PayloadAt(cut) + 4 + 64 + 4);
  // The length word must match the shortened body, or the file would be refused for that reason
  // alone.
  PutU32At(file, 4, (uint32_t)(file.size() - 8));
  uint16_t h = Read(file);
  ASSERT_NE(h, 0);
  OptModelHandle* image = Image(h);
  EXPECT_EQ(NodeAt(image, 0)->payload, nullptr);
  // The data count survives even though the payload was dropped, so a count above zero does not
  // promise a payload.
  EXPECT_EQ(NodeAt(image, 0)->dataCount, 3);
  EXPECT_EQ(NodeAt(image, 1)->payload, nullptr);
  EXPECT_STREQ((const char*)NodeAt(image, 2)->payload, "Skin");
  const uint8_t* faces = (const uint8_t*)NodeAt(image, 3, {3})->payload;
  ASSERT_NE(faces, nullptr);
  float normal[3];
  // The normal starts at 4 + 64 = 68. Its x was the last value kept in the file.
  std::memcpy(normal, faces + 68, sizeof normal);
  EXPECT_EQ(normal[0], 1.0f) << "the bytes the body holds are copied";
  // These 32 bytes are the rest of the normal, 8 bytes, and the two tangents, 24 bytes.
  for (size_t i = 72; i < 104; ++i) ASSERT_EQ(faces[i], 0) << i;
}

TEST_F(OptReader, AFaceListBeforeTheVertexNormalsGetsRoomForNormalsOfItsOwn) {
  OptWriter w;
  OptFace face = {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 0, 0, 0}, {0, 1, 2, 0}, {0, 0, 1}, {}};
  int vertices = w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), coords = w.TexCoords({{0, 0}});
  int before = w.Faces(3, {face}), normals = w.VertexNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  int after = w.Faces(3, {face});
  // The same face list stands on both sides of the normals, since the children's order decides
  // whether the reader has met normals yet.
  w.SetRoots({w.Group("", {vertices, coords, before, normals, after})});
  uint16_t h = Read(w.Build());
  ASSERT_NE(h, 0);
  OptModelHandle* image = Image(h);
  const uint8_t* first = (const uint8_t*)NodeAt(image, 0, {2})->payload;
  // This is the node itself, not its payload, because the node begins where the preceding payload
  // ends. The payload's 140 bytes are rounded up to 144, which gives the 40 in the check below.
  const uint8_t* vertexNormals = (const uint8_t*)NodeAt(image, 0, {3});
  // 104 bytes of faces and 36 of room, then the next node.
  EXPECT_EQ(vertexNormals - first, 104 + 40);
  const uint8_t* second = (const uint8_t*)NodeAt(image, 0, {4})->payload;
  EXPECT_GT(second, vertexNormals);
  // The extra room must be zeroed. The 4 bytes after it are only alignment padding and are not
  // checked.
  for (size_t i = 104; i < 140; ++i) EXPECT_EQ(first[i], 0);
}

TEST_F(OptReader, TexturesKeepTheirPixelsAndTheirPalettes) {
  struct Case {
    const char* what;
    // A data size of 87,381 is a 256 x 256 level with all its halved levels: 65,536 + 16,384 +
    // 4,096 + 1,024 + 256 + 64 + 16 + 4 + 1. It is used only when textureSize equals 65,536; with
    // 0 the first level alone is taken.
    int32_t side, textureSize, dataSize, paletteCount;
    int64_t pixels, palette;
  } cases[] = {
      {"chained 256 x 256", 256, 65536, 87381, 16, 87381, 12288},
      {"plain 256 x 256", 256, 0, 87381, 16, 65536, 12288},
      // Two own palettes: their 1,536 bytes, then zeros to a whole block.
      {"two own palettes", 4, 0, 16, 2, 16, 12288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptWriter w;
    OptTextureSpec t;
    t.width = t.height = c.side;
    t.textureSize = c.textureSize;
    t.dataSize = c.dataSize;
    t.pixels.assign((size_t)c.pixels, 5);
    t.paletteCount = c.paletteCount;
    // One palette takes 768 bytes, so sixteen fill the 12,288-byte block and need no zeros behind
    // them.
    t.palette.assign((size_t)c.paletteCount * 768, 0xAB);
    w.SetRoots({w.Texture("t", t)});
    std::vector<uint8_t> file = w.Build();
    uint32_t size = 0;
    uint16_t h = Read(file, nullptr, &size);
    ASSERT_NE(h, 0);
    const OptModelTexture* texture = (const OptModelTexture*)NodeAt(Image(h), 0)->payload;
    EXPECT_EQ(OptModelTexture_PixelBytes(texture), c.pixels);
    EXPECT_EQ(texture->palette, OptModelTexture_Pixels(texture) + c.pixels) << "names its own block";
    const uint8_t* block = OptModelTexture_Pixels(texture) + c.pixels;
    EXPECT_EQ(block[0], 0xAB);
    // With two palettes the last stored byte is at 1,535, and the zeros begin at 1,536.
    EXPECT_EQ(block[c.paletteCount * 768 - 1], 0xAB);
    if (c.paletteCount < 16) {
      EXPECT_EQ(block[c.paletteCount * 768], 0);
      EXPECT_EQ(block[12287], 0);
    }
    // Header and root, node, texture with a whole block, body.
    uint64_t payload = (32 + (uint64_t)c.pixels + 12288 + 7) & ~7ull;
    // In the chained case 32 + 87,381 + 12,288 = 99,701 is rounded up to 99,704, so the body
    // behind it stays aligned.
    EXPECT_EQ(size, 32 + 40 + payload + (file.size() - 8));
  }
}

// The flight and the model conversion take a texture's pixels alike: the
// data size only when the texture-size word is width x height.
TEST_F(OptReader, TheConversionTakesTheSamePixelsAsTheFlight) {
  // The textures are 4 x 4, so only a texture size of 16 brings the data size of 21 into use,
  // which is 16 + 4 + 1 for the level and its smaller ones. The values 1 and 17 show that a
  // nonzero word is not enough.
  struct Case {
    int32_t textureSize;
    size_t stored;
    int64_t pixels;
  } cases[] = {{0, 16, 16}, {1, 16, 16}, {17, 16, 16}, {16, 21, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textureSize);
    OptWriter w;
    OptTextureSpec t = OptPalettedTexture(4, 4, std::vector<uint8_t>(c.stored, 2), std::vector<uint8_t>(8192, 1));
    t.textureSize = c.textureSize;
    t.dataSize = 21;
    w.SetRoots({w.Texture("t", t)});
    std::vector<uint8_t> file = w.Build();
    uint16_t h = Read(file);
    ASSERT_NE(h, 0);
    const OptModelTexture* texture = (const OptModelTexture*)NodeAt(Image(h), 0)->payload;
    EXPECT_EQ(OptModelTexture_PixelBytes(texture), c.pixels);
    char message[OSTREL_OPT_MESSAGE_BYTES];
    OstrelOptModel* model = opt_load_memory(file.data(), file.size(), message);
    ASSERT_NE(model, nullptr) << message;
    EXPECT_EQ(model->textures[0].pixelByteCount, c.pixels);
    opt_free(model);
  }
}

// The flight and the model conversion find a texture's colours in the same
// place: with own palettes, the block behind the pixels (only the stored
// palettes, zeros beyond); without, the block the palette pointer names;
// either way behind the block's 16 shade maps.
TEST_F(OptReader, TheConversionTakesTheSameColoursAsTheFlight) {
  // Each texture passes its own seed, so colours taken from another texture's block can be told
  // apart. The length cuts the block to the palettes the texture stores.
  auto Block = [](uint32_t seed, size_t bytes) {
    std::vector<uint8_t> block = OptPaletteBlock(seed);
    block.resize(bytes);
    return block;
  };
  OptWriter w;
  OptTextureSpec owner = OptTexture(4, 4, false, 1);
  owner.palette = Block(1, 12288);
  const int ownerNode = w.Texture("owner", owner);
  OptTextureSpec borrower = OptTexture(2, 2, false, 2);
  // The borrower has no palettes of its own, so its colours can come only from the block its
  // pointer names.
  borrower.sharesWith = ownerNode;
  OptTextureSpec sixteen = OptTexture(8, 8, true, 3);
  sixteen.paletteCount = 16;
  sixteen.palette = Block(2, 16 * 768);
  OptTextureSpec seven = OptTexture(4, 4, false, 4);  // the first shade levels only
  seven.paletteCount = 7;
  seven.palette = Block(3, 7 * 768);
  OptTextureSpec elsewhere = OptTexture(4, 4, false, 5);  // own palettes, pointer at another block
  elsewhere.paletteCount = 16;
  elsewhere.palette = Block(4, 16 * 768);
  // The pointer names the owner's block while the palette count is 16. The count must win, and the
  // colours come from behind this texture's own pixels.
  elsewhere.sharesWith = ownerNode;
  OptTextureSpec two = OptTexture(2, 2, false, 6);  // all own bytes lie before the colours
  two.paletteCount = 2;
  // Two palettes are 1,536 bytes, while the colours start after 4,096 bytes of shade maps. Every
  // colour read for this texture is therefore a filling zero.
  two.palette = Block(5, 2 * 768);
  std::vector<int> roots = {ownerNode,
                            w.Texture("borrower", borrower),
                            w.Texture("sixteen", sixteen),
                            w.Texture("seven", seven),
                            w.Texture("elsewhere", elsewhere),
                            w.Texture("two", two),
                            w.Texture("paletted", OptPalettedTexture(2, 2, {1, 2, 3, 4}, OptColourPalette([](int level, int index) {
                                                                     return level * 4096 + index * 3 + 1;
                                                                   })))};
  w.SetRoots(roots);
  std::vector<uint8_t> file = w.Build();
  uint16_t h = Read(file);
  ASSERT_NE(h, 0);
  char message[OSTREL_OPT_MESSAGE_BYTES];
  OstrelOptModel* model = opt_load_memory(file.data(), file.size(), message);
  ASSERT_NE(model, nullptr) << message;
  ASSERT_EQ(model->textureCount, (int32_t)roots.size());
  for (size_t i = 0; i < roots.size(); ++i) {
    const OptModelTexture* texture = (const OptModelTexture*)NodeAt(Image(h), (int)i)->payload;
    const OstrelOptTexture& converted = model->textures[i];
    SCOPED_TRACE(converted.name);
    // The renderer's rule: own palettes behind the pixels, else the block
    // the texture points at.
    const uint8_t* block = texture->paletteCount ? OptModelTexture_Pixels(texture) + OptModelTexture_PixelBytes(texture)
                                                 : (const uint8_t*)texture->palette;
    ASSERT_NE(block, nullptr);
    // Two tables full of zeros would also agree, so nonzero entries are counted to show that real
    // colours were compared.
    int differing = 0, nonzero = 0;
    for (int e = 0; e < OSTREL_OPT_PALETTE_ENTRIES; ++e) {
      const uint8_t* at = block + OPT_PALETTE_COLOURS_OFFSET + 2 * e;
      // Colours are two bytes each, low byte first, and are put together by hand so the result
      // does not depend on the machine's byte order.
      const uint16_t flight = (uint16_t)(at[0] | (at[1] << 8));
      differing += flight != converted.palette[e];
      nonzero += flight != 0;
    }
    EXPECT_EQ(differing, 0);
    const bool coloured = std::strcmp(converted.name, "two") != 0;
    EXPECT_EQ(nonzero > 0, coloured);
  }
  // Seven own palettes fill 5,376 bytes: colours of levels 0 and 1 and the
  // first 256 bytes of level 2.
  const OstrelOptTexture& seven_read = model->textures[3];
  // Of the 5,376 bytes, 4,096 are shade maps. The remaining 1,280 hold 640 colours, so the last
  // stored one is 2 * 256 + 127 and the next must be zero.
  EXPECT_NE(seven_read.palette[256 + 255], 0);
  EXPECT_NE(seven_read.palette[2 * 256 + 127], 0);
  EXPECT_EQ(seven_read.palette[2 * 256 + 128], 0);
  EXPECT_EQ(seven_read.palette[15 * 256 + 255], 0);
  opt_free(model);
}

// Whatever a walk reads of an image, it reads the same after the image is
// copied elsewhere and rebased, and the original is gone.
TEST_F(OptReader, AnImageCopiedElsewhereAnswersAsBeforeOnceRebased) {
  for (int version : {2, 1, 0}) {
    SCOPED_TRACE(version);
    uint32_t size = 0;
    uint16_t h = Read(version == 2 ? OptTwoMeshCraft() : OptLegacyCraft(version), nullptr, &size);
    ASSERT_NE(h, 0);
    // The face size is handed to DescribeModel because faces in a version 0 image are 16 bytes
    // shorter than in the later versions.
    size_t faceBytes = version == 0 ? 84 : 100;
    std::string before = DescribeModel(Image(h), faceBytes);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up to 16;
    // 40 would become 48.
    void* copy = std::aligned_alloc(16, (size + 15) & ~15u);
    std::memcpy(copy, Image(h), size);
    Memory_FreeHandle(h);
    // The handle was just freed, so TearDown must not find it in the list.
    handles_.clear();
    OptModelHandle* moved = (OptModelHandle*)copy;
    // Only the new address is passed. The copy still carries the old one in its self field, which
    // gives the distance to move.
    KsOpt_Relocate(moved);
    EXPECT_TRUE(PointersInside(moved, size));
    EXPECT_EQ(DescribeModel(moved, faceBytes), before);
    // Rebasing again by the same delta changes nothing: the image is home.
    std::vector<uint8_t> snapshot((uint8_t*)copy, (uint8_t*)copy + size);
    KsOpt_Relocate(moved);
    EXPECT_EQ(std::memcmp(snapshot.data(), copy, size), 0);
    std::free(copy);
  }
}

TEST_F(OptReader, RelocatingANodeMovesItsSubtreeOnce) {
  uint32_t size = 0;
  uint16_t h = Read(OptTwoMeshCraft(), nullptr, &size);
  ASSERT_NE(h, 0);
  std::string before = DescribeModel(Image(h));
  std::vector<uint8_t> copy((uint8_t*)Image(h), (uint8_t*)Image(h) + size);
  // The distance in bytes from the old image to the copy, which is added to each pointer stored in
  // the copy.
  ptrdiff_t delta = copy.data() - (uint8_t*)Image(h);
  OptModelHandle* moved = (OptModelHandle*)copy.data();
  // The header and root array move by hand; each root through the node call.
  moved->self = moved;
  moved->roots = (OptModelNode**)((uint8_t*)moved->roots + delta);
  for (int i = 0; i < moved->rootCount; ++i) {
    // The root pointer is moved first, because the node call must be given the node at its new
    // address.
    moved->roots[i] = (OptModelNode*)((uint8_t*)moved->roots[i] + delta);
    KsOpt_RelocateNode(moved->roots[i], delta);
  }
  // The original image is still in memory, so a pointer left unmoved would read the same values.
  // Only the range check reveals it, not the comparison of descriptions.
  EXPECT_TRUE(PointersInside(moved, size));
  EXPECT_EQ(DescribeModel(moved), before);
}

// Storage over scratch folders and an open render-asset mission.
class OptFiles : public OptReader {
 protected:
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
  }
  void TearDown() override {
    // The base class frees the model handles first, while the render assets are still running;
    // they are shut down afterwards.
    OptReader::TearDown();
    KsRenderAssets_Shutdown();
    ResetOstrelState();
  }
  bool Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    return folders_.PutUser(name, std::string(bytes.begin(), bytes.end()));
  }
  StorageFolders folders_;
};

TEST_F(OptFiles, ALoadedModelIsRegisteredAsTheSourceOfItsHandle) {
  ASSERT_TRUE(Put("BOX.OPT", OptBoxModel()));
  int version = 0;
  uint32_t size = 0;
  uint16_t h = KsOpt_Load("BOX.OPT", &version, &size);
  ASSERT_NE(h, 0);
  handles_.push_back(h);
  uint64_t asset = KsRenderAssets_HandleId(h);
  ASSERT_NE(asset, 0u);
  const KsRenderAssetSource* source = KsRenderAssets_Source(asset);
  EXPECT_EQ(source->kind, KS_ASSET_OPT_MODEL);
  EXPECT_EQ(source->size, OptBoxModel().size());
  // The source's name is in lower case although the file was asked for as BOX.OPT, and the search
  // allows for a folder in front of it.
  EXPECT_NE(std::string(source->name).find("box.opt"), std::string::npos) << source->name;
}

TEST_F(OptFiles, AMissingOrBrokenFileRegistersNothing) {
  std::vector<uint8_t> broken = OptBoxModel();
  // A first word of zero is enough to have the whole file refused, with the rest of the model
  // intact.
  broken[0] = 0;
  broken[1] = broken[2] = broken[3] = 0;
  ASSERT_TRUE(Put("BROKEN.OPT", broken));
  // Count and handle are noted before the first failing call, so one comparison at the end covers
  // all three failures.
  int before = KsRenderAssets_Count();
  uint16_t next = NextHandle();
  int version = 0;
  EXPECT_EQ(KsOpt_Load("MISSING.OPT", &version, nullptr), 0);
  EXPECT_EQ(version, -1);
  LogCapture log;
  EXPECT_EQ(KsOpt_Load("BROKEN.OPT", &version, nullptr), 0);
  // The file is named where it was found: the user's folder.
  EXPECT_EQ(log.Count("ks.models: Invalid or unreadable OPT model: USER/BROKEN.OPT"), 1);
  // A null file fails like a missing one, and the null size pointer shows that this output may be
  // left out.
  EXPECT_EQ(KsOpt_Read(nullptr, "none", &version, nullptr), 0);
  EXPECT_EQ(KsRenderAssets_Count(), before);
  EXPECT_EQ(NextHandle(), next);
}

}  // namespace
