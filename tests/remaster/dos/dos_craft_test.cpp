#include "remaster/dos/dos_craft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "port/present/render_snapshot.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_model_fixture.h"

namespace {

using vantis_test::DosComponentTable;
using vantis_test::DosModelSpec;
using vantis_test::DosPartSpec;
using vantis_test::FlightSet;
using vantis_test::MissionId;
using vantis_test::MobileId;

// A DOS mission's set with models and component tables bound to slots, a
// camera at the origin looking along +z (identity view rows) and objects
// placed in front of it.
class DosCraft : public ::testing::Test {
 protected:
  void SetUp() override {
    snapshot->edition_code = 94;
    view.scene.rotation[0] = 1.0f;
    for (int i = 0; i < 4; ++i) view.view_proj[5 * i] = 1.0f;
    list = std::make_unique<KsDosCraftList>();
  }
  // A model of `components` squares (one range each) and a component table.
  uint64_t Slot(uint32_t slot, uint32_t components, const std::vector<DosPartSpec>& parts, uint16_t order = 0,
                uint8_t type = 0x81) {
    DosModelSpec spec;
    for (uint32_t i = 0; i < components; ++i) {
      spec.components.push_back(vantis_test::DosSquareComponent((int16_t)(10 + i)));
      spec.components.back().type = type;
    }
    const uint64_t model = vantis_test::RegisterDosModel(spec, snapshot->edition_code, "dos/test");
    set.set->bindings[slot].model = model;
    if (!parts.empty()) {
      const std::vector<uint8_t> table = DosComponentTable(parts, order);
      const uint64_t h = KsRenderAssets_RegisterBytes(KS_ASSET_DOS_COMPONENTS, 0, "dos/components/test",
                                                      snapshot->edition_code, table.data(), table.size());
      KsRenderAssets_Retain(h);
      set.set->bindings[slot].dos_components = h;
    }
    return model;
  }
  KsRenderObject Object(uint64_t id, uint8_t type, uint8_t genus, int32_t z = 1000) {
    KsRenderObject o = {};
    o.id = id;
    o.type = type;
    o.genus = genus;
    o.z = z;
    o.pose_index = -1;
    o.orientation[0] = o.orientation[4] = o.orientation[8] = 32767;
    return o;
  }
  int Select(const KsRenderObject& o, const float* angles = nullptr) {
    return KsDosCraft_Select(snapshot.get(), set.set, &o, &view, angles, list.get());
  }

  FlightSet set{94};
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  KsRenderView view = {};
  std::unique_ptr<KsDosCraftList> list;
};

TEST_F(DosCraft, EligibilityFollowsTheDosEngine) {
  struct Case {
    const char* what;
    uint64_t id;
    uint8_t genus, object_class, debris, phase;
    uint16_t replay;
    bool eligible;
  } cases[] = {
      {"a craft", MobileId(3), 1, 0, 0, 0, 0, true},
      {"the camera's own craft", MobileId(9), 1, 0, 0, 0, 0, false},
      {"the camera's craft in a replay view", MobileId(9), 1, 0, 0, 0, 1, true},
      {"debris with debris on", MobileId(60), 13, 2, 1, 0, 0, true},
      {"debris with debris off", MobileId(60), 13, 2, 0, 0, 0, false},
      {"debris during hyperspace", MobileId(60), 13, 2, 1, 2, 0, false},
      {"a mobile genus 8", MobileId(61), 8, 1, 0, 0, 0, false},
      {"a mobile genus 14", MobileId(61), 14, 1, 0, 0, 0, false},
      {"a mission object", MissionId(2), 9, 3, 0, 0, 0, true},
      {"a mission object in phase 3", MissionId(2), 9, 3, 0, 3, 0, false},
      {"a mission object of genus 11", MissionId(2), 11, 3, 0, 0, 0, false},
  };
  snapshot->camera.target_id = MobileId(9);
  for (const Case& c : cases) {
    KsRenderObject o = Object(c.id, 30, c.genus);
    o.object_class = c.object_class;
    snapshot->appearance.debris = c.debris;
    snapshot->sky.hyperspace_state = c.phase;
    snapshot->camera.replay_view_mode = c.replay;
    EXPECT_EQ(KsDosCraft_Eligible(snapshot.get(), &o), c.eligible) << c.what;
  }
}

TEST_F(DosCraft, ProjectilesAndSimpleObjects) {
  const uint64_t bolt_model = Slot(18, 1, {});
  KsRenderObject bolt = Object(MobileId(70), 18, 5);
  ASSERT_EQ(Select(bolt), 1);
  ASSERT_EQ(list->geometry_count, 1u);
  EXPECT_EQ(list->items[0].source, bolt_model);
  EXPECT_EQ(list->items[0].range, 0);
  EXPECT_EQ(list->items[0].bolt, 1);
  EXPECT_EQ(list->items[0].tag, 70);
  EXPECT_EQ(list->items[0].matrix[11], 1000.0f) << "placed relative to the view origin";
  EXPECT_NEAR(list->items[0].matrix[0], 0.5f, 1e-4f) << "a small model's shape is drawn at half size";

  // A mission object: its frame byte picks the word of each part; a word
  // 0xFF00 or above draws nothing.
  Slot(35, 3, {{{0xFF00, 2}}, {{0xFFFE, 1}}, {{0, 0xFF00}}}, 0);
  KsRenderObject station = Object(MissionId(4), 35, 9);
  station.mission_word = 1;
  ASSERT_EQ(Select(station), 1);
  ASSERT_EQ(list->geometry_count, 2u);
  EXPECT_EQ(list->items[0].range, 2);
  EXPECT_EQ(list->items[0].part, 0);
  EXPECT_EQ(list->items[1].part, 1);
  EXPECT_EQ(list->items[0].tag, 4 + 0x3800);
  EXPECT_EQ(list->items[0].bolt, 0);

  // No component table: inconsistent.
  KsRenderObject orphan = Object(MissionId(5), 36, 9);
  EXPECT_EQ(Select(orphan), 0);
  Slot(36, 1, {});
  EXPECT_EQ(Select(orphan), 0);
}

TEST_F(DosCraft, BitmapParametersAndPartOffsets) {
  // Part 0 a sprite (slot 40, frame 1) with base 7 and offsets that cancel;
  // part 1 a sprite moved 10 forward; part 2 a shape placed after them.
  Slot(40, 1, {});
  Slot(50, 1, {{{0xA801}, 7, {5, -5, 0}}, {{0xA802}, 9, {0, 0, 10}}, {{0}}});
  struct Case {
    uint8_t byte;
    uint16_t parameter;
  } cases[] = {{0, 7}, {2, 128}, {5, 327}};
  for (const Case& c : cases) {
    KsRenderObject o = Object(MobileId(80), 50, 13);
    o.header_byte = c.byte;
    o.roll = 0x4000;
    ASSERT_EQ(Select(o), 1);
    ASSERT_EQ(list->bitmap_count, 2u);
    EXPECT_EQ(list->bitmaps[0].parameter, c.parameter) << (int)c.byte;
  }
  const KsDosBitmapEntry& first = list->bitmaps[0];
  EXPECT_EQ(first.word, 0xA801);
  EXPECT_EQ(first.view[2], 1000.0f) << "offsets summing to 0 do not move it";
  // Column 1 of the identity axes is -B: X = 0, Y = -1 gives a quarter turn,
  // then the roll.
  EXPECT_NEAR(first.angle, 1.5707963f + 0.0000958738f * 0x4000, 1e-5f);
  EXPECT_EQ(list->bitmaps[1].view[2], 1010.0f);
  ASSERT_EQ(list->geometry_count, 1u);
  EXPECT_EQ(list->items[0].matrix[11], 1010.0f) << "later parts follow the moved view position";
  // Debris carries no orientation: there is no axis to measure, and the DOS
  // engine's arctangent of the zero vector is an eighth turn, so the DOS
  // frame turns its sprites by minus an eighth turn (then the roll).
  KsRenderObject debris = Object(MobileId(80), 50, 13);
  std::memset(debris.orientation, 0, sizeof debris.orientation);
  debris.roll = 0x4000;
  ASSERT_EQ(Select(debris), 1);
  ASSERT_EQ(list->bitmap_count, 2u);
  EXPECT_NEAR(list->bitmaps[0].angle, -0.7853982f + 0.0000958738f * 0x4000, 1e-5f);

  // Behind the camera a sprite ends the object's parts.
  KsRenderObject behind = Object(MobileId(80), 50, 13, -1000);
  ASSERT_EQ(Select(behind), 1);
  EXPECT_EQ(list->bitmap_count, 0u);
  EXPECT_EQ(list->geometry_count, 0u);
}

TEST_F(DosCraft, CraftPartsInOrderWithArticulationAndMarkings) {
  snapshot->edition_code = 93;
  // Slot 1: five parts, each one range; parts 1-4 fold.
  std::vector<DosPartSpec> parts;
  for (uint16_t p = 0; p < 5; ++p) parts.push_back({{p}});
  Slot(1, 5, parts, 5);
  snapshot->pose_count = 1;
  KsRenderComponentPose& pose = snapshot->poses[0];
  pose.second[0] = 7, pose.second[2] = 99;
  KsRenderObject craft = Object(MobileId(1), 1, 1);
  craft.pose_index = 0;
  craft.group = 2;
  snapshot->camera.eye_z = 0;
  float angles[50] = {};
  for (int p = 0; p < 50; ++p) angles[p] = 10.0f * p;
  ASSERT_EQ(Select(craft, angles), 1);
  ASSERT_EQ(list->geometry_count, 5u);
  // The camera looks at the craft's -C side from along -C (da 0, dc < 0):
  // the middle order for dc < 0.
  std::vector<uint16_t> order;
  for (uint32_t i = 0; i < 5; ++i) order.push_back(list->items[i].part);
  EXPECT_EQ(order, (std::vector<uint16_t>{0, 2, 4, 1, 3}));
  float object[16];
  KsRenderMath_ObjectMatrix(&craft, 93, view.origin, object);
  for (uint32_t i = 0; i < 5; ++i) {
    const KsDosDrawItem& item = list->items[i];
    float expected[16];
    std::memcpy(expected, object, sizeof expected);
    KsDosCraft_Articulate(expected, 1, item.part, item.part == 0 ? 7.0f : angles[item.part], 93);
    KsRenderMath_DosMeshMatrix(expected, 0x81, 0, 0, expected);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(item.matrix[k], expected[k], 1e-5f) << "part " << item.part << " " << k;
    EXPECT_EQ(item.marking_set, 2);
    EXPECT_EQ(item.range, item.part);
  }

  // Without a pose a craft is inconsistent; a part above 15 too.
  craft.pose_index = -1;
  EXPECT_EQ(Select(craft), 0);
}

TEST_F(DosCraft, LightMarkingsAndSingleComponents) {
  snapshot->appearance.light_x = 32768;
  snapshot->appearance.directional_lighting = 1;
  snapshot->appearance.markings = 0;
  Slot(9, 7, {{{0}}, {{1}}, {{2}}, {{3}}, {{4}}, {{5}}, {{6}}}, 0);
  // Turn the object a quarter about z: the light along x turns into its axes.
  KsRenderObject o = Object(MissionId(1), 9, 9);
  o.matrix_stale = 1;
  o.heading = 0x4000;
  o.pitch = 0xC000;
  ASSERT_EQ(Select(o), 1);
  ASSERT_EQ(list->geometry_count, 7u);
  float object[16];
  KsRenderMath_ObjectMatrix(&o, 94, view.origin, object);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(list->items[0].light[j], object[j], 1e-5f) << "column j . (1, 0, 0)";
  EXPECT_EQ(list->items[0].markings, 0);
  EXPECT_EQ(list->items[6].markings, 1) << "slot 9 part 6 draws its markings";
  // On the other side (the low byte of the object's flag word) that part
  // hides them.
  KsRenderObject other = o;
  other.iff = 1;
  ASSERT_EQ(Select(other), 1);
  EXPECT_EQ(list->items[6].markings, 0);
  ASSERT_EQ(Select(o), 1);

  // A single component of a world object keeps the snapshot's light.
  KsDosDrawItem item = {};
  ASSERT_EQ(KsDosCraft_Component(snapshot.get(), set.set, &o, &view, 3, 0x2000, &item), 1);
  EXPECT_EQ(item.component, 3);
  EXPECT_EQ(item.part, 3);
  EXPECT_EQ(item.tag, 0x2000);
  EXPECT_EQ(item.light[0], 1.0f);
  EXPECT_EQ(item.light[1], 0.0f);
  EXPECT_EQ(KsDosCraft_Component(snapshot.get(), set.set, &o, &view, 7, 0x2000, &item), 0) << "no range 7";
}

TEST(DosCraftArticulate, TheWingAndTheFoldingParts) {
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float m[12];
  std::memcpy(m, identity, sizeof m);
  KsDosCraft_Articulate(m, 118, 5, 64.0f, 94);
  const float moved[12] = {1, 0, 0, -178, 0, 1, 0, 0, 0, 0, 1, 262};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m[k], moved[k]) << "slot 118 part 5 at 64 only moves: " << k;

  std::memcpy(m, identity, sizeof m);
  KsDosCraft_Articulate(m, 118, 4, 64.0f, 93);
  const float flipped[12] = {-1, 0, 0, -181, 0, 1, 0, 0, 0, 0, -1, 75};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m[k], flipped[k]) << "part 4 turns half way: " << k;

  std::memcpy(m, identity, sizeof m);
  KsDosCraft_Articulate(m, 1, 2, 64.0f, 94);
  const float folded[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(m[k], folded[k], 1e-6f) << "slot 1 turns col 0 into -col 2: " << k;

  std::memcpy(m, identity, sizeof m);
  KsDosCraft_Articulate(m, 15, 2, 64.0f, 94);
  EXPECT_NEAR(m[4], -1.0f, 1e-6f) << "slot 15 turns columns 0 and 1";
  std::memcpy(m, identity, sizeof m);
  KsDosCraft_Articulate(m, 1, 2, 0.0f, 94);
  KsDosCraft_Articulate(m, 7, 2, 30.0f, 94);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m[k], identity[k]) << "angle 0 and other slots: " << k;

  // Off the quarter the closed form and the general form meet.
  float a[12], b[12];
  std::memcpy(a, identity, sizeof a);
  std::memcpy(b, identity, sizeof b);
  KsDosCraft_Articulate(a, 118, 5, 64.0f, 94);
  KsDosCraft_Articulate(b, 118, 5, 63.999f, 94);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(a[k], b[k], 0.05f) << k;
}

}  // namespace
