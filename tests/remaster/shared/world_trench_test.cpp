// The trench: its 1998 tiles and DOS sections around the camera, the walls
// seen from outside, the objects of the nearest sections and the first
// section's wider reach.
#include "remaster/shared/world_trench.h"

#include <gtest/gtest.h>

#include "remaster/shared/world_fixture.h"

using namespace vantis_test;

namespace {

class Trench : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    for (uint32_t r = 5; r < 13; ++r) SetWorldRecord(&layout, r, 8, 0x02, 30);  // floor, section start
    SetWorldRecord(&layout, 13, 13, (15 << 2) | 2, 30);                      // floor, 61,440 in
  }
};

TEST_F(Trench, TilesAndTheReachOfObjects) {
  Camera(32769, 10 * 65536, 0);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.quad_count, 3u);
  EXPECT_EQ(CountQuads(KS_WORLD_TRENCH_TILE), 3);
  EXPECT_EQ(build.model_count, 0u) << "beside the trench";
  Camera(0, 10 * 65536, 32768);
  ASSERT_TRUE(KsWorld_Trench(&build));
  // Sections 10-13 ahead; at detail preset 0 only section 10 lies within 49,152.
  EXPECT_EQ(build.model_count, 8u);
  EXPECT_EQ(build.models[0].z, -6144);
  EXPECT_EQ(build.models[0].y, 10 * 65536);
  EXPECT_EQ(build.models[0].dos_tag, 0x1000);
  Camera(0, 10 * 65536, 32769);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.model_count, 0u);
  // Looking back along y the sections run in decreasing e: 10, 9, ...
  for (uint32_t r = 5; r < 13; ++r) SetWorldRecord(&layout, r, 8, (15 << 2) | 2, 30);
  snapshot->appearance.detail_preset = 3;  // reach 98,304
  Camera(0, 10 * 65536 + 65535, 0, 0.0f, -1.0f, 0.0f);
  ASSERT_TRUE(KsWorld_Trench(&build));
  ASSERT_GT(build.model_count, 0u);
  EXPECT_EQ(build.models[0].y >> 16, 10);
  EXPECT_EQ(build.models[build.model_count - 1].y >> 16, 9);
}

TEST_F(Trench, FirstSectionNeedsThirteenEntries) {
  snapshot->appearance.trench_detail_limit = 2;
  // Facing across the trench: nothing of section 0 enters the forward cone,
  // so all 13 far entries are taken; the other sections give their eight.
  Camera(0, 0, 0, 1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.model_count, 13u + 3 * 8u);
  // Facing along it, the first entry lies in the cone: the rest use the
  // normal limit (49,152), and so do the sections beyond.
  Camera(0, 0, 0, 0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.model_count, 1u);
  SetWorldRecord(&layout, 13, 12, (15 << 2) | 2, 30);
  Camera(0, 0, 0);
  EXPECT_FALSE(KsWorld_Trench(&build));
}

TEST_F(Trench, ComponentsOfTheObjects) {
  const struct {
    uint8_t type, l;
    uint16_t component;
  } cases[] = {{185, 2, 2}, {185, 3, 0}, {185, 64 + 3, 2}, {185, 1, 0}, {185, 0, 1}, {30, 2, 0}, {30, 64, 3}};
  for (const auto& c : cases) {
    SetWorldRecord(&layout, 5 + (10 & 7), 8, c.l, c.type);
    Camera(0, 10 * 65536, 0);
    ASSERT_TRUE(KsWorld_Trench(&build));
    ASSERT_GT(build.model_count, 0u);
    EXPECT_EQ(build.models[0].component, c.component) << (int)c.type << " " << (int)c.l;
  }
}

TEST_F(Trench, DosSectionsAndOutsideWalls) {
  snapshot->edition_code = 94;
  snapshot->appearance.station_detail = 2;
  Camera(0, 10 * 65536, 40000);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.model_count, 0u) << "too high for objects";
  // The long section and levels 4 and 3 (three sections each), three rectangles each.
  EXPECT_EQ(build.quad_count, 3u * (1 + 3 + 3));
  // Beside the trench on the left: no left walls but the long section's, at
  // twice the depth in colour 0.
  Camera(-4000, 10 * 65536, 40000);
  ASSERT_TRUE(KsWorld_Trench(&build));
  EXPECT_EQ(build.quad_count, 3u + 2 * (3 + 3));
  EXPECT_EQ(CountQuads(0), 1);
  EXPECT_FLOAT_EQ(build.quads[0].matrix[9], -12288.0f);
  EXPECT_FLOAT_EQ(build.quads[0].matrix[4], 16777216.0f);
  // The long section starts 8,388,608 behind the camera.
  EXPECT_FLOAT_EQ(build.quads[0].matrix[7], -8388608.0f);
}

}  // namespace
