// The temporal upscaler: the descriptor an upscaler is made for, the inputs
// of one upscale, the choice between the upscaler's own history (borrowed
// output) and the caller's output texture, the validation that names what
// is wrong with the inputs, and the upscaler object: a context over a
// backend of the first shader profile that works (with direct history
// first for RGBA16F output), the resources it shares with the scene's
// effects (dilated depth and motion), and one dispatch per frame. Errors
// are kept as a last-error text and logged under "fsr3".
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/scene/upscaler_context.h"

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

struct OstrelTemporalUpscaler {
  OstrelFsr3Backend* backend;
  OstrelFsr3Context context;
  OstrelTexture* dilated_depth;            // "FSR3 shared dilated depth"
  OstrelTexture* scratch_motion;           // "FSR3 scratch dilated motion vectors"
  OstrelTexture* retained_motion;          // with the retained-motion flag only
  OstrelTexture* current_motion;           // written by the last successful dispatch
  OstrelBuffer* reconstructed_depth;       // "FSR3 shared reconstructed depth"
  OstrelRenderTarget* borrowed_output;     // the history of the last direct-history dispatch
  OstrelTemporalUpscalerDesc desc;
  char last_error[256];
  uint8_t context_created, last_dispatch_succeeded, retained_motion_valid;
  int32_t creation_attempts;
};

struct OstrelTemporalProfileInfo {
  int32_t manifest_schema;
  const char* manifest_hash;
  const char* profile_name;
  const char* driver_name;
  const char* fallback_reason;
  const char* atomic_layout;
  int32_t creation_attempts;
  int32_t uses_fp16, uses_wave_spd, uses_lanczos_lut, uses_direct_history;
};

// Null for a missing descriptor or a zero size, when no profile gives a
// context, or when the shared resources cannot be made.
OstrelTemporalUpscaler* OstrelTemporalUpscaler_Create(const OstrelTemporalUpscalerDesc* desc);
void OstrelTemporalUpscaler_Destroy(OstrelTemporalUpscaler* upscaler);
// Checks and runs one upscale into the dispatch's command buffer; 1 on
// success, 0 with the last error set.
int32_t OstrelTemporalUpscaler_Dispatch(OstrelTemporalUpscaler* upscaler, const OstrelTemporalDispatch* dispatch);
// Valid only while the last dispatch succeeded, else null.
OstrelTexture* OstrelTemporalUpscaler_DilatedDepth(const OstrelTemporalUpscaler* upscaler);
OstrelTexture* OstrelTemporalUpscaler_DilatedMotionVectors(const OstrelTemporalUpscaler* upscaler);
OstrelRenderTarget* OstrelTemporalUpscaler_OutputTarget(const OstrelTemporalUpscaler* upscaler);
// The retained motion while it is valid (from a successful retained
// dispatch until a reset, a failed retained dispatch or an invalidation).
OstrelTexture* OstrelTemporalUpscaler_RetainedDilatedMotionVectors(const OstrelTemporalUpscaler* upscaler);
void OstrelTemporalUpscaler_InvalidateRetainedMotionVectors(OstrelTemporalUpscaler* upscaler);
int32_t OstrelTemporalUpscaler_UsesDirectHistory(const OstrelTemporalUpscaler* upscaler);
const char* OstrelTemporalUpscaler_LastError(const OstrelTemporalUpscaler* upscaler);
int32_t OstrelTemporalUpscaler_GetProfileInfo(const OstrelTemporalUpscaler* upscaler, OstrelTemporalProfileInfo* out);
