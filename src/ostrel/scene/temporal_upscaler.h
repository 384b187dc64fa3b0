// The temporal upscaler's records and the checks of one dispatch: the
// descriptor an upscaler is made for, the inputs of one upscale, the choice
// between the upscaler's own history (borrowed output) and the caller's
// output texture, and the validation that names what is wrong with the
// inputs. The upscaler object itself (context, shared resources, dispatch
// through the backend) is built on these.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"

struct OstrelTemporalUpscalerDesc {
  uint32_t max_render_width, max_render_height;
  uint32_t display_width, display_height;
  OstrelTextureFormat output_format;
  int32_t retained_motion;
  int32_t debug_messages;
};
static_assert(sizeof(OstrelTemporalUpscalerDesc) == 28, "seven 32-bit fields");

struct OstrelTemporalDispatch {
  OstrelCommandBuffer* command_buffer;
  OstrelTexture *color, *depth, *motion_vectors, *reactive_mask, *transparency_mask, *exposure, *output;
  int32_t render_width, render_height, output_width, output_height;
  float jitter_x, jitter_y;
  float motion_scale_x, motion_scale_y;
  float frame_time_ms, pre_exposure;
  float near_plane;
  float vertical_fov;
  float view_to_meters;
  float sharpness;
  int32_t sharpening, reset, debug_view, use_retained_motion;
};

// The output of a dispatch: the upscaler's history alias in direct-history
// form (the backend writes its history directly and neither sharpening nor
// the debug view is asked for), else the dispatch's own output texture.
// `direct` tells which.
OstrelTexture* OstrelTemporalUpscaler_ChooseOutput(int32_t uses_direct_history, const OstrelTemporalDispatch* dispatch,
                                                   OstrelTexture* history_alias, int32_t* direct);
// Null when the dispatch may run with `output`, else the message naming the
// first fault, checked in a fixed order.
const char* OstrelTemporalUpscaler_CheckDispatch(const OstrelTemporalUpscalerDesc* desc,
                                                 const OstrelTemporalDispatch* dispatch, OstrelTexture* output,
                                                 int32_t has_retained_motion);
