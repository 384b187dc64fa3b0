/*
 * Wraps an FSR 3 upscaler context, its backend and the textures they share behind one object.
 * Creation walks the shader profiles until one yields a complete context, first in direct-history
 * form if the output format allows it, and then makes the shared resources. Each dispatch chooses
 * an output, validates the inputs, fills in the context's description and runs it. The outcome is
 * kept in a few validity flags, and the accessors consult them so that a failed dispatch does not
 * hand out its images. Messages go both to the log and into the object.
 */
#include "ostrel/scene/temporal_upscaler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"

namespace {

const OstrelTextureFormat kFormatR32F = 12;  // R32 float

// Textures may be larger than the dispatch: resources are made for the maximum size and a frame
// may use a part of them.
bool Covers(const OstrelTexture* t, int32_t width, int32_t height) { return t->width >= width && t->height >= height; }

// All the requested bits must be present; sharing just one of them is not enough.
bool Has(const OstrelTexture* t, uint32_t usage) { return (t->usage & usage) == usage; }

}  // namespace

// The history can stand in for the output in a plain upscale alone. Sharpening and the debug view
// need the caller's texture. A null dispatch reports direct as 0 and yields a null output, which
// CheckDispatch then turns into an error, so Dispatch needs no test of its own.
OstrelTexture* OstrelTemporalUpscaler_ChooseOutput(int32_t uses_direct_history, const OstrelTemporalDispatch* dispatch,
                                                   OstrelTexture* history_alias, int32_t* direct) {
  int32_t use_alias = dispatch && uses_direct_history && !dispatch->sharpening && !dispatch->debug_view;
  if (direct) *direct = use_alias;
  if (!dispatch) return nullptr;
  return use_alias ? history_alias : dispatch->output;
}

// Returns the first fault as a constant string, or null when the dispatch may go ahead. The order
// matters: the null tests come first because the later ones read through those pointers, and sizes
// are proved positive before they are cast to unsigned for the comparison with the limits. The two
// masks are optional and are checked when given.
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
  // Dispatch relies on this test: past it, choosing the retained texture cannot give a null
  // target.
  if (d->use_retained_motion && !has_retained_motion) return "retained FSR motion was not enabled for this context";
  // Written so that NaN fails as well.
  if (!(d->frame_time_ms > 0) || !(d->pre_exposure > 0) || !(d->near_plane > 0) || !(d->vertical_fov > 0))
    return "invalid FSR timing, exposure, or camera values";
  return nullptr;
}

namespace {

const char kCategory[] = "fsr3";
// The two depth flags belong with the camera planes set in Dispatch, where near is the largest
// float and far is the real near plane. Change one and the other must follow.
const uint32_t kContextFlags = OSTREL_FSR3_CONTEXT_HDR | OSTREL_FSR3_CONTEXT_DEPTH_INVERTED |
                               OSTREL_FSR3_CONTEXT_DEPTH_INFINITE;  // 25

void SetError(OstrelTemporalUpscaler* u, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text longer than the buffer is cut off. The message is stored inside the object, so callers must
// use this before freeing it, and text built elsewhere is passed through "%s" so that a percent
// sign in it is not read as a format.
void SetError(OstrelTemporalUpscaler* u, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(u->last_error, sizeof u->last_error, format, args);
  va_end(args);
  Ostrel_LogError(kCategory, "%s", u->last_error);
}

// The context's messages are wide; they are logged as at most 511 bytes,
// anything outside ASCII as '?'.
void OnMessage(int32_t type, const wchar_t* message) {
  char text[512];
  size_t i = 0;
  // Stopping at i + 1 keeps the last byte for the terminator. A null message is logged as empty
  // text.
  for (; message && message[i] && i + 1 < sizeof text; ++i)
    text[i] = (message[i] > 0 && message[i] < 128) ? (char)message[i] : '?';
  text[i] = 0;
  if (type == OSTREL_FSR3_MESSAGE_ERROR) Ostrel_LogError(kCategory, "%s", text);
  else Ostrel_LogWarn(kCategory, "%s", text);
}

// Entries are joined with "; ", with no separator before the first. A full buffer is left alone
// and an entry that does not fit is cut, so the earliest failures are the ones kept.
void AppendReason(char (&reasons)[512], const char* entry) {
  const size_t used = std::strlen(reasons);
  if (used > 510) return;
  std::snprintf(reasons + used, sizeof reasons - used, "%s%s", used ? "; " : "", entry);
}

// One walk over the four profiles; 1 once a context is created.
int32_t TryProfiles(OstrelTemporalUpscaler* u, int32_t direct, char (&reasons)[512], uint32_t* status) {
  // The first profile that completes wins, so profile order is preference order. The caller passes
  // the same reasons and status to both walks, and failures of the direct-history walk stay in the
  // text when the ordinary walk succeeds.
  for (int32_t profile = 0; profile < OstrelFsr3Backend_ProfileCount(); ++profile) {
    OstrelFsr3Backend* backend = OstrelFsr3Backend_Create(profile, direct);
    // A profile without a backend is passed over with no count and no reason. If that happens to
    // all of them, the reasons stay empty and Create reports that there is no shader profile.
    if (!backend) continue;
    ++u->creation_attempts;
    OstrelFsr3ContextDesc cd = {};
    cd.flags = kContextFlags | (u->desc.debug_messages ? OSTREL_FSR3_CONTEXT_DEBUG_CHECKING : 0u);
    cd.message = u->desc.debug_messages ? OnMessage : nullptr;
    cd.max_render_width = u->desc.max_render_width, cd.max_render_height = u->desc.max_render_height;
    cd.max_upscale_width = u->desc.display_width, cd.max_upscale_height = u->desc.display_height;
    OstrelFsr3Backend_GetInterface(&cd.backend, backend);
    uint32_t result = OstrelFsr3Context_Create(&u->context, &cd);
    if (result == OSTREL_FSR3_OK) {
      // A created context is not yet enough: the backend must also finish its own setup. If it
      // does not, the context is destroyed and the case is handled as a backend error, like a
      // failed creation.
      if (OstrelFsr3Backend_FinishInitialization(backend)) {
        u->backend = backend;
        u->context_created = 1;
        // Hands the failures so far to the backend that won, which is where GetProfileInfo later
        // reads the fallback reason.
        OstrelFsr3Backend_AppendFallbackReason(backend, reasons);
        return 1;
      }
      OstrelFsr3Context_Destroy(&u->context);
      result = OSTREL_FSR3_BACKEND_API_ERROR;
    }
    *status = result;
    char entry[256];
    // Built before the backend is destroyed, since the profile name and the failed pipeline are
    // asked of it.
    std::snprintf(entry, sizeof entry, "%s%s failed at %s (0x%08x)", OstrelFsr3Backend_ProfileName(backend),
                  direct ? " direct-history" : "", OstrelFsr3Backend_LastFailedPipeline(backend), result);
    AppendReason(reasons, entry);
    Ostrel_LogWarn(kCategory, "%s; trying the next complete profile", entry);
    OstrelFsr3Backend_Destroy(backend);
    // Wipes what the failed attempt left, so the next profile starts with an empty context.
    u->context = OstrelFsr3Context{};
  }
  return 0;
}

// Sized for the largest render size, so a dispatch at a smaller one fits without a new texture.
OstrelTexture* SharedTexture(const OstrelTemporalUpscalerDesc& d, OstrelTextureFormat format, const char* name) {
  OstrelTextureDesc td = {};
  td.width = (int32_t)d.max_render_width, td.height = (int32_t)d.max_render_height;
  td.mip_count = 1, td.format = format;
  td.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_READ | OSTREL_TEXTURE_USAGE_COMPUTE_WRITE |
             OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE;
  return g_sceneGpu->create_texture(&td, name);
}

// The shared textures and the zero-filled reconstructed-depth buffer.
int32_t CreateShared(OstrelTemporalUpscaler* u) {
  // Needs the backend, so it runs after a profile has been chosen. On failure it leaves what it
  // made in the object, and Create passes that to DestroyParts.
  const OstrelTemporalUpscalerDesc& d = u->desc;
  u->dilated_depth = SharedTexture(d, 12, "FSR3 shared dilated depth");                 // R32F
  u->scratch_motion = SharedTexture(d, 14, "FSR3 scratch dilated motion vectors");      // RG16F
  if (d.retained_motion) u->retained_motion = SharedTexture(d, 14, "FSR3 retained dilated motion vectors");
  u->current_motion = u->scratch_motion;
  // Four bytes for each render pixel: 1920 by 1080 takes 8,294,400. The product is formed in 64
  // bits because the buffer size is a 32-bit field; 32768 by 32768 needs 4,294,967,296 bytes, one
  // more than fits, and is refused below.
  const uint64_t bytes = (uint64_t)d.max_render_width * d.max_render_height * 4;
  if (!u->dilated_depth || !u->scratch_motion || (d.retained_motion && !u->retained_motion) || bytes > 0xFFFFFFFFull)
    return 0;
  OstrelBufferDesc bd = {(uint32_t)bytes,
                         OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ | OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE, 0};
  u->reconstructed_depth = g_sceneGpu->create_buffer(&bd, "FSR3 shared reconstructed depth");
  if (!u->reconstructed_depth) return 0;
  void* zeros = std::calloc(1, (size_t)bytes);
  OstrelCommandBuffer* cb = zeros ? g_sceneGpu->acquire_command_buffer() : nullptr;
  int32_t ok = cb && g_sceneGpu->upload_buffer(cb, u->reconstructed_depth, 0, zeros, (uint32_t)bytes);
  // The submit stands on the left of the && so that an acquired command buffer is submitted even
  // when the upload failed; ok stays true only if both worked.
  if (cb) ok = g_sceneGpu->submit_command_buffer(cb) && ok;
  std::free(zeros);
  if (!ok) return 0;
  // Reached after the zeros have been submitted, so the backend is not told the buffer is
  // initialized when the upload failed.
  OstrelFsr3Backend_SetReconstructedDepthInitialized(u->backend, u->reconstructed_depth);
  return 1;
}

// Accepts a half-built object: the context has its own flag and the resources are tested one by
// one. The context goes first because it was created on the backend's interface, and the backend
// goes last. The object itself is left for the caller to free.
void DestroyParts(OstrelTemporalUpscaler* u) {
  if (u->context_created) OstrelFsr3Context_Destroy(&u->context);
  u->context_created = 0;
  if (u->dilated_depth) g_sceneGpu->destroy_texture(u->dilated_depth);
  if (u->scratch_motion) g_sceneGpu->destroy_texture(u->scratch_motion);
  if (u->retained_motion) g_sceneGpu->destroy_texture(u->retained_motion);
  if (u->reconstructed_depth) g_sceneGpu->destroy_buffer(u->reconstructed_depth);
  OstrelFsr3Backend_Destroy(u->backend);
}

}  // namespace

OstrelTemporalUpscaler* OstrelTemporalUpscaler_Create(const OstrelTemporalUpscalerDesc* desc) {
  if (!desc || !desc->max_render_width || !desc->max_render_height || !desc->display_width || !desc->display_height)
    return nullptr;
  // Zeroed memory gives null handles and cleared flags, which DestroyParts depends on when
  // creation stops halfway.
  OstrelTemporalUpscaler* u = (OstrelTemporalUpscaler*)std::calloc(1, sizeof(OstrelTemporalUpscaler));
  if (!u) return nullptr;
  u->desc = *desc;
  char reasons[512] = {};
  uint32_t status = OSTREL_FSR3_BACKEND_API_ERROR;  // when no backend could be made at all
  int32_t created = 0;
  // The direct-history form is tried for RGBA16F output alone. Any other format, or a failure of
  // every direct profile, leads to the ordinary walk.
  if (desc->output_format == OSTREL_TEXTURE_RGBA16F) created = TryProfiles(u, 1, reasons, &status);
  if (!created) created = TryProfiles(u, 0, reasons, &status);
  if (!created) {
    // The object is freed right after this and the caller gets null, so the log is where the
    // message survives.
    if (reasons[0]) SetError(u, "ffxFsr3UpscalerContextCreate failed (0x%08x): %s", status, reasons);
    else SetError(u, "no shader profile");
    std::free(u);
    return nullptr;
  }
  if (!CreateShared(u)) {
    SetError(u, "could not allocate FSR shared resources");
    DestroyParts(u);
    std::free(u);
    return nullptr;
  }
  return u;
}

void OstrelTemporalUpscaler_Destroy(OstrelTemporalUpscaler* upscaler) {
  if (!upscaler) return;
  DestroyParts(upscaler);
  std::free(upscaler);
}

int32_t OstrelTemporalUpscaler_Dispatch(OstrelTemporalUpscaler* u, const OstrelTemporalDispatch* d) {
  if (!u) return 0;
  // Cleared before anything can fail, so after an early return the accessors give null and not the
  // previous frame's images.
  u->last_dispatch_succeeded = 0;
  u->borrowed_output = nullptr;
  int32_t direct = 0;
  OstrelTexture* output =
      OstrelTemporalUpscaler_ChooseOutput(OstrelFsr3Backend_UsesDirectHistory(u->backend), d,
                                          OstrelFsr3Backend_OutputAlias(u->backend), &direct);
  const char* fault = OstrelTemporalUpscaler_CheckDispatch(&u->desc, d, output, u->retained_motion != nullptr);
  if (fault) {
    SetError(u, "%s", fault);
    return 0;
  }
  // A reset makes earlier retained motion stale. This comes after the checks, so a rejected
  // dispatch leaves the flag as it was, and a successful retained run sets it again below.
  if (d->reset) u->retained_motion_valid = 0;
  OstrelFsr3Backend_BeginDispatch(u->backend);
  const int32_t retained = d->use_retained_motion != 0;
  // Retained runs write to a texture of their own, so a later scratch run does not overwrite the
  // motion kept from them.
  OstrelTexture* motion = retained ? u->retained_motion : u->scratch_motion;
  OstrelFsr3DispatchDesc fd = {};
  fd.command_buffer = d->command_buffer;
  fd.color = OstrelFsr3Backend_TextureResource(d->color, L"Ostrel FSR input color", OSTREL_FSR3_STATE_READ);
  fd.depth = OstrelFsr3Backend_TextureResource(d->depth, L"Ostrel FSR input depth", OSTREL_FSR3_STATE_READ);
  fd.motion_vectors =
      OstrelFsr3Backend_TextureResource(d->motion_vectors, L"Ostrel FSR motion vectors", OSTREL_FSR3_STATE_READ);
  fd.exposure = OstrelFsr3Backend_TextureResource(d->exposure, L"Ostrel FSR exposure", OSTREL_FSR3_STATE_READ);
  fd.reactive = OstrelFsr3Backend_TextureResource(d->reactive_mask, L"Ostrel FSR reactive mask", OSTREL_FSR3_STATE_READ);
  fd.transparency_composition = OstrelFsr3Backend_TextureResource(d->transparency_mask, L"Ostrel FSR transparency mask",
                                                                  OSTREL_FSR3_STATE_READ);
  fd.dilated_depth =
      OstrelFsr3Backend_TextureResource(u->dilated_depth, L"Ostrel FSR dilated depth", OSTREL_FSR3_STATE_UAV);
  fd.dilated_motion_vectors = OstrelFsr3Backend_TextureResource(
      motion, retained ? L"Ostrel FSR retained dilated motion vectors" : L"Ostrel FSR scratch dilated motion vectors",
      OSTREL_FSR3_STATE_UAV);
  fd.reconstructed_previous_nearest_depth = OstrelFsr3Backend_BufferResource(
      u->reconstructed_depth, 4, L"Ostrel FSR reconstructed depth", OSTREL_FSR3_STATE_UAV);
  fd.output = OstrelFsr3Backend_TextureResource(output, L"Ostrel FSR output", OSTREL_FSR3_STATE_UAV);
  fd.jitter_offset[0] = d->jitter_x, fd.jitter_offset[1] = d->jitter_y;
  fd.motion_vector_scale[0] = d->motion_scale_x, fd.motion_vector_scale[1] = d->motion_scale_y;
  fd.render_width = (uint32_t)d->render_width, fd.render_height = (uint32_t)d->render_height;
  fd.upscale_width = (uint32_t)d->output_width, fd.upscale_height = (uint32_t)d->output_height;
  fd.enable_sharpening = d->sharpening;
  // Clamped to 0 to 1: 1.4 is passed as 1 and -0.2 as 0.
  fd.sharpness = d->sharpness < 0 ? 0.0f : d->sharpness > 1 ? 1.0f : d->sharpness;
  fd.frame_time_delta = d->frame_time_ms;
  fd.pre_exposure = d->pre_exposure;
  fd.reset = d->reset;
  fd.camera_near = 3.4028235e38f;  // inverted infinite depth: near is the largest float, far the near plane
  fd.camera_far = d->near_plane;
  fd.camera_fov_vertical = d->vertical_fov;
  fd.view_space_to_meters = d->view_to_meters;
  fd.flags = d->debug_view ? OSTREL_FSR3_DISPATCH_DRAW_DEBUG_VIEW : 0u;
  const uint32_t status = OstrelFsr3Context_Dispatch(&u->context, &fd);
  // Success takes two answers: the context accepted the dispatch, and the backend really executed
  // the jobs queued for it. An OK status alone does not show the second.
  if (status != OSTREL_FSR3_OK || !OstrelFsr3Backend_LastExecutionSucceeded(u->backend)) {
    // A failed retained run may have written part of its target, so the contents no longer count.
    // A failed scratch run did not touch that texture and leaves its flag alone.
    if (retained) u->retained_motion_valid = 0;
    if (status != OSTREL_FSR3_OK) SetError(u, "ffxFsr3UpscalerContextDispatch failed (0x%08x)", status);
    else SetError(u, "FSR backend did not execute the queued GPU jobs");
    return 0;
  }
  u->last_error[0] = 0;
  if (direct) {
    // In direct form the result is the history target itself. Without it the caller would have no
    // image, so this counts as a failure even though the GPU work ran, and the success flag stays
    // 0.
    u->borrowed_output = OstrelFsr3Backend_BorrowedOutputTarget(u->backend);
    if (!u->borrowed_output) {
      SetError(u, "FSR direct-history accumulate did not expose its output target");
      return 0;
    }
  }
  u->last_dispatch_succeeded = 1;
  // Points the motion accessor at whichever texture this dispatch wrote.
  u->current_motion = motion;
  if (retained) u->retained_motion_valid = 1;
  return 1;
}

OstrelTexture* OstrelTemporalUpscaler_DilatedDepth(const OstrelTemporalUpscaler* u) {
  return u && u->last_dispatch_succeeded ? u->dilated_depth : nullptr;
}

OstrelTexture* OstrelTemporalUpscaler_DilatedMotionVectors(const OstrelTemporalUpscaler* u) {
  return u && u->last_dispatch_succeeded ? u->current_motion : nullptr;
}

// Null after a successful ordinary dispatch too, which tells the caller that the result is in its
// own output texture.
OstrelRenderTarget* OstrelTemporalUpscaler_OutputTarget(const OstrelTemporalUpscaler* u) {
  return u && u->last_dispatch_succeeded ? u->borrowed_output : nullptr;
}

// Follows its own flag and not the last dispatch, so retained motion outlives later scratch runs
// and rejected dispatches until a reset, a failed retained run or an explicit invalidation.
OstrelTexture* OstrelTemporalUpscaler_RetainedDilatedMotionVectors(const OstrelTemporalUpscaler* u) {
  return u && u->retained_motion_valid ? u->retained_motion : nullptr;
}

void OstrelTemporalUpscaler_InvalidateRetainedMotionVectors(OstrelTemporalUpscaler* u) {
  if (u) u->retained_motion_valid = 0;
}

int32_t OstrelTemporalUpscaler_UsesDirectHistory(const OstrelTemporalUpscaler* u) {
  return u ? OstrelFsr3Backend_UsesDirectHistory(u->backend) : 0;
}

const char* OstrelTemporalUpscaler_LastError(const OstrelTemporalUpscaler* u) {
  // The text lives inside the object: the next error or successful dispatch changes it, and it
  // ends with the object.
  return u ? u->last_error : "invalid temporal upscaler";
}

int32_t OstrelTemporalUpscaler_GetProfileInfo(const OstrelTemporalUpscaler* u, OstrelTemporalProfileInfo* out) {
  if (!u || !out || !u->backend) return 0;
  *out = {};
  out->manifest_schema = OstrelFsr3Backend_ManifestSchema();
  out->manifest_hash = OstrelFsr3Backend_ManifestHash();
  out->profile_name = OstrelFsr3Backend_ProfileName(u->backend);
  out->driver_name = Ostrel_RenderDriverName();
  out->fallback_reason = OstrelFsr3Backend_FallbackReason(u->backend);
  out->atomic_layout = OstrelFsr3Backend_AtomicLayout(u->backend);
  // Counts backends tried over both walks: four direct failures followed by success on the first
  // ordinary profile give 5.
  out->creation_attempts = u->creation_attempts;
  out->uses_fp16 = OstrelFsr3Backend_UsesFp16(u->backend);
  out->uses_wave_spd = OstrelFsr3Backend_UsesWaveSpd(u->backend);
  out->uses_lanczos_lut = OstrelFsr3Backend_UsesLanczosLut(u->backend);
  out->uses_direct_history = OstrelFsr3Backend_UsesDirectHistory(u->backend);
  return 1;
}
