// Rotated sprite quads and the target box's brackets: what they add to the
// scene's batch on the Direct3D path over the recording fake (texture size,
// texture coordinates, depth and colour, clipping, the flush of a full
// batch), and the software box drawn through the span buffer.
#include "game98/render/render_quad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "direct3d_fake.h"
#include "game98/render/hud_box.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/raster_scene.h"

using vantis_test::Direct3DFake;

namespace {

// A sprite bitmap record: the record, its frame (16 bytes, then the run
// code) and its converted palette of 256 colours.
std::vector<uint8_t> Bitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& code, uint32_t packing = 0) {
  std::vector<uint8_t> bytes(48, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  const uint32_t frame = 48, palette = (uint32_t)(frame + 16 + code.size() + 1) & ~1u;
  put(SPECIES_BITMAP_FRAME, frame);
  put(SPECIES_BITMAP_PALETTE, palette);
  put(SPECIES_BITMAP_WIDTH, width);
  put(SPECIES_BITMAP_HEIGHT, height);
  put(SPECIES_BITMAP_PACKING, packing);
  put(SPECIES_BITMAP_COLOURS, 256);
  bytes.resize(frame + 16, 0);
  bytes.insert(bytes.end(), code.begin(), code.end());
  bytes.resize(palette + 512, 0);
  for (int i = 0; i < 256; ++i) {
    uint16_t c = (uint16_t)(0x2000 + i);
    std::memcpy(&bytes[palette + 2 * i], &c, 2);
  }
  return bytes;
}

// The scene of a 64 x 48 display on the fake device, one picture begun.
class SceneBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    fake_.MakeDisplay(64, 48);
    g_surfaceWidth = 64;
    g_surfaceHeight = 48;
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    ASSERT_EQ(g_std3DDeviceOpen, 1);
    vantis_test::AllocateScene(64, 64, 64, 48);
    RenderScene_Initialize(1);
    fake_.executes.clear();
    fake_.calls.clear();
    g_capVertexAlpha = 0;
    g_objectViewZ = 2048;
    g_billboardObjectOrTypeIndex = 0xFFFF;
  }
  void TearDown() override {
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    g_surfaceWidth = 640;
    g_surfaceHeight = 480;
    g_objectViewZ = 0;
    g_billboardObjectOrTypeIndex = 0;
    g_objectTable[3] = {};
  }
  std::vector<D3DTLVERTEX> Batch() const {
    return std::vector<D3DTLVERTEX>(g_flightVertexBuffer, g_flightVertexBuffer + g_d3dVertexCount);
  }
  int Uploads() const { return fake_.Count("CreateSurface texture system"); }

  Direct3DFake fake_;
};

}  // namespace

TEST(RenderQuadSizes, TextureSidesArePowersOfTwoFrom2To256) {
  const std::pair<uint32_t, int32_t> sides[] = {{0, 2},   {1, 2},   {2, 2},   {3, 4},   {4, 4},  {5, 8},
                                                {100, 128}, {128, 128}, {129, 256}, {256, 256}, {300, 256}};
  for (const auto& [side, texture] : sides) EXPECT_EQ(RenderQuad_TextureSide(side), texture) << side;
  const std::pair<int32_t, int32_t> arms[] = {{1, 1}, {2, 2}, {23, 3}, {24, 3}, {30, 3}, {64, 8}, {200, 25}};
  for (const auto& [side, arm] : arms) EXPECT_EQ(Hud_BoxArm(side), arm) << side;
}

TEST_F(SceneBatch, ASpriteIsAFanOfItsTurnedCornersWithItsTextureScaledIntoAPowerOfTwo) {
  std::vector<uint8_t> bitmap = Bitmap(100, 40, {5, 254, 255});
  RenderQuad_DrawRotatedSprite(0, 32, 24, 256, bitmap.data());
  // Half sizes 50 and 20 about (32, 48 - 24): cut by the 64 x 48 viewport.
  ASSERT_GE(g_d3dVertexCount, 3);
  EXPECT_EQ(g_d3dIndexCount, g_d3dVertexCount - 2);
  for (const D3DTLVERTEX& v : Batch()) {
    EXPECT_GE(v.sx, 0.0f);
    EXPECT_LE(v.sx, 64.0f);
    EXPECT_EQ(v.sz, 0.5f) << "w = 1 / (2048 / 2048 + 1)";
    EXPECT_EQ(v.rhw, 0.5f);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    // The first corner (x + 50, Y + 20) has (0, 0), the third (u, v).
    EXPECT_NEAR(v.tu, (32 + 50 - v.sx) / 100.0f * 0.78125f, 1e-5f) << "u reaches 100 / 128";
    EXPECT_NEAR(v.tv, (24 + 20 - v.sy) / 40.0f * 0.625f, 1e-5f) << "v reaches 40 / 64";
  }
  for (int32_t i = 0; i < g_d3dIndexCount; ++i) {
    const Std3DTriangle& t = g_triBuffer[i];
    EXPECT_EQ(t.v0, 0u);
    EXPECT_EQ(t.v1, (uint32_t)i + 1);
    EXPECT_EQ(t.v2, (uint32_t)i + 2);
    EXPECT_EQ(t.flags, 0xB92u);
    ASSERT_NE(t.texture, nullptr);
    EXPECT_EQ(t.texture->width, 128);
    EXPECT_EQ(t.texture->height, 64);
  }
  EXPECT_EQ(Uploads(), 1);

  // Whole and without filters: the four corners in order, (0, 0) to (u, v).
  g_d3dVertexCount = g_d3dIndexCount = 0;
  g_bilinearEnabled = 0;
  std::vector<uint8_t> small = Bitmap(10, 6, {5, 254, 255});
  RenderQuad_DrawRotatedSprite(0, 20, 30, 512, small.data());  // half sizes 10 and 6, centre (20, 18)
  g_bilinearEnabled = 1;
  const std::vector<std::tuple<float, float, float, float>> corners = {
      {30, 24, 0, 0}, {10, 24, 0.625f, 0}, {10, 12, 0.625f, 0.75f}, {30, 12, 0, 0.75f}};
  ASSERT_EQ(g_d3dVertexCount, 4);
  for (int k = 0; k < 4; ++k) {
    const D3DTLVERTEX& v = g_flightVertexBuffer[k];
    EXPECT_EQ(v.sx, std::get<0>(corners[k])) << k;
    EXPECT_EQ(v.sy, std::get<1>(corners[k])) << k;
    EXPECT_EQ(v.tu, std::get<2>(corners[k])) << k;
    EXPECT_EQ(v.tv, std::get<3>(corners[k])) << k;
  }
  EXPECT_EQ(g_triBuffer[0].flags, 0xA12u);

  // A half turn puts the first corner where the third was.
  g_d3dVertexCount = g_d3dIndexCount = 0;
  RenderQuad_DrawRotatedSprite(0x8000, 20, 30, 512, small.data());
  ASSERT_EQ(g_d3dVertexCount, 4);
  EXPECT_NEAR(g_flightVertexBuffer[0].sx, 10.0f, 1.0f);
  EXPECT_NEAR(g_flightVertexBuffer[0].sy, 12.0f, 1.0f);
}

TEST_F(SceneBatch, ASpriteOutsideTheViewportAddsNothingAndAsksForNoTexture) {
  std::vector<uint8_t> bitmap = Bitmap(8, 8, {5, 254, 255});
  const std::pair<int32_t, int32_t> places[] = {{-20, 24}, {90, 24}, {32, -20}, {32, 80}};
  for (const auto& [x, y] : places) RenderQuad_DrawRotatedSprite(0, x, y, 256, bitmap.data());
  EXPECT_EQ(g_d3dVertexCount, 0);
  EXPECT_EQ(g_d3dIndexCount, 0);
  EXPECT_EQ(Uploads(), 0);
}

TEST_F(SceneBatch, EmbersFadeByFrameExceptBeyondTheFarthestDepth) {
  std::vector<uint8_t> bitmap = Bitmap(8, 8, {5, 254, 255});
  g_objectTable[3].genus = 13;
  g_objectTable[3].frame = 32 + 7;
  g_billboardObjectOrTypeIndex = 3;
  struct Case {
    int32_t distance;
    uint32_t colour;
    float depth;
  };
  const float far = 0.00012205541f;
  const Case cases[] = {{2048, 0x90FFFFFF, 0.5f}, {0x1000000, 0x90FFFFFF, 1.0f / (8192.0f + 1.0f)},
                        {0x1000001, 0xFFFFFFFF, far}};
  for (const Case& c : cases) {
    g_d3dVertexCount = g_d3dIndexCount = 0;
    g_objectViewZ = c.distance;
    RenderQuad_DrawRotatedSprite(0, 32, 24, 256, bitmap.data());
    ASSERT_EQ(g_d3dVertexCount, 4) << c.distance;
    EXPECT_EQ(g_flightVertexBuffer[0].color, c.colour) << c.distance;
    EXPECT_FLOAT_EQ(g_flightVertexBuffer[0].sz, c.depth) << c.distance;
  }
  // The picture's first triangle still caps the alpha.
  g_capVertexAlpha = 1;
  g_d3dVertexCount = g_d3dIndexCount = 0;
  RenderQuad_DrawRotatedSprite(0, 32, 24, 256, bitmap.data());
  EXPECT_EQ(g_flightVertexBuffer[0].color, 0xFEFFFFFFu);
  EXPECT_EQ(g_capVertexAlpha, 0);
  // A LESS device puts the far depth near 1.
  g_std3DZCmpMask = D3DPCMPCAPS_LESS;
  g_d3dVertexCount = g_d3dIndexCount = 0;
  RenderQuad_DrawRotatedSprite(0, 32, 24, 256, bitmap.data());
  EXPECT_FLOAT_EQ(g_flightVertexBuffer[0].sz, 0.99987793f);
}

TEST_F(SceneBatch, AFullBatchIsSubmittedBeforeTheSpriteOrTheBoxIsAdded) {
  std::vector<uint8_t> bitmap = Bitmap(8, 8, {5, 254, 255});
  g_d3dVertexCount = g_maxBatchVerts - 3;  // three free: the quad needs four
  g_d3dIndexCount = 1;
  g_triBuffer[0] = {0, 1, 2, 0x9993, nullptr};
  RenderQuad_DrawRotatedSprite(0, 32, 24, 256, bitmap.data());
  ASSERT_EQ(fake_.executes.size(), 1u);
  EXPECT_EQ(fake_.executes[0].data.dwVertexCount, (DWORD)(g_maxBatchVerts - 3));
  EXPECT_EQ(g_d3dVertexCount, 4) << "the sprite alone in the new batch";

  g_d3dVertexCount = g_maxBatchVerts - 31;  // 31 free: fewer than eight bars need
  g_d3dIndexCount = 1;
  g_triBuffer[0] = {0, 1, 2, 0x9993, nullptr};
  Hud_DrawBoxInXTrans(10, 10, 30, 20, 9, 2048);
  ASSERT_EQ(fake_.executes.size(), 2u);
  EXPECT_EQ(g_d3dVertexCount, 32);
  EXPECT_EQ(g_d3dIndexCount, 16);
  g_d3dVertexCount = 0;
  g_d3dIndexCount = g_maxBatchTris - 15;  // fewer than 16 triangles free
  Hud_DrawBoxInXTrans(10, 10, 30, 20, 9, 2048);
  EXPECT_EQ(fake_.executes.size(), 2u) << "an empty batch is not submitted";
  EXPECT_EQ(g_d3dIndexCount, g_maxBatchTris - 15) << "nor does the box go into it";
}

TEST_F(SceneBatch, TheHardwareBoxIsEightBarsOfThePaletteColourClippedToTheViewport) {
  g_swPalette[9 * 3] = 63, g_swPalette[9 * 3 + 1] = 32, g_swPalette[9 * 3 + 2] = 1;
  Hud_DrawBoxInXTrans(10, 5, 30, 20, 9, 2048);
  ASSERT_EQ(g_d3dVertexCount, 32);
  ASSERT_EQ(g_d3dIndexCount, 16);
  for (const D3DTLVERTEX& v : Batch()) {
    EXPECT_EQ(v.color, 0xFFFC8004u);
    EXPECT_EQ(v.sz, 0.5f);
    EXPECT_EQ(v.rhw, 0.5f);
    EXPECT_EQ(v.tu, 0.0f);
  }
  for (int32_t i = 0; i < g_d3dIndexCount; ++i) {
    EXPECT_EQ(g_triBuffer[i].flags, 0x9800u);
    EXPECT_EQ(g_triBuffer[i].texture, nullptr);
  }
  auto bar = [&](int k) {
    const D3DTLVERTEX* v = g_flightVertexBuffer + 4 * k;
    return std::make_tuple(v[0].sx, v[0].sy, v[2].sx, v[2].sy);
  };
  // Arms of 3: top left, top right, bottom left, bottom right, then the
  // left and right legs, upper and lower.
  EXPECT_EQ(bar(0), std::make_tuple(10.0f, 5.0f, 13.0f, 6.0f));
  EXPECT_EQ(bar(1), std::make_tuple(37.0f, 5.0f, 40.0f, 6.0f));
  EXPECT_EQ(bar(2), std::make_tuple(10.0f, 25.0f, 13.0f, 26.0f));
  EXPECT_EQ(bar(3), std::make_tuple(37.0f, 25.0f, 41.0f, 26.0f));
  EXPECT_EQ(bar(4), std::make_tuple(10.0f, 5.0f, 11.0f, 8.0f));
  EXPECT_EQ(bar(5), std::make_tuple(10.0f, 22.0f, 11.0f, 25.0f));
  EXPECT_EQ(bar(6), std::make_tuple(40.0f, 5.0f, 41.0f, 8.0f));
  EXPECT_EQ(bar(7), std::make_tuple(40.0f, 22.0f, 41.0f, 25.0f));

  // Left of the viewport: no left legs, the arms start at column 0.
  g_d3dVertexCount = g_d3dIndexCount = 0;
  Hud_DrawBoxInXTrans(-2, 5, 30, 20, 9, 2048);
  ASSERT_EQ(g_d3dVertexCount, 24);
  EXPECT_EQ(bar(0), std::make_tuple(0.0f, 5.0f, 1.0f, 6.0f));
  EXPECT_EQ(bar(1), std::make_tuple(25.0f, 5.0f, 28.0f, 6.0f));
  EXPECT_EQ(bar(4), std::make_tuple(28.0f, 5.0f, 29.0f, 8.0f)) << "the right legs follow the arms";

  // Boxes with nothing in the viewport, or of no size, add nothing.
  g_d3dVertexCount = g_d3dIndexCount = 0;
  const std::tuple<int32_t, int32_t, int32_t, int32_t> none[] = {
      {10, -30, 20, 20}, {-30, 10, 20, 20}, {64, 10, 20, 20}, {10, 48, 20, 20}, {10, 10, 0, 20}, {10, 10, 20, -1}};
  for (const auto& [x, y, w, h] : none) Hud_DrawBoxInXTrans(x, y, w, h, 9, 2048);
  EXPECT_EQ(g_d3dVertexCount, 0);
}

namespace {

// The pixels of a frame that differ from its clear value 0x5555, as
// (row, column) -> pixel.
std::map<std::pair<int32_t, int32_t>, uint16_t> Drawn(const vantis_test::FrameSurface& frame, int32_t width) {
  const std::vector<uint8_t> pixels = frame.Read();
  std::map<std::pair<int32_t, int32_t>, uint16_t> drawn;
  for (size_t i = 0; i + 1 < pixels.size(); i += 2) {
    const uint16_t pixel = (uint16_t)(pixels[i] | pixels[i + 1] << 8);
    if (pixel != 0x5555) drawn[{(int32_t)(i / 2) / width, (int32_t)(i / 2) % width}] = pixel;
  }
  return drawn;
}

// A screen rectangle's corners for a face of the span buffer.
std::vector<vantis_test::ScreenCorner> Rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

}  // namespace

// The software box goes through the span buffer into the 16-bit frame: the
// brackets in the colour's pixel at the box's depth, hidden where a nearer
// face covers them.
TEST(SoftwareBox, TheBracketsAreDrawnAtTheBoxDepthBehindNearerFaces) {
  vantis_test::ResetScene();
  const int32_t bytes = g_flightBytesPerPixel;
  g_flightBytesPerPixel = 2;
  const uint16_t saved = g_flightTextPalette[9];
  const int32_t saved_width = g_surfaceWidth, saved_height = g_surfaceHeight;
  g_flightTextPalette[9] = 0xBEEF;
  {
    vantis_test::FrameSurface frame(64, 48, 2);
    vantis_test::RasterScene scene(64, 48, 512);  // inverse depth 512 / z
    frame.Clear(0x55);
    FlightDisplay_LockSurface();  // the picture holds the lock
    Hud_DrawBoxInXTrans(10, 5, 30, 8, 9, 1024);  // arms of 3, legs of 3
    std::map<std::pair<int32_t, int32_t>, uint16_t> expected;
    for (int32_t row : {5, 12})
      for (int32_t x : {10, 11, 12, 37, 38, 39}) expected[{row, x}] = 0xBEEF;
    for (int32_t row : {6, 7, 10, 11})
      for (int32_t x : {10, 39}) expected[{row, x}] = 0xBEEF;
    EXPECT_EQ(Drawn(frame, 64), expected);

    // Cut at the viewport: no left legs, arms from column 0, rows outside
    // the viewport skipped.
    frame.Clear(0x55);
    Hud_DrawBoxInXTrans(-2, 44, 10, 5, 9, 0);
    expected.clear();
    for (int32_t x : {0, 5, 6, 7}) expected[{44, x}] = 0xBEEF;
    for (int32_t row : {45, 46, 47}) expected[{row, 7}] = 0xBEEF;
    EXPECT_EQ(Drawn(frame, 64), expected);

    // A face at z 512 covers rows 0 to 8: nearer than the box at 1024, it
    // hides the top brackets; farther, at z 2048, it does not.
    for (const auto& [w, hidden] : {std::pair{1.0f / 512, true}, std::pair{1.0f / 2048, false}}) {
      scene.BeginPicture();
      const float plane[3] = {0, 0, w};
      scene.AddScreenFace(Rect(0, 0, 64, 9), plane);
      frame.Clear(0x55);
      Hud_DrawBoxInXTrans(10, 5, 30, 8, 9, 1024);
      const auto drawn = Drawn(frame, 64);
      EXPECT_EQ(drawn.count({5, 10}), hidden ? 0u : 1u) << w;
      EXPECT_EQ(drawn.count({12, 10}), 1u) << "below the face " << w;
    }
    // At distance 0 the box counts as at 1: behind a face at z 0.5.
    scene.BeginPicture();
    const float near_plane[3] = {0, 0, 2.0f};
    scene.AddScreenFace(Rect(0, 40, 64, 48), near_plane);
    frame.Clear(0x55);
    Hud_DrawBoxInXTrans(-2, 44, 10, 5, 9, 0);
    EXPECT_TRUE(Drawn(frame, 64).empty());
    FlightDisplay_UnlockSurface();
  }
  g_flightTextPalette[9] = saved;
  g_flightBytesPerPixel = bytes;
  g_surfaceWidth = saved_width, g_surfaceHeight = saved_height;
  vantis_test::ResetScene();
}
