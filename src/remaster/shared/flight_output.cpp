/*
 * Builds the records that flight scenes hand on: a key that identifies a failed frame, and the
 * description of a published picture.
 */
#include "remaster/shared/flight_output.h"

#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_config.h"

KsFlightOutputFailure KsFlightOutput_FailureKey(const KsRenderSnapshot* s, int32_t w, int32_t h) {
  // The last value is the flag; the caller must set it before the key counts as a failure.
  return {s->mission_serial, s->world_serial, KsRemasterConfig_Generation(), s->resource_set, w, h, 0};
}

bool KsFlightOutput_Failed(const KsFlightOutputFailure* a, const KsFlightOutputFailure* b) {
  // Only the flag of a is tested, so a fresh key can be passed as b.
  return a->flag && a->mission == b->mission && a->world == b->world && a->generation == b->generation &&
         a->resource_set == b->resource_set && a->width == b->width && a->height == b->height;
}

void KsFlightOutput_Publish(KsRemasterOutput* out, OstrelTexture* texture, const KsRenderSnapshot* s, int32_t w,
                            int32_t h, bool direct, uint64_t* revision, int32_t mode) {
  *out = {};
  out->texture = texture;
  out->mission_serial = s->mission_serial;
  out->world_serial = s->world_serial;
  out->view_serial = s->view_serial;
  out->hud_serial = s->hud_revision;
  out->width = w;
  out->height = h;
  out->direct = direct ? 1 : 0;
  // The counter rises first, so one starting at 0 gives revision 1.
  out->output_revision = ++*revision;
  out->output_mode = mode;
}
