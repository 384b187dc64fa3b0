// Effects from captured objects: explosions and other effect objects become
// overlay billboards sized, faded and lit as the classic sprite would be;
// codes come from the types' code tables and the fragment table; effects are
// queued farthest first; a dying craft's intact exploding components add one
// billboard each, last first with their ranks; counts at and over the
// capture's arrays; previous-frame corners for motion vectors. The effect
// images and the craft model are built by the asset cache on the GPU
// (lavapipe); billboards are queued into a plain scene record.
#include "remaster/world98/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/shared/world_fixture.h"
#include "support/act_writer.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// Submits hand-made snapshots and measures the billboards that end up in the scene record. SetUp
// registers the images, model and tables, copies the finished `set` into the registry as `live`,
// and runs the asset cache until it is ready. From then on a test has to change `live`, since the
// snapshot's handle leads to that copy and no longer to `set`. Add() appends an object, Submit()
// queues one frame from an empty list, and ShapeOf() turns the corners back into size, centre and
// angle. Codes, frames and corners are also asked for directly where a limit is tested.
constexpr uint8_t kExplosion = 133, kNoImage = 134, kCraft = 5, kFragment = 89;
constexpr float kTurn = 6.2831853f;

// Bit 15 marks an effect code, bits 7 to 14 hold the type and the low 7 bits the frame. Type 133
// with frame 1 is 0x8000 | 0x4280 | 1 = 0xC281, or -15743 as a signed word, so codes are always
// negative.
constexpr int16_t Code(uint32_t type, uint32_t frame) { return (int16_t)(0x8000 | type << 7 | frame); }

// Four box components of mesh types 3, 1, 3, 3.
std::vector<uint8_t> FourParts() {
  OptModelSpec spec;
  const int32_t types[4] = {3, 1, 3, 3};
  // Component 1 differs in type so that the explosion test can see it passed over while its
  // neighbours burst.
  for (int k = 0; k < 4; ++k) {
    OptMeshSpec mesh = OptScaledBoxSpec({100, 100, 100}).meshes[0];
    mesh.meshType = types[k];
    // Puts the boxes 300 apart along x, at 0, 300, 600 and 900, so the components do not share a
    // place.
    for (OptVec3& v : mesh.vertices) v.x += (float)k * 300.0f;
    spec.meshes.push_back(mesh);
  }
  return OptWriteOptimized(spec);
}

class Effects : public OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return TestInitDesc(64, 64); }
  void SetUp() override {
    // The engine has to run first, because the asset cache builds its images and meshes on the
    // engine's device.
    OstrelRunning::SetUp();
    ASSERT_TRUE(settings.Load(""));
    StartMissionAssets();

    // The explosion's image: frame 0 of 16 x 8, frame 1 of 4 x 4.
    ActFrame big, small;
    // The two frames differ in size, so the size of a billboard tells which frame was chosen.
    big.width = 16, big.height = 8, small.width = small.height = 4;
    big.palette = small.palette = {0xFFFFFF};
    big.codes = small.codes = {0x00, 0xFF};
    const std::vector<uint8_t> act = BuildActPayload({big, small}).bytes;
    const uint64_t image = Register(KS_ASSET_IMAGE, "flight/explode.act", act);
    const std::vector<uint8_t> model = FourParts();
    const uint64_t craft = Register(KS_ASSET_OPT_MODEL, "flight/craft.opt", model);
    // Animation steps: 0 shows nothing, 2 the small frame, the others the big one.
    std::vector<int16_t> steps(10, Code(kExplosion, 0));
    // Negative, but above the range of effect codes, so this step draws nothing.
    steps[0] = -2;
    steps[2] = Code(kExplosion, 1);
    KsRenderResourceSet& s = *set;
    s.edition = 98;
    s.type_count = KS_RENDER_TYPE_COUNT;
    s.bindings[kExplosion] = {};
    s.bindings[kExplosion].image = image;
    s.bindings[kExplosion].animation = Table(steps);
    s.bindings[kExplosion].sequence_length = (uint32_t)steps.size();
    s.bindings[kExplosion].size_words = 65535;
    // The code names its own type, which has no image: the lookup gets as far as the image and
    // fails there.
    s.bindings[kNoImage].animation = Table({Code(kNoImage, 0)});
    s.bindings[kNoImage].sequence_length = 1;
    s.bindings[kCraft].model = craft;
    // Indexed by a fragment's `extra`; of the three words only the last is an effect code.
    s.fragment_animation = Table({-2, -2, Code(kExplosion, 1)});

    // Copied only now that the bindings and handles are complete. The registry takes over the
    // block, so the fixture does not free it.
    auto* owned = static_cast<KsRenderResourceSet*>(std::malloc(sizeof(KsRenderResourceSet)));
    std::memcpy(owned, set.get(), sizeof *owned);
    snapshot->resource_set =
        KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", 98, owned, sizeof *owned, nullptr);
    live = owned;
    snapshot->edition_code = 98;
    KsAssetBuildState state = KS_ASSETS_BUILDING;
    // The cache may need several frames to build everything. The bound of 8 ends the loop if it
    // never gets there, and the check below then reports the state.
    for (int i = 0; i < 8 && state == KS_ASSETS_BUILDING; ++i) state = KsAssetCache_Frame(snapshot.get());
    ASSERT_EQ(state, KS_ASSETS_READY);

    // The camera at the origin looking along +y, +z up.
    KsRenderCamera& c = snapshot->camera;
    // The rows are right, up and forward. With forward along +y, an object's y is its depth.
    const float rows[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    std::memcpy(c.rotation, rows, sizeof rows);
    c.projection_scale = 256;
    c.viewport_width = 640, c.viewport_height = 480;
  }
  void TearDown() override {
    // The snapshot lets go of its set before the mission ends, and the cache is emptied while the
    // device it built on is still running.
    snapshot->resource_set = 0;
    StopMissionAssets();
    OstrelRunning::TearDown();
  }
  // Also lists the handle in the set, which Table() does not do. Both have to be called before
  // SetUp copies the set.
  uint64_t Register(KsRenderAssetKind kind, const char* name, const std::vector<uint8_t>& bytes) {
    const uint64_t handle = KsRenderAssets_RegisterBytes(kind, 0, name, 98, bytes.data(), bytes.size());
    set->handles[set->handle_count++] = handle;
    return handle;
  }
  uint64_t Table(const std::vector<int16_t>& words) {
    // Static, so that the names stay distinct over all the tests of the run.
    static int n = 0;
    char name[32];
    std::snprintf(name, sizeof name, "animation/t%d", n++);
    return KsRenderAssets_RegisterBytes(KS_ASSET_ANIMATION, 0, name, 98, words.data(), words.size() * 2);
  }
  // An explosion `ahead` units in front of the camera, `right` to its side.
  static KsRenderObject Explosion(uint32_t slot, int32_t ahead, int32_t right = 0, uint8_t step = 1) {
    // Genus 13 without a pose is a plain effect object. The default step is 1 because step 0 shows
    // nothing in this table.
    KsRenderObject o = {};
    o.id = MobileId(slot);
    o.x = right, o.y = ahead;
    o.type = kExplosion;
    o.genus = 13;
    o.spare = step;
    o.pose_index = -1;
    o.matrix_stale = 1;
    return o;
  }
  // Makes no check of its own; a test may add up to KS_RENDER_OBJECT_CAPACITY objects.
  void Add(const KsRenderObject& o) { snapshot->objects[snapshot->object_count++] = o; }
  bool Submit() {
    // Emptied first, so that Count() is about this call alone even when the submission fails.
    scene.get()->billboards.count = 0;
    return KsEffects_Submit(scene.get(), snapshot.get(), frame.get());
  }
  int Count() { return scene.get()->billboards.count; }
  const OstrelSceneStoredBillboard& Billboard(int i) { return scene.get()->billboards.items[i]; }
  // Half the lengths of the quad's two edges, its centre and its turn.
  struct Shape {
    float half_width, half_height, centre[3], angle;
  };
  static Shape ShapeOf(const float c[4][3]) {
    Shape s;
    auto length = [&](int a, int b) {
      return 0.5f * std::sqrt((c[a][0] - c[b][0]) * (c[a][0] - c[b][0]) + (c[a][1] - c[b][1]) * (c[a][1] - c[b][1]) +
                              (c[a][2] - c[b][2]) * (c[a][2] - c[b][2]));
    };
    // The corners run round the quad: 0 to 1 is its width and 1 to 2 its height.
    s.half_width = length(0, 1), s.half_height = length(1, 2);
    for (int k = 0; k < 3; ++k) s.centre[k] = 0.25f * (c[0][k] + c[1][k] + c[2][k] + c[3][k]);
    // Edge 0 -> 1 runs along -right turned by the angle (right x, up z here).
    s.angle = std::atan2(c[1][2] - c[0][2], -(c[1][0] - c[0][0]));
    return s;
  }

  RemasterSettings settings;
  QueueScene scene;
  std::unique_ptr<KsRenderResourceSet> set{new KsRenderResourceSet()};
  KsRenderResourceSet* live = nullptr;  // the registered copy
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  // All zero unless a test fills it in, so billboards have no previous corners by default.
  std::unique_ptr<KsCameraFrame> frame{new KsCameraFrame()};
};

// 65,536 ahead: d = 256 and the type size 65,535 give a sprite scale of 255
// at scale byte 0; the 16 x 8 frame is then 7 x 3 classic half-pixels of 256
// units each (depth / projection scale).
TEST_F(Effects, EffectObjectsAreSizedFadedAndLitAsTheClassicSpriteWouldBe) {
  // Half sizes are cut down to whole half-pixels before they are scaled up. Half of 16 at 255/256
  // is 7.97, cut to 7, and 7 * 256 = 1792; half of 8 gives 3 and 768. Scale byte 3 lands just
  // under 6 and 3, cut to 5 and 2, hence 1280 and 512. The small frame's 1.99 becomes 1, hence
  // 256.
  struct Case {
    const char* what;
    std::function<void(KsRenderObject&)> change;
    float half_width, half_height, alpha, emission;  // 0 half width: nothing drawn
  };
  const float strength = 2.0f;  // the shipped explosion emission
  const Case cases[] = {
      {"explosion, step 1", [](KsRenderObject&) {}, 1792, 768, 224 / 255.0f, strength * 224 / 255.0f},
      {"scale byte 3 is 192", [](KsRenderObject& o) { o.header_byte = 3; }, 1280, 512, 224 / 255.0f,
       strength * 224 / 255.0f},
      {"scale byte 4 is 512", [](KsRenderObject& o) { o.header_byte = 4; }, 3840, 1792, 224 / 255.0f,
       strength * 224 / 255.0f},
      {"step 9 fades to 80", [](KsRenderObject& o) { o.spare = 9; }, 1792, 768, 80 / 255.0f, strength * 80 / 255.0f},
      {"step 2, the small frame", [](KsRenderObject& o) { o.spare = 2; }, 256, 256, 240 / 255.0f,
       strength * 240 / 255.0f},
      {"genus 10 neither fades nor glows", [](KsRenderObject& o) { o.genus = 10; }, 1792, 768, 1, 1},
      {"a mission object at step 1", [](KsRenderObject& o) { o.id = MissionId(3), o.genus = 8, o.mission_word = 1; },
       1792, 768, 1, 1},
      {"200 units ahead", [](KsRenderObject& o) { o.y = 200; }, 0, 0, 0, 0},
      {"behind the camera", [](KsRenderObject& o) { o.y = -65536; }, 0, 0, 0, 0},
      {"step 0 shows nothing", [](KsRenderObject& o) { o.spare = 0; }, 0, 0, 0, 0},
      {"a step past the table", [](KsRenderObject& o) { o.spare = 10; }, 0, 0, 0, 0},
      {"type 83 is drawn as a model", [](KsRenderObject& o) { o.type = 83; }, 0, 0, 0, 0},
      {"genus 12 is no effect", [](KsRenderObject& o) { o.genus = 12; }, 0, 0, 0, 0},
      {"a mission object of genus 11", [](KsRenderObject& o) { o.id = MissionId(3), o.genus = 11; }, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KsRenderObject o = Explosion(0, 65536);
    c.change(o);
    // Each case submits one object, so a count of 1 or 0 is its own result.
    snapshot->object_count = 0;
    Add(o);
    ASSERT_TRUE(Submit()) << c.what;
    if (c.half_width == 0) {
      EXPECT_EQ(Count(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(Count(), 1) << c.what;
    const OstrelSceneStoredBillboard& b = Billboard(0);
    const Shape shape = ShapeOf(b.corners);
    EXPECT_NEAR(shape.half_width, c.half_width, 0.5f) << c.what;
    EXPECT_NEAR(shape.half_height, c.half_height, 0.5f) << c.what;
    EXPECT_NEAR(shape.centre[1], (float)o.y, 0.5f) << c.what;
    EXPECT_EQ(b.stage, 1) << c.what;
    EXPECT_EQ(b.blend, 2) << c.what;
    EXPECT_FALSE(b.has_previous) << c.what;
    for (int k = 0; k < 4; ++k) {
      // The colour already contains the fade: at step 1 it is 2.0 * 224/255, while alpha is
      // 224/255 without the emission strength.
      EXPECT_NEAR(b.colors[k][0], c.emission, 1e-5f) << c.what;
      EXPECT_NEAR(b.colors[k][2], c.emission, 1e-5f) << c.what;
      EXPECT_NEAR(b.colors[k][3], c.alpha, 1e-5f) << c.what;
    }
    KsEffectFrame f = {};
    // Only step 2 shows the small frame, id 1. The billboard has to use that frame's texture and
    // rectangle.
    ASSERT_TRUE(KsEffects_Frame(live, kExplosion, o.spare == 2 ? 1 : 0, &f));
    EXPECT_EQ(b.texture, f.texture);
    EXPECT_FLOAT_EQ(b.uv[0][0], f.rect[0]);
    EXPECT_FLOAT_EQ(b.uv[2][1], f.rect[3]);
  }
}

TEST_F(Effects, CodesComeFromTheTypeTablesAndTheFragmentTable) {
  KsRenderObject o = Explosion(0, 65536);
  EXPECT_EQ(KsEffects_Code(live, &o), Code(kExplosion, 0));
  KsRenderObject fragment = o;
  fragment.type = kFragment;
  fragment.extra = 2;
  EXPECT_EQ(KsEffects_Code(live, &fragment), -1) << "its second type byte must be 89 too";
  fragment.creation_type = kFragment;
  EXPECT_EQ(KsEffects_Code(live, &fragment), Code(kExplosion, 1));
  fragment.extra = 3;
  EXPECT_EQ(KsEffects_Code(live, &fragment), -1) << "past the fragment table";
  // The start is read as a signed index, so this value is negative and must be refused before it
  // is added to the step. It is put back below, because the rest of the test uses the same set.
  live->bindings[kExplosion].sequence_start = 0x80000000u;
  EXPECT_EQ(KsEffects_Code(live, &o), -1) << "a negative first index";
  live->bindings[kExplosion].sequence_start = 0;
  // A count of 133 makes 132 the last valid type, so type 133 is the first one outside.
  live->type_count = kExplosion;
  EXPECT_EQ(KsEffects_Code(live, &o), -1) << "a type outside the set";
  live->type_count = KS_RENDER_TYPE_COUNT;

  // -256 is no effect code; -257 is (effect 253, frame 127), and no type of
  // a set reaches 253: a failure.
  float corners[4][3];
  KsEffectFrame f = {};
  EXPECT_EQ(KsEffects_Corners(live, &o, &snapshot->camera, &snapshot->camera, -256, 256, 0, corners, &f), 0);
  EXPECT_EQ(KsEffects_Corners(live, &o, &snapshot->camera, &snapshot->camera, -257, 256, 0, corners, &f), -1);
  // -300 is a genuine effect code, so the failure comes from the missing set and not from the
  // code.
  EXPECT_EQ(KsEffects_Corners(nullptr, &o, &snapshot->camera, &snapshot->camera, -300, 256, 0, corners, &f), -1);
  EXPECT_FALSE(KsEffects_Frame(live, kExplosion, 2, &f)) << "no frame of that id";

  // An effect whose type has no image fails the frame; so does a missing set.
  KsRenderObject lost = o;
  lost.type = kNoImage;
  // The table of this type has one word, so only step 0 reaches its code.
  lost.spare = 0;
  Add(lost);
  EXPECT_FALSE(Submit());
  snapshot->object_count = 0;
  const uint64_t handle = snapshot->resource_set;
  snapshot->resource_set = 0;
  // The set is needed even when there are no objects; with it back in place the same empty frame
  // succeeds.
  EXPECT_FALSE(Submit());
  snapshot->resource_set = handle;
  EXPECT_TRUE(Submit()) << "nothing to draw";
}

TEST_F(Effects, EffectsAreQueuedFarthestFirstAndEqualDepthsHigherIndexFirst) {
  // The x offsets identify the three effects in the queue, two of them at the same depth.
  Add(Explosion(0, 65536, -1000));
  Add(Explosion(1, 70000, 0));
  Add(Explosion(2, 65536, 1000));
  ASSERT_TRUE(Submit());
  ASSERT_EQ(Count(), 3);
  EXPECT_NEAR(ShapeOf(Billboard(0).corners).centre[0], 0.0f, 0.5f) << "farthest";
  EXPECT_NEAR(ShapeOf(Billboard(1).corners).centre[0], 1000.0f, 0.5f) << "index 2 before index 0";
  EXPECT_NEAR(ShapeOf(Billboard(2).corners).centre[0], -1000.0f, 0.5f);
}

TEST_F(Effects, ADyingCraftsIntactExplodingComponentsAddOneBillboardEachLastFirst) {
  const KsRemasterMesh* mesh = KsAssetCache_Mesh(live->bindings[kCraft].model);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->component_count, 4u);
  // The ranks below are counted over these components, so the built mesh has to keep the order of
  // the model file.
  for (int j : {0, 2, 3}) ASSERT_EQ(mesh->mesh->components[j].mesh_type, 3) << j;
  KsRenderObject craft = Explosion(0, 65536);
  craft.type = kCraft;
  craft.genus = 1;
  craft.roll = 1024;
  craft.pose_index = 0;
  Add(craft);
  snapshot->pose_count = 1;
  KsRenderComponentPose& pose = snapshot->poses[0];
  pose.component_count = 4;
  // The code for the small frame, which is why the half width is 256 below.
  pose.damage_frame = Code(kExplosion, 1);
  ASSERT_TRUE(Submit());
  EXPECT_EQ(Count(), 0) << "no explosion flag";

  pose.damage_present = 1;
  ASSERT_TRUE(Submit());
  ASSERT_EQ(Count(), 3) << "components 3, 2 and 0";
  // 1024 of 65,536 is 1/64 of a turn, about 0.098 radians.
  const float step = 1024 * kTurn / 65536;  // one rank of the craft's roll
  // The last billboard is component 0 with rank 1. Taking one step off gives the angle of rank 0,
  // from which the others are measured.
  const float base = ShapeOf(Billboard(2).corners).angle - step;  // rank 1
  for (int k = 0; k < 3; ++k) {
    const Shape s = ShapeOf(Billboard(k).corners);
    EXPECT_NEAR(s.half_width, 256, 0.5f) << k;
    // The remainder drops whole turns, since atan2 may wrap between two billboards.
    EXPECT_NEAR(std::remainder(s.angle - base - (float)(3 - k) * step, kTurn), 0.0f, 1e-3f) << "rank " << 3 - k;
    EXPECT_NEAR(Billboard(k).colors[0][3], 1.0f, 1e-6f) << "a craft does not fade";
  }

  pose.states[2] = 1;  // blown off
  // Ranks are counted over intact components only, so component 3 moves down from rank 3 to rank 2
  // when component 2 is gone.
  ASSERT_TRUE(Submit());
  ASSERT_EQ(Count(), 2) << "components 3 and 0, ranks 2 and 1";
  EXPECT_NEAR(std::remainder(ShapeOf(Billboard(0).corners).angle - base - 2 * step, kTurn), 0.0f, 1e-3f);
  pose.component_count = 3;
  // Components 0 to 2 remain in range; 1 is of another type and 2 is blown off, so only 0 bursts.
  ASSERT_TRUE(Submit());
  EXPECT_EQ(Count(), 1) << "component 3 lies past the pose's count";

  live->bindings[kCraft].model = 0;
  EXPECT_FALSE(Submit()) << "an exploding craft without its mesh";
}

TEST_F(Effects, CountsAtAndOverTheCapturesArrays) {
  // Fills the array to its last element, each object with its own id and depth.
  for (uint32_t i = 0; i < KS_RENDER_OBJECT_CAPACITY; ++i) Add(Explosion(i, 65536 + (int32_t)i));
  ASSERT_TRUE(Submit());
  EXPECT_EQ(Count(), (int)KS_RENDER_OBJECT_CAPACITY);
  snapshot->object_count = KS_RENDER_OBJECT_CAPACITY + 1;
  // The whole frame is refused before anything is queued, not cut to the capacity.
  EXPECT_FALSE(Submit());
  EXPECT_EQ(Count(), 0) << "nothing read past the objects";
  snapshot->object_count = 1;
  snapshot->pose_count = KS_RENDER_POSE_CAPACITY;
  EXPECT_TRUE(Submit());
  // The pose count is checked even though the one object left uses no pose.
  snapshot->pose_count = KS_RENDER_POSE_CAPACITY + 1;
  EXPECT_FALSE(Submit());
  snapshot->pose_count = 0;

  // The object the camera sits in is left out, except in a replay view.
  snapshot->camera.target_id = snapshot->objects[0].id;
  ASSERT_TRUE(Submit());
  EXPECT_EQ(Count(), 0);
  snapshot->camera.replay_view_mode = 2;
  ASSERT_TRUE(Submit());
  EXPECT_EQ(Count(), 1);
}

TEST_F(Effects, PreviousCornersFollowTheObjectOneCaptureBack) {
  Add(Explosion(0, 65536));
  frame->object_count = 1;
  frame->advanced = 1;
  frame->objects[0].previous_index = 0;
  frame->previous_object_count = 1;
  // The object was at x = 1000 one capture back and is at 0 now. Camera and set are the same in
  // both captures, so the shift comes from the object alone.
  frame->previous_objects[0] = Explosion(0, 65536, 1000);
  frame->previous_resource_set = snapshot->resource_set;
  frame->previous_camera = snapshot->camera;
  ASSERT_TRUE(Submit());
  ASSERT_EQ(Count(), 1);
  ASSERT_TRUE(Billboard(0).has_previous);
  EXPECT_NEAR(ShapeOf(Billboard(0).previous).centre[0], 1000.0f, 0.5f);
  EXPECT_NEAR(ShapeOf(Billboard(0).previous).half_width, 1792, 0.5f);

  struct Case {
    const char* what;
    std::function<void(KsCameraFrame&)> change;
  };
  const Case none[] = {
      {"a reset", [](KsCameraFrame& f) { f.reset = 1; }},
      {"not advanced", [](KsCameraFrame& f) { f.advanced = 0; }},
      {"a new object", [](KsCameraFrame& f) { f.objects[0].is_new = 1; }},
      {"no previous index", [](KsCameraFrame& f) { f.objects[0].previous_index = -1; }},
      {"an index past the previous objects", [](KsCameraFrame& f) { f.objects[0].previous_index = 1; }},
      {"no previous set", [](KsCameraFrame& f) { f.previous_resource_set = 0; }},
      {"no effect one capture back", [](KsCameraFrame& f) { f.previous_objects[0].spare = 0; }},
  };
  for (const Case& c : none) {
    // Each case spoils a fresh copy of a good record, so one missing condition alone has to be
    // enough.
    const auto kept = std::make_unique<KsCameraFrame>(*frame);
    c.change(*frame);
    ASSERT_TRUE(Submit()) << c.what;
    // Lost history costs only the previous corners; the effect itself is still drawn.
    ASSERT_EQ(Count(), 1) << c.what;
    EXPECT_FALSE(Billboard(0).has_previous) << c.what;
    *frame = *kept;
  }
}

}  // namespace
