// The HUD renderer: turns the cockpit and HUD captured in a snapshot into two
// 2D draw lists. The cockpit list (panel artwork, instruments, the captured
// text, fills and sprites in the order the game drew them, the crosshair,
// and a screen-space target box) is drawn over the finished flight picture
// at presentation size; the world-marker list (the target box as
// depth-tested lines) is drawn into the scene's colour target at its render
// size with the scene's own jittered projection. The cockpit list is rebuilt
// only when something that feeds it changed. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelScene;
struct OstrelDrawList;
struct KsRenderSnapshot;
struct KsCameraFrame;

enum : int32_t {
  KS_HUD_LIST_CAPACITY = 32768,
  KS_HUD_MARKER_CAPACITY = 16,
};

// True when the lists are ready for this frame (built or reused). A null
// snapshot (no flight view, minimized window) only clears the ready flag.
bool KsHudRenderer_Prepare(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, int32_t width,
                           int32_t height);
// Rebuilds the world-marker list for the scene's render size and jittered
// projection and uploads it on the caller's command buffer.
bool KsHudRenderer_PrepareWorldMarkers(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot,
                                       const KsCameraFrame* frame, OstrelScene* scene);
// Encode into an open pass; nothing unless this frame's preparation succeeded.
void KsHudRenderer_DrawWorldMarkers(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target);
void KsHudRenderer_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target);
void KsHudRenderer_Shutdown(void);

// The two lists, for tests and diagnostics (null before the first build).
const OstrelDrawList* KsHudRenderer_CockpitList(void);
const OstrelDrawList* KsHudRenderer_MarkerList(void);
// Completed builds of the cockpit list since start-up.
uint64_t KsHudRenderer_Builds(void);
