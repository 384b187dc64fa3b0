/*
 * Runs the full-screen effects of a frame: ambient occlusion combined with the sun's shadow at
 * half size, a debug view of it, and motion blur. An effect has an ensure step, which creates its
 * resources on the first call after a release, and run steps, which record passes into the
 * caller's command buffer through a shared quad-drawing helper. Motion blur reduces velocity to
 * tile maxima, spreads these to neighboring tiles and then reconstructs the image. The temporal
 * stage may prepare the tiles early; flags in the post state tell the resolve what is already done
 * and have to be cleared between frames.
 */
#include "ostrel/scene/scene_post.h"

#include <cmath>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_shadow.h"
#include "ostrel/scene/scene_temporal.h"
#include "ostrel/scene/temporal_upscaler.h"

static const char kCategory[] = "ostrel.scene";

enum : int32_t {
  kFormatRG8 = 9,
  kFormatRG16F = 14,
  kFormatNormal = 15,  // RG16 snorm
  kFormatRG32F = 16,
};

// CreateNoise uploads these sixteen pairs as they stand into a 4 by 4 two-channel float texture,
// so the order here is the texel order.
static const float kNoise[OSTREL_SCENE_NOISE_TEXELS][2] = {
    {0.5436872f, 0.2641988f},   {-0.2349620f, -0.1593982f}, {-0.0708334f, -0.6495254f}, {-0.8668172f, -0.2342906f},
    {-0.2817774f, -0.2114017f}, {-0.8834803f, 0.5151830f},  {0.6653340f, -0.6473281f},  {-0.1292459f, -0.8156072f},
    {0.6808374f, -0.1344340f},  {-0.8831141f, -0.4327830f}, {0.8789636f, -0.9870601f},  {0.0148015f, 0.0230415f},
    {0.1992553f, 0.7476119f},   {-0.6700339f, -0.7230750f}, {0.7904599f, 0.7205114f},   {-0.4193549f, 0.0918303f},
};

// A flat view of the pairs: entry i has its components at 2 * i and 2 * i + 1.
const float* OstrelScenePost_Noise(void) { return &kNoise[0][0]; }

// Half the render size, rounded up so that an odd last column or row is still covered: 1920 by
// 1081 gives 960 by 541.
void OstrelScenePost_VisibilitySize(int32_t render_width, int32_t render_height, int32_t* width, int32_t* height) {
  *width = (render_width + 1) / 2;
  *height = (render_height + 1) / 2;
}

// Scales a 32-pixel tile at 2160 lines to the output height, rounding up: 1080 gives 16 and 1440
// gives 22. A positive height gives at least 1, which the tile-count divisions in EnsureMb rely
// on. The product is taken in 64 bits so that it cannot overflow.
int32_t OstrelScenePost_TileSize(int32_t output_height) {
  return (int32_t)(((int64_t)32 * output_height + 2159) / 2160);
}

// An intensity of zero turns the effect off whatever the quality, which saves its passes.
int OstrelScenePost_SsaoWanted(const OstrelScenePost* post) { return post->quality >= 1 && post->intensity > 0; }
int OstrelScenePost_MbWanted(const OstrelScenePost* post) { return post->motion_blur_quality >= 1; }

void OstrelScenePost_ClearTemporalMotion(OstrelScene* scene) {
  if (!scene) return;
  // Without this, the resolve would take tiles made from an earlier frame's motion as current.
  scene->post.tilemax_done = scene->post.neighbormax_done = scene->post.direct_motion_in_use = 0;
}

void OstrelScene_SetPost(OstrelScene* scene, const OstrelScenePost* post) {
  if (!scene) return;
  // Read before the settings are overwritten, as the comparison below needs the old value. A null
  // `post` zeroes the settings, which turns both ambient occlusion and motion blur off through
  // their quality values.
  int32_t previous = scene->post_settings.direct_upscaler_motion;
  if (post)
    scene->post_settings = *post;
  else
    std::memset(&scene->post_settings, 0, sizeof scene->post_settings);
  if (scene->post_settings.direct_upscaler_motion != previous) {
    // The motion source changed: the post resources are rebuilt for it and
    // the temporal history starts over; the upscaler keeps a retained set
    // of motion only when the motion blur reads it, so it is remade too.
    OstrelSceneTemporal_Release(scene);
    OstrelScenePost_Release(scene);
    scene->history_reset = 1;
  }
}

// ---- shared pieces ----

// The quad shader and both samplers; true when all three exist.
static int EnsureCommon(OstrelScene* scene) {
  OstrelScenePostState& p = scene->post;
  OstrelScenePost_QuadShader(scene);
  OstrelSamplerDesc desc;
  // The zeroed description makes the nearest sampler; the same description with its filters raised
  // to 1 then makes the linear one.
  std::memset(&desc, 0, sizeof desc);
  if (!p.nearest) p.nearest = g_sceneGpu->create_sampler(&desc);
  desc.min_filter = desc.mag_filter = desc.mip_mode = 1;
  if (!p.linear) p.linear = g_sceneGpu->create_sampler(&desc);
  return p.quad_vert && p.nearest && p.linear;
}

// Compiled on demand and shared by the full-screen pipelines. It has no tried flag, so a failed
// compile is attempted again on the next call.
OstrelShader* OstrelScenePost_QuadShader(OstrelScene* scene) {
  OstrelScenePostState& p = scene->post;
  if (!p.quad_vert) p.quad_vert = OstrelSceneInternal_CompileShader("scene_fullscreen_quad.vert", 0, 0, 0, 0);
  return p.quad_vert;
}

using TargetSpec = OstrelScenePostTarget;

OstrelGraphicsPipeline* OstrelScenePost_FullscreenPipeline(OstrelScene* scene, OstrelShader* frag,
                                                          const OstrelScenePostTarget* targets, uint32_t count,
                                                          int32_t samples, int depth) {
  // The quad shader is not compiled here, so the caller must have asked for it first. The limit of
  // three matches the local color array.
  if (!scene->post.quad_vert || !frag || count > 3) return nullptr;
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  // No vertex buffer is described or bound for the quad, so the vertex shader has to produce its
  // four corners by itself.
  desc.vertex_shader = scene->post.quad_vert;
  desc.fragment_shader = frag;
  desc.primitive = 3;
  OstrelColorTargetDesc color[3];
  std::memset(color, 0, sizeof color);
  for (uint32_t i = 0; i < count; ++i) {
    color[i].format = targets[i].format;
    OstrelSceneInternal_BlendOpaque(&color[i].blend);
    // Set after the blend helper so that the caller's mask is the one that stands: 0x3 writes red
    // and green, 0 leaves the target untouched.
    color[i].blend.write_mask = targets[i].write_mask;
  }
  desc.color_targets = color;
  desc.color_target_count = count;
  desc.sample_count = samples;
  // Declares the depth attachment's format alone. Depth test and write stay off from the memset,
  // so the pipeline fits a pass with depth without using it.
  if (depth) desc.depth_format = OSTREL_TEXTURE_D32F;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

static OstrelGraphicsPipeline* FullscreenPipeline(OstrelScene* scene, OstrelShader* frag, const TargetSpec* targets,
                                                  uint32_t count, int32_t samples, int depth) {
  return OstrelScenePost_FullscreenPipeline(scene, frag, targets, count, samples, depth);
}

static OstrelGraphicsPipeline* SingleTarget(OstrelScene* scene, OstrelShader* frag, OstrelTextureFormat format,
                                            uint8_t write_mask) {
  const TargetSpec target = {format, write_mask};
  return FullscreenPipeline(scene, frag, &target, 1, 1, 0);
}

// Begins a full-screen pass and binds what OstrelScenePost_Fullscreen binds,
// leaving the pass open for more bindings; null on a failure.
static OstrelRenderPass* BeginFullscreen(OstrelCommandBuffer* cb, OstrelGraphicsPipeline* pipeline,
                                         OstrelRenderTarget* target, OstrelTexture* const* textures,
                                         OstrelSampler* const* samplers, uint32_t count, const void* uniform_data,
                                         uint32_t uniform_size, const char* name) {
  // An effect whose pipeline or target could not be created ends here, so callers may pass a null
  // one and get a plain failure back.
  if (!cb || !pipeline || !target) return nullptr;
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = target;
  // The quad covers the whole target, so its old content need not be loaded.
  desc.discard_color = 1;
  desc.viewport_width = desc.scissor_width = target->width;
  desc.viewport_height = desc.scissor_height = target->height;
  OstrelRenderPass* pass = g_sceneGpu->begin_render_pass(&desc, name);
  if (!pass) return nullptr;
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  for (uint32_t j = 0; j < count; ++j) g_sceneGpu->bind_texture_sampler(pass, 1, j, textures[j], samplers[j]);
  if (uniform_size) g_sceneGpu->bind_uniform_data(pass, 1, 0, uniform_data, uniform_size);
  return pass;
}

// Must follow a successful BeginFullscreen exactly once, since it also ends the pass.
static int FinishFullscreen(OstrelRenderPass* pass) {
  g_sceneGpu->draw(pass, 4, 0);
  g_sceneGpu->end_render_pass(pass);
  return 1;
}

int OstrelScenePost_Fullscreen(OstrelCommandBuffer* cb, OstrelGraphicsPipeline* pipeline, OstrelRenderTarget* target,
                               OstrelTexture* const* textures, OstrelSampler* const* samplers, uint32_t count,
                               const void* uniform_data, uint32_t uniform_size, const char* name) {
  OstrelRenderPass* pass =
      BeginFullscreen(cb, pipeline, target, textures, samplers, count, uniform_data, uniform_size, name);
  return pass ? FinishFullscreen(pass) : 0;
}

// ---- ambient occlusion ----

int OstrelScenePost_EnsureSsao(OstrelScene* scene) {
  if (!scene) return 0;
  OstrelScenePostState& p = scene->post;
  if (!p.ssao_tried) {
    // Set first: a failed creation is not tried again until a release.
    p.ssao_tried = 1;
    if (!EnsureCommon(scene)) return 0;
    p.ssao_frag = OstrelSceneInternal_CompileShader("scene_ssao.frag", 1, 4, 2, 0);
    p.blur_frag = OstrelSceneInternal_CompileShader("scene_ssao_blur.frag", 1, 2, 1, 0);
    p.blur_lq_frag = OstrelSceneInternal_CompileShader("scene_ssao_blur_lq.frag", 1, 2, 1, 0);
    p.ssao = SingleTarget(scene, p.ssao_frag, kFormatRG8, 0xF);
    p.blur = SingleTarget(scene, p.blur_frag, kFormatRG8, 0xF);
    p.blur_lq = SingleTarget(scene, p.blur_lq_frag, kFormatRG8, 0xF);
    // Sizes are taken when the targets are created, so a new render size takes effect here only
    // after a release.
    OstrelScenePost_VisibilitySize(scene->render_width, scene->render_height, &p.visibility_width,
                                   &p.visibility_height);
    p.visibility = OstrelSceneInternal_CreateColorRt(p.visibility_width, p.visibility_height, kFormatRG8,
                                                     "scene.visibility");
    p.visibility_blur = OstrelSceneInternal_CreateColorRt(p.visibility_width, p.visibility_height, kFormatRG8,
                                                          "scene.visibility_blur");
    if (!p.ssao || !p.visibility || !p.visibility_blur) {
      Ostrel_LogError(kCategory, "SSAO initialization failed");
      return 0;
    }
    return 1;
  }
  // Later calls do no work and report whether the first attempt left the evaluation pipeline and
  // both targets in place.
  return p.ssao && p.visibility && p.visibility_blur;
}

void OstrelScenePost_FillSsaoBlock(const OstrelScene* scene, OstrelSceneSsaoBlock* b) {
  const OstrelScenePost& post = scene->post_settings;
  const OstrelSceneView& view = scene->view;
  std::memset(b, 0, sizeof *b);
  b->tan_half_x = std::tan(view.half_angle_x);
  b->tan_half_y = std::tan(view.half_angle_y);
  // Keeps the near plane positive when the view has none set.
  b->near_plane = view.near_plane > 0 ? view.near_plane : 0.001f;
  b->offset_x = view.offset_x;
  b->offset_y = view.offset_y;
  const int32_t* v = scene->render_viewport;
  if (v[2] > 0 && v[3] > 0) {
    // Turns the jitter from pixels into the view's -1 to 1 range, which is 2 wide: half a pixel in
    // a 1000-pixel viewport shifts by 0.001. The vertical sign is flipped. Without the check
    // above, an empty viewport would divide by zero.
    b->offset_x += 2 * scene->jitter[0] / (float)v[2];
    b->offset_y -= 2 * scene->jitter[1] / (float)v[3];
  }
  b->radius_view = post.radius_view;
  b->bias_view = post.bias_view;
  b->one = 1.0f;
  b->low_quality = post.quality == 1 ? 1.0f : 0.0f;
  b->min_screen_frac = post.min_screen_frac;
  b->max_screen_frac = post.max_screen_frac;
  b->sample_jitter = post.sample_jitter;
  float r[9];
  OstrelSceneInternal_QuatToMat3(view.rotation, r);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) b->rotation[row][c] = r[row * 3 + c];
}

// Evaluates into `visibility`, blurs horizontally into `visibility_blur` and blurs vertically
// back, so the result ends in `visibility`. Two textures are needed because a pass cannot sample
// the target it is drawing to. EnsureSsao must have succeeded; nothing is created here.
int OstrelScenePost_RunSsao(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb) return 0;
  OstrelScenePostState& p = scene->post;
  OstrelTexture* depth = g_sceneGpu->depth_target_texture(scene->depth);
  if (!p.ssao || !p.visibility || !p.visibility_blur || !depth || !scene->normal) return 0;
  OstrelSceneSsaoBlock block;
  OstrelScenePost_FillSsaoBlock(scene, &block);
  OstrelTexture* inputs[2] = {depth, scene->normal};
  OstrelSampler* nearest[2] = {p.nearest, p.nearest};
  OstrelRenderPass* pass = BeginFullscreen(cb, p.ssao, p.visibility, inputs, nearest, 2, &block, sizeof block,
                                           "AO and directional shadow evaluate");
  if (!pass) return 0;
  // The reason this pass is begun and finished by hand: the shadow inputs have to be bound while
  // it is open and before its draw.
  OstrelSceneDirectionalShadow_BindScreen(scene, pass);
  FinishFullscreen(pass);

  const int low = scene->post_settings.quality == 1;
  OstrelGraphicsPipeline* blur = low ? p.blur_lq : p.blur;
  const float w = (float)p.visibility_width, h = (float)p.visibility_height;
  // The step is one texel along the blur axis. The pair after it is a texel's size on a plane at
  // distance 1, which is 2 * tan wide: a tangent of 0.5 over 1000 texels gives 0.001.
  OstrelSceneSsaoBlurBlock axis = {{1.0f / w, 0}, block.near_plane, 0, {2 * block.tan_half_x / w, 2 * block.tan_half_y / h},
                                   {0, 0}};
  OstrelTexture* horizontal[2] = {p.visibility, depth};
  if (!OstrelScenePost_Fullscreen(cb, blur, p.visibility_blur, horizontal, nearest, 2, &axis, sizeof axis,
                                  low ? "SSAO low blur horizontal" : "SSAO blur horizontal"))
    return 0;
  // Turns the same block to the vertical axis; its other values hold for both passes.
  axis.step[0] = 0, axis.step[1] = 1.0f / h;
  OstrelTexture* vertical[2] = {p.visibility_blur, depth};
  return OstrelScenePost_Fullscreen(cb, blur, p.visibility, vertical, nearest, 2, &axis, sizeof axis,
                                    low ? "SSAO low blur vertical" : "SSAO blur vertical");
}

int OstrelScenePost_DebugVisualizeSsao(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb) return 0;
  OstrelScenePostState& p = scene->post;
  // The view is a user setting, so it never fails the frame (a failure here
  // would fail every frame and nothing would ever be presented). It draws
  // the visibility texture (ambient occlusion as grey; the shadow is left out
  // of the evaluation while this view is on) and, when its shader cannot be
  // had, draws nothing and lets the frame stand.
  if (!p.ssao_debug_tried) {
    p.ssao_debug_tried = 1;
    p.ssao_debug_frag = OstrelSceneInternal_CompileShader("scene_ssao_debug.frag", 1, 1, 0, 0);
    p.ssao_debug = SingleTarget(scene, p.ssao_debug_frag, scene->color_format, 0xF);
    if (!p.ssao_debug) Ostrel_LogWarn(kCategory, "SSAO visualization unavailable; drawing the frame without it");
  }
  if (!p.ssao_debug || !p.visibility || !scene->frame_output) return 1;
  OstrelTexture* texture = p.visibility;
  // Linear filtering, because the half-size texture is stretched over the output.
  return OstrelScenePost_Fullscreen(cb, p.ssao_debug, scene->frame_output, &texture, &p.linear, 1, nullptr, 0,
                                    "SSAO visualization");
}

// ---- motion blur ----

static OstrelTexture* CreateNoise(void) {
  // Creates the texture and fills it through a command buffer of its own, submitted at once, so
  // the noise does not depend on the frame's commands. The caller gets a filled texture or null.
  OstrelTextureDesc desc = {4, 4, 1, kFormatRG32F, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 0};
  OstrelTexture* texture = g_sceneGpu->create_texture(&desc, "scene.ssao_noise");
  if (!texture) {
    g_sceneGpu->request_fatal_renderer_error("SSAO noise texture creation");
    return nullptr;
  }
  OstrelTextureUpload upload;
  std::memset(&upload, 0, sizeof upload);
  upload.texture = texture;
  upload.width = upload.height = 4;
  upload.encoded = kNoise;
  upload.encoded_size = sizeof kNoise;
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  int uploaded = cb && g_sceneGpu->upload_texture_batch(cb, &upload, 1);
  // A buffer that was acquired but could not take the upload is cancelled, so it is not left open.
  // One that reached the submit call is not cancelled afterwards.
  if (cb && !uploaded) g_sceneGpu->cancel_command_buffer(cb);
  if (!uploaded || !g_sceneGpu->submit_command_buffer(cb)) {
    g_sceneGpu->destroy_texture(texture);
    g_sceneGpu->request_fatal_renderer_error("SSAO noise texture upload");
    return nullptr;
  }
  return texture;
}

// Says whether what the current settings need exists. Quality 1 needs the reconstruction, velocity
// and output; a temporal mode adds its velocity and view pipelines; quality 2 adds the tile
// resources. EnsureMb creates the tile resources at either quality, so raising it from 1 to 2
// passes without a rebuild.
static int MbUsable(const OstrelScene* scene) {
  const OstrelScenePostState& p = scene->post;
  const int temporal = scene->active_mode != 0;
  if (!p.reconstruct || !p.velocity || !p.motion_blur) return 0;
  if (temporal && (!p.temporal_velocity || !p.temporal_view)) return 0;
  if (scene->post_settings.motion_blur_quality == 2)
    return p.tilemax && p.neighbor && p.tile && p.neighbor_target && (!temporal || (p.temporal_tilemax && p.fsr_tilemax));
  return 1;
}

static OstrelComputePipeline* TileMaxPipeline(const char* file, uint32_t samplers, uint32_t readonly_textures,
                                              uint32_t readwrite_textures) {
  OstrelComputePipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.file_name = file;
  desc.sampler_count = samplers;
  desc.readonly_storage_texture_count = readonly_textures;
  desc.readwrite_storage_texture_count = readwrite_textures;
  desc.uniform_buffer_count = 1;
  // The thread counts must agree with the group size in the compute shaders. The passes dispatch
  // one group a tile, so 64 threads share the work of one tile.
  desc.thread_count_x = desc.thread_count_y = 8, desc.thread_count_z = 1;
  return g_sceneGpu->create_compute_pipeline(&desc);
}

// "scene.mb_temporal_velocity": output size, written by a full-screen pass
// or by the temporal TileMax's compute pass.
static OstrelRenderTarget* EnsureTemporalVelocity(OstrelScene* scene) {
  OstrelScenePostState& p = scene->post;
  // Made on demand, because with direct upscaler motion EnsureMb leaves it out, and it is then
  // needed only if the upscaler has no retained motion or its tiles fail.
  if (!p.temporal_velocity_target) {
    OstrelRenderTargetDesc desc = {scene->max_width, scene->max_height, kFormatRG16F, 1,
                                   OSTREL_TEXTURE_USAGE_COMPUTE_WRITE, "scene.mb_temporal_velocity"};
    p.temporal_velocity_target = g_sceneGpu->create_render_target(&desc);
  }
  return p.temporal_velocity_target;
}

OstrelRenderTarget* OstrelScenePost_EnsureVelocity(OstrelScene* scene) {
  OstrelScenePostState& p = scene->post;
  // Usage is fixed at creation, so a target made without compute reads has to be replaced. Its
  // content is lost, so this belongs before the frame's velocity is drawn.
  if (p.velocity && !(p.velocity->usage & OSTREL_TEXTURE_USAGE_COMPUTE_READ)) {
    g_sceneGpu->destroy_render_target(p.velocity);
    p.velocity = nullptr;
  }
  // The temporal stage may have made it already; making it again here would
  // lose that one.
  if (!p.velocity) {
    OstrelRenderTargetDesc velocity = {scene->render_width, scene->render_height, kFormatRG16F, 1,
                                       OSTREL_TEXTURE_USAGE_COMPUTE_READ, "scene.velocity"};
    p.velocity = g_sceneGpu->create_render_target(&velocity);
  }
  return p.velocity;
}

int OstrelScenePost_EnsureMb(OstrelScene* scene) {
  if (!scene) return 0;
  OstrelScenePostState& p = scene->post;
  // Creation is tried once per release. Later calls check again against the current settings, so
  // the answer can change with the quality.
  if (p.mb_tried) return MbUsable(scene);
  p.mb_tried = 1;
  // The result is not tested here: without the quad shader the full-screen pipelines come out
  // null, and MbUsable reports that at the end.
  EnsureCommon(scene);
  p.camera_fill_frag = OstrelSceneInternal_CompileShader("scene_mb_camera_fill.frag", 1, 0, 1, 0);
  p.velocity_view_frag = OstrelSceneInternal_CompileShader("scene_mb_velocity_viz.frag", 1, 1, 1, 0);
  p.reconstruct_frag = OstrelSceneInternal_CompileShader("scene_mb_reconstruct.frag", 1, 4, 1, 0);
  p.neighbor_frag = OstrelSceneInternal_CompileShader("scene_mb_neighbormax.frag", 1, 1, 1, 0);
  // The camera fill draws in the velocity prepass: the normals untouched,
  // the velocity's red and green written, depth attached but unused.
  const TargetSpec prepass[2] = {{kFormatNormal, 0}, {kFormatRG16F, 0x3}};
  p.camera_fill = FullscreenPipeline(scene, p.camera_fill_frag, prepass, 2, 1, 1);
  const TargetSpec color = {scene->color_format, 0xF};
  // Built with the scene's sample count and a depth format so that it fits a pass over the scene's
  // own color and depth.
  p.velocity_view = FullscreenPipeline(scene, p.velocity_view_frag, &color, 1, scene->sample_count, 1);
  p.reconstruct = SingleTarget(scene, p.reconstruct_frag, scene->color_format, 0xF);
  p.neighbor = SingleTarget(scene, p.neighbor_frag, kFormatRG16F, 0x3);
  p.tilemax = TileMaxPipeline("scene_mb_tilemax.comp", 1, 0, 1);
  const int temporal = scene->active_mode != 0;
  if (temporal) {
    p.temporal_velocity_frag = OstrelSceneInternal_CompileShader("scene_mb_temporal_velocity.frag", 1, 2, 1, 0);
    p.temporal_velocity = SingleTarget(scene, p.temporal_velocity_frag, kFormatRG16F, 0x3);
    // The velocity view over the upscaled image: one sample, no depth.
    p.temporal_view = SingleTarget(scene, p.velocity_view_frag, scene->color_format, 0xF);
    p.temporal_tilemax = TileMaxPipeline("scene_mb_temporal_tilemax.comp", 2, 0, 2);
    p.fsr_tilemax = TileMaxPipeline("scene_mb_fsr_tilemax.comp", 0, 1, 1);
  }
  p.noise = CreateNoise();

  const int32_t ow = scene->max_width, oh = scene->max_height;
  OstrelScenePost_EnsureVelocity(scene);
  if (temporal && !scene->post_settings.direct_upscaler_motion) EnsureTemporalVelocity(scene);
  p.motion_blur = OstrelSceneInternal_CreateColorRt(ow, oh, scene->color_format, "scene.motion_blur");
  p.tile_size = OstrelScenePost_TileSize(oh);
  // Rounded up so that a partial tile at the right or bottom edge counts: 2560 by 1440 with
  // 22-pixel tiles gives 117 by 66.
  p.tiles_x = (ow + p.tile_size - 1) / p.tile_size;
  p.tiles_y = (oh + p.tile_size - 1) / p.tile_size;
  OstrelRenderTargetDesc tile = {p.tiles_x, p.tiles_y, kFormatRG16F, 1, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE,
                                 "scene.mb_tile"};
  p.tile = g_sceneGpu->create_render_target(&tile);
  p.neighbor_target = OstrelSceneInternal_CreateColorRt(p.tiles_x, p.tiles_y, kFormatRG16F, "scene.mb_neighbor");
  if (!MbUsable(scene)) {
    Ostrel_LogError(kCategory, "motion-blur initialization failed");
    return 0;
  }
  return 1;
}

// A compute pass writing the tile texture.
static OstrelComputePass* BeginTilePass(OstrelScene* scene, OstrelCommandBuffer* cb, const char* name) {
  OstrelStorageTextureBinding write = {scene->post.tile, 0, 0, 0};
  OstrelComputePassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  // Points at a local, so the description has to be used before this function returns.
  desc.storage_textures = &write;
  desc.storage_texture_count = 1;
  return g_sceneGpu->begin_compute_pass(&desc, name);
}

// TileMax from the velocity texture: one workgroup a tile.
static int TileMax(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* velocity) {
  OstrelScenePostState& p = scene->post;
  OstrelComputePass* pass = BeginTilePass(scene, cb, "Motion blur TileMax");
  if (!pass) return 0;
  g_sceneGpu->bind_compute_pipeline(pass, p.tilemax);
  g_sceneGpu->bind_compute_texture_sampler(pass, 0, velocity, p.nearest);
  const int32_t block[4] = {scene->max_width, scene->max_height, p.tile_size, 0};
  g_sceneGpu->bind_compute_uniform_data(pass, 0, block, sizeof block);
  g_sceneGpu->dispatch_compute(pass, (uint32_t)p.tiles_x, (uint32_t)p.tiles_y, 1);
  g_sceneGpu->end_compute_pass(pass);
  return 1;
}

// TileMax from the upscaler's retained motion (render size) over the
// output's tiles.
static int FsrTileMax(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* motion) {
  OstrelScenePostState& p = scene->post;
  if (!p.fsr_tilemax || !p.tile || !motion) return 0;
  OstrelComputePass* pass = BeginTilePass(scene, cb, "Motion blur direct FSR TileMax");
  if (!pass) return 0;
  g_sceneGpu->bind_compute_pipeline(pass, p.fsr_tilemax);
  // Read as a storage texture without a sampler, to match the zero samplers and one read-only
  // texture that EnsureMb declares for this pipeline.
  g_sceneGpu->bind_compute_storage_texture(pass, 0, motion);
  // Both sizes are passed because tiles are counted in output pixels while the motion is at render
  // size. With 1280 rendered for 2560 output, a 22-pixel tile spans 11 motion texels.
  const OstrelSceneMbFsrTileBlock block = {scene->render_width, scene->render_height, scene->max_width,
                                           scene->max_height, p.tile_size, {0, 0, 0}};
  g_sceneGpu->bind_compute_uniform_data(pass, 0, &block, sizeof block);
  g_sceneGpu->dispatch_compute(pass, (uint32_t)p.tiles_x, (uint32_t)p.tiles_y, 1);
  g_sceneGpu->end_compute_pass(pass);
  return 1;
}

// Chooses this frame's motion source for the blur. Retained upscaler motion is used directly if
// the settings ask for it and it exists; otherwise an output-size velocity is rebuilt from the
// dilated depth and motion. At quality 2 the tile maxima are made here as well. It returns 0
// without an upscaler or a valid render size.
int OstrelScenePost_MbPrepareTemporalMotion(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb || !scene->fsr.upscaler || scene->render_width <= 0 || scene->render_height <= 0) return 0;
  OstrelScenePostState& p = scene->post;
  OstrelTemporalUpscaler* upscaler = scene->fsr.upscaler;
  OstrelScenePost_ClearTemporalMotion(scene);
  const int tiled = scene->post_settings.motion_blur_quality == 2;
  OstrelTexture* retained = OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler);
  if (scene->post_settings.direct_upscaler_motion && retained) {
    p.direct_motion_in_use = 1;
    if (!tiled) return 1;
    // Sets the flag and returns 1 in one statement, so the resolve does not build the tiles again.
    if (FsrTileMax(scene, cb, retained)) return p.tilemax_done = 1;
    // No tiles from the retained motion: the blur takes the rebuilt velocity.
    p.direct_motion_in_use = 0;
  }
  OstrelTexture* depth = OstrelTemporalUpscaler_DilatedDepth(upscaler);
  OstrelTexture* motion = OstrelTemporalUpscaler_DilatedMotionVectors(upscaler);
  OstrelRenderTarget* velocity = EnsureTemporalVelocity(scene);
  if (!depth || !motion || !velocity) return 0;
  const float inv_w = 1.0f / (float)scene->render_width, inv_h = 1.0f / (float)scene->render_height;
  // Tells the shaders that render and output pixels match one to one.
  const int32_t same = scene->render_width == scene->max_width && scene->render_height == scene->max_height;
  OstrelTexture* inputs[2] = {depth, motion};
  OstrelSampler* nearest[2] = {p.nearest, p.nearest};
  if (!tiled) {
    const OstrelSceneMbTemporalVelocityBlock block = {inv_w, inv_h, same ? 1.0f : 0.0f, 0};
    return OstrelScenePost_Fullscreen(cb, p.temporal_velocity, velocity, inputs, nearest, 2, &block, sizeof block,
                                      "Motion blur reconstruct temporal velocity");
  }
  if (!p.temporal_tilemax || !p.tile) return 0;
  // One pass writes both outputs, so velocity is not read back in a second pass just to find the
  // tile maxima. The order here is the order of the shader's two writable textures.
  OstrelStorageTextureBinding writes[2] = {{velocity, 0, 0, 0}, {p.tile, 0, 0, 0}};
  OstrelComputePassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.storage_textures = writes;
  desc.storage_texture_count = 2;
  OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, "Motion blur reconstruct velocity + TileMax");
  if (!pass) return 0;
  g_sceneGpu->bind_compute_pipeline(pass, p.temporal_tilemax);
  for (uint32_t j = 0; j < 2; ++j) g_sceneGpu->bind_compute_texture_sampler(pass, j, inputs[j], p.nearest);
  const OstrelSceneMbTemporalTileBlock block = {inv_w, inv_h, scene->max_width, scene->max_height, same,
                                                p.tile_size, {0, 0}};
  g_sceneGpu->bind_compute_uniform_data(pass, 0, &block, sizeof block);
  g_sceneGpu->dispatch_compute(pass, (uint32_t)p.tiles_x, (uint32_t)p.tiles_y, 1);
  g_sceneGpu->end_compute_pass(pass);
  p.tilemax_done = 1;
  return 1;
}

int OstrelScenePost_MbVisualizeTemporal(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* velocity,
                                        int32_t render_resolution) {
  if (!scene || !cb || !velocity) return 0;
  OstrelScenePostState& p = scene->post;
  if (!scene->frame_output || !p.temporal_view) return 0;
  // One flag picks the size and the filter together: render-size motion is shown with nearest
  // sampling, output-size velocity with linear.
  const int flag = render_resolution != 0;
  const OstrelSceneMbVisualizeBlock block = {20.0f, flag, flag ? scene->render_width : scene->max_width,
                                             flag ? scene->render_height : scene->max_height};
  OstrelSampler* sampler = flag ? p.nearest : p.linear;
  return OstrelScenePost_Fullscreen(cb, p.temporal_view, scene->frame_output, &velocity, &sampler, 1, &block,
                                    sizeof block, "Motion blur temporal velocity visualization");
}

// Writes the blurred image to `motion_blur` and leaves `color` as it was, so the caller has to
// carry on from that target. `direct` says that `velocity` is the upscaler's retained motion
// rather than an output-size texture.
int OstrelScenePost_MbResolve(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* color,
                              OstrelTexture* velocity, int32_t direct) {
  if (!scene || !cb || !color || !velocity || scene->max_width <= 0 || scene->max_height <= 0) return 0;
  OstrelScenePostState& p = scene->post;
  const OstrelScenePost& post = scene->post_settings;
  const int tiled = post.motion_blur_quality == 2;
  const float s = (float)scene->max_height / 2160.0f;
  // The shader declares four samplers, so without tiles the velocity itself fills the third slot.
  OstrelTexture* third = velocity;
  if (tiled && p.neighbor && p.tile && p.neighbor_target) {
    // Skips tiles the temporal stage has made. Otherwise the source decides: retained motion goes
    // through the upscaler variant, output-size velocity through the plain one.
    if (!p.tilemax_done && !(direct ? FsrTileMax(scene, cb, velocity) : p.tilemax && TileMax(scene, cb, velocity)))
      return 0;
    if (!p.neighbormax_done) {
      // Starts with the size of one tile as a fraction of the tile texture, the step from a tile
      // to its neighbor.
      const float block[8] = {1.0f / (float)p.tiles_x, 1.0f / (float)p.tiles_y, (float)scene->max_width,
                              (float)scene->max_height, 0, 0, 0, 0};
      OstrelTexture* tile = p.tile;
      if (!OstrelScenePost_Fullscreen(cb, p.neighbor, p.neighbor_target, &tile, &p.nearest, 1, block, sizeof block,
                                      "Motion blur NeighborMax"))
        return 0;
    }
    third = p.neighbor_target;
  }
  OstrelSceneMbReconstructBlock block;
  std::memset(&block, 0, sizeof block);
  block.shutter_scale = post.shutter_scale;
  // Radii scale with the output height, where s is 1 at 2160 lines. At 1080, s is 0.5: the tiled
  // blur gets a tile radius of 24, since 16 is below the floor, and a maximum of 48. The simple
  // blur gets 8 and 16.
  block.tile_radius = tiled ? std::fmax(32 * s, 24.0f) : 16 * s;
  block.max_radius = tiled ? 96 * s : 32 * s;
  block.simple = tiled ? 0 : 1;
  block.output_width = (float)scene->max_width;
  block.output_height = (float)scene->max_height;
  // Taken from the texture itself, because retained motion is at render size and may be smaller
  // than the output.
  block.velocity_width = velocity->width;
  block.velocity_height = velocity->height;
  block.direct = direct ? 1 : 0;
  block.direct_simple = !tiled && direct ? 1 : 0;
  OstrelTexture* textures[4] = {color, velocity, third, p.noise};
  // Nearest for the noise, as filtering would average neighboring texels and flatten it.
  OstrelSampler* samplers[4] = {p.linear, p.linear, p.linear, p.nearest};
  return OstrelScenePost_Fullscreen(cb, p.reconstruct, p.motion_blur, textures, samplers, 4, &block, sizeof block,
                                    "Motion blur reconstruct");
}

// Frees both effects at once, including a velocity target that the temporal stage made through
// EnsureVelocity. Other holders of these resources must fetch them again afterwards.
void OstrelScenePost_Release(OstrelScene* scene) {
  if (!scene) return;
  OstrelScenePostState& p = scene->post;
  OstrelGraphicsPipeline* pipelines[] = {p.ssao,          p.blur,          p.blur_lq,     p.ssao_debug,
                                         p.camera_fill,   p.velocity_view, p.reconstruct, p.neighbor,
                                         p.temporal_velocity, p.temporal_view};
  for (OstrelGraphicsPipeline* pipeline : pipelines) g_sceneGpu->destroy_graphics_pipeline(pipeline);
  OstrelComputePipeline* computes[] = {p.tilemax, p.temporal_tilemax, p.fsr_tilemax};
  for (OstrelComputePipeline* pipeline : computes) g_sceneGpu->destroy_compute_pipeline(pipeline);
  OstrelShader* shaders[] = {p.quad_vert,        p.ssao_frag,          p.blur_frag,        p.blur_lq_frag,
                             p.ssao_debug_frag,  p.camera_fill_frag,   p.velocity_view_frag, p.reconstruct_frag,
                             p.neighbor_frag,    p.temporal_velocity_frag};
  for (OstrelShader* shader : shaders) g_sceneGpu->destroy_shader(shader);
  OstrelRenderTarget* targets[] = {p.visibility, p.visibility_blur, p.velocity,        p.motion_blur,
                                   p.tile,       p.neighbor_target, p.temporal_velocity_target};
  for (OstrelRenderTarget* target : targets) g_sceneGpu->destroy_render_target(target);
  g_sceneGpu->destroy_texture(p.noise);
  g_sceneGpu->destroy_sampler(p.nearest);
  g_sceneGpu->destroy_sampler(p.linear);
  // Resets the tried flags, sizes and done flags along with the pointers, so the next ensure calls
  // create everything afresh and nothing is destroyed twice.
  std::memset(&p, 0, sizeof p);
}
