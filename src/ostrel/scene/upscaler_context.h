// Our temporal upscaler's context, in the shape of the vendor kit the
// upscaler was designed around: it reaches the GPU only through a backend
// interface (upscaler_backend), creating its resources and compute
// pipelines there when it is made and scheduling one upscale as clear and
// compute jobs that the backend records into the caller's command buffer.
// The passes themselves are the fsr3_*.comp shaders: reprojection by the
// dilated motion, disocclusion from the reconstructed previous depth,
// jittered accumulation into a history at display size with neighbourhood
// clipping, optional sharpening and a debug view.
#pragma once
#include <cstdint>
#include <cwchar>

#include "ostrel/scene/upscaler_backend.h"

// Context flags, as the kit numbers them.
enum : uint32_t {
  OSTREL_FSR3_CONTEXT_HDR = 1u << 0,
  OSTREL_FSR3_CONTEXT_DEPTH_INVERTED = 1u << 3,
  OSTREL_FSR3_CONTEXT_DEPTH_INFINITE = 1u << 4,
  OSTREL_FSR3_CONTEXT_DEBUG_CHECKING = 1u << 8,
  OSTREL_FSR3_DISPATCH_DRAW_DEBUG_VIEW = 1u << 0,
};
enum : int32_t { OSTREL_FSR3_MESSAGE_ERROR = 0, OSTREL_FSR3_MESSAGE_WARNING = 1 };

// Our internal resources, by the identifiers they are created with. The
// two histories and the two SPD identifiers are the ones the backend knows.
enum : int32_t {
  OSTREL_FSR3_ID_FARTHEST_DEPTH = 10,
  OSTREL_FSR3_ID_CURRENT_LUMA = 11,
  OSTREL_FSR3_ID_REACTIVE_MASKS = 12,
  OSTREL_FSR3_ID_NEW_LOCKS = 13,
  OSTREL_FSR3_ID_ACCUMULATION = 14,
  OSTREL_FSR3_ID_SHADING_CHANGE = 15,
  OSTREL_FSR3_ID_LUMA_INSTABILITY = 16,
  OSTREL_FSR3_ID_LANCZOS_LUT = 18,
  OSTREL_FSR3_ID_DEFAULT_EXPOSURE = 19,
  OSTREL_FSR3_ID_DEFAULT_REACTIVE = 20,
  OSTREL_FSR3_ID_DEFAULT_TRANSPARENCY = 21,
};

enum : int32_t {
  OSTREL_FSR3_CONTEXT_RESOURCES = 13,
  OSTREL_FSR3_CONTEXT_PASSES = 6,  // prepare inputs, reactivity, accumulate, accumulate to sharpen, sharpen, debug
  OSTREL_FSR3_LANCZOS_LUT_SIZE = 128,
};

typedef void (*OstrelFsr3MessageCallback)(int32_t type, const wchar_t* message);

struct OstrelFsr3ContextDesc {
  uint32_t flags;
  uint32_t max_render_width, max_render_height;
  uint32_t max_upscale_width, max_upscale_height;
  OstrelFsr3Interface backend;
  OstrelFsr3MessageCallback message;  // with OSTREL_FSR3_CONTEXT_DEBUG_CHECKING
};

// One upscale. Optional inputs (exposure, the two masks) may be empty
// resources; the context then uses its own defaults (exposure 1, masks 0).
struct OstrelFsr3DispatchDesc {
  OstrelCommandBuffer* command_buffer;
  OstrelFsr3Resource color, depth, motion_vectors, exposure, reactive, transparency_composition;
  OstrelFsr3Resource dilated_depth, dilated_motion_vectors, reconstructed_previous_nearest_depth, output;
  float jitter_offset[2];
  float motion_vector_scale[2];  // stored motion times this is render pixels towards last frame
  uint32_t render_width, render_height, upscale_width, upscale_height;
  int32_t enable_sharpening;
  float sharpness;
  float frame_time_delta, pre_exposure;
  int32_t reset;
  float camera_near, camera_far, camera_fov_vertical, view_space_to_meters;
  uint32_t flags;
};

// The context block its owner keeps; zero it before Create.
struct OstrelFsr3Context {
  OstrelFsr3ContextDesc desc;
  uint8_t created;
  uint8_t histories_cleared;
  uint32_t frame;  // successful upscales, choosing which history is written
  uint32_t resources[OSTREL_FSR3_CONTEXT_RESOURCES];
  OstrelFsr3PipelineState pipelines[OSTREL_FSR3_CONTEXT_PASSES];
  uint8_t pipeline_made[OSTREL_FSR3_CONTEXT_PASSES];
};

// Creates the context's resources and pipelines through the backend; 0 or
// the first failing slot's code, with everything made so far destroyed.
uint32_t OstrelFsr3Context_Create(OstrelFsr3Context* context, const OstrelFsr3ContextDesc* desc);
// Schedules one upscale and has the backend execute it into the dispatch's
// command buffer; 0 or an error code.
uint32_t OstrelFsr3Context_Dispatch(OstrelFsr3Context* context, const OstrelFsr3DispatchDesc* dispatch);
// Destroys the pipelines and resources (a context never created is ignored).
uint32_t OstrelFsr3Context_Destroy(OstrelFsr3Context* context);
// Lanczos-2 weight of a distance (0 from 2 on); the LUT holds it over [0, 2].
float OstrelFsr3_Lanczos2(float x);
