#include "game98/render/backdrp2.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene.h"
#include "game98/render/rotscale.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "support/species_bitmaps.h"

namespace {

struct Quad {
  uint16_t angle;
  int16_t x, y;
  uint16_t scale;
  const uint8_t* bitmap;
};
std::vector<Quad> g_quads;
Backdrp2Lists g_lists;

// Object types 50 + i carry a bitmap set each; entry e of the lists uses
// type 50 + e % 4. The Direct3D path records its quads.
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
    g_useHardware3D = 1;
    g_backdropsEnabled = 1;
    g_projPerspectiveShift = 9, g_projScaleHalfInt = 256, g_projOffsetY = 0;
    g_flightVpWidth = 640, g_flightVpHeight = 400, g_flightVpCenterX = 320, g_flightVpCenterY = 200;
    for (int i = 0; i < 4; ++i) {
      vantis_test::SpeciesBitmapFields fields;
      fields.width = fields.height = 1;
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
    Backdrp2Links links = {[](Backdrp2Lists* out) { *out = g_lists; },
                           [](uint16_t angle, int16_t x, int16_t y, uint16_t scale, const uint8_t* bitmap) {
                             g_quads.push_back({angle, x, y, scale, bitmap});
                           }};
    backdrp2_BindLinks(&links);
    g_quads.clear();
  }
  void TearDown() override {
    backdrp2_BindLinks(nullptr);
    ModelMesh_BindTypes(nullptr);
    for (uint16_t h : handles_) Memory_FreeHandle(h);
    g_useHardware3D = saved_hw_;
    g_backdropsEnabled = saved_enabled_;
    g_quads.clear();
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
  // The type whose bitmap a quad drew.
  int TypeOf(const Quad& q) const {
    for (int i = 0; i < 4; ++i)
      if (q.bitmap == (const uint8_t*)Memory_LockHandle(handles_[i]) + 56) return 50 + i;
    return -1;
  }

  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  std::vector<uint8_t> sets_[4];
  uint16_t handles_[4] = {};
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
  EXPECT_TRUE(g_quads.empty());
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
// (-1, 8, -1)/32, which land symmetric about the centre.
TEST_F(Backdrops, DirectionBytesPlaceTheBackdrops) {
  Camera(kAlongY);
  g_lists.counts[0] = 3;
  g_lists.directions[0] = 0x00, g_lists.directions[1] = 0x88, g_lists.directions[2] = 0x17;
  backdrp2_backdrop();
  ASSERT_EQ(g_quads.size(), 3u);
  // (1023 << 9 + 256) / 8191 = 63.
  EXPECT_EQ(g_quads[0].x, 320 + 63);
  EXPECT_EQ(g_quads[0].y, 200 - 63);
  EXPECT_EQ(g_quads[1].x, 320 - 63);
  EXPECT_EQ(g_quads[1].y, 200 + 63);
  // 0x17: 8/32 along X, 2/32 along Z: (8 x 1023 + 7) << 9 ...
  EXPECT_EQ(g_quads[2].x, 320 + (int)((((int64_t)(8 * 32767 >> 5) << 9) + 256) / 8191));
  EXPECT_EQ(g_quads[2].y, 200 - (int)((((int64_t)(2 * 32767 >> 5) << 9) + 256) / 8191));
  for (const Quad& q : g_quads) EXPECT_EQ(q.scale, 256);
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
  ASSERT_EQ(g_quads.size(), 2u);
  EXPECT_EQ(TypeOf(g_quads[0]), 50);  // entry 1
  EXPECT_EQ(TypeOf(g_quads[1]), 51);  // entry 2; entry 4 (+Z) lies outside the view cone
  g_quads.clear();
  const int32_t along_minus_y[9] = {32767, 0, 0, 0, 0, 32767, 0, -32767, 0};
  Camera(along_minus_y);
  backdrp2_backdrop();
  ASSERT_EQ(g_quads.size(), 1u);
  EXPECT_EQ(TypeOf(g_quads[0]), 52);  // entry 3
  g_quads.clear();
  const int32_t along_z[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  Camera(along_z);
  backdrp2_backdrop();
  ASSERT_EQ(g_quads.size(), 1u);
  EXPECT_EQ(TypeOf(g_quads[0]), 53);  // entry 4
}

TEST_F(Backdrops, TheViewConeAndTheSoftwarePath) {
  g_lists.counts[0] = 1;
  backdrp2_backdrawbitmap(500, -500, 500, 0x1234, 1);  // on the cone's edge
  backdrp2_backdrawbitmap(501, 0, 500, 0, 1);
  backdrp2_backdrawbitmap(0, -501, 500, 0, 1);
  ASSERT_EQ(g_quads.size(), 1u);
  EXPECT_EQ(g_quads[0].angle, 0x1234);
  EXPECT_EQ(g_quads[0].x, 320 + 512);  // (500 << 9 + 256) / 500
  EXPECT_EQ(g_quads[0].y, 200 + 512);
  // Far to the left the 16-bit centre goes negative.
  backdrp2_backdrawbitmap(-400, 0, 400, 0, 1);
  EXPECT_EQ(g_quads.back().x, 320 - 512);
  // The software path hands the bitmap to the blitter at the same angle.
  g_useHardware3D = 0;
  g_flightVpWidth = 64, g_flightVpHeight = 40, g_flightVpMaxX = 63, g_flightVpMaxY = 39;
  backdrp2_backdrawbitmap(10, 10, 500, 0x2345, 1);
  EXPECT_EQ(g_flightSwRotSpriteCoeffStorage.angle, 0x2345);
  EXPECT_TRUE(g_flightSwRotSpriteCoeffStorage.valid);
}
