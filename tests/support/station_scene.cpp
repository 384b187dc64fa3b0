#include "support/station_scene.h"

#include "game98/flight/mission/create.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/flight/station/grimhold_models.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "port/services/legacy_services.h"
#include "port/world/flight_world.h"
#include "support/craft_scene.h"

namespace vantis_test {

std::vector<uint8_t> StationSurfaceTextureFile(void) {
  std::vector<RgbTexel> texels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texels.push_back(((x >> 3) + (y >> 3)) & 1 ? kStationSurfaceDark : kStationSurfaceLight);
  return RgbImageFile(64, 64, texels);
}

std::vector<uint8_t> StationTrenchTextureFile(void) {
  std::vector<RgbTexel> texels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texels.push_back(x < 21 ? kStationWallMinusX : x < 43 ? kStationFloor : kStationWallPlusX);
  return RgbImageFile(64, 64, texels);
}

// Returning early leaves ok_ false, and the destructor still runs in full, so callers need to
// check ok() before they queue.
StationScene::StationScene(int32_t height) : saved_render_object_(g_grimholdRenderObject) {
  // Any model serves as the slot: the built-in models take its place.
  std::vector<uint8_t> file = OptWriteOptimized(CraftModelSpec());
  int version = 0;
  uint32_t size = 0;
  source_ = KsOpt_ReadMemory(file.data(), file.size(), "slot.opt", &version, &size);
  if (!source_) return;
  BindModelRenderer();
  models_[GRIMHOLD_SLOT_TYPE] = OptModel_CreateRuntimeHandle(source_);
  if (!models_[GRIMHOLD_SLOT_TYPE]) return;
  types_ = {models_, rows_};
  // The address of a member is handed over here, and the destructor binds null in its place before
  // the object goes.
  ModelMesh_BindTypes(&types_);

  RenderScene_RaiseCapacities(64, 64);
  RenderScene_AllocateBuffers();
  BindFlightPicture();
  SetFlightViewport(640, 480, 0, 0);
  for (int row = 0; row < 480; ++row) mask_.insert(mask_.end(), {0x01, 0, 0, 129});  // 640 of view
  // Taken once the mask is complete, since inserting rows can move its storage.
  g_flightAuxBuffer = mask_.data();
  g_viewportSpanMaskOffset = 0;

  KsFlightWorld world = {};
  world.camera = &g_flightCamera;
  KsFlightWorld_Install(&world);
  g_flightCamera = {};
  g_flightCamera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  g_flightCamera.eye[0] = 0, g_flightCamera.eye[1] = 0x8000, g_flightCamera.eye[2] = height;
  // Looking along +y with +z up: eye x is world x, eye y (down the screen)
  // world -z, the depth world y.
  g_camMatR0_X = 32767, g_camMatR0_Y = 0, g_camMatR0_Z = 0;
  // The minus sign turns world up into screen up: a point above the eye gets a negative eye y.
  g_camMatR1_X = 0, g_camMatR1_Y = 0, g_camMatR1_Z = -32767;
  g_camMatR2_X = 0, g_camMatR2_Y = 32767, g_camMatR2_Z = 0;
  g_modelLightDirectionX = 9000, g_modelLightDirectionY = -12000, g_modelLightDirectionZ = 28000;
  g_transformLightDirectionToObjectSpace = 1;
  ok_ = true;
}

// Only the render object gets back its earlier value; the rest is set to zero, null or no object,
// so state held before the scene is lost.
StationScene::~StationScene() {
  Grimhold_ReleaseBuiltInModels();
  // Queue leaves the buffers locked, so they are unlocked before they are freed.
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  g_flightAuxBuffer = nullptr;
  SetFlightViewport(0, 0, 0, 0);
  g_flightCamera = {};
  g_flightCamera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  KsFlightWorld_Install(nullptr);
  g_camMatR0_X = g_camMatR0_Y = g_camMatR0_Z = 0;
  g_camMatR1_X = g_camMatR1_Y = g_camMatR1_Z = 0;
  g_camMatR2_X = g_camMatR2_Y = g_camMatR2_Z = 0;
  g_modelLightDirectionX = g_modelLightDirectionY = g_modelLightDirectionZ = 0;
  g_objectLightDirectionX = g_objectLightDirectionY = g_objectLightDirectionZ = 0;
  g_transformLightDirectionToObjectSpace = 0;
  g_grimholdRenderObject = saved_render_object_;
  ModelMesh_BindTypes(nullptr);
  // Freed after the type table is unbound, and ahead of the source model it was created from.
  Memory_FreeHandle(models_[GRIMHOLD_SLOT_TYPE]);
  Memory_FreeHandle(source_);
}

void StationScene::Queue() {
  RenderScene_Initialize(1);
  Grimhold_DrawSurfaceAndTrench();
}

}  // namespace vantis_test
