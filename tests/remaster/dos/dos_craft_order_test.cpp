#include "remaster/dos/dos_craft_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "port/present/render_snapshot.h"
#include "remaster/dos/dos_model_fixture.h"

namespace {

using vantis_test::DosModelSpec;
using vantis_test::FreeDosModel;
using vantis_test::MakeDosModel;

// An object at the origin with the identity axes (A = x, B = y, C = z) and a
// camera at the given offset from it.
struct Scene {
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  KsRenderObject object = {};
  KsRenderComponentPose pose = {};
  Scene(uint8_t edition, int32_t x, int32_t y, int32_t z) {
    snapshot->edition_code = edition;
    snapshot->camera.eye_x = x, snapshot->camera.eye_y = y, snapshot->camera.eye_z = z;
    object.orientation[0] = object.orientation[4] = object.orientation[8] = 32767;
  }
  std::vector<uint16_t> Order(uint32_t slot, uint32_t count, const KsDosModel* model = nullptr, int* result = nullptr) {
    std::vector<uint16_t> out(16, 0xEEEE);
    const int r = KsDosCraftOrder_Parts(snapshot.get(), &object, &pose, slot, model, count, out.data());
    if (result) *result = r;
    out.resize(count);
    return out;
  }
};

using Parts = std::vector<uint16_t>;

TEST(DosCraftOrder, The1993RulesByModelSlot) {
  struct Case {
    const char* what;
    uint32_t slot, count;
    int32_t x, y, z;
    Parts expected;
  } cases[] = {
      {"slot 2 straight ahead", 2, 3, 1000, 0, 0, {2, 0, 1}},
      {"slot 2 far ahead", 2, 3, 900000, 0, 0, {2, 0, 1}},
      {"slot 2 behind", 2, 3, -1000, 0, 0, {1, 0, 2}},
      {"slot 2 to the side", 2, 3, 0, 1000, 0, {0, 1, 2}},
      {"slot 1 ahead, above C", 1, 7, 1000, 0, 100, {3, 4, 0, 1, 2, 5, 6}},
      {"slot 1 behind, below C", 1, 5, -1000, 0, -100, {2, 1, 0, 4, 3}},
      {"slot 9 from +C, da < 0", 9, 4, -10, 0, 2000, {3, 0, 1, 2}},
      {"slot 9 from -C", 9, 4, 10, 0, -2000, {2, 1, 0, 3}},
      {"slot 13 from -B", 13, 2, 0, -30000, 0, {1, 0}},
      {"slot 13 from +B", 13, 2, 0, 30000, 0, {0, 1}},
      {"other slots keep the identity", 30, 4, 100, 100, 100, {0, 1, 2, 3}},
      {"slot 118 level wing from +C", 118, 6, 0, 0, 2000, {0, 1, 2, 3, 5, 4}},
  };
  for (const Case& c : cases) {
    Scene scene(93, c.x, c.y, c.z);
    int result = 0;
    EXPECT_EQ(scene.Order(c.slot, c.count, nullptr, &result), c.expected) << c.what;
    EXPECT_EQ(result, 1) << c.what;
  }
}

TEST(DosCraftOrder, ThresholdsShiftWithDistanceAndTheWingTurns) {
  // Slot 13 compares nb = -dot(B, v) with 2580 >> it. With B tilted to a
  // y component of 1260, a camera at y = -70000 (it = 3, v = W >> 4 = -8750)
  // gives nb = 336 >= 322; at y = -30000 (it = 2, v = -7500) nb = 288 < 645.
  Scene far(93, 0, -70000, 0), near(93, 0, -30000, 0);
  far.object.orientation[4] = near.object.orientation[4] = 1260;
  EXPECT_EQ(far.Order(13, 2), (Parts{1, 0}));
  EXPECT_EQ(near.Order(13, 2), (Parts{0, 1}));
  far.object.orientation[4] = 1150;  // nb = 307 < 322
  EXPECT_EQ(far.Order(13, 2), (Parts{0, 1}));

  // Slot 118 with the wing at a quarter turn: a camera on the +C side gives
  // A' = -dc, far below -43: the wing's parts follow the body.
  Scene wing(93, 0, 0, 2000);
  wing.pose.second[1] = 64;
  EXPECT_EQ(wing.Order(118, 6), (Parts{2, 1, 0, 5, 3, 4}));
  wing.pose.second[1] = 0;
  EXPECT_EQ(wing.Order(118, 6), (Parts{0, 1, 2, 3, 5, 4}));
}

TEST(DosCraftOrder, The1994TreeWalk) {
  // Node 0 splits on the x plane: its first child (node 1, leaf part 2) is
  // on the +x side, its second (node 2, leaf part 5) behind it.
  DosModelSpec spec;
  spec.nodes = {{32767, 0, 0, 0, 0, 0, 16, 32}, {0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 5}};
  KsDosModel* model = MakeDosModel(spec);
  Scene front(94, 3000, 0, 0), back(94, -3000, 0, 0);
  int result = 0;
  EXPECT_EQ(front.Order(1, 2, model, &result), (Parts{2, 5}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(back.Order(1, 2, model, &result), (Parts{5, 2}));
  EXPECT_EQ(back.Order(1, 1, model, &result), (Parts{5})) << "stops at the count";
  EXPECT_EQ(result, 1);
  back.Order(1, 3, model, &result);
  EXPECT_EQ(result, 0) << "fewer leaves than parts";
  FreeDosModel(model);

  DosModelSpec leaf;
  leaf.nodes = {{0, 0, 0, 0, 0, 0, 0, 7}};
  model = MakeDosModel(leaf);
  EXPECT_EQ(front.Order(1, 1, model, &result), (Parts{7}));
  EXPECT_EQ(result, 1);
  FreeDosModel(model);

  DosModelSpec bad;
  bad.nodes = {{32767, 0, 0, 0, 0, 0, 16, 48}, {0, 0, 0, 0, 0, 0, 0, 2}};
  model = MakeDosModel(bad);
  front.Order(1, 2, model, &result);
  EXPECT_EQ(result, 0) << "a link past the nodes";
  FreeDosModel(model);

  // A node that links to itself runs out of visits or stack.
  DosModelSpec loop;
  loop.nodes = {{32767, 0, 0, 0, 0, 0, 0x10, 0x10}, {32767, 0, 0, 0, 0, 0, -16, -16}};
  model = MakeDosModel(loop);
  front.Order(1, 1, model, &result);
  EXPECT_EQ(result, 0);
  FreeDosModel(model);

  front.Order(1, 1, nullptr, &result);
  EXPECT_EQ(result, 0) << "no model";
  front.Order(2, 17, nullptr, &result);
  EXPECT_EQ(result, 0) << "more than 16 parts";
  std::vector<uint16_t> out(16);
  EXPECT_EQ(KsDosCraftOrder_Parts(front.snapshot.get(), &front.object, nullptr, 2, nullptr, 3, out.data()), 0)
      << "no pose";
}

}  // namespace
