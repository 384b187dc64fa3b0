#include "game98/render/sw3d_spanbuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "game98/flight/picture/anim.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/render_scene_faces.h"
#include "game98/world/flight_display.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/raster_scene.h"

using namespace vantis_test;

namespace {

double WAt(int32_t face, int32_t x, int32_t y) {
  const float* w = g_visFaceList[face].planes + SW3D_PLANE_W;
  return (double)w[0] * x + (double)w[1] * y + w[2];
}

// A face in screen space: its corners and its W plane.
struct ScreenFace {
  std::vector<ScreenCorner> corners;
  float w[3];
};

ScreenFace RandomFace(std::mt19937& random) {
  std::uniform_real_distribution<float> x(-10, 74), y(-4, 20), a(-0.0015f, 0.0015f), b(-0.003f, 0.003f),
      c(0.09f, 0.11f);
  ScreenFace face;
  const int corners = std::uniform_int_distribution<int>(3, 4)(random);
  // A convex face: corners in angle order around a centre.
  const float cx = x(random), cy = y(random);
  std::uniform_real_distribution<float> radius(6, 40), turn(0.6f, 2.0f);
  float angle = std::uniform_real_distribution<float>(0, 6.28f)(random);
  for (int k = 0; k < corners; ++k) {
    const float r = radius(random);
    face.corners.push_back({cx + r * std::cos(angle), cy + 0.4f * r * std::sin(angle), 0.5f});
    angle += turn(random) * 4 / corners;
    if (angle > 6.28f * 2) break;
  }
  face.w[0] = a(random), face.w[1] = b(random), face.w[2] = c(random);
  return face;
}

// The merge of 2 to 4 interpenetrating faces against the nearest face at
// every pixel. A merge may put a crossing one column off (it is found by
// truncation), and where keeping every piece would split a span in two it
// gives up the smallest piece; no other pixel may differ.
TEST(Sw3dSpanBuffer, TheMergeShowsTheNearestFaceEverywhereButWhereItGivesUpAPiece) {
  std::mt19937 random(1998);
  RasterScene scene(64, 16, 256);
  int64_t pixels = 0, at_crossings = 0, elsewhere = 0, given_up = 0, scenes_giving_up = 0;
  for (int round = 0; round < 600; ++round) {
    const int count = std::uniform_int_distribution<int>(2, 4)(random);
    std::vector<ScreenFace> faces;
    for (int i = 0; i < count; ++i) faces.push_back(RandomFace(random));
    // Each face alone gives its coverage.
    std::vector<std::vector<uint8_t>> covers(count, std::vector<uint8_t>(64 * 16));
    for (int i = 0; i < count; ++i) {
      scene.BeginPicture();
      scene.AddScreenFace(faces[i].corners, faces[i].w);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) covers[i][y * 64 + x] = scene.ShownAt(x, y) == 0;
    }
    scene.BeginPicture();
    for (int i = 0; i < count; ++i) scene.AddScreenFace(faces[i].corners, faces[i].w);
    int64_t scene_elsewhere = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        int nearest = -1;
        for (int i = 0; i < count; ++i)
          if (covers[i][y * 64 + x] && (nearest < 0 || WAt(i, x, y) > WAt(nearest, x, y))) nearest = i;
        const int shown = scene.ShownAt(x, y);
        ++pixels;
        if (shown == nearest) continue;
        const bool crossing = shown >= 0 && nearest >= 0 &&
                              std::fabs(WAt(shown, x, y) - WAt(nearest, x, y)) <=
                                  1.5 * std::fabs((double)faces[shown].w[0] - faces[nearest].w[0]) + 1e-7;
        if (crossing)
          ++at_crossings;
        else
          ++scene_elsewhere;
      }
    EXPECT_LE(scene_elsewhere, g_sw3dSpanColumnsGivenUp) << "scene " << round;
    elsewhere += scene_elsewhere;
    given_up += g_sw3dSpanColumnsGivenUp;
    scenes_giving_up += g_sw3dSpanColumnsGivenUp > 0;
  }
  // The scenes reach the pieces given up, and they stay rare.
  EXPECT_GT(scenes_giving_up, 5);
  EXPECT_LT(elsewhere + at_crossings, pixels / 100);
  std::printf("span merge: %lld pixels, %lld one column off at a crossing, %lld elsewhere, %lld columns given up in "
              "%lld scenes\n",
              (long long)pixels, (long long)at_crossings, (long long)elsewhere, (long long)given_up,
              (long long)scenes_giving_up);
}

// A rectangle of pixels [x0, x1) x [y0, y1) on the screen.
std::vector<ScreenCorner> Rect(float x0, float y0, float x1, float y1, float light = 0) {
  return {{x0, y0, light}, {x1, y0, light}, {x1, y1, light}, {x0, y1, light}};
}

// A frame of 64 x 16 over the emulated display with a scene of the same
// size; faces are textured in one texel so that each shows as a number.
class Sw3dFacePass : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.Clear(0x55);
    for (int i = 0; i < 4; ++i) {
      textures_[i] = BuildSceneTexture(8, 8, [i](int32_t, int32_t, int32_t) { return (uint8_t)(i + 1); });
      meshes_[i] = Mesh(&textures_[i]);
    }
  }
  void TearDown() override {
    g_useHardware3D = 0;
    g_textureMipmapsEnabled = saved_mipmaps_;
    g_textureMipScale = saved_mip_scale_;
  }
  // A mesh that only carries a texture for screen faces; their normals are
  // zero, so they take no light samples.
  static SceneMesh Mesh(SceneTexture* texture) {
    static const float kNoNormals[3 * 64] = {};
    SceneMesh mesh = {};
    mesh.faceNormals = kNoNormals;
    texture->Apply(&mesh);
    return mesh;
  }
  int32_t Add(const std::vector<ScreenCorner>& corners, float w, int texture) {
    const float plane[3] = {0, 0, w};
    return scene_.AddScreenFace(corners, plane, &meshes_[texture]);
  }
  uint8_t At(const std::vector<uint8_t>& pixels, int x, int y) const { return pixels[y * 64 + x]; }

  FrameSurface frame_{64, 16, 1};
  RasterScene scene_{64, 16, 256};
  SceneTexture textures_[4];
  SceneMesh meshes_[4];
  const int32_t saved_mipmaps_ = g_textureMipmapsEnabled;
  const float saved_mip_scale_ = g_textureMipScale;
};

TEST_F(Sw3dFacePass, ANearerFaceInsideAFartherOneIsASecondRecordAndEachPixelIsDrawnOnce) {
  Add(Rect(4, 2, 60, 12), 0.1f, 0);
  Add(Rect(20, 4, 30, 8), 0.2f, 1);
  Add(Rect(10, 0, 50, 16), 0.05f, 2);  // behind both
  EXPECT_EQ(scene_.SpanCount(5), 2);   // the far span keeps its extent
  sw3d_DrawVisibleFacesToSurface();
  const std::vector<uint8_t> pixels = frame_.Read();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      int want = 0x55;
      if (x >= 10 && x < 50) want = 3;
      if (x >= 4 && x < 60 && y >= 2 && y < 12) want = 1;
      if (x >= 20 && x < 30 && y >= 4 && y < 8) want = 2;
      ASSERT_EQ(At(pixels, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(g_surfaceLockCount, 0);
}

TEST_F(Sw3dFacePass, AtAnEqualDepthOnItsFirstColumnTheSpanAlreadyThereWins) {
  // Both are 1 / z = 0.125 at column 32; the new face is the nearer after it.
  const float older[3] = {-1.0f / 1024, 0, 0.15625f}, newer[3] = {1.0f / 1024, 0, 0.09375f};
  scene_.AddScreenFace(Rect(16, 0, 48, 4), older, &meshes_[0]);
  scene_.AddScreenFace(Rect(32, 0, 48, 4), newer, &meshes_[1]);
  EXPECT_EQ(scene_.ShownAt(31, 1), 0);
  EXPECT_EQ(scene_.ShownAt(32, 1), 0);
  EXPECT_EQ(scene_.ShownAt(33, 1), 1);
  EXPECT_EQ(scene_.ShownAt(47, 1), 1);
}

TEST_F(Sw3dFacePass, TheCockpitsOpaqueSpansAndSkippedRowsKeepTheirPixels) {
  for (int y = 0; y < 16; ++y) scene_.AddOpaqueSpan(y, 10, 30);
  g_sw3dSkipOddScanlines = 1;
  Add(Rect(0, 0, 64, 16), 0.5f, 0);
  EXPECT_EQ(scene_.ShownAt(15, 4), -2);
  EXPECT_EQ(scene_.SpanCount(3), 1);  // the cockpit's span only
  sw3d_DrawVisibleFacesToSurface();
  const std::vector<uint8_t> pixels = frame_.Read();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(At(pixels, x, y), (y & 1) || (x >= 10 && x < 30) ? 0x55 : 1) << x << "," << y;
}

// The picture's span records run out: the spans that find none are left
// out, and no record already in a row is handed out again.
TEST_F(Sw3dFacePass, SpansBeyondThePicturesRecordsAreLeftOutAndTheRowsStayWhole) {
  g_pSceneSpanDataEnd = g_sceneSpanDataBase + 9;  // ten records
  for (int i = 0; i < 12; ++i) Add(Rect(2.0f * i, 0, 2.0f * i + 3, 16), 0.1f + 0.01f * i, i % 4);
  EXPECT_EQ(g_pSceneSpanDataCur, g_pSceneSpanDataEnd + 1);
  std::vector<const SceneSpan*> seen;
  for (int y = 0; y < 16; ++y)
    for (const SceneSpan* s = g_scanlineSpanHeads[y]; s; s = s->next) {
      ASSERT_LT(seen.size(), 10u);
      for (const SceneSpan* t : seen) ASSERT_NE(s, t);
      seen.push_back(s);
    }
  EXPECT_EQ(scene_.ShownAt(0, 0), 0);   // the first spans stay
  EXPECT_EQ(scene_.ShownAt(20, 0), -1);  // later ones found no record
}

TEST_F(Sw3dFacePass, AFaceFarAwayIsDrawnWithASmallerLevelOfItsTexture) {
  // Level n of a 64 x 64 texture holds texel n + 1 everywhere.
  SceneTexture chained =
      BuildSceneTexture(64, 64, [](int32_t level, int32_t, int32_t) { return (uint8_t)(level + 1); }, true);
  SceneTexture unchained = BuildSceneTexture(64, 64, [](int32_t, int32_t, int32_t) { return (uint8_t)1; });
  // A chain the pixels do not hold: the texture size says so, the data does not.
  SceneTexture short_chain = BuildSceneTexture(64, 64, [](int32_t, int32_t, int32_t) { return (uint8_t)1; });
  const int32_t texture_size = 64 * 64;
  std::memcpy(short_chain.record.data() + 12, &texture_size, 4);
  const struct {
    SceneTexture* texture;
    int32_t minification, mipmaps;
    float scale;
    int level;
  } cases[] = {
      {&chained, 100, 1, 1.0, 0},    {&chained, 300, 1, 1.0, 1},      {&chained, 5000, 1, 1.0, 3},
      {&chained, 1 << 30, 1, 1.0, 3},  // down to 8 texels a side
      {&chained, 5000, 0, 1.0, 0},   {&chained, 5000, 1, 0.0, 0},     {&unchained, 5000, 1, 1.0, 0},
      {&short_chain, 5000, 1, 1.0, 0},
  };
  for (const auto& c : cases) {
    scene_.BeginPicture();
    SceneMesh mesh = Mesh(c.texture);
    const float plane[3] = {0, 0, 0.1f};
    const int32_t face = scene_.AddScreenFace(Rect(0, 0, 8, 1), plane, &mesh);
    g_visFaceList[face].minification = c.minification;
    g_textureMipmapsEnabled = c.mipmaps;
    g_textureMipScale = c.scale;
    sw3d_DrawVisibleFacesToSurface();
    EXPECT_EQ(frame_.Read()[3], c.level + 1) << c.minification << " " << c.mipmaps << " " << c.scale;
  }
}

// Level sides beyond 1,024 have no fixed routine: they are drawn by the
// generic one. A side that is no
// power of two has no texel mask and is not drawn.
TEST_F(Sw3dFacePass, TexturesOfAnyPowerOfTwoUpTo16384AreDrawnAndOthersAreLeftOut) {
  const struct {
    int32_t width, height;
    bool drawn;
  } cases[] = {{2048, 8, true}, {8, 4096, true}, {16384, 8, true}, {100, 64, false}, {64, 48, false}};
  for (const auto& c : cases) {
    scene_.BeginPicture();
    frame_.Clear(0x55);
    // Texel (x, y): 1 + x / 256 + y, so the column read tells itself apart.
    SceneTexture t = BuildSceneTexture(
        c.width, c.height, [](int32_t, int32_t x, int32_t y) { return (uint8_t)(1 + x / 256 + (y & 7)); }, false,
        [](int32_t, uint8_t texel) { return texel; });
    SceneMesh mesh = Mesh(&t);
    // The first coordinate 0.75 and the second 0.5 everywhere.
    const float w[3] = {0, 0, 0.1f}, v[3] = {0, 0, 0.075f}, u[3] = {0, 0, 0.05f};
    scene_.AddScreenFace(Rect(0, 0, 8, 1), w, &mesh, v, u);
    sw3d_DrawVisibleFacesToSurface();
    const int want = c.drawn ? 1 + (c.width * 3 / 4) / 256 + ((c.height / 2) & 7) : 0x55;
    EXPECT_EQ(frame_.Read()[4], want) << c.width << " x " << c.height;
  }
}

// The Direct3D picture's end draws the flight's queued bitmaps (each drawn
// at its own depth) and empties the queue; the software pass leaves it for
// the picture step.
TEST_F(Sw3dFacePass, WithHardware3DThePassHandsOverToTheDirect3DPicture) {
  vantis_test::BindFlightPicture();
  Add(Rect(0, 0, 64, 16), 0.5f, 0);
  g_useHardware3D = 1;
  const int32_t saved_depth = g_objectViewZ;
  g_objectViewZ = 0;
  anim_add_bitmap_draw(0, 0x8000, 256, 10, 10, 4321, 0);
  sw3d_DrawVisibleFacesToSurface();
  EXPECT_EQ(g_objectViewZ, 4321) << "the queued bitmap was drawn";
  g_objectViewZ = saved_depth;
  EXPECT_EQ(g_sceneBillboardQueueCount, 0);
  EXPECT_EQ(frame_.Read()[0], 0x55);
  g_useHardware3D = 0;
  anim_add_bitmap_draw(0, 0x8000, 256, 10, 10, 1000, 0);
  sw3d_DrawVisibleFacesToSurface();
  EXPECT_EQ(g_sceneBillboardQueueCount, 1);
  EXPECT_EQ(frame_.Read()[0], 1);
  anim_clearbitmapqueue();
}

// 2D pixels standing at one depth: copied where no nearer face covers them.
class Sw3dOccludedCopy : public Sw3dFacePass {
 protected:
  std::vector<uint8_t> Copy(int32_t first, int32_t end, int32_t row, float inverse_z) {
    frame_.Clear(0x55);
    std::vector<uint8_t> source(64, 9);
    FlightDisplay_LockSurface();
    sw3d_BlitOccludedSpan(source.data() + first, first, end, row, inverse_z * 256);
    FlightDisplay_UnlockSurface();
    const std::vector<uint8_t> pixels = frame_.Read();
    return std::vector<uint8_t>(pixels.begin() + row * 64, pixels.begin() + row * 64 + 64);
  }
  static int Copied(const std::vector<uint8_t>& row, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += row[x] == 9;
    return n;
  }
};

TEST_F(Sw3dOccludedCopy, AnElementIsHiddenByTheCockpitAndByEveryNearerFace) {
  scene_.AddOpaqueSpan(3, 10, 30);
  std::vector<uint8_t> row = Copy(0, 40, 3, 0.9f);
  EXPECT_EQ(Copied(row, 0, 10), 10);
  EXPECT_EQ(Copied(row, 10, 30), 0);
  EXPECT_EQ(Copied(row, 30, 40), 10);
  EXPECT_EQ(Copied(row, 40, 64), 0);

  // Behind a far face that has a nearer one inside it: hidden across both.
  scene_.BeginPicture();
  Add(Rect(4, 2, 60, 12), 0.1f, 0);
  Add(Rect(20, 4, 30, 8), 0.2f, 1);
  row = Copy(0, 64, 5, 0.05f);
  EXPECT_EQ(Copied(row, 0, 4), 4);
  EXPECT_EQ(Copied(row, 4, 60), 0);
  EXPECT_EQ(Copied(row, 60, 64), 4);
  // Between them: hidden by the nearer one only.
  row = Copy(0, 64, 5, 0.15f);
  EXPECT_EQ(Copied(row, 0, 64), 64 - 10);
  EXPECT_EQ(Copied(row, 20, 30), 0);
}

// The element's depth comes in the depth ranges' units and the W planes
// give 1 / z; inside a face's depth range it is compared in 1 / z. Compared
// unchanged it stood in front of every such face.
TEST_F(Sw3dOccludedCopy, InsideAFacesDepthRangeTheElementIsComparedWithTheFaceAtEachColumn) {
  // 1 / z = 0.1 + (x - 32) / 2048 on the row: 0.084 at column 0, 0.1155
  // at column 63; the corners reach 0.074 and 0.126.
  const float tilted[3] = {1.0f / 2048, 0, 0.1f - 32.0f / 2048};
  scene_.AddScreenFace(Rect(-20, 0, 84, 8), tilted, &meshes_[0]);
  EXPECT_EQ(Copied(Copy(0, 64, 3, 0.08f), 0, 64), 0);   // behind it all along
  EXPECT_EQ(Copied(Copy(0, 64, 3, 0.12f), 0, 64), 64);  // in front all along
  const std::vector<uint8_t> row = Copy(0, 64, 3, 0.1f);  // in front left of column 32
  EXPECT_NEAR(Copied(row, 0, 64), 32, 1);
  EXPECT_EQ(Copied(row, 0, 31), 31);
  EXPECT_EQ(Copied(row, 34, 64), 0);
}

}  // namespace
