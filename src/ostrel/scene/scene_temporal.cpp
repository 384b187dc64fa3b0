/*
 * Turns the scene's render-size image into an output-size one through the temporal upscaler, and
 * keeps track of whether the result belongs to the upscaler or to the scene. Ensure builds the
 * resources and must succeed before a temporal frame is dispatched. Dispatch fills in the frame's
 * inputs, runs the upscaler and repoints the scene's frame output at the result.
 * EnsureMutableOutput then has to run before a pass draws into that image. All of them share the
 * scene's temporal state, whose borrowed flag says which owner the frame output has.
 */
#include "ostrel/scene/scene_temporal.h"

#include <cmath>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/temporal_upscaler.h"

static const char kCategory[] = "ostrel.scene";

enum : int32_t { kFormatR32F = 12, kFormatRG16F = 14, kFormatNormal = 15 };

// The upscaled image's home when the upscaler does not lend its history:
// output size, the scene's colour format, written by the upscaler's compute
// passes. Made once; a failure is remembered so it is not retried every frame.
static int EnsureExternalOutput(OstrelScene* scene) {
  OstrelSceneTemporalState& t = scene->fsr;
  if (t.output) return 1;
  if (t.output_failed) return 0;
  OstrelRenderTargetDesc desc = {scene->max_width, scene->max_height, scene->color_format, 1,
                                 OSTREL_TEXTURE_USAGE_COMPUTE_WRITE, "scene.fsr_output"};
  t.output = g_sceneGpu->create_render_target(&desc);
  if (t.output) return 1;
  t.output_failed = 1;
  Ostrel_LogError(kCategory, "failed to allocate the FSR external output target");
  return 0;
}

// The external output counts as required only when the upscaler cannot lend its history; otherwise
// it may still be null here and is made later, on first need.
static int Available(const OstrelScene* scene) {
  const OstrelSceneTemporalState& t = scene->fsr;
  return t.upscaler && t.depth && scene->post.velocity && t.camera_fill && t.copy && t.copy_sampler &&
         (OstrelTemporalUpscaler_UsesDirectHistory(t.upscaler) || t.output);
}

int OstrelSceneTemporal_Ensure(OstrelScene* scene) {
  if (!scene || scene->active_mode == 0) return 0;
  OstrelSceneTemporalState& t = scene->fsr;
  // The flag is set before the work, so one failed attempt is not repeated every frame: later
  // calls go straight to the check at the end. The sizes and the colour format are therefore read
  // on the first call alone, and a change to them takes effect after a Release.
  if (!t.attempted) {
    t.attempted = 1;
    OstrelTemporalUpscalerDesc desc = {(uint32_t)scene->render_width,
                                       (uint32_t)scene->render_height,
                                       (uint32_t)scene->max_width,
                                       (uint32_t)scene->max_height,
                                       scene->color_format,
                                       scene->post_settings.direct_upscaler_motion != 0,
                                       1};
    t.upscaler = OstrelTemporalUpscaler_Create(&desc);
    OstrelRenderTargetDesc depth = {scene->render_width, scene->render_height, kFormatR32F, 1,
                                    OSTREL_TEXTURE_USAGE_COMPUTE_READ, "scene.fsr_depth"};
    t.depth = g_sceneGpu->create_render_target(&depth);
    // The result is ignored here because the availability check below sees a missing output. An
    // upscaler that lends its history skips this, which saves an output-size target until
    // sharpening, the debug view or a later draw asks for one.
    if (t.upscaler && !OstrelTemporalUpscaler_UsesDirectHistory(t.upscaler)) EnsureExternalOutput(scene);
    OstrelScenePost_EnsureVelocity(scene);
    OstrelScenePost_QuadShader(scene);
    t.camera_fill_frag = OstrelSceneInternal_CompileShader("scene_mb_camera_fill.frag", 1, 0, 1, 0);
    t.copy_frag = OstrelSceneInternal_CompileShader("scene_temporal_copy.frag", 1, 1, 0, 0);
    // The camera fill draws in the temporal prepass (normal, velocity and
    // upscaler depth): only the velocity's red and green are written.
    const OstrelScenePostTarget prepass[3] = {{kFormatNormal, 0}, {kFormatRG16F, 0x3}, {kFormatR32F, 0}};
    t.camera_fill = OstrelScenePost_FullscreenPipeline(scene, t.camera_fill_frag, prepass, 3, 1, 1);
    const OstrelScenePostTarget copy = {scene->color_format, 0xF};
    t.copy = OstrelScenePost_FullscreenPipeline(scene, t.copy_frag, &copy, 1, 1, 0);
    OstrelSamplerDesc sampler;
    std::memset(&sampler, 0, sizeof sampler);
    sampler.min_filter = sampler.mag_filter = sampler.mip_mode = 1;
    t.copy_sampler = g_sceneGpu->create_sampler(&sampler);
  }
  if (Available(scene)) return 1;
  Ostrel_LogError(kCategory, "FSR 3.1.4 %s initialization failed", OstrelTemporal_ModeName(scene->active_mode));
  return 0;
}

void OstrelSceneTemporal_Release(OstrelScene* scene) {
  if (!scene) return;
  OstrelSceneTemporalState& t = scene->fsr;
  // Must come before the destroy calls: the frame output may point at the external target or at
  // history owned by the upscaler, and both go away below. The scene falls back to its own colour
  // target.
  if (scene->frame_output && (t.output_borrowed || scene->frame_output == t.output)) scene->frame_output = scene->color;
  g_sceneGpu->destroy_graphics_pipeline(t.camera_fill);
  g_sceneGpu->destroy_graphics_pipeline(t.copy);
  g_sceneGpu->destroy_shader(t.camera_fill_frag);
  g_sceneGpu->destroy_shader(t.copy_frag);
  g_sceneGpu->destroy_sampler(t.copy_sampler);
  g_sceneGpu->destroy_render_target(t.depth);
  g_sceneGpu->destroy_render_target(t.output);
  OstrelTemporalUpscaler_Destroy(t.upscaler);
  // Clears the attempted and output_failed flags together with the handles, so the next Ensure
  // starts from nothing.
  std::memset(&t, 0, sizeof t);
}

int OstrelSceneTemporal_Dispatch(OstrelScene* scene, OstrelCommandBuffer* cb, int32_t use_retained_motion) {
  if (!scene || !cb || !scene->frame_temporal) return 0;
  OstrelSceneTemporalState& t = scene->fsr;
  const OstrelSceneTemporal& settings = scene->temporal;
  // This has to match the test in OstrelTemporalUpscaler_ChooseOutput. If it were true while the
  // upscaler chose the caller's output, that output could still be null and the dispatch would be
  // rejected.
  const int direct = OstrelTemporalUpscaler_UsesDirectHistory(t.upscaler) && settings.sharpness <= 0 &&
                     !settings.debug_view;
  if (!direct && !EnsureExternalOutput(scene)) return 0;

  OstrelTemporalDispatch d;
  std::memset(&d, 0, sizeof d);
  d.command_buffer = cb;
  // The input is whatever the frame output is at this moment. Success replaces that pointer
  // further down, so a second call in the same frame would take the upscaled image as its input.
  d.color = scene->frame_output;
  d.depth = t.depth;
  d.motion_vectors = scene->post.velocity;
  d.output = t.output;  // in direct-history form the upscaler lends its own
  d.render_width = scene->render_width, d.render_height = scene->render_height;
  d.output_width = scene->max_width, d.output_height = scene->max_height;
  d.jitter_x = scene->jitter[0], d.jitter_y = scene->jitter[1];
  // The scale turns stored velocity, a fraction of the viewport, into render pixels with the sign
  // reversed. With a viewport 1280 wide, a stored 0.01 becomes -12.8 pixels.
  d.motion_scale_x = (float)-scene->render_viewport[2];
  d.motion_scale_y = (float)-scene->render_viewport[3];
  d.frame_time_ms = settings.frame_time_ms > 0 ? settings.frame_time_ms : 16.666667f;
  d.pre_exposure = 1.0f;
  d.near_plane = scene->view.near_plane > 0 ? scene->view.near_plane : 0.001f;
  // The view holds half the vertical angle and the upscaler wants the whole: a half angle of 0.5
  // radians is passed as 1.0.
  d.vertical_fov = 2.0f * scene->view.half_angle_y;
  d.view_to_meters = scene->view_to_metres;
  d.sharpness = settings.sharpness;
  d.sharpening = settings.sharpness > 0;
  // The scene's own reset (a new mode, a new scene, a post-mode change)
  // discards the history as the caller's does: until this first dispatch
  // the history holds nothing of this configuration.
  d.reset = settings.reset || scene->history_reset;
  d.debug_view = settings.debug_view;
  d.use_retained_motion = use_retained_motion;
  if (!OstrelTemporalUpscaler_Dispatch(t.upscaler, &d)) {
    Ostrel_LogError(kCategory, "FSR dispatch failed: %s", OstrelTemporalUpscaler_LastError(t.upscaler));
    return 0;
  }
  // Non-null just after a successful direct-history dispatch. The flag set with it records that
  // the image is the upscaler's history, which the next frame reads again.
  OstrelRenderTarget* borrowed = OstrelTemporalUpscaler_OutputTarget(t.upscaler);
  if (borrowed) {
    scene->frame_output = borrowed;
    t.output_borrowed = 1;
  } else if (t.output) {
    scene->frame_output = t.output;
    t.output_borrowed = 0;
  } else {
    return 0;
  }
  return 1;
}

int OstrelSceneTemporal_EnsureMutableOutput(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb || !scene->frame_output) return 0;
  OstrelSceneTemporalState& t = scene->fsr;
  // An output that is not borrowed can be drawn into as it is. The flag is cleared after the copy,
  // so further calls in the frame return here and copy nothing.
  if (!t.output_borrowed) return 1;
  if (!EnsureExternalOutput(scene) || !t.copy || !t.copy_sampler) return 0;
  // The borrowed image is read as a texture and drawn into the external output. The frame output
  // switches over after the copy succeeds, so on failure it still names the borrowed image.
  OstrelTexture* source = scene->frame_output;
  if (!OstrelScenePost_Fullscreen(cb, t.copy, t.output, &source, &t.copy_sampler, 1, nullptr, 0,
                                  "Materialize FSR internal history"))
    return 0;
  scene->frame_output = t.output;
  t.output_borrowed = 0;
  return 1;
}

int OstrelScene_GetTemporalProfileInfo(const OstrelScene* scene, OstrelTemporalProfileInfo* out) {
  return scene && OstrelTemporalUpscaler_GetProfileInfo(scene->fsr.upscaler, out);
}
