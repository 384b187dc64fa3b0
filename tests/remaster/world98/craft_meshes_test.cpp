// Craft meshes: which mesh, component and variant stand for each kind of
// captured object, the component tables that pose articulated parts, the
// camera-facing bolt and the radius.
#include "remaster/world98/craft_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "remaster/assets/flight_set_fixture.h"

using namespace vantis_test;

namespace {

// Builds captured objects by hand and takes them through the steps of drawing a craft: choosing
// mesh, component and variant from the resource set, filling the component table that poses the
// mesh, and measuring the radius from that table. A selection gives 1 for something to draw, 0 for
// an object that shows nothing and -1 for data that does not fit together; its fields are compared
// only after a 1. Objects start zeroed with no pose, so each case sets just the fields it is
// about.
KsRenderObject Object(uint64_t id, uint8_t type, uint8_t genus) {
  KsRenderObject o = {};
  o.id = id;
  o.type = type;
  o.genus = genus;
  o.pose_index = -1;
  return o;
}

// Compares a 3 x 4 row-major matrix, whose translation is in elements 3, 7 and 11; the tolerance
// leaves room for the rounding of sine and cosine.
void ExpectRows(const float* m, const float expected[12], const char* what) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << what << " element " << i;
}

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

TEST(CraftSelection, EachKindOfObjectSelectsItsMeshComponentAndVariant) {
  FlightSet flight;
  // Step 2 of the effect's table is -1 (nothing drawn); its start is 1.
  const uint64_t table = flight.Table({9, 4, 5, -1, 7});
  // Holds words like the other table but is registered as an image, so only its kind can make the
  // lookup refuse it.
  const uint64_t image = flight.Table({1, 2}, KS_ASSET_IMAGE);
  // The source is 100 plus the type, so a wrong mesh in a result shows which type it came from.
  // The calls below replace some of these bindings.
  for (uint32_t type = 1; type < 20; ++type) flight.Bind(type, 100 + type);
  // Start 1 and length 4 let steps 0 to 3 read words 4, 5, -1 and 7.
  flight.Bind(10, 110, table, 1, 4);      // effect with an animation table
  // Step 2 is within the length of 4 but reads index 3 + 2 = 5, one past the table's last word, so
  // the length alone is not enough of a check.
  flight.Bind(11, 111, table, 3, 4);      // runs past the table's five words
  flight.Bind(12, 112, image, 0, 2);      // a table of the wrong kind
  flight.Bind(13, 113, table, -1, 4);     // a negative first index
  flight.Bind(14, 0);                     // no model
  flight.Bind(15, 115, table, 1, 4);      // mission object with a table
  struct Case {
    const char* what;
    KsRenderObject object;
    int result;
    uint64_t source;
    int16_t component;
    uint32_t variant;
  };
  // `spare` carries the animation step, `group` the markings that become the variant, and
  // `creation_type` the parent's type for a blown-off part.
  auto with = [](KsRenderObject o, uint8_t step, uint8_t markings, uint8_t parent = 0) {
    o.spare = step, o.group = markings, o.creation_type = parent;
    return o;
  };
  KsRenderObject mission = Object(MissionId(2), 16, 8);
  KsRenderObject mission_step = mission;
  // A mission object's step is the low byte of this word, here 1. Without a table it is drawn at
  // step 0 only.
  mission_step.mission_word = 0x0101;
  // For a mission object the table word decides only whether it shows: word 4 at step 0 still
  // selects component 0, and a negative word hides it.
  KsRenderObject mission_table = Object(MissionId(3), 15, 9);
  mission_table.mission_word = 0x0300;  // step 0: word 4
  KsRenderObject mission_hidden = mission_table;
  mission_hidden.mission_word = 0x0302;  // step 2: word -1
  const Case cases[] = {
      {"craft: whole model in its markings", with(Object(MobileId(1), 3, 2), 0, 3), 1, 103, -1, 3},
      {"laser bolt: whole model, variant 0", with(Object(MobileId(40), 4, 5), 0, 3), 1, 104, -1, 0},
      {"warhead", Object(MobileId(41), 5, 6), 1, 105, -1, 0},
      {"unknown genus", Object(MobileId(42), 5, 11), 0, 0, 0, 0},
      {"blown-off part: parent's component step/2", with(Object(MobileId(50), 89, 10), 6, 2, 7), 1, 107, 3, 2},
      {"blown-off part of a type past the set", with(Object(MobileId(50), 89, 10), 6, 2, 250), -1, 0, 0, 0},
      {"effect: table word at start + step", with(Object(MobileId(60), 10, 13), 1, 1), 1, 110, 5, 1},
      {"effect: a negative word hides it", with(Object(MobileId(60), 10, 13), 2, 1), 0, 0, 0, 0},
      {"effect: step beyond the word count", with(Object(MobileId(60), 10, 13), 4, 1), -1, 0, 0, 0},
      {"effect: table too short", with(Object(MobileId(60), 11, 13), 2, 0), -1, 0, 0, 0},
      {"effect: table of another kind", with(Object(MobileId(60), 12, 10), 0, 0), -1, 0, 0, 0},
      {"effect: negative first index", with(Object(MobileId(60), 13, 10), 0, 0), -1, 0, 0, 0},
      {"effect without a table", with(Object(MobileId(60), 9, 13), 0, 0), 0, 0, 0, 0},
      {"type 83 draws its whole model", with(Object(MobileId(60), 83, 13), 3, 4), -1, 0, 0, 0},
      {"type without a model", Object(MobileId(1), 14, 1), -1, 0, 0, 0},
      {"type past the set", Object(MobileId(1), 211, 1), -1, 0, 0, 0},
      {"mission object at step 0", mission, 1, 116, -1, 0},
      {"mission object past step 0", mission_step, 0, 0, 0, 0},
      {"mission object in another genus", Object(MissionId(4), 16, 5), 0, 0, 0, 0},
      {"mission object with a table: component 0", mission_table, 1, 115, 0, 0},
      {"mission object hidden at this step", mission_hidden, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KsCraftSelection s = {};
    EXPECT_EQ(KsCraftMeshes_Select(flight.set, &c.object, &s), c.result) << c.what;
    if (c.result != 1) continue;
    EXPECT_EQ(s.mesh_source, c.source) << c.what;
    EXPECT_EQ(s.component, c.component) << c.what;
    EXPECT_EQ(s.variant, c.variant) << c.what;
  }
  // Type 83 is whole only when it has a model.
  flight.Bind(83, 183);
  KsCraftSelection s = {};
  const KsRenderObject effect = with(Object(MobileId(60), 83, 13), 3, 4);
  ASSERT_EQ(KsCraftMeshes_Select(flight.set, &effect, &s), 1);
  // The step of 3 plays no part for this type; the markings still choose the variant.
  EXPECT_EQ(s.component, -1);
  EXPECT_EQ(s.variant, 4u);
  EXPECT_EQ(KsCraftMeshes_Select(nullptr, &effect, &s), -1);
}

TEST(CraftSelection, DebrisFollowsTheOptionAndMissionObjectsHideInTheJump) {
  auto snapshot = std::make_unique<KsRenderSnapshot>();
  KsRenderObject debris = Object(MobileId(90), 30, 10);
  debris.object_class = 2;
  const KsRenderObject mission = Object(MissionId(1), 16, 8);
  EXPECT_FALSE(KsCraftMeshes_Eligible(snapshot.get(), &debris));
  snapshot->appearance.debris = 1;
  EXPECT_TRUE(KsCraftMeshes_Eligible(snapshot.get(), &debris));
  // States 3 and 5 hide mission objects but 4, tested below, does not, so the rule cannot be
  // written as a range.
  for (uint8_t phase : {3, 5}) {
    snapshot->sky.hyperspace_state = phase;
    EXPECT_FALSE(KsCraftMeshes_Eligible(snapshot.get(), &mission)) << (int)phase;
    EXPECT_TRUE(KsCraftMeshes_Eligible(snapshot.get(), &debris)) << (int)phase;
  }
  snapshot->sky.hyperspace_state = 4;
  EXPECT_TRUE(KsCraftMeshes_Eligible(snapshot.get(), &mission));
}

TEST(CraftMeshTable, PosesBlownOffPartsTheBridgeAndSingleComponents) {
  PlainMesh craft(3, 0);
  craft.mesh.components[0].mesh_type = 7;
  // Component 2 is the only articulated part: it turns about +z through the point (1, 0, 0).
  craft.mesh.components[2].has_rotation = 1;
  craft.mesh.components[2].rotation_axis[2] = 1.0f;
  craft.mesh.components[2].pivot[0] = 1.0f;
  KsRenderComponentPose pose = {};
  pose.component_count = 3;
  pose.second[0] = 64;  // the bridge a quarter turn
  pose.states[1] = 2;   // blown off
  // Angle bytes count in 256ths of a turn and run negative: 192 steps are -270 degrees, which is
  // the same as the +90 degrees the expected joint is built with.
  pose.second[2] = 192;
  KsRenderObject bridge = Object(MobileId(3), 4, 2);
  OstrelSceneComponentTable table;
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, -1, nullptr, &table));
  // 64 steps of -2*pi/256 about (0, -1, 0): a quarter turn about +y.
  const float quarter[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  ExpectRows(table.transforms[0], quarter, "bridge");
  ExpectRows(table.transforms[1], quarter, "plain part");
  // 192 steps: a quarter turn about +z through (1, 0, 0), after the bridge.
  float joint[12], expected[12];
  const float axis[3] = {0, 0, 1}, pivot[3] = {1, 0, 0};
  craft_mat3x4_rotation_about_pivot(joint, axis, pivot, (float)(std::numbers::pi / 2));
  // Worked by hand, x' = 1 - y and y' = x - 1, which leaves the pivot (1, 0, 0) where it is.
  const float joint_hand[12] = {0, -1, 0, 1, 1, 0, 0, -1, 0, 0, 1, 0};
  ExpectRows(joint, joint_hand, "rotation about a pivot");
  // Multiplies the bridge turn by the joint with an implied last row of 0 0 0 1, so only column 3
  // adds the bridge's own translation. A vertex goes through the joint first and is then carried
  // round by the bridge; the other order would move the pivot.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      expected[r * 4 + c] = quarter[r * 4] * joint[c] + quarter[r * 4 + 1] * joint[4 + c] +
                            quarter[r * 4 + 2] * joint[8 + c] + (c == 3 ? quarter[r * 4 + 3] : 0.0f);
  ExpectRows(table.transforms[2], expected, "articulated part");
  EXPECT_EQ(table.visibility[0], 1.0f);
  EXPECT_EQ(table.visibility[1], 0.0f);
  EXPECT_EQ(table.visibility[2], 1.0f);
  // Slots past the mesh's components are hidden but still get the whole-craft turn instead of
  // being left unset.
  for (uint32_t j = 3; j < 50; ++j) {
    EXPECT_EQ(table.visibility[j], 0.0f) << j;
    ExpectRows(table.transforms[j], quarter, "unused slot");
  }
  for (uint32_t j = 0; j < 50; ++j) EXPECT_EQ(table.factors[j], 1.0f) << j;
  for (float v : table.reserved) EXPECT_EQ(v, 0.0f);

  // Another type does not turn as a whole; a single component shows alone.
  KsRenderObject other = Object(MobileId(3), 5, 2);
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &other, &pose, -1, nullptr, &table));
  ExpectRows(table.transforms[1], kIdentity, "no bridge turn");
  // Component 1 is blown off in this pose and yet shows: asking for a single component overrides
  // the state bytes.
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &other, &pose, 1, nullptr, &table));
  EXPECT_EQ(table.visibility[0], 0.0f);
  EXPECT_EQ(table.visibility[1], 1.0f);
  ExpectRows(table.transforms[2], kIdentity, "single component: no articulation");

  // Animated angles replace the folding parts' bytes (mesh type 20 of type 1).
  craft.mesh.components[2].mesh_type = 20;
  float angles[50] = {};
  // Given in the same steps as the pose's bytes, but as a float. The part has to turn by this 64
  // and not by the 192 still in the pose.
  angles[2] = 64.0f;
  KsRenderObject folding = Object(MobileId(3), 1, 2);
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &folding, &pose, -1, angles, &table));
  craft_mat3x4_rotation_about_pivot(joint, axis, pivot, 64.0f * KS_CRAFT_ANGLE_STEP);
  ExpectRows(table.transforms[2], joint, "animated angle");
}

TEST(CraftMeshTable, RefusesInconsistentCountsAndSelectors) {
  PlainMesh craft(3, 5);
  KsRenderComponentPose pose = {};
  pose.component_count = 3;
  // Set so that reading this byte in spite of the count would give a visible quarter turn.
  pose.second[5] = 64;  // beyond the pose's components
  KsRenderObject bridge = Object(MobileId(3), 4, 2);
  OstrelSceneComponentTable table;
  // The bridge index is tested against the pose's three components, not
  // against the 28 poses: index 5 turns nothing.
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, -1, nullptr, &table));
  ExpectRows(table.transforms[0], kIdentity, "bridge index beyond the pose");
  // Valid selectors are -1 for the whole craft and 0 to 2 for the mesh's three components; both
  // neighbours of that range are refused.
  EXPECT_FALSE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, 3, nullptr, &table));
  EXPECT_FALSE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, -2, nullptr, &table));
  // A whole craft needs the pose and the mesh to agree on the count, because each part takes its
  // own state and angle. A single component uses neither, so the mismatch does no harm there.
  pose.component_count = 4;
  EXPECT_FALSE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, -1, nullptr, &table));
  EXPECT_TRUE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, &pose, 2, nullptr, &table)) << "one part, any pose";
  // The table has 50 slots, so a mesh of 51 components cannot be posed.
  craft.entry.component_count = 51;
  EXPECT_FALSE(KsCraftMeshes_BuildMeshTable(&craft.entry, &bridge, nullptr, -1, nullptr, &table));
  // An articulated part with no axis keeps the identity.
  PlainMesh still(1);
  still.mesh.components[0].has_rotation = 1;
  KsRenderComponentPose one = {};
  one.component_count = 1;
  one.second[0] = 32;
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&still.entry, &bridge, &one, -1, nullptr, &table));
  ExpectRows(table.transforms[0], kIdentity, "zero axis");
}

TEST(CraftGeometry, RadiusAndTheBoltFacingTheEye) {
  PlainMesh box(2);
  OstrelSceneComponentTable table = {};
  float matrix[16] = {2, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  EXPECT_EQ(KsCraftMeshes_Radius(&box.entry, &table, matrix), 0.0f) << "nothing visible";
  std::memcpy(table.transforms[1], kIdentity, sizeof kIdentity);
  table.transforms[1][3] = 3.0f;
  table.visibility[1] = 1.0f;
  // The component's own radius, sqrt(3), is added to its offset of 3 and the sum is scaled by the
  // matrix's 2, about 9.46. The matrix's translation of 5 does not count.
  EXPECT_NEAR(KsCraftMeshes_Radius(&box.entry, &table, matrix), 2.0f * (3.0f + std::sqrt(3.0f)), 1e-4f);

  // The bolt turns about its length so that the eye lies along its first
  // axis: the third axis is then square to the eye.
  KsRenderObject bolt = Object(MobileId(40), 4, 5);
  bolt.x = 1000, bolt.y = 2000, bolt.z = 3000;
  bolt.heading = 0x1234, bolt.pitch = 0x0800, bolt.matrix_stale = 1;
  const int32_t eye[3] = {1500, 2600, 2500};
  float m[16];
  // The eye is passed as the origin too, so the translation is bolt minus eye, 1000 - 1500 = -500
  // along x.
  KsCraftMeshes_ProjectileMatrix(&bolt, eye, eye, m);
  const float d[3] = {-500, -600, 500};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  float column[3][3];
  // Takes the model scale out again, so that the columns are unit axes and along() gives the
  // cosine between an axis and the line from the eye to the bolt.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) column[c][r] = m[r * 4 + c] / KS_RENDER_OPT_SCALE;
  auto along = [&](int c) { return (d[0] * column[c][0] + d[1] * column[c][1] + d[2] * column[c][2]) / length; };
  EXPECT_NEAR(std::fabs(along(2)), 0.0f, 2e-3f);
  EXPECT_NEAR(m[3], -500.0f, 1e-3f) << "placed relative to the origin";
}

}  // namespace
