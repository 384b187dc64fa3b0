/*
 * Keeps one finished flight picture in static storage, with the identity of the snapshot it shows.
 * Store fills it, Get checks edition, mission and presentation, and Current also checks everything
 * else that could make it stale. Retain prepares it for a frame that draws no world, turning a
 * direct picture into a texture. Discard only clears the valid flag, while Shutdown also wipes the
 * record.
 */
#include "remaster/driver/presented_frame.h"

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_config.h"
#include "remaster/world98/flight_pipeline.h"

// While this is 0 the contents of frame mean nothing, and Get returns null whatever the serials
// say.
static uint8_t valid;
static KsPresentedFrame frame;

const KsPresentedFrame* KsPresentedFrame_Get(const KsRenderSnapshot* snapshot) {
  if (!valid || !snapshot) return nullptr;
  // World, view and HUD serials are left out on purpose of this check: a picture of an older world
  // in the same presentation is still returned, and only Current rejects it.
  if (snapshot->edition_code != frame.edition || snapshot->mission_serial != frame.output.mission_serial ||
      snapshot->presentation_serial != frame.presentation_serial)
    return nullptr;
  return &frame;
}

bool KsPresentedFrame_Current(const KsRenderSnapshot* snapshot) {
  if (!KsPresentedFrame_Get(snapshot)) return false;
  return snapshot->world_serial == frame.output.world_serial && snapshot->view_serial == frame.output.view_serial &&
         snapshot->hud_revision == frame.output.hud_serial && snapshot->resource_set == frame.resource_set &&
         frame.settings_generation == KsRemasterConfig_Generation();
}

int KsPresentedFrame_Store(const KsRenderSnapshot* snapshot, const KsRemasterOutput* output) {
  if (!snapshot || !output) return 0;
  if (output->width <= 0 || output->height <= 0 || (!output->texture && !output->direct)) return 0;
  // The mission, world, view and HUD serials come from the output; the fields below come from the
  // snapshot and the live settings. The texture pointer is borrowed, as nothing here releases it.
  frame.output = *output;
  frame.resource_set = snapshot->resource_set;
  frame.settings_generation = KsRemasterConfig_Generation();
  frame.presentation_serial = snapshot->presentation_serial;
  frame.edition = snapshot->edition_code;
  valid = 1;
  return 1;
}

// Renders the stored direct picture's composition into the pipeline's own
// target; true when that target now holds it.
static bool RenderDirectIntoTexture(void) {
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  if (!command_buffer) return false;
  if (!KsFlightPipeline_Retain(command_buffer)) {
    Ostrel_CancelCommandBuffer(command_buffer);
    return false;
  }
  const bool submitted = Ostrel_SubmitCommandBuffer(command_buffer) != 0;
  // The pipeline is told the result either way, so this must run before the early return on a
  // failed submission.
  KsFlightPipeline_Commit(submitted);
  if (!submitted) return false;
  OstrelTexture* texture = KsFlightPipeline_Output();
  if (!texture) return false;
  frame.output.texture = texture;
  // With the texture set and the flag cleared, the next Retain returns at its texture test and
  // does not render again.
  frame.output.direct = 0;
  return true;
}

int KsPresentedFrame_Retain(const KsRenderSnapshot* snapshot) {
  if (!KsPresentedFrame_Get(snapshot)) {
    // A null snapshot also ends here, so it drops the stored picture.
    valid = 0;  // nothing of this view to keep; not an error
    return 1;
  }
  if (frame.output.texture) return 1;
  if (RenderDirectIntoTexture()) return 1;
  Ostrel_RequestFatalRendererError("retaining modern flight output");
  return 0;
}

void KsPresentedFrame_Discard(void) { valid = 0; }

void KsPresentedFrame_Shutdown(void) {
  valid = 0;
  std::memset(&frame, 0, sizeof frame);
}
