#include "game98/render/render_scene_faces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game98/opt/ks_opt.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_clip.h"
#include "game98/render/render_scene_project.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "port/session/startup.h"
#include "scene_fixture.h"

using namespace vantis_test;

namespace {

// A texture record with its pixels (the levels down to 8 x 8 when chained)
// and a palette block whose key count is given.
struct TestTexture {
  TestTexture(int32_t w, int32_t h, bool chained, uint16_t keyCount, const char* label) : name(label) {
    int32_t data = w * h;
    if (chained)
      for (int32_t lw = w / 2, lh = h / 2; lw >= 8 && lh >= 8; lw /= 2, lh /= 2) data += lw * lh;
    bytes.assign(sizeof(OptModelTexture) + data + 12288, 0);
    header = (OptModelTexture*)bytes.data();
    header->width = w;
    header->height = h;
    header->dataSize = data;
    header->textureSize = chained ? w * h : 0;
    colours()[MODEL_TEXTURE_KEY_COUNT] = keyCount;
  }
  uint8_t* texels() { return bytes.data() + sizeof(OptModelTexture); }
  uint16_t* colours() { return (uint16_t*)(texels() + header->dataSize + 4096); }
  void Attach(SceneMesh* mesh) {
    mesh->texture = header;
    mesh->texels = texels();
    mesh->shadeTable = texels() + header->dataSize;
    mesh->colourTable = colours();
    mesh->textureName = name.empty() ? nullptr : name.data();
  }
  std::vector<uint8_t> bytes;
  OptModelTexture* header;
  std::string name;
};

class FaceDrawing : public ScenePools {
 protected:
  void SetUp() override {
    ScenePools::SetUp();
    Allocate(64, 512);
    OpenDirect3D();
    RenderScene_Initialize(1);
  }
  void TearDown() override {
    g_bilinearEnabled = 1;
    g_textureMipScale = 1.0f;
    ScenePools::TearDown();
  }
  // What the scene's queueing does for one mesh in the Direct3D path.
  static void Draw(SceneMesh* mesh, int32_t minification = -1) {
    g_projVertCount = 0;
    int32_t before = g_visFaceCount;
    RenderScene_CullMeshFacesFromView(mesh);
    RenderScene_ProjectMeshVertices(mesh);
    if (minification >= 0)
      for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) g_visFaceList[mesh->firstVisibleFace + i].minification = minification;
    RenderScene_DrawMeshFaces(mesh);
    g_visFaceCount = before;
  }
  // Screen position of model point (x, y, 0) of a mesh at depth 8 (w = 64).
  static float ScreenX(float x) { return 320.0f + 64.0f * x; }
  static float ScreenY(float y) { return 240.0f + 64.0f * y; }
  // The model coordinate that lands on a screen column or row at depth 8.
  static float AtX(float screen) { return (screen - 320.0f) / 64.0f; }
  static float AtY(float screen) { return (screen - 240.0f) / 64.0f; }

  struct Triangle {
    uint32_t a, b, c, word;
  };
  static std::vector<Triangle> Triangles() {
    std::vector<Triangle> out;
    for (int32_t i = 0; i < g_d3dIndexCount; ++i)
      out.push_back({g_triBuffer[i].v0, g_triBuffer[i].v1, g_triBuffer[i].v2, g_triBuffer[i].flags});
    return out;
  }
  static void ExpectTriangles(const std::vector<Triangle>& want, const char* name) {
    std::vector<Triangle> got = Triangles();
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].a, want[i].a) << name << " triangle " << i;
      EXPECT_EQ(got[i].b, want[i].b) << name << " triangle " << i;
      EXPECT_EQ(got[i].c, want[i].c) << name << " triangle " << i;
      EXPECT_EQ(got[i].word, want[i].word) << name << " triangle " << i;
    }
  }
  static D3DTLVERTEX Batch(int32_t i) { return g_flightVertexBuffer[i]; }
  // The device textures of the batch's triangles, in order.
  static std::vector<std::string> TriangleTextures() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < g_d3dIndexCount; ++i) out.push_back(Texture(g_triBuffer[i].texture));
    return out;
  }
  // The layer's texture cache emptied: the next look-up makes each texture.
  static void ForgetTextures() {
    std3D_FlushTextureCache();
    RenderTexture_RequestReset();
  }
  // The textures made in video memory since the fake's calls were cleared.
  int VideoTextures() const { return fake_->Count("CreateSurface texture video"); }
};

TEST_F(FaceDrawing, AQuadInsideTheViewPassesUnchangedAsTwoTriangles) {
  TestMesh m;
  int a = m.Vertex(-1, -1, 0, 0, 0), b = m.Vertex(1, -1, 0, 1, 0), c = m.Vertex(1, 1, 0, 1, 1), d = m.Vertex(-1, 1, 0, 0, 1);
  m.Face(a, b, c, d);
  m.Face(a, b, c, d);
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(64, 64, false, 0, "hull");
  t.Attach(mesh);
  Draw(mesh);

  ASSERT_EQ(g_d3dVertexCount, 4);
  // The first opaque triangle of the picture blends; every vertex emitted
  // before it has alpha 0xFE. The second face reuses the four vertices.
  ExpectTriangles({{0, 1, 2, 0x9B93}, {0, 2, 3, 0x9993}, {0, 1, 2, 0x9993}, {0, 2, 3, 0x9993}}, "quad");
  EXPECT_EQ(TriangleTextures(), std::vector<std::string>(4, "opaque 64x64"));
  EXPECT_EQ(TexturePixels(g_triBuffer[0].texture), t.texels());
  const D3DTLVERTEX v = Batch(1);
  EXPECT_FLOAT_EQ(v.sx, ScreenX(1));
  EXPECT_FLOAT_EQ(v.sy, ScreenY(-1));
  EXPECT_FLOAT_EQ(v.rhw, 64.0f);
  EXPECT_FLOAT_EQ(v.sz, 1.0f / (8.0f / 2048.0f + 1.0f));
  EXPECT_EQ(v.color >> 24, 0xFEu);
  EXPECT_EQ(v.tu, 1.0f);
  EXPECT_EQ(g_capVertexAlpha, 0);
}

TEST_F(FaceDrawing, ClippingCases) {
  struct Case {
    const char* name;
    float corners[3][2];  // screen column and row of a triangle at depth 8
    std::vector<std::array<float, 2>> expected;  // the clipped polygon's screen corners
  } const cases[] = {
      {"left crossing makes a quad", {{-40, 100}, {60, 100}, {60, 200}}, {{0, 140}, {0, 100}, {60, 100}, {60, 200}}},
      {"onto the bottom boundary", {{100, 500}, {200, 479}, {150, 300}},
       {{105.25f, 479}, {200, 479}, {200, 479}, {150, 300}}},
      {"past the right edge at the width", {{600, 10}, {700, 10}, {600, 110}}, {{600, 10}, {640, 10}, {640, 70}, {600, 110}}},
      {"wholly above", {{10, -50}, {20, -50}, {10, -10}}, {}},
  };
  for (const Case& c : cases) {
    RenderScene_Initialize(1);
    TestMesh m;
    for (const auto& corner : c.corners) m.Vertex(AtX(corner[0]), AtY(corner[1]), 0);
    m.Face(0, 1, 2, -1);
    SceneMesh* mesh = m.Mesh(0, 0, 8);
    TestTexture t(8, 8, false, 0, "");
    t.Attach(mesh);
    Draw(mesh);
    // The batch's vertices of the fan, in order.
    std::vector<Triangle> triangles = Triangles();
    std::vector<std::array<float, 2>> polygon;
    if (!triangles.empty()) {
      polygon.push_back({Batch(triangles[0].a).sx, Batch(triangles[0].a).sy});
      polygon.push_back({Batch(triangles[0].b).sx, Batch(triangles[0].b).sy});
      for (const Triangle& tri : triangles) polygon.push_back({Batch(tri.c).sx, Batch(tri.c).sy});
    }
    ASSERT_EQ(polygon.size(), c.expected.size()) << c.name;
    for (size_t k = 0; k < polygon.size(); ++k) {
      EXPECT_NEAR(polygon[k][0], c.expected[k][0], 1e-3f) << c.name << " corner " << k;
      EXPECT_NEAR(polygon[k][1], c.expected[k][1], 1e-3f) << c.name << " corner " << k;
    }
  }
}

TEST_F(FaceDrawing, AVertexTwoFacesGiveDifferentCoordinatesIsCopied) {
  for (bool split : {false, true}) {
    RenderScene_Initialize(1);
    TestMesh m;
    int a = m.Vertex(-1, -1, 0, 0, 0), b = m.Vertex(1, -1, 0, 1, 0), c = m.Vertex(1, 1, 0, 1, 1);
    int d = m.Vertex(-1, 1, 0, 0, 1);
    int other = m.Vertex(0, 0, 0, 0.5f, 0.25f);  // only its texture coordinates are used
    m.Face(a, b, c, -1);
    m.Face(a, c, d, -1);
    if (split) m.faces[16 + 8] = other;  // the second face's first corner
    SceneMesh* mesh = m.Mesh(0, 0, 8);
    TestTexture t(8, 8, false, 0, "");
    t.Attach(mesh);
    Draw(mesh);
    EXPECT_EQ(g_d3dVertexCount, split ? 5 : 4) << split;
    std::vector<Triangle> tris = Triangles();
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[1].a == tris[0].a, !split);
    EXPECT_EQ(Batch(tris[1].a).tu, split ? 0.5f : 0.0f);
    EXPECT_EQ(Batch(tris[1].a).sx, Batch(tris[0].a).sx);
  }
}

TEST_F(FaceDrawing, TheMinificationEstimateChoosesTheTextureLevel) {
  struct Case {
    int32_t width, height;
    bool chained;
    int32_t minification;
    float mipScale;
    const char* call;
    size_t offset;
  } const cases[] = {
      {64, 64, true, 200, 1.0f, "opaque 64x64", 0},
      {64, 64, true, 600, 1.0f, "opaque 32x32", 4096},
      {64, 64, true, 5000, 1.0f, "opaque 8x8", 4096 + 1024 + 256},
      {64, 64, true, 5000, 0.0f, "opaque 64x64", 0},
      {64, 64, false, 5000, 1.0f, "opaque 64x64", 0},
      {64, 32, true, 1000000, 1.0f, "opaque 16x8", 2048 + 512},
  };
  for (const Case& c : cases) {
    RenderScene_Initialize(1);
    ForgetTextures();
    g_textureMipScale = c.mipScale;
    TestMesh m;
    m.Face(m.Vertex(-1, -1, 0), m.Vertex(1, -1, 0), m.Vertex(0, 1, 0), -1);
    SceneMesh* mesh = m.Mesh(0, 0, 8);
    TestTexture t(c.width, c.height, c.chained, 0, "");
    t.Attach(mesh);
    Draw(mesh, c.minification);
    ASSERT_EQ(g_d3dIndexCount, 1) << c.minification;
    EXPECT_EQ(Texture(g_triBuffer[0].texture), c.call) << c.minification;
    EXPECT_EQ(TexturePixels(g_triBuffer[0].texture), t.texels() + c.offset) << c.minification;
  }
  // A texture the device has no room for: the triangle is drawn untextured.
  RenderScene_Initialize(1);
  ForgetTextures();
  fake_->videoBudget = 1;
  TestMesh m;
  m.Face(m.Vertex(-1, -1, 0), m.Vertex(1, -1, 0), m.Vertex(0, 1, 0), -1);
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(8, 8, false, 0, "");
  t.Attach(mesh);
  Draw(mesh);
  EXPECT_EQ(TriangleTextures(), std::vector<std::string>{"none"}) << "untextured triangles are still drawn";
}

TEST_F(FaceDrawing, ASquareOnlyDeviceScalesTheShorterSidesCoordinate) {
  g_pStd3DCurDevice->squareOnly = 1;
  TestMesh m;
  m.Face(m.Vertex(-1, -1, 0, 0.5f, 1.0f), m.Vertex(1, -1, 0, 1.0f, 0.5f), m.Vertex(0, 1, 0, 0.25f, 0.75f), -1);
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(64, 16, false, 0, "");
  t.Attach(mesh);
  Draw(mesh);
  ASSERT_EQ(g_d3dVertexCount, 3);
  EXPECT_EQ(Batch(0).tu, 0.5f);
  EXPECT_EQ(Batch(0).tv, 0.25f);
  EXPECT_EQ(Batch(2).tv, 0.1875f);
  g_pStd3DCurDevice->squareOnly = 0;
}

TEST_F(FaceDrawing, AKeyedTextureDrawsItsKeyTrianglesFirstOnWhiteVertices) {
  TestMesh m;
  m.Face(m.Vertex(-1, -1, 0), m.Vertex(1, -1, 0), m.Vertex(1, 1, 0), m.Vertex(-1, 1, 0));
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(32, 32, false, 5, "hull");
  t.colours()[0] = 0x1234;  // the key palette shows index 0
  t.Attach(mesh);
  g_bilinearEnabled = 0;
  Draw(mesh);
  ASSERT_EQ(g_d3dVertexCount, 8);
  ExpectTriangles({{4, 5, 6, 0x9A13}, {4, 6, 7, 0x9A13}, {0, 1, 2, 0x9A13}, {0, 2, 3, 0x9813}}, "keyed");
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(Batch(i).color, 0xFFFFFFFFu);
    EXPECT_EQ(Batch(i).sx, Batch(i - 4).sx);
  }
  EXPECT_EQ(TriangleTextures(), (std::vector<std::string>{"key 32x32", "key 32x32", "opaque 32x32", "opaque 32x32"}));
  EXPECT_EQ(TexturePixels(g_triBuffer[0].texture), t.texels());
  EXPECT_EQ(TexturePixels(g_triBuffer[2].texture), t.texels());
}

TEST_F(FaceDrawing, KeyVariantsAreRefusedToProjectilesAndNotRetriedAfterFailing) {
  // A projectile: no key, and the texture loses its key for every object.
  TestMesh m;
  m.Face(m.Vertex(-1, -1, 0), m.Vertex(1, -1, 0), m.Vertex(1, 1, 0), -1);
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture shared(16, 16, false, 3, "bolt");
  shared.colours()[0] = 0x1234;  // a key variant could be made
  shared.Attach(mesh);
  m.object[1] = 5;
  Draw(mesh);
  EXPECT_EQ(shared.colours()[MODEL_TEXTURE_KEY_COUNT], 0);
  EXPECT_EQ(TriangleTextures(), std::vector<std::string>{"opaque 16x16"});
  m.object[1] = 0;
  RenderScene_Initialize(1);
  Draw(mesh);
  EXPECT_EQ(TriangleTextures(), std::vector<std::string>{"opaque 16x16"});

  // A key that cannot be made marks the name: video memory holds the
  // opaque texture and no more, and the key is not asked for again.
  RenderScene_Initialize(1);
  ForgetTextures();
  fake_->calls.clear();
  fake_->videoBudget = 16 * 16;
  TestTexture keyed(16, 16, false, 3, "wing");
  keyed.colours()[0] = 0x1234;
  keyed.Attach(mesh);
  Draw(mesh);
  const int made = VideoTextures();
  Draw(mesh);
  EXPECT_EQ(keyed.name, "_ing");
  EXPECT_EQ(TriangleTextures(), (std::vector<std::string>{"opaque 16x16", "opaque 16x16"}));
  EXPECT_EQ(made, 2) << "the opaque texture and the refused key";
  EXPECT_EQ(VideoTextures(), made) << "the key is not retried";
}

// A mesh whose faces need more batch room than is left submits the batch
// and goes on; no batch passes the limits.
TEST_F(FaceDrawing, AFullBatchIsSubmittedBetweenFaces) {
  TestMesh m;
  for (int i = 0; i < 100; ++i) {
    float x = -4.0f + 0.08f * (float)i;
    m.Face(m.Vertex(x, -1, 0), m.Vertex(x + 0.05f, -1, 0), m.Vertex(x + 0.05f, 1, 0), m.Vertex(x, 1, 0));
  }
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(8, 8, false, 0, "");
  t.Attach(mesh);
  Draw(mesh);
  // The device executed one full batch; the rest waits in the next.
  ASSERT_EQ(fake_->executes.size(), 1u);
  int triangles = g_d3dIndexCount;
  for (const FakeExecute& execute : fake_->executes) {
    EXPECT_LE(execute.data.dwVertexCount, 256u);
    int in_batch = 0;
    for (const DecodedInstruction& i : DecodeInstructions(execute.instructions))
      if (i.opcode == D3DOP_TRIANGLE) in_batch += i.count;
    EXPECT_LE(in_batch, 256);
    triangles += in_batch;
  }
  EXPECT_EQ(triangles, 200);
  EXPECT_LE(g_d3dVertexCount, 256);
  // Each batch looks its texture up: the waiting one holds it for itself,
  // so that the cache keeps it until that batch is drawn.
  ASSERT_GT(g_d3dIndexCount, 0);
  EXPECT_EQ(Texture(g_triBuffer[0].texture), "opaque 8x8");
  EXPECT_EQ(g_triBuffer[0].texture->tag, g_std3DTextureFrameTag);
}

// Copies and crossings beyond the projected-vertex pool leave faces out
// instead of writing past it.
TEST_F(FaceDrawing, AFaceWhoseCopiesDoNotFitThePoolIsLeftOut) {
  ScenePools::TearDown();
  ScenePools::SetUp();
  Allocate(8, 4);  // 16 projected vertices: 4 the mesh's own, 12 spare
  OpenDirect3D();
  RenderScene_Initialize(1);
  TestMesh m;
  int a = m.Vertex(-1, -1, 0, 0, 0), b = m.Vertex(1, -1, 0, 0, 0), c = m.Vertex(0, 1, 0, 0, 0);
  m.Vertex(0, 0, 0, 0.5f, 0.5f);  // coordinates that differ from the first face's
  // The first face gives the three vertices their coordinates; each later
  // face needs three copies, of which 13 fit beside the 3 projected.
  for (int i = 0; i < 6; ++i) {
    m.Face(a, b, c, -1);
    for (int k = 0; i > 0 && k < 3; ++k) m.faces[i * 16 + 8 + k] = 3;
  }
  SceneMesh* mesh = m.Mesh(0, 0, 8);
  TestTexture t(8, 8, false, 0, "");
  t.Attach(mesh);
  Draw(mesh);
  EXPECT_EQ(g_d3dIndexCount, 5);  // faces 0 to 4 fit; the sixth does not
  EXPECT_EQ(g_clipVertCursor, 15);
}

}  // namespace
