// The back end of the 1998 flight scene: it sets up the scene renderer for
// each frame (temporal upscaling, post effects, motion, mesh sampler) and,
// once the scene has rendered, makes the final picture: bloom, tone mapping
// through a present chain, the cockpit HUD on top, and black bars round the
// classic picture when it does not fill the window. The picture lands in the
// pipeline's composition target ("ks.flight.present", RGBA16F), or, for a
// fully modern frame, is drawn straight into the swapchain at present time;
// a direct picture that must outlive its frame is composed later (Retain).
//
// Per frame: SetDirect, Begin, the scene's content, Finish, submit, Commit,
// Output; later SubmitDirect, or Retain in a later frame. Main thread only
// (the direct callback runs inside the platform layer's present).
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"
#include "remaster/core/render_math.h"

struct OstrelScene;
struct KsRenderSnapshot;

// What the pipeline reads of the frame's flight view.
struct KsFlightPipelineView {
  const KsRenderView* main_view;
  const KsRenderView* previous_view;  // the previous capture's camera
  int32_t picture_rect[4];            // x, y, width, height in output pixels
  uint64_t elapsed_us;                // capture time between the previous view and this one
  uint8_t advanced;                   // the world moved on since the previous view
};

// True when every GPU resource of a flight exists (while the loading screen shows).
bool KsFlightPipeline_PrepareResources(OstrelScene* scene, int32_t width, int32_t height);
// Starts the scene frame; `cut` drops the motion history.
bool KsFlightPipeline_Begin(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsFlightPipelineView* view,
                            bool cut);
void KsFlightPipeline_Post(OstrelScene* scene, float blur_scale, bool motion);
bool KsFlightPipeline_SetDirect(bool wanted, int32_t width, int32_t height);
bool KsFlightPipeline_Finish(OstrelCommandBuffer* cb, OstrelScene* scene);
bool KsFlightPipeline_Resolve(OstrelCommandBuffer* cb, OstrelTexture* color, int32_t width, int32_t height,
                              bool bloom);
bool KsFlightPipeline_Commit(bool submitted);
OstrelTexture* KsFlightPipeline_Output(void);
bool KsFlightPipeline_Retain(OstrelCommandBuffer* cb);
bool KsFlightPipeline_NeedsRetain(void);
int KsFlightPipeline_SubmitDirect(void);
void KsFlightPipeline_Invalidate(void);
void KsFlightPipeline_Shutdown(void);

// Whether this frame draws the black bars, for tests and diagnostics.
bool KsFlightPipeline_BarsVisible(void);
