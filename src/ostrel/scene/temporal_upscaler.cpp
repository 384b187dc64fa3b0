#include "ostrel/scene/temporal_upscaler.h"

namespace {

const OstrelTextureFormat kFormatR32F = 12;  // R32 float

bool Covers(const OstrelTexture* t, int32_t width, int32_t height) { return t->width >= width && t->height >= height; }

bool Has(const OstrelTexture* t, uint32_t usage) { return (t->usage & usage) == usage; }

}  // namespace

OstrelTexture* OstrelTemporalUpscaler_ChooseOutput(int32_t uses_direct_history, const OstrelTemporalDispatch* dispatch,
                                                   OstrelTexture* history_alias, int32_t* direct) {
  int32_t use_alias = dispatch && uses_direct_history && !dispatch->sharpening && !dispatch->debug_view;
  if (direct) *direct = use_alias;
  if (!dispatch) return nullptr;
  return use_alias ? history_alias : dispatch->output;
}

const char* OstrelTemporalUpscaler_CheckDispatch(const OstrelTemporalUpscalerDesc* desc,
                                                 const OstrelTemporalDispatch* d, OstrelTexture* output,
                                                 int32_t has_retained_motion) {
  if (!desc || !d || !d->command_buffer || !d->color || !d->depth || !d->motion_vectors || !output)
    return "missing command buffer or required FSR input";
  if (d->render_width <= 0 || d->render_height <= 0 || d->output_width <= 0 || d->output_height <= 0 ||
      (uint32_t)d->render_width > desc->max_render_width || (uint32_t)d->render_height > desc->max_render_height ||
      (uint32_t)d->output_width > desc->display_width || (uint32_t)d->output_height > desc->display_height)
    return "FSR dispatch dimensions exceed the configured context";
  if (!Covers(d->color, d->render_width, d->render_height) || !Covers(d->depth, d->render_width, d->render_height) ||
      !Covers(d->motion_vectors, d->render_width, d->render_height) ||
      !Covers(output, d->output_width, d->output_height))
    return "FSR resource dimensions do not cover the dispatch dimensions";
  if (!Has(d->color, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_READ) ||
      !Has(d->depth, OSTREL_TEXTURE_USAGE_COMPUTE_READ) || !Has(d->motion_vectors, OSTREL_TEXTURE_USAGE_COMPUTE_READ) ||
      !Has(output, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE))
    return "FSR resources were not created with the required compute usages";
  if (d->depth->format != kFormatR32F) return "FSR depth input must be an R32_FLOAT color texture";
  if (d->reactive_mask && (!Covers(d->reactive_mask, d->render_width, d->render_height) ||
                           !Has(d->reactive_mask, OSTREL_TEXTURE_USAGE_SAMPLED)))
    return "invalid FSR reactive mask";
  if (d->transparency_mask && (!Covers(d->transparency_mask, d->render_width, d->render_height) ||
                               !Has(d->transparency_mask, OSTREL_TEXTURE_USAGE_COMPUTE_READ)))
    return "invalid FSR transparency/composition mask";
  if (d->use_retained_motion && !has_retained_motion) return "retained FSR motion was not enabled for this context";
  // Written so that NaN fails as well.
  if (!(d->frame_time_ms > 0) || !(d->pre_exposure > 0) || !(d->near_plane > 0) || !(d->vertical_fov > 0))
    return "invalid FSR timing, exposure, or camera values";
  return nullptr;
}
