/*
 * Prepares a complete DOS frame for scene tests and reads the result back as floats. SetUp fills a
 * snapshot and a camera frame that describe the same view and share one commit serial, with a
 * resource set holding a square model. A test then places objects with AddObject, runs Build until
 * the asset cache is ready, and compares pixels from ReadTarget with colours from Linear. TearDown
 * releases all this before the base fixture stops.
 */
#include "remaster/dos/dos_scene_fixture.h"

#include <cmath>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_model_fixture.h"

namespace vantis_test {

namespace {

// Normal values are (1024 + mantissa) * 2^(exponent - 25): 0x3C00 has exponent 15 and mantissa 0,
// so it gives 1024 / 1024 = 1. Exponent 0 has no implied leading bit and scales the mantissa by
// 2^-24.
float HalfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  const float value =
      exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

}  // namespace

void DosFrameFixture::SetUp() {
  OstrelRunning::SetUp();
  ASSERT_TRUE(settings.Load(""));
  set = std::make_unique<FlightSet>(94);
  // Every colour code's ramp is palette index 200.
  std::vector<uint8_t> table(780, 200);
  table[779] = 39;
  KsRenderResourceSet* s = set->set;
  s->dos_materials =
      KsRenderAssets_RegisterBytes(KS_ASSET_DOS_MATERIALS, 0, "dos/materials", 94, table.data(), table.size());
  KsRenderAssets_Retain(s->dos_materials);
  s->type_count = KS_RENDER_TYPE_COUNT;
  // AddModel writes to the resource set, so the set must exist by now.
  s->bindings[kSlot].model = AddModel("dos/model/20");

  KsRenderSnapshot& snap = *snapshot;
  snap.edition_code = 94;
  snap.resource_set = set->handle;
  snap.view_valid = snap.hud_valid = 1;
  snap.capture_owner = KS_CAPTURE_PRESENTED;
  snap.commit_serial = 7;
  snap.mission_serial = 3;
  snap.world_serial = 1;
  snap.view_serial = 1;
  snap.dos_palette_revision = 1;
  std::vector<uint8_t> stars(512, 0);
  snap.star_field = KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "sky/dos-stars", 94, stars.data(), stars.size());
  KsRenderAssets_Retain(snap.star_field);
  snap.dos_palette[247] = 0xFF0000C0u;  // space: blue
  snap.dos_palette[177] = 0xFFC0C000u;  // the station's surface: yellow
  snap.dos_palette[200] = 0xFF00FF00u;  // the square: green
  // Half a turn about y as a matrix, the same turn that the main view below holds as a quaternion;
  // change both together.
  const float rows[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  std::memcpy(snap.camera.rotation, rows, sizeof rows);
  KsRenderCamera& c = snap.camera;
  c.viewport_width = 320, c.viewport_height = 200;
  c.centre_x = 160, c.centre_y = 100;
  c.projection_scale = 256;
  c.aspect = 59578;
  c.screen_width = 320, c.screen_height = 200;

  KsCameraFrame& f = *frame;
  f.present = f.valid = 1;
  // Copied from the snapshot, so that frame and snapshot name the same set and commit.
  f.resource_set = snap.resource_set;
  f.commit_serial = snap.commit_serial;
  KsRenderView& v = f.main_view;
  v.scene.rotation[2] = 1.0f;  // half a turn about y: view z is world -z
  v.scene.half_angle_x = 0.7853982f;
  // The tangents are 1 across and 0.75 down, a 4:3 picture.
  v.scene.half_angle_y = std::atan(0.75f);
  v.scene.near_plane = 1.0f;
  v.scene.viewport[2] = kWidth, v.scene.viewport[3] = kHeight;
  v.layout_scale[0] = v.layout_scale[1] = 0.15f;
  OstrelScene_ComputeViewProj(&v.scene, v.view_proj);
  const int32_t picture[4] = {8, 0, 48, 48};
  std::memcpy(f.picture_rect, picture, sizeof picture);
}

// The asset cache shuts down while the set and the GPU still exist. The snapshot's handle is
// cleared before the set it names is destroyed, and the base fixture goes last.
void DosFrameFixture::TearDown() {
  KsAssetCache_Shutdown();
  snapshot->resource_set = 0;
  set.reset();
  OstrelSceneInternal_ReleaseSharedTextures();
  OstrelRunning::TearDown();
}

// Besides registering the model, enters its handle in the set's list, so it needs the set from
// SetUp.
uint64_t DosFrameFixture::AddModel(const char* name) {
  DosModelSpec spec;
  spec.components = {DosSquareComponent(8)};
  // Seen from either side (the DOS face test leaves out a one-sided face
  // whose normal turns toward the eye).
  spec.components[0].faces[0].double_sided = 1;
  const uint64_t handle = RegisterDosModel(spec, 94, name);
  set->set->handles[set->set->handle_count++] = handle;
  return handle;
}

void DosFrameFixture::Build() {
  KsAssetBuildState state = KS_ASSETS_BUILDING;
  // Stops at the first state other than building, so a failure ends the loop at once; a cache
  // still building after 8 rounds fails the check below.
  for (int i = 0; i < 8 && state == KS_ASSETS_BUILDING; ++i) state = KsAssetCache_Frame(snapshot.get());
  ASSERT_EQ(state, KS_ASSETS_READY);
}

// Puts an object depth units ahead of the camera, which looks down -z. Fractions of x and depth
// are cut off, as positions are whole numbers.
void DosFrameFixture::AddObject(float x, float depth) {
  KsRenderSnapshot& snap = *snapshot;
  KsRenderObject& o = snap.objects[snap.object_count++];
  o = {};
  // The count has already been raised, so the first object gets MobileId(6) and later ones get
  // different ids.
  o.id = MobileId(5 + snap.object_count);
  o.type = (uint8_t)kSlot;
  o.genus = 5;  // a projectile: one component at half size
  o.x = (int32_t)x;
  o.z = (int32_t)-depth;
  // 32767 stands for 1 here, which makes this an identity orientation.
  o.orientation[0] = o.orientation[4] = o.orientation[8] = 32767;
  o.pose_index = -1;
  // The frame keeps its own count, which has to follow the snapshot's.
  frame->object_count = snap.object_count;
}

// Splits 0xRRGGBB from red down to blue and converts each part to linear light: 0x00FF00 becomes
// (0, 1, 0).
void DosFrameFixture::Linear(uint32_t rgb, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = KsRenderMath_SrgbToLinear((float)(rgb >> (16 - 8 * k) & 0xFF) / 255.0f);
}

// Returns four floats per pixel, row by row, or an empty vector for a null target or a failed
// read, so check the size before indexing. A pixel is four 16-bit halves, hence the pitch of width
// * 8 bytes.
std::vector<float> ReadTarget(OstrelRenderTarget* target, int width, int height) {
  std::vector<uint16_t> texels((size_t)width * height * 4);
  std::vector<float> out;
  if (!target || !Ostrel_ReadRenderTargetRawPixels(target, texels.data(), texels.size() * 2, (uint64_t)width * 8))
    return out;
  out.resize(texels.size());
  for (size_t i = 0; i < texels.size(); ++i) out[i] = HalfToFloat(texels[i]);
  return out;
}

}  // namespace vantis_test
