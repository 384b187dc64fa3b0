#include "remaster/driver/remaster.h"

#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/flight/flight_loading.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/dos/dos_scene.h"
#include "remaster/driver/blend.h"
#include "remaster/driver/presented_frame.h"
#include "remaster/world98/flight_scene.h"

namespace {

int32_t initialized;
KsRemasterStatus status;
uint64_t mission;
uint8_t flight_version;

// The caches that one mission's frames build, in the order they go. The
// HUD renderer's shutdown also releases the cockpit images.
void ShutdownCaches(void) {
  KsPresentedFrame_Shutdown();
  KsFlightScene_Shutdown();
  KsDosScene_Shutdown();
  KsHudRenderer_Shutdown();
  KsCamera_Shutdown();
  KsAssetCache_Shutdown();
}

// A camera record is built for the output size its classic layout targets.
bool CameraValid(const KsCameraFrame* frame, int32_t* width, int32_t* height) {
  if (!frame || !frame->valid) return false;
  *width = (int32_t)frame->classic_layout.target_width;
  *height = (int32_t)frame->classic_layout.target_height;
  return true;
}

// A modern frame queued while the GPU is still on earlier ones would wait
// behind them, and the frame loop with it: the flight's clock would stall
// for as long as the modern frames take (a loaded machine, the first frames
// compiling their pipelines). Such a frame is left out instead.
bool GpuCaughtUp(void) { return Ostrel_PresentCaughtUp() != 0; }

// The 1998 edition's flights have their scene, the DOS editions' theirs.
bool Edition1998(const KsRenderSnapshot* snapshot) { return snapshot && snapshot->edition_code == 98; }

void InvalidateScenes(void) {
  KsFlightScene_Invalidate();
  KsDosScene_Invalidate();
}

bool PrepareSceneResources(const KsRenderSnapshot* snapshot, int32_t width, int32_t height) {
  return Edition1998(snapshot) ? KsFlightScene_PrepareResources(width, height)
                               : KsDosScene_PrepareResources(width, height);
}

// The scene of the snapshot's edition draws; the other one's picture is
// forgotten, so that only the drawing scene's picture can be presented.
int SceneFrame(const KsRenderSnapshot* snapshot, const KsCameraFrame* camera, bool direct) {
  if (Edition1998(snapshot)) {
    KsDosScene_Invalidate();
    return KsFlightScene_Frame(snapshot, camera, direct);
  }
  KsFlightScene_Invalidate();
  return KsDosScene_Frame(snapshot, camera);
}

const KsRemasterOutput* SceneOutput(const KsRenderSnapshot* snapshot) {
  return Edition1998(snapshot) ? KsFlightScene_Output() : KsDosScene_Output();
}

void Present(const KsRenderSnapshot* snapshot, uint64_t elapsed_us) {
  const int scene_ok = status.scene_ok != 0 ? 1 : 0;
  KsBlend_Present(snapshot, elapsed_us, scene_ok, scene_ok ? SceneOutput(snapshot) : nullptr);
  KsBlend_Status(&status);
}

}  // namespace

int KsRemaster_Init(void) {
  if (initialized) return 1;
  int32_t width = 0, height = 0;
  if (!Ostrel_GetLogicalSize(&width, &height) || width < 1 || height < 1 || !KsRemasterConfig_Sync()) {
    Ostrel_RequestFatalRendererError("modern flight renderer initialization");
    return 0;
  }
  status = {};
  status.modern_requested = 1;
  KsBlend_Init();
  initialized = 1;
  Ostrel_LogInfo("ks.remaster", "Driver initialized; classic presentation active");
  // Which device draws the modern picture tells a player why it may be slow
  // (a software driver draws it on the processor).
  Ostrel_LogInfo("ks.remaster", "modern picture device: %s (SDL GPU driver '%s')", Ostrel_RenderDeviceName(),
                 Ostrel_RenderDriverName());
  return 1;
}

uint8_t KsRemaster_BeginFrame(const OstrelInputSnapshot* input) {
  if (!initialized) return 0;
  if (Ostrel_FatalErrorRequested()) return (uint8_t)(Ostrel_FatalErrorRequested() != 0);
  if (!KsRemasterConfig_Sync()) {
    Ostrel_RequestFatalRendererError("Renderer configuration update");
    return 0;
  }
  KsBlend_BeginFrame(input);
  return KsBlend_Status(&status);
}

void KsRemaster_Frame(uint64_t elapsed_us) {
  if (!initialized || Ostrel_FatalErrorRequested()) return;
  const KsRenderSnapshot* snapshot = KsRenderSnapshot_Current();
  const uint64_t snapshot_mission = snapshot ? snapshot->mission_serial : 0;
  const uint8_t snapshot_version = snapshot ? snapshot->edition_code : 0;
  if (snapshot_mission != mission || snapshot_version != flight_version) {
    KsBlend_Invalidate();
    ShutdownCaches();
    status.scene_ok = status.assets_ready = status.assets_failed = status.flight_view = status.cockpit_ready = 0;
    mission = snapshot_mission;
    flight_version = snapshot_version;
  }

  int32_t width = 0, height = 0;
  if (!Ostrel_GetPresentationPixelSize(&width, &height) || width <= 0 || height <= 0) {
    // Nothing to present into: keep or drop the stored picture, mark the
    // camera minimized, and let the view keep the blend where it is.
    if (!KsPresentedFrame_Retain(snapshot)) return;
    KsCamera_Prepare(snapshot, 0, 0);
    status.scene_ok = status.flight_view = status.cockpit_ready = 0;
    InvalidateScenes();
    KsHudRenderer_Prepare(nullptr, nullptr, 0, 0);
    if (Ostrel_FatalErrorRequested()) return;
    Present(snapshot, elapsed_us);
    return;
  }

  const KsAssetBuildState assets = KsAssetCache_Frame(snapshot);
  status.assets_ready = assets == KS_ASSETS_READY;
  status.assets_failed = assets == KS_ASSETS_FAILED;
  if (Ostrel_FatalErrorRequested()) return;
  if (assets == KS_ASSETS_FAILED) {
    Ostrel_RequestFatalRendererError("modern flight asset preparation");
    return;
  }
  if (!KsCamera_Prepare(snapshot, width, height)) {
    Ostrel_RequestFatalError("Renderer Error", "The modern flight camera or projection could not be prepared.");
    return;
  }
  const KsCameraFrame* camera = KsCamera_Current();
  int32_t built_width = width, built_height = height;
  status.flight_view = CameraValid(camera, &built_width, &built_height);
  if (status.flight_view) {
    width = built_width;
    height = built_height;
  }

  bool world = false, direct = false;
  const bool needed = status.flight_view && KsBlend_NeedsWorld();
  if (needed && status.assets_ready && snapshot && snapshot->hud_valid && GpuCaughtUp()) {
    world = true;
    direct = KsBlend_Direct(snapshot);
    KsPresentedFrame_Discard();
  } else if (Ostrel_FatalErrorRequested() || !KsPresentedFrame_Retain(snapshot)) {
    return;
  }
  if (!KsCockpitImages_Prepare(snapshot)) return;

  if (KsFlightLoading_Active() && !KsFlightLoading_ResourcesReady() && status.assets_ready) {
    KsPresentedFrame_Discard();
    if (!PrepareSceneResources(snapshot, width, height)) {
      Ostrel_RequestFatalRendererError("flight renderer preparation during loading");
      return;
    }
    KsFlightLoading_SetResourcesReady(1);
  }

  // While the player has the classic picture and nothing of the modern one
  // shows or fades (and no loading screen waits for its first view), the
  // modern cockpit is not built either: a frame no one sees costs nothing
  // but the camera. Tab builds the cockpit and the world in the frame that
  // first shows them again, so the answer to it is not delayed.
  const bool hidden = status.flight_view && !needed && !KsFlightLoading_Active();
  if (hidden) {
    status.cockpit_ready = 0;
    InvalidateScenes();
    status.scene_ok = 0;
    Present(snapshot, elapsed_us);
    return;
  }
  status.cockpit_ready = status.flight_view ? KsHudRenderer_Prepare(snapshot, camera, width, height)
                                           : KsHudRenderer_Prepare(nullptr, nullptr, width, height);
  if (Ostrel_FatalErrorRequested()) return;
  // A HUD that cannot be prepared without a flight view, or while the
  // snapshot's HUD is not valid, is not an error.
  if (status.flight_view && snapshot && snapshot->hud_valid && !status.cockpit_ready) {
    Ostrel_RequestFatalRendererError("modern cockpit preparation");
    return;
  }
  if (KsFlightLoading_Active() && status.flight_view && status.cockpit_ready) KsFlightLoading_ViewCompleted();

  status.scene_ok = 0;
  if (world) {
    status.scene_ok = SceneFrame(snapshot, camera, direct) != 0;
    if (!status.scene_ok) {
      // Only the first fatal request of a process shows: a scene that
      // reported its own failure keeps its text.
      Ostrel_RequestFatalRendererError("modern flight scene preparation");
      return;
    }
    if (!Ostrel_FenceQueuedWork()) {
      Ostrel_RequestFatalRendererError("modern frame pacing (marking the queued frame)");
      return;
    }
  } else {
    InvalidateScenes();
  }
  Present(snapshot, elapsed_us);
}

KsRemasterStatus* KsRemaster_Status(KsRemasterStatus* out) {
  if (out) *out = status;
  return out;
}

int KsRemaster_Shutdown(void) {
  KsBlend_Shutdown();
  KsBlend_Invalidate();
  ShutdownCaches();
  status.scene_ok = status.assets_ready = status.assets_failed = status.flight_view = status.cockpit_ready = 0;
  int result = KsRemasterConfig_Shutdown();
  flight_version = 0;
  mission = 0;
  initialized = 0;
  status = {};
  return result;
}
