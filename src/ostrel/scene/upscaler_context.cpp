/*
 * Runs a temporal upscale through a backend's function table. Create copies the description, makes
 * the internal resources and the pipelines, and marks the context ready. Dispatch then registers
 * the caller's resources, stages two constant blocks, builds a list of clear and compute jobs,
 * queues and executes them, and drops the registrations. Pipelines list their bindings by name,
 * and Resolve turns each name into a handle, where 0 stands for no resource. Two history textures
 * swap roles after each successful dispatch. Dispatch is refused before Create has succeeded and
 * after Destroy.
 */
#include "ostrel/scene/upscaler_context.h"

#include <cmath>
#include <cstring>

namespace {

// Our internal resources, in the order of the context's handle table.
enum Slot {
  // These values index kResources as well as the context's handles, so a slot added or moved here
  // must move in that table too.
  kFarthest,
  kLuma,
  kMasks,
  kNewLocks,
  kAccumulation,
  kShadingChange,
  kLumaInstability,
  kLut,
  kExposure,
  kReactive,
  kTransparency,
  kHistoryA,
  kHistoryB,
};

// How big an internal resource is made.
enum Size { kRender, kDisplay, kOne, kLutRow };

struct ResourceSpec {
  int32_t id;
  uint32_t format;  // kit surface format
  Size size;
  uint8_t uav;
  int32_t init;  // OSTREL_FSR3_INIT_*
  const wchar_t* name;
};

// Formats: 28 R32F, 21 R16F, 26 RG8, 25 R8, 6 RG32F, 4 RGBA16F. The
// resources our passes do not use (the kit's locks, accumulation, shading
// change and luma instability) are kept 1 x 1 so that every pass still has
// a resource in each of the manifest's slots.
const ResourceSpec kResources[OSTREL_FSR3_CONTEXT_RESOURCES] = {
    {OSTREL_FSR3_ID_FARTHEST_DEPTH, 28, kRender, 1, OSTREL_FSR3_INIT_UNINITIALISED, L"FSR3 farthest depth"},
    {OSTREL_FSR3_ID_CURRENT_LUMA, 21, kRender, 1, OSTREL_FSR3_INIT_UNINITIALISED, L"FSR3 current luma"},
    {OSTREL_FSR3_ID_REACTIVE_MASKS, 26, kRender, 1, OSTREL_FSR3_INIT_UNINITIALISED, L"FSR3 dilated reactive masks"},
    {OSTREL_FSR3_ID_NEW_LOCKS, 25, kOne, 1, OSTREL_FSR3_INIT_VALUE, L"FSR3 new locks"},
    {OSTREL_FSR3_ID_ACCUMULATION, 25, kOne, 1, OSTREL_FSR3_INIT_VALUE, L"FSR3 accumulation"},
    {OSTREL_FSR3_ID_SHADING_CHANGE, 25, kOne, 1, OSTREL_FSR3_INIT_VALUE, L"FSR3 shading change"},
    {OSTREL_FSR3_ID_LUMA_INSTABILITY, 21, kOne, 1, OSTREL_FSR3_INIT_VALUE, L"FSR3 luma instability"},
    {OSTREL_FSR3_ID_LANCZOS_LUT, 28, kLutRow, 0, OSTREL_FSR3_INIT_BUFFER, L"FSR3 lanczos LUT"},
    {OSTREL_FSR3_ID_DEFAULT_EXPOSURE, 6, kOne, 0, OSTREL_FSR3_INIT_BUFFER, L"FSR3 default exposure"},
    {OSTREL_FSR3_ID_DEFAULT_REACTIVE, 25, kOne, 0, OSTREL_FSR3_INIT_VALUE, L"FSR3 default reactive mask"},
    {OSTREL_FSR3_ID_DEFAULT_TRANSPARENCY, 25, kOne, 0, OSTREL_FSR3_INIT_VALUE, L"FSR3 default transparency mask"},
    {OSTREL_FSR3_ID_HISTORY_A, 4, kDisplay, 1, OSTREL_FSR3_INIT_UNINITIALISED, L"FSR3 internal upscaled color 1"},
    {OSTREL_FSR3_ID_HISTORY_B, 4, kDisplay, 1, OSTREL_FSR3_INIT_UNINITIALISED, L"FSR3 internal upscaled color 2"},
};

// The kit passes we run, in the context's pipeline table order.
const uint32_t kPasses[OSTREL_FSR3_CONTEXT_PASSES] = {0, 4, 6, 7, 8, 9};
// Positions in kPasses and in the context's pipelines, not the kit's pass numbers:
// kAccumulateSharpen is 3 here and stands for pass 7. Both lists must keep the same order.
enum PassSlot { kPrepareInputs, kReactivity, kAccumulate, kAccumulateSharpen, kSharpen, kDebugView };

const float kPi = 3.14159265358979f;

// Silent unless the context has both the debug checking flag and a callback. Callers return their
// error code either way.
void Message(const OstrelFsr3Context* context, int32_t type, const wchar_t* text) {
  if ((context->desc.flags & OSTREL_FSR3_CONTEXT_DEBUG_CHECKING) && context->desc.message)
    context->desc.message(type, text);
}

OstrelFsr3Interface* Backend(OstrelFsr3Context* context) { return &context->desc.backend; }

// A context holds pipelines and resources only once creation has checked
// that the backend can destroy them; destroying the backend context is
// optional (creation does not ask for it: a backend may have nothing to free).
void DestroyAll(OstrelFsr3Context* context) {
  OstrelFsr3Interface* b = Backend(context);
  // Only slots marked as made are destroyed, and each mark is cleared at once. The same code can
  // therefore undo a creation that stopped halfway, say with two of six pipelines made, and do a
  // full teardown.
  for (int32_t i = 0; i < OSTREL_FSR3_CONTEXT_PASSES; ++i)
    if (context->pipeline_made[i]) {
      b->DestroyPipeline(b, &context->pipelines[i]);
      context->pipeline_made[i] = 0;
    }
  for (uint32_t& handle : context->resources)
    if (handle) {
      b->DestroyResource(b, handle);
      handle = 0;
    }
  if (b->DestroyBackendContext) b->DestroyBackendContext(b);
}

uint32_t CreateResources(OstrelFsr3Context* context) {
  OstrelFsr3Interface* b = Backend(context);
  // The samples cover distances 0 to 2 with both ends included: entry i stands for 2 * i / 127, so
  // entry 0 is 1, entry 127 is 0 and entry 64 lies at about 1.008.
  float lut[OSTREL_FSR3_LANCZOS_LUT_SIZE];
  for (int32_t i = 0; i < OSTREL_FSR3_LANCZOS_LUT_SIZE; ++i)
    lut[i] = OstrelFsr3_Lanczos2(2.0f * (float)i / (float)(OSTREL_FSR3_LANCZOS_LUT_SIZE - 1));
  // Two floats, since the exposure texture is a single RG32F texel. This array and the LUT live on
  // the stack, so the pointers given to the backend are good only until this function returns.
  const float exposure[2] = {1.0f, 1.0f};
  for (int32_t i = 0; i < OSTREL_FSR3_CONTEXT_RESOURCES; ++i) {
    const ResourceSpec& spec = kResources[i];
    OstrelFsr3CreateResourceDesc d = {};
    d.desc.type = OSTREL_FSR3_RESOURCE_TEXTURE_2D;
    d.desc.format = spec.format;
    // Sizes come from the context's maxima and not from a dispatch, so a smaller dispatch uses the
    // same textures.
    d.desc.width = spec.size == kRender    ? context->desc.max_render_width
                   : spec.size == kDisplay ? context->desc.max_upscale_width
                   : spec.size == kLutRow  ? (uint32_t)OSTREL_FSR3_LANCZOS_LUT_SIZE
                                           : 1u;
    d.desc.height = spec.size == kRender    ? context->desc.max_render_height
                    : spec.size == kDisplay ? context->desc.max_upscale_height
                                            : 1u;
    d.desc.depth = 1, d.desc.mip_count = 1;
    d.desc.usage = spec.uav ? OSTREL_FSR3_USAGE_UAV : OSTREL_FSR3_USAGE_READ_ONLY;
    d.init.kind = spec.init;
    d.init.size = (uint64_t)d.desc.width * d.desc.height * OstrelFsr3_FormatBytes(spec.format);
    // Only the LUT and the default exposure start from a buffer, so whatever is not the LUT gets
    // the exposure pair. A third such row would need its own case here.
    if (spec.init == OSTREL_FSR3_INIT_BUFFER) d.init.data = i == kLut ? (const void*)lut : (const void*)exposure;
    d.name = spec.name;
    d.id = spec.id;
    const uint32_t result = b->CreateResource(b, &d, &context->resources[i]);
    if (result != OSTREL_FSR3_OK) return result;
  }
  return OSTREL_FSR3_OK;
}

uint32_t CreatePipelines(OstrelFsr3Context* context, uint32_t base_permutation) {
  OstrelFsr3Interface* b = Backend(context);
  for (int32_t i = 0; i < OSTREL_FSR3_CONTEXT_PASSES; ++i) {
    const uint32_t permutation = base_permutation | (kPasses[i] == 7 ? OSTREL_FSR3_PERM_SHARPEN : 0u);
    const uint32_t result =
        b->CreatePipeline(b, OSTREL_FSR3_EFFECT_UPSCALER, kPasses[i], permutation, &context->pipelines[i]);
    if (result != OSTREL_FSR3_OK) return result;
    // Marked only after success, so DestroyAll skips a pipeline that could not be made.
    context->pipeline_made[i] = 1;
  }
  return OSTREL_FSR3_OK;
}

// The handles of one dispatch, and the name each binding asks for.
struct Bindings {
  uint32_t color, depth, motion, exposure, reactive, transparency;
  uint32_t dilated_depth, dilated_motion, reconstructed, output;
  uint32_t history_read, history_write;
};

// Looks a binding name up by exact text. The reading and writing names of a resource share one
// handle, except for the internal upscaled colour, where r_ gives the old history and rw_ the new
// one. An unknown name gives 0, just like an empty handle, and FillJob treats both as a failure.
uint32_t Resolve(const OstrelFsr3Context* context, const Bindings& b, const char* name) {
  const uint32_t* r = context->resources;
  struct Pair {
    const char* name;
    uint32_t handle;
  };
  // Built on each call because it holds this dispatch's handles. The sharpening input is the
  // history being written, so that pass has to run after accumulation. The mip 1 name gets the
  // farthest depth texture itself, as the context keeps no smaller copy.
  const Pair pairs[] = {
      {"r_input_color_jittered", b.color},
      {"r_input_opaque_only", b.color},
      {"r_input_depth", b.depth},
      {"r_input_motion_vectors", b.motion},
      {"r_input_exposure", b.exposure},
      {"r_reactive_mask", b.reactive},
      {"r_transparency_and_composition_mask", b.transparency},
      {"r_dilated_depth", b.dilated_depth},
      {"rw_dilated_depth", b.dilated_depth},
      {"r_dilated_motion_vectors", b.dilated_motion},
      {"rw_dilated_motion_vectors", b.dilated_motion},
      {"r_reconstructed_previous_nearest_depth", b.reconstructed},
      {"rw_reconstructed_previous_nearest_depth", b.reconstructed},
      {"rw_upscaled_output", b.output},
      {"r_internal_upscaled_color", b.history_read},
      {"rw_internal_upscaled_color", b.history_write},
      {"r_rcas_input", b.history_write},
      {"r_farthest_depth", r[kFarthest]},
      {"rw_farthest_depth", r[kFarthest]},
      {"r_farthest_depth_mip1", r[kFarthest]},
      {"r_current_luma", r[kLuma]},
      {"rw_current_luma", r[kLuma]},
      {"r_dilated_reactive_masks", r[kMasks]},
      {"rw_dilated_reactive_masks", r[kMasks]},
      {"rw_new_locks", r[kNewLocks]},
      {"r_accumulation", r[kAccumulation]},
      {"rw_accumulation", r[kAccumulation]},
      {"r_shading_change", r[kShadingChange]},
      {"r_luma_instability", r[kLumaInstability]},
      {"r_lanczos_lut", r[kLut]},
  };
  for (const Pair& p : pairs)
    if (std::strcmp(p.name, name) == 0) return p.handle;
  return 0;
}

// Fills a compute job for a pipeline from the dispatch's bindings; 0 when a
// binding has no resource.
int32_t FillJob(const OstrelFsr3Context* context, const Bindings& b, const OstrelFsr3PipelineState& state,
                const OstrelFsr3ConstantBuffer& constants, uint32_t groups_x, uint32_t groups_y, OstrelFsr3Job* job) {
  *job = OstrelFsr3Job{};
  job->type = OSTREL_FSR3_JOB_COMPUTE;
  OstrelFsr3ComputeJob& c = job->compute;
  c.pipeline = &state;
  c.groups[0] = groups_x, c.groups[1] = groups_y, c.groups[2] = 1;
  struct Group {
    const char (*names)[OSTREL_FSR3_BINDING_NAME];
    uint32_t count;
    uint32_t* out;
  };
  // Each kind is filled in the order of the pipeline's names, so handle i belongs to name i.
  const Group groups[] = {{state.ro_textures, state.ro_texture_count, c.ro_textures},
                          {state.rw_textures, state.rw_texture_count, c.rw_textures},
                          {state.ro_buffers, state.ro_buffer_count, c.ro_buffers},
                          {state.rw_buffers, state.rw_buffer_count, c.rw_buffers}};
  for (const Group& g : groups)
    for (uint32_t i = 0; i < g.count && i < OSTREL_FSR3_MAX_BINDINGS; ++i)
      if (!(g.out[i] = Resolve(context, b, g.names[i]))) return 0;
  // Every constant slot gets the same block, so this suits only passes that read a single one. In
  // the manifest that holds for the six passes run here.
  for (uint32_t i = 0; i < state.constant_count && i < OSTREL_FSR3_CONSTANT_SLOTS; ++i) c.constants[i] = constants;
  return 1;
}

// An empty resource is replaced by the fallback without a call to the backend. For the inputs that
// Dispatch requires the fallback is 0, but it is not reached, since missing ones have been refused
// by then.
uint32_t Register(OstrelFsr3Interface* b, const OstrelFsr3Resource& resource, uint32_t fallback, uint32_t* out) {
  if (!resource.native) return *out = fallback, OSTREL_FSR3_OK;
  return b->RegisterResource(b, &resource, out);
}

// Rounds up so that a partial block at the edge still gets a group: 1706 pixels in groups of 8
// give 1713 / 8 = 214, where plain division would give 213 and leave two columns out.
uint32_t Groups(uint32_t size, uint32_t group) { return (size + group - 1) / group; }

}  // namespace

// The product of sinc(x) and sinc(x / 2), symmetric around 0. For 0.5 that is 0.637 * 0.900, about
// 0.573.
float OstrelFsr3_Lanczos2(float x) {
  x = std::fabs(x);
  if (x >= 2.0f) return 0.0f;
  // At 0 both quotients would be 0 / 0, so values this close to the peak get its limit.
  if (x < 1e-5f) return 1.0f;
  const float a = kPi * x, b = kPi * x * 0.5f;
  return (std::sin(a) / a) * (std::sin(b) / b);
}

// Checks its arguments before it calls the backend, and undoes resources and pipelines when making
// either fails. The context is overwritten early, so a live one must be destroyed first, and desc
// must not point into the context itself.
uint32_t OstrelFsr3Context_Create(OstrelFsr3Context* context, const OstrelFsr3ContextDesc* desc) {
  if (!context || !desc) return OSTREL_FSR3_INVALID_POINTER;
  *context = OstrelFsr3Context{};
  const OstrelFsr3Interface& b = desc->backend;
  if (!b.scratch || !b.CreateBackendContext || !b.GetCapabilities || !b.CreateResource || !b.CreatePipeline ||
      !b.DestroyResource || !b.DestroyPipeline || !b.RegisterResource || !b.UnregisterResources || !b.StageConstants ||
      !b.ScheduleJob || !b.ExecuteJobs)
    return OSTREL_FSR3_INVALID_POINTER;
  if (!desc->max_render_width || !desc->max_render_height || !desc->max_upscale_width || !desc->max_upscale_height)
    return OSTREL_FSR3_INVALID_ARGUMENT;
  context->desc = *desc;
  OstrelFsr3Interface* backend = Backend(context);
  uint32_t effect = 0;
  OstrelFsr3Capabilities caps = {};
  uint32_t result = backend->CreateBackendContext(backend, &effect);
  if (result == OSTREL_FSR3_OK) result = backend->GetCapabilities(backend, &caps);
  if (result != OSTREL_FSR3_OK) return result;
  // Our passes take motion at render size and always reconstruct with the
  // Lanczos LUT; the colour and depth conventions come from the flags.
  uint32_t permutation = OSTREL_FSR3_PERM_LANCZOS | OSTREL_FSR3_PERM_LOW_RES_MOTION;
  if (desc->flags & OSTREL_FSR3_CONTEXT_HDR) permutation |= OSTREL_FSR3_PERM_HDR_INPUT;
  if (desc->flags & OSTREL_FSR3_CONTEXT_DEPTH_INVERTED) permutation |= OSTREL_FSR3_PERM_INVERTED_DEPTH;
  if (caps.fp16_supported) permutation |= OSTREL_FSR3_PERM_ALLOW_FP16;
  result = CreateResources(context);
  if (result == OSTREL_FSR3_OK) result = CreatePipelines(context, permutation);
  if (result != OSTREL_FSR3_OK) {
    DestroyAll(context);
    return result;
  }
  // Set last, so a context whose creation failed is refused by Dispatch and ignored by Destroy.
  context->created = 1;
  return OSTREL_FSR3_OK;
}

uint32_t OstrelFsr3Context_Destroy(OstrelFsr3Context* context) {
  if (!context) return OSTREL_FSR3_INVALID_POINTER;
  if (!context->created) return OSTREL_FSR3_OK;
  DestroyAll(context);
  context->created = 0;
  return OSTREL_FSR3_OK;
}

// Every job is built before the first is queued, so a binding without a resource leaves no part of
// the upscale in the queue. Once registration has begun, each way out passes through
// UnregisterResources.
uint32_t OstrelFsr3Context_Dispatch(OstrelFsr3Context* context, const OstrelFsr3DispatchDesc* d) {
  if (!context || !d) return OSTREL_FSR3_INVALID_POINTER;
  if (!context->created) return OSTREL_FSR3_INVALID_ARGUMENT;
  if (!d->command_buffer || !d->color.native || !d->depth.native || !d->motion_vectors.native || !d->output.native ||
      !d->dilated_depth.native || !d->dilated_motion_vectors.native ||
      !d->reconstructed_previous_nearest_depth.native) {
    Message(context, OSTREL_FSR3_MESSAGE_ERROR, L"missing command buffer or required resource");
    return OSTREL_FSR3_INVALID_POINTER;
  }
  if (!d->render_width || !d->render_height || !d->upscale_width || !d->upscale_height ||
      d->render_width > context->desc.max_render_width || d->render_height > context->desc.max_render_height ||
      d->upscale_width > context->desc.max_upscale_width || d->upscale_height > context->desc.max_upscale_height) {
    Message(context, OSTREL_FSR3_MESSAGE_ERROR, L"dispatch size outside the context's sizes");
    return OSTREL_FSR3_INVALID_ARGUMENT;
  }
  // Written as a negated comparison so that a NaN distance is refused too.
  if (!(d->camera_far > 0)) {
    Message(context, OSTREL_FSR3_MESSAGE_ERROR, L"camera distance must be above 0");
    return OSTREL_FSR3_INVALID_ARGUMENT;
  }
  OstrelFsr3Interface* backend = Backend(context);
  const uint32_t* r = context->resources;
  Bindings b = {};
  // Even frames read A and write B, odd frames the reverse, so each dispatch reads what the last
  // successful one wrote.
  const uint32_t parity = context->frame & 1u;
  b.history_read = r[parity ? kHistoryB : kHistoryA];
  b.history_write = r[parity ? kHistoryA : kHistoryB];
  uint32_t result = OSTREL_FSR3_OK;
  const struct {
    const OstrelFsr3Resource* resource;
    uint32_t fallback;
    uint32_t* out;
  } registrations[] = {
      {&d->color, 0, &b.color},
      {&d->depth, 0, &b.depth},
      {&d->motion_vectors, 0, &b.motion},
      {&d->exposure, r[kExposure], &b.exposure},
      {&d->reactive, r[kReactive], &b.reactive},
      {&d->transparency_composition, r[kTransparency], &b.transparency},
      {&d->dilated_depth, 0, &b.dilated_depth},
      {&d->dilated_motion_vectors, 0, &b.dilated_motion},
      {&d->reconstructed_previous_nearest_depth, 0, &b.reconstructed},
      {&d->output, 0, &b.output},
  };
  for (const auto& reg : registrations)
    if (result == OSTREL_FSR3_OK) result = Register(backend, *reg.resource, reg.fallback, reg.out);
  // Some resources may already be registered when a later one fails, so the registrations are
  // dropped before leaving.
  if (result != OSTREL_FSR3_OK) {
    backend->UnregisterResources(backend);
    return result;
  }

  // Constants: see fsr3_common.glsl. The camera near of an infinite
  // reverse-Z projection is passed as its far value, as the kit does.
  float block[16] = {};
  block[0] = (float)d->render_width, block[1] = (float)d->render_height;
  block[2] = (float)d->upscale_width, block[3] = (float)d->upscale_height;
  block[4] = d->jitter_offset[0], block[5] = d->jitter_offset[1];
  // Turns stored motion into fractions of the render size: a scale of 960 pixels at a width of
  // 1920 becomes 0.5. The size checks above rule out a division by 0.
  block[6] = d->motion_vector_scale[0] / (float)d->render_width;
  block[7] = d->motion_vector_scale[1] / (float)d->render_height;
  // Zero, negative and NaN values all fall back to 1.
  block[8] = d->pre_exposure > 0 ? d->pre_exposure : 1.0f;
  block[9] = d->reset ? 1.0f : 0.0f;
  block[10] = d->sharpness;
  block[11] = d->camera_far;
  block[12] = d->frame_time_delta;
  block[13] = (d->flags & OSTREL_FSR3_DISPATCH_DRAW_DEBUG_VIEW) ? 1.0f : 0.0f;
  block[14] = d->view_space_to_meters;
  uint32_t rcas[8] = {};
  const float sharpness = d->sharpness < 0 ? 0.0f : d->sharpness > 1 ? 1.0f : d->sharpness;
  // Copies the float's bits into the integer block, so a sharpness of 1 is stored as 0x3F800000
  // and not as the integer 1.
  std::memcpy(&rcas[0], &sharpness, 4);
  rcas[4] = d->upscale_width, rcas[5] = d->upscale_height;
  OstrelFsr3ConstantBuffer upscaler_cb = {}, rcas_cb = {};
  result = backend->StageConstants(backend, block, sizeof block, &upscaler_cb);
  if (result == OSTREL_FSR3_OK) result = backend->StageConstants(backend, rcas, sizeof rcas, &rcas_cb);

  // The jobs: first-use clears of both histories, the clear of the
  // reconstructed depth (which the backend skips while it is known clear),
  // then the passes.
  OstrelFsr3Job jobs[8];
  int32_t count = 0;
  const uint32_t rw = Groups(d->render_width, 8), rh = Groups(d->render_height, 8);
  const uint32_t dw = Groups(d->upscale_width, 8), dh = Groups(d->upscale_height, 8);
  // The flag is set only at the end of a successful dispatch, so after a failed first attempt the
  // clears are queued again.
  if (!context->histories_cleared) {
    const uint32_t histories[2] = {r[kHistoryA], r[kHistoryB]};
    for (uint32_t h : histories) {
      jobs[count] = OstrelFsr3Job{};
      jobs[count].type = OSTREL_FSR3_JOB_CLEAR;
      jobs[count++].clear.target = h;
    }
  }
  jobs[count] = OstrelFsr3Job{};
  jobs[count].type = OSTREL_FSR3_JOB_CLEAR;
  jobs[count++].clear.target = b.reconstructed;
  const int32_t sharpen = d->enable_sharpening != 0;
  // With sharpening, pass 7 takes the place of pass 6, and pass 8 follows to read the history just
  // written. Without it the list ends after accumulation.
  const PassSlot order[4] = {kPrepareInputs, kReactivity, sharpen ? kAccumulateSharpen : kAccumulate, kSharpen};
  const int32_t pass_count = sharpen ? 4 : 3;
  int32_t filled = result == OSTREL_FSR3_OK;
  for (int32_t i = 0; i < pass_count && filled; ++i) {
    const PassSlot slot = order[i];
    // The first two passes cover render pixels and the others output pixels. Going from 960 x 540
    // to 1920 x 1080 takes 120 x 68 groups for the former and 240 x 135 for the latter.
    const int32_t render_sized = slot == kPrepareInputs || slot == kReactivity;
    filled = FillJob(context, b, context->pipelines[slot], slot == kSharpen ? rcas_cb : upscaler_cb,
                     render_sized ? rw : dw, render_sized ? rh : dh, &jobs[count++]);
  }
  if (filled && (d->flags & OSTREL_FSR3_DISPATCH_DRAW_DEBUG_VIEW))
    filled = FillJob(context, b, context->pipelines[kDebugView], upscaler_cb, dw, dh, &jobs[count++]);
  if (result == OSTREL_FSR3_OK && !filled) result = OSTREL_FSR3_INVALID_ARGUMENT;
  for (int32_t i = 0; i < count && result == OSTREL_FSR3_OK; ++i) result = backend->ScheduleJob(backend, &jobs[i]);
  // Whatever was queued is executed (the queue must not outlive the
  // dispatch); a failure to queue still fails the dispatch.
  const uint32_t executed = backend->ExecuteJobs(backend, d->command_buffer);
  if (result == OSTREL_FSR3_OK) result = executed;
  backend->UnregisterResources(backend);
  if (result != OSTREL_FSR3_OK) return result;
  // State moves on only after success, so a dispatch that follows a failed one uses the same
  // history roles. When the counter wraps to 0 the roles still alternate, because the last value
  // before it is odd.
  context->histories_cleared = 1;
  ++context->frame;
  return OSTREL_FSR3_OK;
}
