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
#include "remaster/core/blend.h"
#include "remaster/core/camera.h"
#include "remaster/core/presented_frame.h"
#include "remaster/core/remaster_config.h"
#include "remaster/world98/flight_scene.h"

namespace {

int32_t initialized;
KsRemasterStatus status;
uint64_t mission;
uint8_t flight_version;

// The modules below the driver, each step the driver takes.
KsRemasterDriverLinks Modules(void) {
  KsRemasterDriverLinks l = {};
  l.config_sync = KsRemasterConfig_Sync;
  l.config_shutdown = KsRemasterConfig_Shutdown;
  l.view_init = KsBlend_Init;
  l.view_begin_frame = KsBlend_BeginFrame;
  l.view_status = KsBlend_Status;
  l.view_needs_world = KsBlend_NeedsWorld;
  l.view_direct = KsBlend_Direct;
  l.view_present = [](const KsRenderSnapshot* snapshot, uint64_t elapsed_us, bool scene_ok) {
    KsBlend_Present(snapshot, elapsed_us, scene_ok ? 1 : 0);
  };
  l.view_invalidate = KsBlend_Invalidate;
  l.view_shutdown = KsBlend_Shutdown;
  l.presented_retain = KsPresentedFrame_Retain;
  l.presented_discard = KsPresentedFrame_Discard;
  l.presented_shutdown = KsPresentedFrame_Shutdown;
  l.flight_prepare = KsCamera_Prepare;
  l.flight_current = KsCamera_Current;
  // A record is built for the output size its classic layout targets.
  l.flight_valid = [](const KsCameraFrame* frame, int32_t* width, int32_t* height) {
    if (!frame || !frame->valid) return false;
    *width = (int32_t)frame->classic_layout.target_width;
    *height = (int32_t)frame->classic_layout.target_height;
    return true;
  };
  l.flight_shutdown = KsCamera_Shutdown;
  l.hud_assets_prepare = KsCockpitImages_Prepare;
  l.hud_prepare = [](const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, int32_t width, int32_t height) {
    return KsHudRenderer_Prepare(snapshot, frame, width, height) ? 1 : 0;
  };
  // The HUD renderer's shutdown also releases the cockpit images.
  l.hud_shutdown = KsHudRenderer_Shutdown;
  l.scene_prepare_resources = KsFlightScene_PrepareResources;
  l.scene_frame = KsFlightScene_Frame;
  l.scene_invalidate = KsFlightScene_Invalidate;
  l.scene_shutdown = KsFlightScene_Shutdown;
  l.gpu_caught_up = Ostrel_PresentCaughtUp;
  l.gpu_mark_frame = Ostrel_FenceQueuedWork;
  return l;
}

KsRemasterDriverLinks g_links = Modules();

// The caches that one mission's frames build, in the order they go.
void ShutdownCaches(void) {
  if (g_links.presented_shutdown) g_links.presented_shutdown();
  if (g_links.scene_shutdown) g_links.scene_shutdown();
  if (g_links.hud_shutdown) g_links.hud_shutdown();
  if (g_links.flight_shutdown) g_links.flight_shutdown();
  KsAssetCache_Shutdown();
}

bool Retain(const KsRenderSnapshot* snapshot) {
  return !g_links.presented_retain || g_links.presented_retain(snapshot);
}

void Discard(void) {
  if (g_links.presented_discard) g_links.presented_discard();
}

void InvalidateScene(void) {
  if (g_links.scene_invalidate) g_links.scene_invalidate();
}

// The binder links the HUD renderer; a driver without one stops with a
// fatal error rather than showing a flight without its cockpit.
int HudPrepare(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, int32_t width,
               int32_t height) {
  if (!g_links.hud_prepare) {
    Ostrel_RequestFatalRendererError("modern cockpit preparation (no HUD renderer linked)");
    return 0;
  }
  return g_links.hud_prepare(snapshot, frame, width, height);
}

// A modern frame queued while the GPU is still on earlier ones would wait
// behind them, and the frame loop with it: the flight's clock would stall
// for as long as the modern frames take (a loaded machine, the first frames
// compiling their pipelines). Such a frame is left out instead.
bool GpuCaughtUp(void) {
  if (!g_links.gpu_caught_up) {
    Ostrel_RequestFatalRendererError("modern frame pacing (no GPU progress linked)");
    return false;
  }
  return g_links.gpu_caught_up() != 0;
}

void Present(const KsRenderSnapshot* snapshot, uint64_t elapsed_us) {
  if (g_links.view_present) g_links.view_present(snapshot, elapsed_us, status.scene_ok != 0);
  if (g_links.view_status) g_links.view_status(&status);
}

}  // namespace

void KsRemaster_SetLinks(const KsRemasterDriverLinks* links) { g_links = links ? *links : Modules(); }

const KsRemasterDriverLinks* KsRemaster_Links(void) { return &g_links; }

int KsRemaster_Init(void) {
  if (initialized) return 1;
  int32_t width = 0, height = 0;
  if (!Ostrel_GetLogicalSize(&width, &height) || width < 1 || height < 1 || !g_links.config_sync ||
      !g_links.config_sync()) {
    Ostrel_RequestFatalRendererError("modern flight renderer initialization");
    return 0;
  }
  status = {};
  status.modern_requested = 1;
  if (g_links.view_init) g_links.view_init();
  initialized = 1;
  Ostrel_LogInfo("ks.remaster", "Driver initialized; classic presentation active");
  return 1;
}

uint8_t KsRemaster_BeginFrame(const OstrelInputSnapshot* input) {
  if (!initialized) return 0;
  if (Ostrel_FatalErrorRequested()) return (uint8_t)(Ostrel_FatalErrorRequested() != 0);
  if (!g_links.config_sync || !g_links.config_sync()) {
    Ostrel_RequestFatalRendererError("Renderer configuration update");
    return 0;
  }
  if (g_links.view_begin_frame) g_links.view_begin_frame(input);
  return g_links.view_status ? g_links.view_status(&status) : 0;
}

void KsRemaster_Frame(uint64_t elapsed_us) {
  if (!initialized || Ostrel_FatalErrorRequested()) return;
  const KsRenderSnapshot* snapshot = KsRenderSnapshot_Current();
  const uint64_t snapshot_mission = snapshot ? snapshot->mission_serial : 0;
  const uint8_t snapshot_version = snapshot ? snapshot->edition_code : 0;
  if (snapshot_mission != mission || snapshot_version != flight_version) {
    if (g_links.view_invalidate) g_links.view_invalidate();
    ShutdownCaches();
    status.scene_ok = status.assets_ready = status.assets_failed = status.flight_view = status.cockpit_ready = 0;
    mission = snapshot_mission;
    flight_version = snapshot_version;
  }

  int32_t width = 0, height = 0;
  if (!Ostrel_GetPresentationPixelSize(&width, &height) || width <= 0 || height <= 0) {
    // Nothing to present into: keep or drop the stored picture, mark the
    // camera minimized, and let the view keep the blend where it is.
    if (!Retain(snapshot)) return;
    if (g_links.flight_prepare) g_links.flight_prepare(snapshot, 0, 0);
    status.scene_ok = status.flight_view = status.cockpit_ready = 0;
    InvalidateScene();
    HudPrepare(nullptr, nullptr, 0, 0);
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
  if (!g_links.flight_prepare || !g_links.flight_prepare(snapshot, width, height)) {
    Ostrel_RequestFatalError("Renderer Error", "The modern flight camera or projection could not be prepared.");
    return;
  }
  const KsCameraFrame* camera = g_links.flight_current ? g_links.flight_current() : nullptr;
  int32_t built_width = width, built_height = height;
  status.flight_view = camera && g_links.flight_valid && g_links.flight_valid(camera, &built_width, &built_height);
  if (status.flight_view) {
    width = built_width;
    height = built_height;
  }

  bool world = false, direct = false;
  const bool needed = status.flight_view && g_links.view_needs_world && g_links.view_needs_world();
  if (needed && status.assets_ready && snapshot && snapshot->hud_valid && GpuCaughtUp()) {
    world = true;
    direct = g_links.view_direct && g_links.view_direct(snapshot);
    Discard();
  } else if (Ostrel_FatalErrorRequested() || !Retain(snapshot)) {
    return;
  }
  if (g_links.hud_assets_prepare && !g_links.hud_assets_prepare(snapshot)) return;

  if (KsFlightLoading_Active() && !KsFlightLoading_ResourcesReady() && status.assets_ready) {
    Discard();
    if (!g_links.scene_prepare_resources ||
        !g_links.scene_prepare_resources(snapshot ? snapshot->edition_code : 0, width, height)) {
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
    InvalidateScene();
    status.scene_ok = 0;
    Present(snapshot, elapsed_us);
    return;
  }
  status.cockpit_ready = (uint8_t)(status.flight_view ? HudPrepare(snapshot, camera, width, height)
                                                      : HudPrepare(nullptr, nullptr, width, height)) != 0;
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
    status.scene_ok = g_links.scene_frame && g_links.scene_frame(snapshot, camera, direct) != 0;
    if (!status.scene_ok) {
      // Only the first fatal request of a process shows: a scene that
      // reported its own failure keeps its text.
      Ostrel_RequestFatalRendererError("modern flight scene preparation");
      return;
    }
    if (!g_links.gpu_mark_frame || !g_links.gpu_mark_frame()) {
      Ostrel_RequestFatalRendererError("modern frame pacing (marking the queued frame)");
      return;
    }
  } else {
    InvalidateScene();
  }
  Present(snapshot, elapsed_us);
}

KsRemasterStatus* KsRemaster_Status(KsRemasterStatus* out) {
  if (out) *out = status;
  return out;
}

int KsRemaster_Shutdown(void) {
  if (g_links.view_shutdown) g_links.view_shutdown();
  if (g_links.view_invalidate) g_links.view_invalidate();
  ShutdownCaches();
  status.scene_ok = status.assets_ready = status.assets_failed = status.flight_view = status.cockpit_ready = 0;
  int result = g_links.config_shutdown ? g_links.config_shutdown() : 0;
  flight_version = 0;
  mission = 0;
  initialized = 0;
  status = {};
  return result;
}
