#include "game98/flight/picture/anim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/storage_folders.h"
#include "game98/opt/opt_fixture.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_texture.h"
#include "game98/render/scene_fixture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/world/flight_world.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/pilot_record.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "support/flight_types_stand_in.h"
#include "support/pilot_files.h"
#include "support/raster_scene.h"
#include "support/species_bitmaps.h"
#include "support/station_scene.h"
#include "support/temp_dir.h"
#include "support/flight_session_stand_in.h"

namespace {

std::vector<std::string> g_calls;

// The type table and the per-type scripts a test changes, put back when it
// ends.
class SavedTables {
 public:
  SavedTables() {
    std::memcpy(types_, g_modelTypeTable, sizeof types_);
    std::memcpy(scripts_, g_objectTypeAnimationScripts, sizeof scripts_);
  }
  ~SavedTables() {
    std::memcpy(g_modelTypeTable, types_, sizeof types_);
    std::memcpy(g_objectTypeAnimationScripts, scripts_, sizeof scripts_);
  }
  SavedTables(const SavedTables&) = delete;
  SavedTables& operator=(const SavedTables&) = delete;

 private:
  KsModelTypeInfo types_[MODEL_TYPES_COUNT];
  AnimScript scripts_[KS_FLIGHT_TYPES_1998_COUNT];
};

// Image sets of the flight's loaded art, as the species loader holds them:
// image f of a set 256 pixels wide and 256 >> (f % 8) high, so that a quad
// drawn of it tells the image by its texture's height and the scale by its
// width (as wide as an even scale: 256 is the image's own size). Each set's
// type is 100 in size unless kept.
class ImageSets {
 public:
  ImageSets() = default;
  ImageSets(const ImageSets&) = delete;
  ImageSets& operator=(const ImageSets&) = delete;
  ~ImageSets() {
    for (uint16_t handle : handles_) Memory_FreeHandle(handle);
  }
  static int Image(int32_t texture_height) {
    for (int f = 0; f < 8; ++f)
      if (texture_height == 256 >> f) return f;
    return -1;
  }
  bool Add(uint8_t type, uint32_t frames, bool keep_size) {
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t f = 0; f < frames; ++f) {
      vantis_test::SpeciesBitmapFields fields;
      fields.width = 256, fields.height = 256u >> (f % 8);
      fields.codes = {255};
      images.push_back(vantis_test::SpeciesBitmapBytes(fields));
    }
    const std::vector<uint8_t> set = vantis_test::SpeciesBitmapSetBytes(images);
    const uint16_t handle = Memory_AllocHandleInternal((uint32_t)set.size());
    if (handle == 0) return false;
    handles_.push_back(handle);
    std::memcpy(Memory_LockHandle(handle), set.data(), set.size());
    ModelTypes_SetArtHandle(&g_modelTypeTable[type], handle);
    if (!keep_size) g_modelTypeTable[type].size = 100;
    return true;
  }

 private:
  std::vector<uint16_t> handles_;
};

// The pilot's view as the cockpit last showed it, and a note in the calls
// whenever it changed since.
uint8_t g_shownView = 0;
void NoteView() {
  if (g_flightCamera.panelView == g_shownView) return;
  g_shownView = g_flightCamera.panelView;
  g_calls.push_back("pilot view " + std::to_string(g_shownView));
}
void Record(const std::string& call) {
  NoteView();
  g_calls.push_back(call);
}

std::string N(int64_t v) { return std::to_string(v); }

// A cleared flight with the flight's sounds logged, the real message band, cockpit
// views (the front one and the one outside, 18) and recording; a craft's
// meshes are those of a real model written for the test (Meshes). Every
// table and global touched is put back.
class Animation : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    saved_width_ = g_flightVpWidth;
    saved_height_ = g_flightVpHeight;
    saved_hardware_ = g_useHardware3D;
    saved_backdrops_ = g_backdropsEnabled;
    saved_debris_ = g_debrisEnabled;
    saved_flush_ = g_textureCacheFlushPending;
    cockpit_ = std::make_unique<vantis_test::CockpitBand>();
    ASSERT_TRUE(cockpit_->ok());
    Clear();
  }
  void TearDown() override {
    Clear();
    g_debrisEnabled = saved_debris_;
    models_.Free();
    g_flightVpWidth = saved_width_;
    g_flightVpHeight = saved_height_;
    g_useHardware3D = saved_hardware_;
    g_backdropsEnabled = saved_backdrops_;
    g_textureCacheFlushPending = saved_flush_;
    cockpit_.reset();
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
    std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
    std::memset(g_PilotObjectRefs, 255, sizeof g_PilotObjectRefs);
    g_missionHeader.flightGroupCount = 0;
    g_sceneBillboardQueueCount = 0;
    g_grimholdSurfaceModeActive = 0;
    g_hyperspaceflag = 0;
    g_playerHyperspaceElapsedTicks = 0;
    g_hyperspaceStreakLength = 0;
    g_hyperspaceAbortAndCollisionsAllowed = 0;
    g_replayviewmode = 0;
    g_flightAudioMode = 0;
    g_backdropsEnabled = 0;
    g_elapsedTicks = 0;
    g_debrisEnabled = 1;
    g_calls.clear();
    vantis_test::CockpitBand::Clear();
    g_hudCockpitResourceDescriptors[0].kind = 1;
    g_hudCockpitResourceDescriptors[18].kind = 1;
    g_shownView = 0;
  }
  // A craft of `type` in `slot`, its state in the same craft record.
  static KsCraftState& Craft(uint16_t slot, uint8_t type) {
    KsFlightObject& o = g_objectTable[slot];
    o.type = type;
    o.genus = 0;
    o.pitch = 0x4000;
    o.state = &g_craftTable[slot];
    return g_craftTable[slot];
  }
  static KsCraftState& Player(uint8_t type = 2) {
    KsCraftState& craft = Craft(0, type);
    g_playerFlightState.slot = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &craft;
    return craft;
  }
  // The model of `type`: mesh i of mesh type kinds[i], a box around the
  // origin in x and y, from 0 to centre_z[i] * 2 in z (centre z 0 when none
  // is given).
  bool Meshes(uint8_t type, const std::vector<int32_t>& kinds, const std::vector<int32_t>& centre_z = {}) {
    vantis_test::CourseBoxes boxes;
    vantis_test::CourseKinds mesh_kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const int32_t z = 2 * (i < centre_z.size() ? centre_z[i] : 0);
      boxes[{type, (int)i}] = GateMeshBox{{-10, -10, std::min(0, z)}, {10, 10, std::max(0, z)}, {0, 0, z / 2}};
      mesh_kinds[{type, (int)i}] = kinds[i];
    }
    const uint16_t size = g_modelTypeTable[type].size;
    const bool loaded = models_.Load(boxes, {}, mesh_kinds);
    g_modelTypeTable[type].size = size;
    ModelMesh_BuildObjectTypeMeshCache();  // as the species loader does once the models are in
    return loaded && ModelMesh_GetCachedObjectTypeMeshCount(type) == (int32_t)kinds.size();
  }
  // Runs the animation step once, as when its timer has run out.
  static void Step() {
    g_flightGlobalCountdownTimers[ANIM_TIMER] = 0;
    anim_updateanimation();
  }
  void BitmapSet(uint8_t type, uint32_t frames, bool keep_size = false) {
    ASSERT_TRUE(images_.Add(type, frames, keep_size));
  }
  SavedTables tables_;
  uint16_t saved_width_ = 0, saved_height_ = 0;
  int saved_hardware_ = 0;
  uint8_t saved_backdrops_ = 0, saved_flush_ = 0;
  uint16_t saved_debris_ = 0;
  std::unique_ptr<vantis_test::CockpitBand> cockpit_;
  ImageSets images_;
  vantis_test::CourseModels models_;
  // The flight's sounds, in order with the other calls.
  vantis_test::FlightCueLog cues_{Record};
  vantis_test::QuietFlightModeBound flight_mode_;
};

// A bitmap as the emulated Direct3D device's batch holds it: its centre in
// the display's pixels, its width and the image of its set it shows.
struct Quad {
  float x, y;
  int width;
  int image;
  bool operator==(const Quad&) const = default;
};
void PrintTo(const Quad& q, std::ostream* out) {
  *out << "{" << q.x << ", " << q.y << ", width " << q.width << ", image " << q.image << "}";
}

// The queued bitmaps drawn as the Direct3D path draws them, over the
// emulated device of a 640 x 480 display; objects and scripts cleared and
// put back.
class AnimationSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hardware_ = g_useHardware3D;
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
    g_sceneBillboardQueueCount = 0;
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    fake_.MakeDisplay(640, 480);
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    ASSERT_EQ(g_std3DDeviceOpen, 1);
    vantis_test::AllocateScene(64, 64, 640, 480);
    RenderScene_Initialize(1);
  }
  void TearDown() override {
    vantis_test::ResetScene();
    vantis_test::ResetDirect3DLayer();
    RenderTexture_RequestReset();
    g_useHardware3D = saved_hardware_;
    g_billboardObjectOrTypeIndex = 0;
    g_sceneBillboardQueueCount = 0;
    std::memset(g_objectTable, 0, sizeof g_objectTable);
  }
  void BitmapSet(uint8_t type, uint32_t frames, bool keep_size = false) {
    ASSERT_TRUE(images_.Add(type, frames, keep_size));
  }
  // The bitmaps of the batch so far, in drawing order.
  static std::vector<Quad> Quads() {
    std::vector<Quad> quads;
    for (const vantis_test::BatchQuad& q : vantis_test::BatchQuads())
      quads.push_back({q.x, q.y, (int)(q.right - q.left), q.texture ? ImageSets::Image(q.texture->height) : -1});
    return quads;
  }

  SavedTables tables_;
  vantis_test::Direct3DFake fake_;
  ImageSets images_;
  int saved_hardware_ = 0;
};

// The simple objects' models as the software path draws them: a 640 x 480
// frame of 16-bit pixels and the picture's pools without a cockpit, set up
// as the station's picture tests have them (the eye looking along +y with +z
// up); the station itself is not drawn. Mesh i of a model is a box of its
// own colour (Colour(i)), the boxes side by side across the view, so the
// frame tells which meshes were drawn.
class AnimationModels : public vantis_test::OptRuntime {
 protected:
  static constexpr uint16_t Colour(int mesh) {
    return mesh == 0 ? vantis_test::Rgb565(248, 0, 0)
           : mesh == 1 ? vantis_test::Rgb565(0, 248, 0)
           : mesh == 2 ? vantis_test::Rgb565(0, 0, 248)
                       : vantis_test::Rgb565(248, 248, 0);
  }
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    saved_mode_ = g_flightResolutionMode;
    saved_hardware_ = g_useHardware3D;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    g_useHardware3D = 0;
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    frame_ = std::make_unique<vantis_test::FrameSurface>(640, 480, 2);
    scene_ = std::make_unique<vantis_test::StationScene>();
    ASSERT_TRUE(scene_->ok());
  }
  void TearDown() override {
    models_.Free();
    scene_.reset();
    g_objViewMat_R0_X = g_objViewMat_R0_Y = g_objViewMat_R0_Z = 0;
    g_objViewMat_R1_X = g_objViewMat_R1_Y = g_objViewMat_R1_Z = 0;
    g_objViewMat_R2_X = g_objViewMat_R2_Y = g_objViewMat_R2_Z = 0;
    frame_.reset();
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    g_sceneBillboardQueueCount = 0;
    g_flightResolutionMode = saved_mode_;
    g_useHardware3D = saved_hardware_;
    OptRuntime::TearDown();
  }
  // The model of `type`: `meshes` boxes 500 across, 700 apart along x.
  bool Model(uint8_t type, int meshes) {
    vantis_test::CourseBoxes boxes;
    vantis_test::CourseLooks looks;
    for (int i = 0; i < meshes; ++i) {
      const int32_t x = -1050 + 700 * i;
      boxes[{type, i}] = GateMeshBox{{x - 250, -250, -250}, {x + 250, 250, 250}, {x, 0, 0}};
      looks[{type, i}] = vantis_test::CourseLook{{Colour(i)}, 0};
    }
    return models_.Load(boxes, looks);
  }
  // The pixels of each mesh's colour in the frame of object `slot`, 3,000
  // ahead of the eye and level, drawn as the picture draws a simple object
  // once its view rotation is made.
  std::vector<int> MeshPixels(uint16_t slot, int meshes) {
    KsFlightObject& o = g_objectTable[slot];
    const int32_t* eye = g_flightCamera.eye;
    o.x = eye[0], o.y = eye[1] + 3000, o.z = eye[2];
    o.heading = 0, o.pitch = 0x4000, o.roll = 0;
    o.orientStale = 1;
    fview_newcalcrotate(o.roll, o.pitch, o.heading, 0, &o);
    frame_->Clear(0);
    RenderScene_Initialize(1);
    anim_drawverysimpleobject(slot);
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    const std::vector<uint8_t> bytes = frame_->Read();
    std::vector<int> counts(meshes);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const uint16_t pixel = (uint16_t)(bytes[i] | bytes[i + 1] << 8);
      for (int m = 0; m < meshes; ++m) counts[m] += pixel == Colour(m);
    }
    return counts;
  }

  SavedTables tables_;
  std::unique_ptr<vantis_test::FrameSurface> frame_;
  std::unique_ptr<vantis_test::StationScene> scene_;
  vantis_test::CourseModels models_;
  uint16_t saved_mode_ = 0;
  int saved_hardware_ = 0;
};

// A simple object whose script's code is a model draws that mesh of its
// type's model, and only that one; a fragment draws mesh frame / 2 of the
// model of the craft (or fragment) it broke off.
TEST_F(AnimationModels, SimpleObjectsDrawTheirMeshOfTheModel) {
  static const uint16_t kScript[] = {0x0002, 0x8181};
  g_objectTypeAnimationScripts[135] = {kScript, 2};
  struct Case {
    const char* what;
    uint8_t type, owner_type;
    uint16_t frame;
    uint8_t model_type;  // whose model is drawn
    int mesh;
  };
  const Case cases[] = {
      {"an effect at its script's model code", 135, 0, 0, 135, 2},
      {"a piece of a craft", ANIM_FRAGMENT_TYPE, 30, 2, 30, 1},
      {"a fragment of a fragment", ANIM_FRAGMENT_TYPE, ANIM_FRAGMENT_TYPE, 4, ANIM_FRAGMENT_TYPE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Model(c.model_type, 4));
    KsFlightObject& o = g_objectTable[80];
    o = {};
    o.type = c.type, o.genus = 10, o.ownerType = c.owner_type, o.frame = c.frame;
    const std::vector<int> pixels = MeshPixels(80, 4);
    for (int m = 0; m < 4; ++m) {
      if (m == c.mesh)
        EXPECT_GT(pixels[m], 0) << "mesh " << m << " drawn";
      else
        EXPECT_EQ(pixels[m], 0) << "mesh " << m << " not drawn";
    }
    models_.Free();
  }
}

// Scripts: two bitmap frames looped for good; a script's end removes its
// object (or mission object) after its last frame; the step runs only when
// its 29-tick timer has run out.
TEST_F(Animation, ScriptsLoopAndEnd) {
  static const uint16_t kLoop[] = {0x8100, 0x8101, 0xff00};
  static const uint16_t kOnce[] = {0x8100, 0x8101, 0xffff};
  g_objectTypeAnimationScripts[133] = {kLoop, 3};
  g_objectTypeAnimationScripts[134] = {kOnce, 3};
  KsFlightObject& loop = g_objectTable[92];
  loop.type = 133, loop.genus = 13;
  KsFlightObject& once = g_objectTable[93];
  once.type = 134, once.genus = 10;
  g_missionObjects[5].missionType = 134;
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    Step();
    frames.push_back(loop.frame);
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(once.type, 0);
  EXPECT_EQ(g_missionObjects[5].missionType, 0);
  EXPECT_EQ(g_flightGlobalCountdownTimers[ANIM_TIMER], ANIM_STEP_TICKS);
  g_flightGlobalCountdownTimers[ANIM_TIMER] = 5;
  anim_updateanimation();
  EXPECT_EQ(loop.frame, 0) << "waits for its timer";

  // The stepping itself: the new position for a jump, 0 for a restart.
  static const uint16_t kCodes[] = {0x8100, 0xff02, 0x0003, 0xfffd};
  g_animationFrames = kCodes;
  g_animationFrameCount = 4;
  g_animationFrameIndex = 0;
  EXPECT_EQ(anim_updateanimstate(0), 2);
  EXPECT_EQ(anim_updateanimstate(0), 0);
  EXPECT_EQ(g_animationFrameIndex, 0);
  g_animationFrameIndex = 200;  // past the script: starts again
  EXPECT_EQ(anim_updateanimstate(0), 0);
}

// The bitmap queue holds 32 entries and draws the farthest first; of two at
// the same depth the later is drawn first. A frame the set does not have is
// not drawn. Read back from the emulated Direct3D device's batch.
TEST_F(AnimationSprites, BitmapQueue) {
  BitmapSet(3, 4);
  g_modelTypeTable[3].size = 6400;
  const uint16_t code = (uint16_t)(0x8000 | (3 << 7));
  anim_add_bitmap_draw(1, code | 1, 256, 200, 240, 5000, 0);
  anim_add_bitmap_draw(2, code | 2, 256, 320, 240, 9000, 0);
  anim_add_bitmap_draw(3, code | 3, 256, 440, 240, 5000, 0);
  anim_add_bitmap_draw(4, code | 9, 256, 100, 240, 100, 0);  // no frame 9
  for (int i = 0; i < 40; ++i) anim_add_bitmap_draw(5, code, 256, 99, 240, 1, 0);
  EXPECT_EQ(g_sceneBillboardQueueCount, ANIM_BITMAPS);
  g_sceneBillboardQueueCount = 4;
  anim_sort_and_draw_bitmaps();
  // The scale: size 6,400 / (depth >> 8), in 256ths of the image's size.
  const std::vector<Quad> expected = {{320, 240, 182, 2}, {440, 240, 336, 3}, {200, 240, 336, 1}};
  EXPECT_EQ(Quads(), expected);
  EXPECT_EQ(g_sceneBillboardQueueCount, 0);
}

// A simple object: its script's code draws a model (AnimationModels) or
// queues a bitmap whose scale follows the effect's size; nothing behind the
// eye.
TEST_F(Animation, SimpleObjects) {
  const int32_t saved[9] = {g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z, g_objViewMat_R1_X, g_objViewMat_R1_Y,
                            g_objViewMat_R1_Z, g_objectViewX,     g_objectViewY,     g_objectViewZ};
  static const uint16_t kScript[] = {0x0002, 0x8181};
  g_objectTypeAnimationScripts[135] = {kScript, 2};
  KsFlightObject& o = g_objectTable[100];
  o.type = 135, o.genus = 10;
  anim_drawverysimpleobject(100);
  EXPECT_EQ(g_sceneBillboardQueueCount, 0) << "a model's code queues no bitmap";

  g_objViewMat_R0_X = 0x7fff, g_objViewMat_R0_Y = 0, g_objViewMat_R0_Z = 0;
  g_objViewMat_R1_X = 0, g_objViewMat_R1_Y = 0x7fff, g_objViewMat_R1_Z = 0x7fff;
  g_objectViewX = g_objectViewY = 0;
  g_objectViewZ = 4096;
  g_flightVpHeight = 200;
  o.frame = 1;
  struct Case {
    uint8_t effect;
    uint16_t scale;
  };
  for (const Case& c : {Case{0, 256}, Case{2, 128}, Case{5, 576}}) {
    g_sceneBillboardQueueCount = 0;
    o.effectScale = c.effect;
    anim_drawverysimpleobject(100);
    ASSERT_EQ(g_sceneBillboardQueueCount, 1);
    EXPECT_EQ(g_sceneBillboardQueue[0].scale, c.scale);
    EXPECT_EQ(g_sceneBillboardQueue[0].frame, 0x8181);
    EXPECT_EQ(g_sceneBillboardQueue[0].depth, 4096);
    EXPECT_EQ(g_sceneBillboardQueue[0].y, 200 - transfm2_getscreencoordy(0, 4096));
  }
  g_sceneBillboardQueueCount = 0;
  g_objectViewZ = -1;
  anim_drawverysimpleobject(100);
  EXPECT_EQ(g_sceneBillboardQueueCount, 0);
  g_objViewMat_R0_X = saved[0], g_objViewMat_R0_Y = saved[1], g_objViewMat_R0_Z = saved[2];
  g_objViewMat_R1_X = saved[3], g_objViewMat_R1_Y = saved[4], g_objViewMat_R1_Z = saved[5];
  g_objectViewX = saved[6], g_objectViewY = saved[7], g_objectViewZ = saved[8];
}

namespace {

// The image an object shows at its script position, -1 for none.
int Shown(const KsFlightObject& object) {
  uint32_t count = 0;
  const uint16_t* codes = anim_typescript(object.type, &count);
  if (!codes || object.frame >= count) return -1;
  const uint16_t code = codes[object.frame];
  if (code < ANIM_CODE_BITMAP || code >= ANIM_CODE_JUMP) return -1;
  EXPECT_EQ((code >> 7) & 0xff, object.type) << "an image of the type's own set";
  return code & 0x7f;
}

}  // namespace

// The program's own scripts, built from the images each type's loaded set
// holds: what an object of the type shows where it is created and after each
// animation step, until a burst's end removes it. A burst lasts at least its
// kind's steps (10 for explosions, 4 for impacts), holding images where the
// set has fewer; embers and debris go round; an image type a mission places
// shows its first image; a position-0 burst (the battle station's) waits one
// step. At most 128 images, the ones a code can name, are shown.
TEST_F(Animation, OurScriptsStepThroughTheLoadedImages) {
  struct Case {
    const char* what;
    uint8_t type, genus;
    uint32_t images;
    uint8_t start;
    int steps;  // animation steps run (a burst's end stops them)
    std::vector<int> shown;
    bool removed;
  };
  std::vector<int> many(128);
  for (int i = 0; i < 128; ++i) many[i] = i;
  const Case cases[] = {
      {"explosion", 133, 13, 3, 2, 20, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2}, true},
      {"explosion from position 0", 134, 13, 1, 0, 20, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"impact", 137, 13, 6, 2, 20, {0, 1, 2, 3, 4, 5}, true},
      {"one-image impact", 138, 13, 1, 2, 20, {0, 0, 0, 0}, true},
      {"long explosion", 135, 13, 200, 2, 300, many, true},
      {"ember", 139, 13, 2, 0, 5, {0, 1, 0, 1, 0, 1}, false},
      {"debris", 110, 10, 3, 2, 6, {0, 1, 2, 0, 1, 2, 0}, false},
      {"placed image", 123, 10, 2, 0, 3, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapSet(c.type, c.images);
    anim_BuildScripts();
    KsFlightObject& o = g_objectTable[c.genus == 13 ? 92 : 76];
    o = {};
    o.type = c.type, o.genus = c.genus, o.frame = c.start;
    std::vector<int> shown = {Shown(o)};
    for (int step = 0; step < c.steps && o.type != 0; ++step) {
      Step();
      if (o.type != 0) shown.push_back(Shown(o));
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(o.type == 0, c.removed);
    o = {};
  }
  // No script without art, none for the damage smoke (never an object of its
  // own), and none once cleared: such an object stays as it is.
  ModelTypes_SetArtHandle(&g_modelTypeTable[136], 0);
  BitmapSet(141, 4);
  anim_BuildScripts();
  EXPECT_EQ(anim_typescript(136, nullptr), nullptr);
  EXPECT_EQ(anim_typescript(141, nullptr), nullptr);
  EXPECT_NE(anim_typescript(133, nullptr), nullptr);
  anim_ClearScripts();
  uint32_t count = 7;
  EXPECT_EQ(anim_typescript(133, &count), nullptr);
  EXPECT_EQ(count, 0u);
  KsFlightObject& o = g_objectTable[92];
  o.type = 133, o.genus = 13, o.frame = 2;
  for (int step = 0; step < 20; ++step) Step();
  EXPECT_EQ(o.type, 133);
  EXPECT_EQ(o.frame, 2);
}

// A fragment broken off a fragment glows with the first ember image in the
// step it came off (its second counter at 2), over the piece's model
// (AnimationModels); the next animation step clears the counter and the glow
// with it.
TEST_F(Animation, AFragmentOfAFragmentGlowsInTheStepItCameOff) {
  const int32_t saved[9] = {g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z, g_objViewMat_R1_X, g_objViewMat_R1_Y,
                            g_objViewMat_R1_Z, g_objectViewX,     g_objectViewY,     g_objectViewZ};
  g_objViewMat_R0_X = 0x7fff, g_objViewMat_R0_Y = 0, g_objViewMat_R0_Z = 0;
  g_objViewMat_R1_X = 0, g_objViewMat_R1_Y = 0x7fff, g_objViewMat_R1_Z = 0x7fff;
  g_objectViewX = g_objectViewY = 0;
  g_objectViewZ = 4096;
  KsFlightObject& piece = g_objectTable[80];
  piece.type = ANIM_FRAGMENT_TYPE, piece.genus = 10, piece.ownerType = ANIM_FRAGMENT_TYPE;
  piece.frame = 4, piece.frame2 = 2;
  anim_drawverysimpleobject(80);
  ASSERT_EQ(g_sceneBillboardQueueCount, 1);
  EXPECT_EQ(g_sceneBillboardQueue[0].frame, 0x8000 | 139 << 7) << "the first ember image";
  g_sceneBillboardQueueCount = 0;
  Step();
  EXPECT_EQ(piece.frame2, 0);
  anim_drawverysimpleobject(80);
  EXPECT_EQ(g_sceneBillboardQueueCount, 0);
  g_objViewMat_R0_X = saved[0], g_objViewMat_R0_Y = saved[1], g_objViewMat_R0_Z = saved[2];
  g_objViewMat_R1_X = saved[3], g_objViewMat_R1_Y = saved[4], g_objViewMat_R1_Z = saved[5];
  g_objectViewX = saved[6], g_objectViewY = saved[7], g_objectViewZ = saved[8];
}

// The image types carry sizes of their own, so an explosion, an impact, an
// ember or debris in view is drawn at a scale that shows it: natural size
// where the view depth equals the type's size, smaller farther off.
TEST_F(AnimationSprites, EffectsAreDrawnAtAScaleThatShowsThem) {
  ModelTypes_Reset();
  struct Case {
    uint8_t type;
    int32_t depth;
    int scale;
  };
  const Case cases[] = {{133, 3328, 256}, {134, 6656, 128}, {137, 3328, 128}, {139, 20480, 16}, {110, 2048, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    BitmapSet(c.type, 2, true);
    anim_BuildScripts();
    KsFlightObject& o = g_objectTable[100];
    o = {};
    o.type = c.type, o.genus = 13, o.frame = c.type == 139 ? 0 : 2;
    g_d3dVertexCount = g_d3dIndexCount = 0;
    anim_add_bitmap_draw(100, anim_typescript(c.type, nullptr)[o.frame], 256, 320, 240, c.depth, 0);
    anim_sort_and_draw_bitmaps();
    EXPECT_EQ(Quads(), (std::vector<Quad>{{320, 240, c.scale, 0}}));
    o = {};
  }
}

// The Kestra's tessfolds close mesh by mesh toward 8 or 12 (by the mesh's
// centre), the sound starting as they leave rest; when nothing moves any
// more they are closed: message 90 with 92, the sound stopped, 28 played.
TEST_F(Animation, TessfoldsClose) {
  KsCraftState& craft = Player(ANIM_KESTRA_TYPE);
  g_flightAudioMode = 1;
  ASSERT_TRUE(Meshes(ANIM_KESTRA_TYPE, {0, ANIM_MESH_TESSFOLD, ANIM_MESH_TESSFOLD}, {0, -5, 5}));
  craft.foldState = ANIM_FOLD_MOVING | ANIM_FOLD_CLOSING;
  Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 27 0", "sound 27 0"}));
  for (int i = 0; i < 11; ++i) Step();
  EXPECT_EQ(craft.componentAngle[1], 8);
  EXPECT_EQ(craft.componentAngle[2], 12);
  EXPECT_EQ(craft.foldState, ANIM_FOLD_MOVING | ANIM_FOLD_CLOSING);
  g_calls.clear();
  Step();
  EXPECT_EQ(craft.foldState, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop 27", "sound 28 0"}));
  EXPECT_EQ(vantis_test::BandText(), "Tessfolds have reached closed position");
}

// A dying large craft explodes in parts and skips three meshes after each:
// of its eight meshes the first and the fifth each set off an explosion,
// a new object in the embers' slots, with its sound. A damaged mesh steps
// the craft's damage smoke.
TEST_F(Animation, DyingAndDamagedCraft) {
  KsCraftState& craft = Craft(5, 30);
  g_modelTypeTable[30].size = 5000;
  craft.craftStatus = 3;
  std::memset(craft.componentHealth, 100, sizeof craft.componentHealth);
  ASSERT_TRUE(Meshes(30, std::vector<int32_t>(8, 0)));
  const uint16_t saved_seed = g_gameRandomSeed, saved_threshold = g_craftExplosionSpawnThreshold;
  g_gameRandomSeed = 0x1234;  // the draws do not depend on the tests run before
  g_craftExplosionSpawnThreshold = 0xFFFF;  // the detail setting spaces none out
  Step();
  g_gameRandomSeed = saved_seed, g_craftExplosionSpawnThreshold = saved_threshold;
  const KsGenusSlotRange& embers = g_objectSlotRangeByGenus[13];
  std::vector<std::string> explosions;
  for (uint16_t slot = embers.first; slot < embers.end; ++slot) {
    if (g_objectTable[slot].type == 0) continue;
    explosions.push_back("sound 15 " + N(slot));
    g_objectTable[slot] = {};
  }
  EXPECT_EQ(explosions.size(), 2u);
  EXPECT_EQ(g_calls, explosions);

  g_calls.clear();
  craft.craftStatus = 0;
  ASSERT_TRUE(Meshes(30, {ANIM_MESH_DAMAGED, 0}));
  uint8_t* smoke = flightobj_damagesmokecounter(&craft, 2);
  *smoke = 2;
  Step();
  EXPECT_EQ(*smoke, 3);
  *smoke = 23;  // the last smoke frame jumps back into the loop
  Step();
  EXPECT_EQ(*smoke, 12);
  EXPECT_TRUE(g_calls.empty());
}

// A dying small craft and a fragment glow: now and then a step throws off an
// ember, a new object in the embers' slots that starts where its parent is
// and remembers the parent's type.
TEST_F(Animation, DyingCraftAndFragmentsThrowOffEmbers) {
  struct Case {
    const char* what;
    uint16_t slot;
    uint8_t type;
  };
  const Case cases[] = {{"dying craft", 5, 30}, {"fragment", 80, ANIM_FRAGMENT_TYPE}};
  const KsGenusSlotRange& embers = g_objectSlotRangeByGenus[13];
  const uint16_t saved_seed = g_gameRandomSeed;
  for (const Case& c : cases) {
    Clear();
    g_gameRandomSeed = 0x1234;  // the draws do not depend on the tests run before
    KsFlightObject& parent = g_objectTable[c.slot];
    if (c.type == ANIM_FRAGMENT_TYPE) {
      parent.type = c.type, parent.genus = 10;
    } else {
      Craft(c.slot, c.type).craftStatus = 3;
      g_modelTypeTable[c.type].size = 1000;
      ASSERT_TRUE(Meshes(c.type, {0})) << c.what;
    }
    parent.x = 1000, parent.y = -2000, parent.z = 3000;
    // One step in 11 (the craft) or in 32 (the fragment) throws one off.
    const KsFlightObject* ember = nullptr;
    for (int step = 0; step < 2000 && !ember; ++step) {
      Step();
      for (uint16_t slot = embers.first; slot < embers.end && !ember; ++slot)
        if (g_objectTable[slot].type != 0) ember = &g_objectTable[slot];
    }
    ASSERT_NE(ember, nullptr) << c.what;
    EXPECT_EQ(ember->genus, 13) << c.what;
    EXPECT_TRUE(ember->type == KsFlightTypes_ObjectType(139) || ember->type == KsFlightTypes_ObjectType(140))
        << c.what << ": " << ember->type;
    EXPECT_EQ(ember->ownerType, c.type) << c.what;
    EXPECT_EQ(ember->x, 1000) << c.what;
    EXPECT_EQ(ember->y, -2000) << c.what;
    EXPECT_EQ(ember->z, 3000) << c.what;
    EXPECT_EQ(parent.type, c.type) << c.what << ": the parent stays";
  }
  g_gameRandomSeed = saved_seed;
}

// A dying small craft blows off its components one at a time: the first
// piece is a new object in the components' slots, started where the craft
// is, showing the craft's component 1, which the craft marks as gone.
TEST_F(Animation, DyingCraftBlowsOffComponents) {
  ASSERT_TRUE(Meshes(40, {0, 0, 0, 0}));
  KsFlightTypesSim sim = spec_typetables();
  sim.mesh_count = [](uint16_t type) { return (int)ModelMesh_GetCachedObjectTypeMeshCount(type); };
  vantis_test::BindFlightTypesWithoutDos(&sim);
  const uint16_t saved_seed = g_gameRandomSeed;
  g_gameRandomSeed = 0x1234;  // the draws do not depend on the tests run before
  KsCraftState& craft = Craft(5, 40);
  craft.craftStatus = 3;
  g_modelTypeTable[40].size = 1000;
  KsFlightObject& parent = g_objectTable[5];
  parent.x = 1000, parent.y = -2000, parent.z = 3000;
  // Each mesh of a step blows one off once in 256 draws.
  const KsGenusSlotRange& pieces = g_objectSlotRangeByGenus[CREATE_COMPONENT_GENUS];
  const KsFlightObject* piece = nullptr;
  for (int step = 0; step < 3000 && !piece; ++step) {
    Step();
    for (uint16_t slot = pieces.first; slot < pieces.end && !piece; ++slot)
      if (g_objectTable[slot].type != 0) piece = &g_objectTable[slot];
  }
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
  g_gameRandomSeed = saved_seed;
  ASSERT_NE(piece, nullptr);
  int count = 0;
  for (uint16_t slot = pieces.first; slot < pieces.end; ++slot) count += g_objectTable[slot].type != 0;
  EXPECT_EQ(count, 1) << "one piece at a time";
  EXPECT_EQ(piece->genus, CREATE_COMPONENT_GENUS);
  EXPECT_EQ(piece->type, KsFlightTypes_ObjectType(ANIM_FRAGMENT_TYPE));
  EXPECT_EQ(piece->ownerType, 40);
  EXPECT_EQ(piece->frame, 2) << "component 1";
  EXPECT_EQ(piece->x, 1000);
  EXPECT_EQ(piece->y, -2000);
  EXPECT_EQ(piece->z, 3000);
  EXPECT_EQ(craft.componentState[1], 2);
  EXPECT_EQ(parent.type, 40) << "the craft stays";
}

// The surface's destruction counters: above 249 each step adds one (255
// wraps to 0); lower values stay; entries not in use are left alone.
TEST_F(Animation, SurfaceCounters) {
  g_surfaceCellDamageStates[3].key = 7;
  g_surfaceCellDamageStates[3].counters[0] = 249;
  g_surfaceCellDamageStates[3].counters[1] = 250;
  g_surfaceCellDamageStates[3].health[5] = 255;
  g_surfaceCellDamageStates[4].counters[0] = 252;
  anim_AdvanceSurfaceObjectStateCounters();
  EXPECT_EQ(g_surfaceCellDamageStates[3].counters[0], 249);
  EXPECT_EQ(g_surfaceCellDamageStates[3].counters[1], 251);
  EXPECT_EQ(g_surfaceCellDamageStates[3].health[5], 0);
  EXPECT_EQ(g_surfaceCellDamageStates[4].counters[0], 252);
}

class Hyperspace : public Animation {
 protected:
  // A pilot file of one record with the pilot's `status`.
  static std::string PilotFile(uint8_t status) {
    const std::vector<uint8_t> bytes = vantis_test::PilotFileOf(status);
    return std::string(bytes.begin(), bytes.end());
  }
  // The pilot file as the update left it.
  static KsPilotRecord SavedPilot(const vantis_test::StorageFolders& folders, const std::string& name) {
    KsPilotRecord r = {};
    std::string bytes;
    EXPECT_TRUE(vantis_test::ReadHostFile(folders.User(name), &bytes)) << name;
    EXPECT_EQ(bytes.size(), sizeof r) << name;
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
  }
  // Frames of `ticks` until the state leaves `state` (or `limit` frames).
  static int RunWhile(uint8_t state, uint16_t ticks, int limit = 2000) {
    int frames = 0;
    g_elapsedTicks = ticks;
    while (g_hyperspaceflag == state && frames < limit) {
      anim_dohyperspace();
      NoteView();
      ++frames;
    }
    return frames;
  }
  static void Begin() {
    Player();
    g_modelTypeTable[2].size = 1000;
    g_hyperspaceflag = 1;
    g_playerHyperspaceElapsedTicks = 0;
  }
};

// Levelling a rolled craft at 20 a tick takes part of the 708 ticks; the
// clearance test then runs every frame: an object 200,000 ahead aborts the
// jump at 708 with message 53, one behind does not, and the jump goes on at
// 1,180.
TEST_F(Hyperspace, ClearanceTest) {
  struct Case {
    const char* what;
    int32_t y;
    bool surface;
    bool aborts;
  };
  const Case cases[] = {
      {"ahead", 200000, false, true},
      {"behind", -200000, false, false},
      {"over the surface, low", -200000, true, true},
  };
  for (const Case& c : cases) {
    Clear();
    Begin();
    // A recording runs with 4 of its 10 frames not yet written out; the
    // spool is off, so the stop writes nothing and keeps the frames.
    g_ReplayRecording = 1;
    g_ReplayFrameCount = 10;
    g_ReplayBufferIndex = 4;
    g_objectTable[0].roll = 1600;  // ten 8-tick frames of levelling
    g_objectTable[0].z = 4000;
    g_grimholdSurfaceModeActive = c.surface;
    Craft(7, 2);
    g_objectTable[7].y = c.y;
    g_objectTable[7].z = 4000;
    g_elapsedTicks = 8;
    for (int i = 0; i < 88; ++i) anim_dohyperspace();  // T = 704
    EXPECT_EQ(g_objectTable[0].roll, 0) << c.what;
    EXPECT_EQ(g_objectTable[0].y, 0) << c.what << ": no move before 708";
    EXPECT_EQ(g_hyperspaceflag, 1) << c.what;
    anim_dohyperspace();  // T = 712
    EXPECT_EQ(g_hyperspaceflag, c.aborts ? 0 : 1) << c.what;
    EXPECT_EQ(g_objectTable[0].y, 8 * 1792) << c.what;
    if (c.aborts) {
      EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 38 -1"})) << c.what;
      EXPECT_EQ(vantis_test::BandText(), "Object detected in jump path, hyperspace jump aborted") << c.what;
      EXPECT_EQ(g_ReplayRecording, 1) << c.what << ": the recording goes on";
      EXPECT_EQ(g_objectTable[0].speed, 10) << c.what;
      continue;
    }
    RunWhile(1, 8);
    EXPECT_EQ(g_hyperspaceflag, 2) << c.what;
    EXPECT_EQ(g_playerHyperspaceElapsedTicks, 1184) << c.what;
    EXPECT_TRUE(g_calls.empty()) << c.what;
    EXPECT_EQ(vantis_test::BandText(), "Entering hyperspace") << c.what;
    EXPECT_EQ(g_ReplayRecording, 0) << c.what << ": the recording's camera is made ready for the end";
    EXPECT_EQ(g_ReplayFrameCount, 10u) << c.what << ": a spool that is off loses no frames";
    EXPECT_EQ(g_ReplayBufferIndex, 0u) << c.what << ": the stop empties the input buffer";
    EXPECT_EQ(g_objectTable[0].speed, 100) << c.what;
  }
}

// Leaving, the streaks and the arrival: every other object and the mission
// objects go, the pilots' files take the flight (a pilot whose craft is gone
// as killed, with the craft lost), the records become streaks,
// backdrops and debris are off until the arrival, and the jump ends with the
// end request's 2 and message 44.
TEST_F(Hyperspace, WholeJump) {
  // The roster's two pilots have files in the user folder; the flight
  // tells the update no more than a tour mission flown.
  vantis_test::StorageFolders folders;
  ASSERT_TRUE(folders.ok());
  ASSERT_TRUE(folders.PutUser("ACE.PLT", PilotFile(1)));
  ASSERT_TRUE(folders.PutUser("WINGMAN.PLT", PilotFile(0)));
  // The update reads the roster's names, the display switch, the replay
  // flag and the mission's kind and fate from the flight itself.
  const KsMissionRuntimeState saved_runtime = g_missionRuntimeState;
  char saved_names[CREATE_ROSTER][24];
  std::memcpy(saved_names, g_PilotSlotNames, sizeof saved_names);
  const auto saved_display = g_flightDisplaySurfaceMode;
  const auto saved_replay = g_replayviewmode;
  std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
  std::strcpy(g_PilotSlotNames[0], "ACE");
  std::strcpy(g_PilotSlotNames[1], "WINGMAN");
  g_flightDisplaySurfaceMode = 1;
  g_replayviewmode = 0;
  g_missionRuntimeState.flightKind = 3;
  g_missionRuntimeState.flightEndState = 3;
  Begin();
  g_hyperspaceflag = 2;
  g_flightVpWidth = 320, g_flightVpHeight = 200;
  g_backdropsEnabled = 1;
  g_grimholdSurfaceModeActive = 1;
  g_missionHeader.flightGroupCount = 3;
  Craft(4, 9);
  g_objectTable[60].type = 140;
  g_missionObjects[2].missionType = 50;
  g_PilotObjectRefs[0] = 0;
  g_PilotObjectRefs[1] = 6;  // gone
  g_objectTable[0].y = 5000;
  g_elapsedTicks = 8;
  anim_dohyperspace();
  g_missionRuntimeState = saved_runtime;
  std::memcpy(g_PilotSlotNames, saved_names, sizeof saved_names);
  g_flightDisplaySurfaceMode = saved_display;
  g_replayviewmode = saved_replay;
  for (const char* name : {"ACE.PLT", "WINGMAN.PLT"}) KsPilotRecord_ForgetUnsaved(name);
  const KsPilotRecord ace = SavedPilot(folders, "ACE.PLT"), wingman = SavedPilot(folders, "WINGMAN.PLT");
  EXPECT_EQ(+ace.status, 0) << "the player's craft flies on";
  EXPECT_EQ(+ace.craft_lost, 0);
  EXPECT_EQ(+wingman.status, 2) << "the wingman's craft is gone";
  EXPECT_EQ(+wingman.craft_lost, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 24 -1"}));
  EXPECT_EQ(g_hyperspaceflag, 3);
  EXPECT_EQ(g_playerHyperspaceElapsedTicks, 1180);
  EXPECT_EQ(g_objectTable[4].type, 0);
  EXPECT_EQ(g_objectTable[60].type, 0);
  EXPECT_EQ(g_objectTable[0].type, 2);
  EXPECT_EQ(g_objectTable[0].y, 0);
  EXPECT_EQ(g_missionHeader.flightGroupCount, 0);
  for (const KsMissionObject& star : g_missionObjects) {
    EXPECT_EQ(star.missionType, 0);
    EXPECT_GE(star.missionY, 256);
    EXPECT_LE(star.missionY, 287);
    EXPECT_GE(star.missionX, -160);
    EXPECT_LT(star.missionX, 160);
  }
  EXPECT_EQ(g_backdropsEnabled, 0);
  EXPECT_EQ(g_debrisEnabled, 0);
  EXPECT_EQ(g_grimholdSurfaceModeActive, 0);
  EXPECT_EQ(g_hyperspaceStreakLength, 0x7e00u);

  g_calls.clear();
  g_flightAudioMode = 1;
  RunWhile(3, 8);
  EXPECT_EQ(g_hyperspaceStreakLength, 0x7e00u + 29 * 8 * 224) << "grows until 1,415";
  EXPECT_EQ(g_playerHyperspaceElapsedTicks, 1652);
  EXPECT_EQ(g_objectTable[0].y, 0);
  EXPECT_EQ(g_flightCamera.eye[1], -896);
  EXPECT_EQ(g_flightCamera.externalView, 1);
  RunWhile(4, 8);
  EXPECT_EQ(g_playerHyperspaceElapsedTicks, 1888);
  EXPECT_EQ(g_flightCamera.target, 0);
  EXPECT_EQ(g_flightCamera.externalView, 0);
  RunWhile(5, 8);
  EXPECT_EQ(g_playerHyperspaceElapsedTicks, 2360);
  EXPECT_EQ(g_hyperspaceStreakLength, 33280u);
  EXPECT_EQ(g_backdropsEnabled, 1);
  EXPECT_EQ(g_debrisEnabled, 1);
  EXPECT_LT(g_objectTable[0].y, -768);
  const std::vector<std::string> states = {"pilot view 18", "stop 24", "sound 25 -1", "pilot view 0", "sound 26 -1",
                                           "pilot view 18"};
  EXPECT_EQ(g_calls, states);

  // Arrival: it rises toward -768, then the craft's own speed (30) carries
  // it on; the test moves it as the movement would.
  g_calls.clear();
  RunWhile(6, 8, 200);
  EXPECT_EQ(g_hyperspaceflag, 6);
  EXPECT_EQ(g_objectTable[0].speed, 30);
  EXPECT_GT(g_objectTable[0].y, -768 - 64);
  g_objectTable[0].y = 40;
  anim_dohyperspace();
  EXPECT_EQ(g_hyperspaceflag, 0);
  EXPECT_EQ(g_missionRuntimeState.flightEndRequested, 2);
  EXPECT_EQ(g_objectTable[0].speed, 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(vantis_test::BandText(), "Hyperspace jump completed");
}

// The tessfolds close for the jump and open again before the arrival ends.
TEST_F(Hyperspace, TessfoldsCloseAndOpen) {
  KsCraftState& craft = Player(ANIM_KESTRA_TYPE);
  g_hyperspaceflag = 1;
  g_elapsedTicks = 8;
  anim_dohyperspace();
  EXPECT_EQ(craft.foldState, 3);
  craft.foldState = 2;
  g_hyperspaceflag = 6;
  g_objectTable[0].y = 10;
  anim_dohyperspace();
  EXPECT_EQ(craft.foldState, 1);
  EXPECT_EQ(g_hyperspaceflag, 6) << "waits for the tessfolds";
  craft.foldState = 0;
  anim_dohyperspace();
  EXPECT_EQ(g_hyperspaceflag, 0);
}

}  // namespace
