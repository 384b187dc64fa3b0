#include "game98/render/backdrp2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>
#include <vector>

#include "direct3d_fake.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_texture.h"
#include "game98/render/rotscale.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/species_bitmaps.h"

namespace {

// A backdrop's quad as the emulated device's batch holds it: its centre in
// the display's pixels (y downwards), its first corner, its size, and the
// object type whose bitmap it shows (told apart by the texture's height).
struct Quad {
  float x, y;
  float corner_x, corner_y;
  float width, height;
  float right;  // its last column (the others may be cut by the viewport)
  int type;
};
Backdrp2Lists g_lists;

// The centre of the view, placed so that the tests' farthest backdrops
// stay inside the largest viewport.
constexpr int kCentreX = 100, kCentreY = 300;
constexpr uint16_t kViewWidth = 640, kViewHeight = 480;

// Object types 50 + i carry a bitmap set each: 16 pixels wide (type 54:
// 400), 2 << i high; entry e of the lists uses type 50 + e % 4. The Direct3D path draws
// over the emulated device.
class Backdrops : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_view_ = {g_projPerspectiveShift, g_projScaleHalfInt, g_projOffsetY,  g_flightVpWidth,
                   g_flightVpHeight,       g_flightVpMaxX,     g_flightVpMaxY, g_flightVpCenterX,
                   g_flightVpCenterY,      g_objectViewZ,      g_camRelWorldZ};
    saved_camera_ = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                     g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
    saved_hw_ = g_useHardware3D;
    saved_enabled_ = g_backdropsEnabled;
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    fake_.MakeDisplay(kViewWidth, kViewHeight);
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    ASSERT_EQ(g_std3DDeviceOpen, 1);
    vantis_test::AllocateScene(64, 64, kViewWidth, kViewHeight);
    RenderScene_Initialize(1);
    g_billboardObjectOrTypeIndex = 0xFFFF;
    g_backdropsEnabled = 1;
    g_projPerspectiveShift = 9, g_projScaleHalfInt = 256, g_projOffsetY = 0;
    g_flightVpCenterX = kCentreX, g_flightVpCenterY = kCentreY;
    for (int i = 0; i < 5; ++i) {
      vantis_test::SpeciesBitmapFields fields;
      fields.width = i == 4 ? 400 : 16, fields.height = 2u << i;
      fields.codes = {255};
      sets_[i] = vantis_test::SpeciesBitmapSetBytes({vantis_test::SpeciesBitmapBytes(fields)});
      handles_[i] = Memory_AllocHandle(sets_[i].size());
      std::memcpy(Memory_LockHandle(handles_[i]), sets_[i].data(), sets_[i].size());
      std::memcpy(rows_[50 + i].model, &handles_[i], 2);
    }
    ModelMeshTypes types = {nullptr, rows_};
    ModelMesh_BindTypes(&types);
    g_lists = {};
    for (int e = 0; e < (int)BACKDRP2_SLOTS; ++e) g_lists.modelTypes[e] = (uint8_t)(50 + e % 4);
    KsRenderFlight flight = {};
    flight.read_backdrop_lists = [](Backdrp2Lists* out) { *out = g_lists; };
    KsRenderFlight_Register(&flight);
  }
  void TearDown() override {
    KsRenderFlight_Register(nullptr);
    ModelMesh_BindTypes(nullptr);
    for (uint16_t h : handles_)
      if (h) Memory_FreeHandle(h);
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    RenderTexture_RequestReset();
    g_useHardware3D = saved_hw_;
    g_backdropsEnabled = saved_enabled_;
    g_billboardObjectOrTypeIndex = 0;
    std::tie(g_projPerspectiveShift, g_projScaleHalfInt, g_projOffsetY, g_flightVpWidth, g_flightVpHeight,
             g_flightVpMaxX, g_flightVpMaxY, g_flightVpCenterX, g_flightVpCenterY, g_objectViewZ, g_camRelWorldZ) =
        saved_view_;
    Camera(saved_camera_.data());
    g_flightSwRotSpriteCoeffStorage.valid = 0;
  }
  static void Camera(const int32_t r[9]) {
    g_camMatR0_X = r[0], g_camMatR0_Y = r[1], g_camMatR0_Z = r[2];
    g_camMatR1_X = r[3], g_camMatR1_Y = r[4], g_camMatR1_Z = r[5];
    g_camMatR2_X = r[6], g_camMatR2_Y = r[7], g_camMatR2_Z = r[8];
  }
  // The quads of the batch so far, in drawing order.
  static std::vector<Quad> Quads() {
    std::vector<Quad> quads;
    for (const vantis_test::BatchQuad& b : vantis_test::BatchQuads()) {
      Quad q = {b.x, b.y, b.corner_x, b.corner_y, b.right - b.left, b.bottom - b.top, b.right, -1};
      for (int k = 0; k < 5; ++k)
        if (b.texture && b.texture->height == (2 << k)) q.type = 50 + k;
      quads.push_back(q);
    }
    return quads;
  }

  vantis_test::Direct3DFake fake_;
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  std::vector<uint8_t> sets_[5];
  uint16_t handles_[5] = {};
  int saved_hw_ = 0;
  uint8_t saved_enabled_ = 1;
  std::tuple<uint8_t, uint32_t, int32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int32_t, int32_t>
      saved_view_;
  std::array<int32_t, 9> saved_camera_;
};

// Looking along world +Y: view x is world X, view y world Z, view z world Y.
const int32_t kAlongY[9] = {32767, 0, 0, 0, 0, 32767, 0, 32767, 0};

}  // namespace

TEST_F(Backdrops, TablesFollowTheCameraEvenWhenBackdropsAreOff) {
  g_backdropsEnabled = 0;
  const int32_t r[9] = {32767, -1000, 7, 5, -32767, 300, -20000, 12, 64};
  Camera(r);
  g_lists.counts[0] = 4;
  backdrp2_backdrop();
  EXPECT_TRUE(Quads().empty());
  struct Case {
    const int32_t* table;
    int n;
    int32_t value;
  } cases[] = {
      {g_cameraWorldXToViewXSteps, 0, 1023},
      {g_cameraWorldXToViewXSteps, 15, 16383},
      {g_cameraWorldYToViewXSteps, 0, -32},
      {g_cameraWorldYToViewYSteps, 15, -16384},
      {g_cameraWorldZToViewXSteps, 3, 0},
      {g_cameraWorldXToViewZSteps, 1, -1250},
      {g_cameraWorldZToViewZSteps, 7, 16},
      {g_starfieldJitterX, 0, (-2 * 32767 + 2000 - 14) >> 7},
      {g_starfieldJitterY, 124, (2 * 5 - 2 * 32767 + 600) >> 7},
      {g_starfieldJitterZ, 62, 0},
      {g_starfieldJitterZ, 25 * 4 + 5 * 2 + 0, (2 * -20000 - 2 * 64) >> 7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.n], c.value) << c.n;
  const int32_t turned[9] = {0, 0, 32767, 0, 32767, 0, -32767, 0, 0};
  Camera(turned);
  backdrp2_backdrop();
  EXPECT_EQ(g_cameraWorldXToViewXSteps[15], 0);
  EXPECT_EQ(g_cameraWorldZToViewXSteps[15], 16383);
}

// Direction bytes: 0x00 in the +Y bucket is (1, 8, 1)/32 and 0x88 is
// (-1, 8, -1)/32, which land symmetric about the centre (view y up, the
// display's rows down).
TEST_F(Backdrops, DirectionBytesPlaceTheBackdrops) {
  Camera(kAlongY);
  g_lists.counts[0] = 3;
  g_lists.directions[0] = 0x00, g_lists.directions[1] = 0x88, g_lists.directions[2] = 0x17;
  backdrp2_backdrop();
  const std::vector<Quad> quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  // (1023 << 9 + 256) / 8191 = 63.
  EXPECT_EQ(quads[0].x, kCentreX + 63);
  EXPECT_EQ(quads[0].y, kCentreY + 63);
  EXPECT_EQ(quads[1].x, kCentreX - 63);
  EXPECT_EQ(quads[1].y, kCentreY - 63);
  // 0x17: 8/32 along X, 2/32 along Z: (8 x 1023 + 7) << 9 ...
  EXPECT_EQ(quads[2].x, kCentreX + (int)((((int64_t)(8 * 32767 >> 5) << 9) + 256) / 8191));
  EXPECT_EQ(quads[2].y, kCentreY + (int)((((int64_t)(2 * 32767 >> 5) << 9) + 256) / 8191));
  // Unscaled: each quad as large as its bitmap.
  for (const Quad& q : quads) {
    EXPECT_EQ(q.width, 16);
    EXPECT_EQ(q.height, 2 << (q.type - 50));
  }
  EXPECT_EQ(g_objectViewZ, 0x7FFFFFFF);
  EXPECT_EQ(g_camRelWorldZ, 0x100000);
}

// Only the bucket facing the camera draws; the numbering runs through the
// buckets in the order +Y, -Y, +X, -X, +Z, -Z, empty ones included.
TEST_F(Backdrops, EachAxisDrawsTheBucketItFaces) {
  g_lists.counts[0] = 2, g_lists.counts[1] = 1, g_lists.counts[2] = 0, g_lists.counts[4] = 1;
  // Every entry points straight along its axis (minor components 1/32).
  Camera(kAlongY);  // R2_Y > 0: +Y; R2_X = R2_Z = 0: +X (empty) and +Z
  backdrp2_backdrop();
  std::vector<Quad> quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].type, 50);  // entry 1
  EXPECT_EQ(quads[1].type, 51);  // entry 2; entry 4 (+Z) lies outside the view cone
  const int32_t along_minus_y[9] = {32767, 0, 0, 0, 0, 32767, 0, -32767, 0};
  Camera(along_minus_y);
  backdrp2_backdrop();
  quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[2].type, 52);  // entry 3
  const int32_t along_z[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  Camera(along_z);
  backdrp2_backdrop();
  quads = Quads();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[3].type, 53);  // entry 4
}

TEST_F(Backdrops, TheViewConeAndTheSoftwarePath) {
  g_projPerspectiveShift = 8, g_projScaleHalfInt = 128;
  g_lists.counts[0] = 2;
  backdrp2_backdrawbitmap(500, -500, 500, 0x1234, 1);  // on the cone's edge
  backdrp2_backdrawbitmap(501, 0, 500, 0, 1);
  backdrp2_backdrawbitmap(0, -501, 500, 0, 1);
  std::vector<Quad> quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].x, kCentreX + 256, 1.0f);  // (500 << 8 + 128) / 500
  EXPECT_NEAR(quads[0].y, kCentreY - 256, 1.0f);
  // Turned by the angle: the first corner, (+8, +1) from the centre
  // unturned, goes round with it.
  const double turn = 0x1234 * 2 * std::numbers::pi / 65536;
  EXPECT_NEAR(quads[0].corner_x - quads[0].x, 8 * std::cos(turn) + std::sin(turn), 1.0);
  EXPECT_NEAR(quads[0].corner_y - quads[0].y, std::cos(turn) - 8 * std::sin(turn), 1.0);
  // Far to the left the 16-bit centre goes negative: of a bitmap 400 wide
  // the 44 columns right of the viewport's edge show.
  g_lists.modelTypes[1] = 54;
  backdrp2_backdrawbitmap(-400, 0, 400, 0, 2);
  quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[1].type, 54);
  EXPECT_EQ(quads[1].right, kCentreX - 256 + 200);
  // The software path hands the bitmap to the blitter at the same angle.
  g_useHardware3D = 0;
  g_flightVpWidth = 64, g_flightVpHeight = 40, g_flightVpMaxX = 63, g_flightVpMaxY = 39;
  backdrp2_backdrawbitmap(10, 10, 500, 0x2345, 1);
  EXPECT_EQ(g_flightSwRotSpriteCoeffStorage.angle, 0x2345);
  EXPECT_TRUE(g_flightSwRotSpriteCoeffStorage.valid);
}
