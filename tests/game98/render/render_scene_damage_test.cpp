#include "game98/render/render_scene_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game98/flight/picture/anim.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "support/raster_scene.h"

namespace {

struct Queued {
  uint16_t reference;
  int16_t code;
  uint16_t scale;
  int16_t x, y;
  int32_t depth;
  int16_t angle;
  bool operator==(const Queued&) const = default;
};

// The picture's bitmap queue, in the order the damage queued its bitmaps.
std::vector<Queued> Queue() {
  std::vector<Queued> queued;
  for (int16_t i = 0; i < g_sceneBillboardQueueCount; ++i) {
    const AnimBitmapDraw& d = g_sceneBillboardQueue[i];
    queued.push_back({(uint16_t)d.reference, (int16_t)d.frame, d.scale, d.x, d.y, d.depth, (int16_t)d.angle});
  }
  return queued;
}

const uint8_t kType = 10;

// Craft slot 3 of type 10, whose model's meshes are of the types a test
// gives, drawn at depth 1000 straight ahead of a 640 x 481 viewport.
class DamageBillboards : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cache_ = g_objectTypeMeshCache[kType];
    saved_object_ = g_objectTable[3];
    saved_craft_ = g_craftTable[3];
    saved_far_ = g_objectTable[40];
    saved_index_ = g_billboardObjectOrTypeIndex;
    // The bitmaps join the flight picture's own queue.
    vantis_test::BindFlightPicture();
    g_objectTable[3] = {};
    g_objectTable[3].type = kType;
    g_objectTable[3].state = &g_craftTable[3];
    g_craftTable[3] = {};
    g_projPerspectiveShift = 9, g_projScaleHalfInt = 256, g_projOffsetY = 0;
    g_flightVpCenterX = 320, g_flightVpCenterY = 240, g_flightVpHeight = 481;
    g_objectViewX = 0, g_objectViewY = 0, g_objectViewZ = 1000;
    g_objViewMat_R0_X = 32767, g_objViewMat_R0_Y = 0, g_objViewMat_R0_Z = 0;
    g_objViewMat_R1_X = 0, g_objViewMat_R1_Y = 32767, g_objViewMat_R1_Z = 5;
    Meshes({3, 0, 3});
    anim_clearbitmapqueue();
  }
  void TearDown() override {
    g_objectTypeMeshCache[kType] = saved_cache_;
    g_objectTable[3] = saved_object_;
    g_craftTable[3] = saved_craft_;
    g_objectTable[40] = saved_far_;
    g_billboardObjectOrTypeIndex = saved_index_;
    anim_clearbitmapqueue();
  }
  static void Meshes(const std::vector<int32_t>& types) {
    ModelMeshTypeCache& cache = g_objectTypeMeshCache[kType];
    cache = {};
    cache.meshCount = (int32_t)types.size();
    for (size_t i = 0; i < types.size(); ++i) cache.meshTypes[i] = types[i];
  }
  static uint8_t& Counter() { return g_craftTable[3].componentState[g_objectTypeMeshCache[kType].meshCount]; }

  ModelMeshTypeCache saved_cache_;
  KsFlightObject saved_object_, saved_far_;
  KsCraftState saved_craft_;
  uint16_t saved_index_ = 0;
};

}  // namespace

// The counter picks the frame; only attached meshes of type 3 queue one
// bitmap each, all at the craft's screen position with one angle.
TEST_F(DamageBillboards, TheCounterPicksTheFrameForEveryAttachedSmokeMesh) {
  struct Case {
    uint8_t counter;
    size_t bitmaps;
    int16_t code;
  } cases[] = {{0, 0, 0},       {1, 0, 0},  {2, 2, -14720}, {11, 2, -14711},
               {23, 2, -14587}, {24, 0, 0}, {27, 0, 0},     {200, 0, 0}};
  for (const Case& c : cases) {
    anim_clearbitmapqueue();
    Counter() = c.counter;
    RenderScene_QueueCraftDamageBillboards(3);
    ASSERT_EQ(Queue().size(), c.bitmaps) << +c.counter;
    for (const Queued& q : Queue()) EXPECT_EQ(q, (Queued{3, c.code, 256, 320, 240, 1000, 0})) << +c.counter;
  }
  EXPECT_EQ(g_damageBillboardMeshCount, 3);
  // A mesh blown off queues nothing; the rest still do.
  Counter() = 2;
  g_craftTable[3].componentState[0] = 1;
  anim_clearbitmapqueue();
  RenderScene_QueueCraftDamageBillboards(3);
  EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(DamageBillboards, TheAngleFollowsTheObjectMatrixAndRoll) {
  Counter() = 2;
  const int32_t diagonal = trig2_arctan(23170, 23170);
  struct Case {
    int32_t r0x, r0y, r0z, r1x, r1y, r1z;
    uint16_t roll;
    uint16_t angle;
  } cases[] = {
      {32767, 0, 0, 0, 32767, 5, 0x1000, 0x1000},
      {-23170, 23170, 0, 0, 32767, 5, 0, (uint16_t)diagonal},
      {23170, 23170, 0, 0, 32767, 5, 0, (uint16_t)-diagonal},
      // The second row when the first leans further toward the eye.
      {0, 0, 9, 23170, 23170, 5, 0x0100, (uint16_t)(0x0100 - diagonal)},
  };
  for (const Case& c : cases) {
    g_objViewMat_R0_X = c.r0x, g_objViewMat_R0_Y = c.r0y, g_objViewMat_R0_Z = c.r0z;
    g_objViewMat_R1_X = c.r1x, g_objViewMat_R1_Y = c.r1y, g_objViewMat_R1_Z = c.r1z;
    g_objectTable[3].roll = c.roll;
    anim_clearbitmapqueue();
    RenderScene_QueueCraftDamageBillboards(3);
    const std::vector<Queued> queued = Queue();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ((uint16_t)queued[0].angle, c.angle);
    EXPECT_EQ(queued[1].angle, queued[0].angle);
  }
}

TEST_F(DamageBillboards, OnlyCraftSlotsOnScreenQueue) {
  Counter() = 2;
  // A mission object only becomes the current reference.
  RenderScene_QueueCraftDamageBillboards(0x3805);
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 0x3805);
  // An object beyond the craft slots.
  g_objectTable[40] = g_objectTable[3];
  RenderScene_QueueCraftDamageBillboards(40);
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 40);
  // A craft too near the eye for its screen position.
  g_objectViewX = 2000000, g_objectViewZ = 1;
  RenderScene_QueueCraftDamageBillboards(3);
  EXPECT_TRUE(Queue().empty());
  // Without a craft record the frame is counter 0's: nothing.
  g_objectViewX = 0, g_objectViewZ = 1000;
  g_objectTable[3].state = nullptr;
  RenderScene_QueueCraftDamageBillboards(3);
  EXPECT_TRUE(Queue().empty());
}

// A model of all 50 meshes keeps its counter in a byte of its own:
// componentAngle[0], which follows the 50 states, is left alone.
TEST_F(DamageBillboards, AFiftyMeshModelHasItsOwnCounter) {
  Meshes(std::vector<int32_t>(50, 3));
  g_craftTable[3].componentAngle[0] = 2;
  g_craftDamageSmokeCounterFull[3] = 0;
  RenderScene_QueueCraftDamageBillboards(3);
  EXPECT_TRUE(Queue().empty());
  g_craftDamageSmokeCounterFull[3] = 2;
  RenderScene_QueueCraftDamageBillboards(3);
  EXPECT_EQ(Queue().size(), (size_t)ANIM_BITMAPS) << "every mesh queues one, up to the queue's room";
  EXPECT_EQ(flightobj_damagesmokecounter(&g_craftTable[3], 49), &g_craftTable[3].componentState[49]);
  EXPECT_EQ(flightobj_damagesmokecounter(&g_craftTable[3], 50), &g_craftDamageSmokeCounterFull[3]);
}
