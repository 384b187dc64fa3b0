// The modern flight renderer's one entry point. The run loop calls it at
// start-up, once a frame before the port tick (the classic/modern toggle),
// once a frame after it (the frame from the newest committed render
// snapshot) and at shutdown. Each frame it reads only the committed snapshot:
// a new mission or edition empties every cache; then the asset cache, the
// flight camera, the presented frame or the world path, the cockpit images,
// the flight-loading resources, the HUD renderer and the flight scene run in
// that order, and the view module blends the result over the classic
// picture. Every failure is fatal: the step is named once and the renderer
// stops. Main thread only.
#pragma once
#include <cstdint>

#include "remaster/core/blend.h"

struct OstrelInputSnapshot;
struct KsRenderSnapshot;
struct KsCameraFrame;

// The modules the driver calls in order, one table so that a test can stand
// in for them and read the order back: the driver fills it with its modules
// itself (no binder does). Every entry is needed in the program; tests fill
// the ones their case reaches.
struct KsRemasterDriverLinks {
  // Renderer settings: 1 when the effective copy is current; shutdown's result.
  int (*config_sync)(void);
  int (*config_shutdown)(void);
  // The view mode and the classic/modern blend.
  void (*view_init)(void);
  void (*view_begin_frame)(const OstrelInputSnapshot* input);
  uint8_t (*view_status)(KsRemasterStatus* status);  // fills the first six fields; the classic needed flag
  bool (*view_needs_world)(void);
  bool (*view_direct)(const KsRenderSnapshot* snapshot);
  void (*view_present)(const KsRenderSnapshot* snapshot, uint64_t elapsed_us, bool scene_ok);
  void (*view_invalidate)(void);
  void (*view_shutdown)(void);
  // The presented frame.
  int (*presented_retain)(const KsRenderSnapshot* snapshot);
  void (*presented_discard)(void);
  void (*presented_shutdown)(void);
  // The flight camera: false on failure; the current record, or null.
  bool (*flight_prepare)(const KsRenderSnapshot* snapshot, int32_t width, int32_t height);
  const KsCameraFrame* (*flight_current)(void);
  // Whether a record is valid, and the size it was built for (its
  // classic-screen layout's target).
  bool (*flight_valid)(const KsCameraFrame* frame, int32_t* width, int32_t* height);
  void (*flight_shutdown)(void);
  // The cockpit images.
  bool (*hud_assets_prepare)(const KsRenderSnapshot* snapshot);
  // The HUD renderer: 1 when prepared.
  int (*hud_prepare)(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, int32_t width,
                     int32_t height);
  void (*hud_shutdown)(void);
  // The flight scene of the snapshot's edition.
  bool (*scene_prepare_resources)(uint8_t edition, int32_t width, int32_t height);
  int (*scene_frame)(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, bool direct);
  void (*scene_invalidate)(void);
  void (*scene_shutdown)(void);
  // Whether the GPU has finished the frames handed to it so far: while it
  // has not, no new modern frame is queued behind them (the player keeps
  // the last modern picture, or the classic one before the first).
  int (*gpu_caught_up)(void);
  // Marks the modern frame just queued as the work the next presents and
  // frames must see finished first; 0 on failure.
  int (*gpu_mark_frame)(void);
};
// The record is copied; null puts the driver's own modules back.
void KsRemaster_SetLinks(const KsRemasterDriverLinks* links);
const KsRemasterDriverLinks* KsRemaster_Links(void);

int KsRemaster_Init(void);
// Before the port tick; the classic needed flag (0 when not initialized).
uint8_t KsRemaster_BeginFrame(const OstrelInputSnapshot* input);
// After the port tick committed the snapshot.
void KsRemaster_Frame(uint64_t elapsed_us);
KsRemasterStatus* KsRemaster_Status(KsRemasterStatus* out);
int KsRemaster_Shutdown(void);
