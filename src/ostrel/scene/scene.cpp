/*
 * Owns an off-screen scene: its render targets, mesh samplers, camera matrices and per-frame
 * queues, all created through the g_sceneGpu function table. A temporal mode renders below the
 * output size, so the code keeps max_width/max_height (output) apart from
 * render_width/render_height (internal). OstrelScene_Begin settles the mode, rebuilds targets if
 * it changed, computes the matrices and empties the queues; the Add and Set calls for the frame
 * must follow it or their data is wiped. OstrelScene_SetTemporal only records a request, which the
 * next Begin carries out. The OstrelSceneInternal_ helpers offer GPU objects, blend states and
 * maths to the scene's feature modules.
 */
#include "ostrel/scene/scene.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_lights.h"
#include "ostrel/scene/scene_overlays.h"
#include "ostrel/scene/scene_pbr.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/scene_shadow.h"
#include "ostrel/scene/scene_temporal.h"
#include "ostrel/scene/temporal_modes.h"
#include "ostrel/scene/temporal_upscaler.h"

static const char kCategory[] = "ostrel.scene";

// Created on first use by SharedWhite and used by every scene, so they live outside OstrelScene
// and are freed by OstrelSceneInternal_ReleaseSharedTextures.
static OstrelTexture* g_whiteTexture;
static OstrelTexture* g_whiteCube;

// The render size of a temporal mode: the output size for mode 0, the
// temporal mode's own otherwise.
static int RenderResolution(int32_t mode, int32_t width, int32_t height, int32_t* rw, int32_t* rh) {
  *rw = *rh = 0;
  if (mode == 0) {
    *rw = width;
    *rh = height;
  } else if (!OstrelTemporal_GetRenderResolution(mode, width, height, rw, rh)) {
    return 0;
  }
  // A mode may only shrink the image: an empty size, or one larger than the output in either
  // direction, counts as unavailable.
  return *rw > 0 && *rh > 0 && *rw <= width && *rh <= height;
}

// Extra mip bias for textures drawn at a mode's smaller size, worked out from render width against
// output width. Mode 0 and modes without a usable render size get 0, so a sampler can still be
// made for each mode index.
static float MipLodBias(const OstrelScene* scene, int32_t mode) {
  int32_t rw = 0, rh = 0;
  if (mode == 0 || !RenderResolution(mode, scene->max_width, scene->max_height, &rw, &rh)) return 0.0f;
  return OstrelTemporal_GetMipLodBias(mode, rw, scene->max_width);
}

// ---- shared helpers ----

OstrelShader* OstrelSceneInternal_CompileShader(const char* file_name, int32_t stage, uint32_t samplers,
                                                uint32_t uniform_buffers, uint32_t storage_buffers) {
  // The descriptor is filled by position, so the order here must match the fields of
  // OstrelShaderDesc. A failed load is logged and returned as null for the caller to handle.
  OstrelShaderDesc desc = {file_name, stage, samplers, uniform_buffers, storage_buffers};
  OstrelShader* shader = g_sceneGpu->create_shader(&desc);
  if (!shader) Ostrel_LogError(kCategory, "shader load failed: %s", file_name);
  return shader;
}

OstrelRenderTarget* OstrelSceneInternal_CreateColorRt(int32_t width, int32_t height, OstrelTextureFormat format,
                                                      const char* name) {
  OstrelRenderTargetDesc desc = {width, height, format, 1, 0, name};
  return g_sceneGpu->create_render_target(&desc);
}

// Blending stays off; the mask 0xF lets all four colour channels be written. BlendMode starts from
// this state and then sets its factors.
void OstrelSceneInternal_BlendOpaque(OstrelBlendState* blend) {
  std::memset(blend, 0, sizeof *blend);
  blend->write_mask_enabled = 1;
  blend->write_mask = 0xF;
}

// Mode 1 adds light: source plus destination, with destination alpha left alone. Mode 2 expects
// colour already multiplied by alpha, and any other value, 0 included, is ordinary alpha blending.
// With alpha 0.25, the ordinary case gives 0.25 of the source plus 0.75 of the destination.
void OstrelSceneInternal_BlendMode(OstrelBlendState* blend, int32_t mode) {
  OstrelSceneInternal_BlendOpaque(blend);
  blend->enabled = 1;
  // Factors: 0 zero, 1 one, 6 source alpha, 7 one minus source alpha.
  if (mode == 1) {
    blend->src_color = 1, blend->dst_color = 1, blend->src_alpha = 0, blend->dst_alpha = 1;
  } else if (mode == 2) {
    blend->src_color = 1, blend->dst_color = 7, blend->src_alpha = 1, blend->dst_alpha = 7;
  } else {
    blend->src_color = 6, blend->dst_color = 7, blend->src_alpha = 1, blend->dst_alpha = 7;
  }
}

// Maps an output-space rectangle {x, y, width, height} to render space. The near edges round down
// and the far edges round up, so partly covered pixels stay inside. With output width 1920 and
// render width 1280, x 100 and width 101 give left 66 (from 66.67) and right 134, so the width is
// 68.
void OstrelSceneInternal_ScaleViewport(const int32_t in[4], int32_t width, int32_t height, int32_t render_width,
                                       int32_t render_height, int32_t out[4]) {
  // Widths and heights below 1 become 1 to avoid dividing by zero, and 64-bit products keep the
  // multiplications from overflowing.
  int64_t W = width > 0 ? width : 1, H = height > 0 ? height : 1, RW = render_width, RH = render_height;
  int64_t x = in[0], y = in[1], right = x + in[2], bottom = y + in[3];
  int64_t left = x * RW / W, top = y * RH / H;
  int64_t r = (right * RW + W - 1) / W, b = (bottom * RH + H - 1) / H;
  out[0] = (int32_t)left, out[1] = (int32_t)top;
  out[2] = (int32_t)(r - left), out[3] = (int32_t)(b - top);
}

// Takes the quaternion as w, x, y, z and writes a row-major matrix for column vectors. The
// quaternion must have unit length, as nothing is normalised here. A quarter turn about z, (0.707,
// 0, 0, 0.707), gives a first row of 0, -1, 0.
void OstrelSceneInternal_QuatToMat3(const float q[4], float m[9]) {
  float w = q[0], x = q[1], y = q[2], z = q[3];
  m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y - w * z), m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y), m[7] = 2 * (y * z + w * x), m[8] = 1 - 2 * (x * x + y * y);
}

// A shared 1x1 white texture (six faces for the cube); a failure is fatal
// for the renderer.
static OstrelTexture* SharedWhite(OstrelTexture** slot, int cube, const char* name, const char* create_step,
                                  const char* upload_step) {
  if (*slot) return *slot;
  OstrelTextureDesc desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD,
                            cube};
  OstrelTexture* texture = g_sceneGpu->create_texture(&desc, name);
  if (!texture) {
    g_sceneGpu->request_fatal_renderer_error(create_step);
    return nullptr;
  }
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  OstrelTextureUpload uploads[6];
  std::memset(uploads, 0, sizeof uploads);
  uint32_t count = cube ? 6 : 1;
  // A cube needs one upload per face, with the face chosen by array_layer; all of them read the
  // same four white bytes.
  for (uint32_t i = 0; i < count; ++i) {
    uploads[i].texture = texture;
    uploads[i].width = uploads[i].height = 1;
    uploads[i].encoded = kWhite;
    uploads[i].encoded_size = 4;
    uploads[i].array_layer = (int32_t)i;
  }
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  // Both steps must succeed before the slot is filled, so a cached texture always has its upload
  // submitted. A command buffer whose upload failed is cancelled, since it will not be submitted.
  int uploaded = cb && g_sceneGpu->upload_texture_batch(cb, uploads, count);
  if (cb && !uploaded) g_sceneGpu->cancel_command_buffer(cb);
  int ok = uploaded && g_sceneGpu->submit_command_buffer(cb);
  if (!ok) {
    // The slot stays null on this path, so a later call tries the whole creation again.
    g_sceneGpu->destroy_texture(texture);
    g_sceneGpu->request_fatal_renderer_error(upload_step);
    return nullptr;
  }
  *slot = texture;
  return texture;
}

OstrelTexture* OstrelSceneInternal_WhiteTexture(void) {
  return SharedWhite(&g_whiteTexture, 0, "scene.white_1x1", "shared scene texture creation",
                     "shared scene texture upload");
}

OstrelTexture* OstrelSceneInternal_WhiteCubeTexture(void) {
  return SharedWhite(&g_whiteCube, 1, "scene.white_cube_1x1", "shared scene cube texture creation",
                     "shared scene cube texture upload");
}

void OstrelSceneInternal_ReleaseSharedTextures(void) {
  g_sceneGpu->destroy_texture(g_whiteTexture);
  g_sceneGpu->destroy_texture(g_whiteCube);
  // Clearing the slots lets the next request create fresh textures instead of returning destroyed
  // ones.
  g_whiteTexture = g_whiteCube = nullptr;
}

// The caller's sampler, in its variant for the active mode, wins over the built-in one.
// SelectSamplers keeps both pointers up to date.
OstrelSampler* OstrelSceneInternal_MeshSampler(const OstrelScene* scene) {
  return scene->current_derived ? scene->current_derived : scene->current_sampler;
}

// Makes sure the buffer holds at least `need` bytes, doubling from its current size or from
// `start`, which must be above zero for the doubling to get anywhere. With start 1024 and need
// 5000 it makes 8192 bytes. The old contents are not copied, so the caller must write everything
// again after growth, and pointers saved from before are stale.
int OstrelSceneInternal_GrowBuffer(OstrelBuffer** buffer, uint32_t need, uint32_t usage, uint32_t start,
                                   const char* name) {
  uint32_t size = *buffer ? (*buffer)->size : 0;
  if (*buffer && size >= need) return 1;
  // Kept in 64 bits so that doubling towards a need near 4 GiB cannot wrap round to zero and loop
  // forever.
  uint64_t capacity = size ? size : start;
  while (capacity < need) capacity *= 2;
  // Beyond 2 GiB the next doubling would not fit the 32-bit size field, so the exact need is used
  // instead.
  if (capacity > 0x80000000ull) capacity = need;
  OstrelBufferDesc desc = {(uint32_t)capacity, usage, 0};
  OstrelBuffer* grown = g_sceneGpu->create_buffer(&desc, name);
  if (!grown) return 0;
  // The old buffer goes only once the new one exists; on failure the caller still holds a usable,
  // smaller buffer.
  g_sceneGpu->destroy_buffer(*buffer);
  *buffer = grown;
  return 1;
}

// ---- render targets and samplers ----

static void DestroyTargets(OstrelScene* scene) {
  g_sceneGpu->destroy_depth_target(scene->msaa_depth);
  g_sceneGpu->destroy_render_target(scene->msaa_color);
  g_sceneGpu->destroy_render_target(scene->normal);
  g_sceneGpu->destroy_depth_target(scene->depth);
  g_sceneGpu->destroy_render_target(scene->color);
  // Null pointers mark the targets as gone: Begin tests scene->color to see whether they must be
  // rebuilt.
  scene->msaa_depth = nullptr, scene->msaa_color = nullptr, scene->normal = nullptr;
  scene->depth = nullptr, scene->color = nullptr;
}

// Creates the targets at the current render size, so render_width and render_height must be set
// first. All slots must be null on entry, or the old targets would leak. The normal target depends
// on normal_flag and the multisampled pair on a sample count above 1.
static int CreateTargets(OstrelScene* scene) {
  int32_t w = scene->render_width, h = scene->render_height;
  OstrelRenderTargetDesc color = {w, h, scene->color_format, 1, OSTREL_TEXTURE_USAGE_COMPUTE_READ, "scene.color"};
  OstrelRenderTargetDesc depth = {w, h, OSTREL_TEXTURE_D32F, 1, 1, "scene.depth"};
  OstrelRenderTargetDesc normal = {w, h, 15, 1, 0, "scene.normal"};
  OstrelRenderTargetDesc msaa_color = {w, h, scene->color_format, scene->sample_count, 0, "scene.msaa_color"};
  OstrelRenderTargetDesc msaa_depth = {w, h, OSTREL_TEXTURE_D32F, scene->sample_count, 0, "scene.msaa_depth"};
  scene->color = g_sceneGpu->create_render_target(&color);
  scene->depth = scene->color ? g_sceneGpu->create_depth_target(&depth) : nullptr;
  int ok = scene->color && scene->depth;
  if (ok && scene->normal_flag) ok = (scene->normal = g_sceneGpu->create_render_target(&normal)) != nullptr;
  if (ok && scene->sample_count > 1) {
    ok = (scene->msaa_color = g_sceneGpu->create_render_target(&msaa_color)) != nullptr &&
         (scene->msaa_depth = g_sceneGpu->create_depth_target(&msaa_depth)) != nullptr;
  }
  // A partial set is never kept: either every needed target exists or all slots are null again.
  if (!ok) DestroyTargets(scene);
  return ok;
}

static OstrelSamplerDesc MeshSamplerDesc(float bias) {
  OstrelSamplerDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.min_filter = desc.mag_filter = desc.mip_mode = 1;
  desc.mip_lod_bias = bias;
  // Far above the mip count of any real texture, so the whole mip chain stays reachable.
  desc.max_lod = 1000.0f;
  return desc;
}

static void DestroySamplers(OstrelSampler* samplers[OSTREL_SCENE_TEMPORAL_MODES]) {
  for (int i = 0; i < OSTREL_SCENE_TEMPORAL_MODES; ++i) {
    g_sceneGpu->destroy_sampler(samplers[i]);
    samplers[i] = nullptr;
  }
}

// Points the two current samplers at the entries for the active mode. It must run again after
// active_mode, caller_sampler or either sampler array changes, or meshes would use the wrong bias
// or a destroyed sampler.
static void SelectSamplers(OstrelScene* scene) {
  int32_t mode = scene->active_mode >= 0 && scene->active_mode < 5 ? scene->active_mode : 0;
  scene->current_sampler = scene->builtin_samplers[mode];
  scene->current_derived = scene->caller_sampler ? scene->derived_samplers[mode] : nullptr;
}

// ---- creation and destruction ----

static int32_t UsableSampleCount(OstrelTextureFormat format, int32_t requested) {
  // Only 2, 4 and 8 are tried; other requests, such as 3 or 16, become 1. The count is then halved
  // until colour and depth both support it, as they are drawn together: a request for 8 on
  // hardware that stops at 4 returns 4.
  int32_t first = requested == 8 || requested == 4 || requested == 2 ? requested : 1;
  for (int32_t n = first; n > 1; n /= 2) {
    if (g_sceneGpu->format_supports_sample_count(format, n) &&
        g_sceneGpu->format_supports_sample_count(OSTREL_TEXTURE_D32F, n))
      return n;
  }
  return 1;
}

OstrelScene* OstrelScene_Create(const OstrelSceneDesc* desc) {
  // Zeroed memory matters: the failure paths below hand a half-built scene to OstrelScene_Destroy,
  // which then finds null in the slots that were not reached.
  OstrelScene* scene = (OstrelScene*)SDL_calloc(1, sizeof(OstrelScene));
  if (!scene) return nullptr;
  OstrelSceneDesc d = desc ? *desc : OstrelSceneDesc{};
  scene->max_width = d.max_width < 1 ? 3840 : d.max_width;
  scene->max_height = d.max_height < 1 ? 2160 : d.max_height;
  scene->color_format = d.color_format == 0 ? 17 : d.color_format;
  scene->requested_samples = d.msaa_samples == 0 ? 1 : d.msaa_samples;
  scene->sample_count = UsableSampleCount(scene->color_format, scene->requested_samples);
  if (scene->sample_count != scene->requested_samples)
    Ostrel_LogWarn(kCategory, "requested %dx MSAA unsupported for scene color/depth; using %dx",
                   scene->requested_samples, scene->sample_count);
  // Multisampled scenes always get a normal target. A temporal mode needs one as well, but does
  // not force it: without normal_target, TemporalReady refuses the mode and Begin falls back to
  // mode 0.
  scene->normal_flag = d.normal_target != 0 || scene->sample_count > 1;
  scene->view_to_metres = d.view_to_metres > 0 ? d.view_to_metres : 1.0f;

  int32_t mode = d.temporal_mode >= 0 && d.temporal_mode <= 4 ? d.temporal_mode : 0;
  // Multisampling and temporal upscaling exclude each other here; SetTemporal applies the same
  // rule to later requests.
  if (mode != 0 && scene->sample_count > 1) {
    Ostrel_LogWarn(kCategory, "temporal upscaling disabled while MSAA is active");
    mode = 0;
  }
  scene->temporal.mode = mode;
  float sharpness = d.sharpness;
  // Clamps to 0..1. The tests are ordered so that a NaN fails both and ends as 1.
  scene->temporal.sharpness = sharpness < 0 ? 0.0f : (sharpness <= 1 ? sharpness : 1.0f);
  scene->history_reset = 1;
  scene->active_mode = mode;
  if (mode != 0 && !RenderResolution(mode, scene->max_width, scene->max_height, &scene->render_width,
                                     &scene->render_height)) {
    // A mode whose render size cannot be had (no upscaler linked) renders
    // without upscaling rather than leaving the caller without a scene.
    Ostrel_LogWarn(kCategory, "temporal mode %s unavailable; rendering without temporal upscaling",
                   OstrelTemporal_ModeName(mode));
    mode = scene->temporal.mode = scene->active_mode = 0;
  }
  // Repeated because mode may just have become 0, in which case the render size is the full output
  // size.
  RenderResolution(mode, scene->max_width, scene->max_height, &scene->render_width, &scene->render_height);
  scene->clusters.settings = {1, 24, 1.0f, 0.0f, 0};
  const float clear[4] = {0.01f, 0.015f, 0.03f, 1.0f};
  std::memcpy(scene->clear_color, clear, sizeof clear);
  // Indices 0, 4 and 8 are the diagonal of a 3x3 matrix, so this is the identity.
  for (int i = 0; i < 9; ++i) scene->sky_orientation[i] = i % 4 == 0 ? 1.0f : 0.0f;
  scene->sky_exposure = 1.0f;
  if (!CreateTargets(scene)) {
    OstrelScene_Destroy(scene);
    return nullptr;
  }
  // One sampler per mode is made up front, so changing mode only swaps pointers and cannot fail
  // for want of a sampler.
  for (int32_t m = 0; m < OSTREL_SCENE_TEMPORAL_MODES; ++m) {
    OstrelSamplerDesc sampler = MeshSamplerDesc(MipLodBias(scene, m));
    scene->builtin_samplers[m] = g_sceneGpu->create_sampler(&sampler);
    if (!scene->builtin_samplers[m]) {
      OstrelScene_Destroy(scene);
      return nullptr;
    }
  }
  SelectSamplers(scene);
  return scene;
}

// Accepts null and scenes that Create gave up on. The caller's own mesh sampler is not destroyed,
// only the variants derived from it.
void OstrelScene_Destroy(OstrelScene* scene) {
  if (!scene) return;
  OstrelSceneBb3d_Release(scene);
  OstrelSceneMeshOverlay_Release(scene);
  OstrelSceneClusteredLights_Release(scene);
  OstrelSceneStorage_Release(scene);
  OstrelScenePbr_Release(scene);
  OstrelSceneTemporal_Release(scene);
  OstrelScenePost_Release(scene);
  OstrelSceneDirectionalShadow_Release(scene);
  OstrelSceneSky_Release(scene);
  DestroySamplers(scene->derived_samplers);
  DestroySamplers(scene->builtin_samplers);
  DestroyTargets(scene);
  SDL_free(scene);
}

// ---- the frame's camera ----

static void Multiply(const float a[16], const float b[16], float out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
}

// Builds a projection with no far plane and reversed depth: clip z is the near distance and clip w
// is view z, so depth is near / z. With near 0.1, a point at 0.1 gets depth 1 and a point at 10
// gets 0.01. Depth tests must therefore treat larger values as closer. The negative p[5] means
// that view y points down.
static void Projection(const OstrelSceneView* view, float offset_x, float offset_y, float p[16]) {
  float tx = std::tan(view->half_angle_x), ty = std::tan(view->half_angle_y);
  // A near distance of zero or less would give depths that are zero or negative, so a small
  // positive one replaces it.
  float n = view->near_plane > 0 ? view->near_plane : 0.001f;
  std::memset(p, 0, 16 * sizeof(float));
  // The offsets sit in the z column; after the divide by w, which equals z, they shift the image
  // by the same amount at every depth.
  p[0] = 1.0f / tx, p[2] = offset_x;
  p[5] = -1.0f / ty, p[6] = offset_y;
  p[11] = n;
  p[14] = 1.0f;
}

static void ViewMatrix(const OstrelSceneView* view, float v[16]) {
  float r[9];
  OstrelSceneInternal_QuatToMat3(view->rotation, r);
  std::memset(v, 0, 16 * sizeof(float));
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) v[row * 4 + c] = r[row * 3 + c];
    // The translation is the camera position rotated into view space and negated, so the camera
    // itself lands on the origin.
    v[row * 4 + 3] = -(r[row * 3] * view->position[0] + r[row * 3 + 1] * view->position[1] +
                       r[row * 3 + 2] * view->position[2]);
  }
  v[15] = 1.0f;
}

// Gives the same matrix as Begin's unjittered view_proj, without needing a scene. The view matrix
// is the right-hand factor, so it is applied first to a column vector.
void OstrelScene_ComputeViewProj(const OstrelSceneView* view, float out[16]) {
  if (!view || !out) return;
  float p[16], v[16];
  Projection(view, view->offset_x, view->offset_y, p);
  ViewMatrix(view, v);
  Multiply(p, v, out);
}

// Rebuilds the targets and samplers for a new temporal mode. A failure logs
// and falls back to mode 0 (see Begin).
static int ConfigureMode(OstrelScene* scene, int32_t mode) {
  int32_t rw = 0, rh = 0;
  // Checked before anything is released: if the mode has no render size, the previous mode and its
  // targets are left untouched.
  if (!RenderResolution(mode, scene->max_width, scene->max_height, &rw, &rh)) return 0;
  OstrelSceneTemporal_Release(scene);  // the upscaler is made for one render size
  OstrelScenePost_Release(scene);      // its targets follow the render size
  DestroyTargets(scene);
  scene->active_mode = mode;
  SelectSamplers(scene);
  scene->render_width = rw, scene->render_height = rh;
  scene->temporal_frame_index = 0;
  scene->history_reset = 1;
  // If this fails, active_mode is already the new mode but scene->color is null, which makes the
  // next Begin configure again.
  return CreateTargets(scene);
}

// The upscaler and the temporal prepass's velocity pipeline; false (with
// the message) when the active mode cannot run.
static int TemporalReady(OstrelScene* scene) {
  if (scene->active_mode == 0) return 1;
  if (!OstrelSceneTemporal_Ensure(scene)) {
    Ostrel_LogError(kCategory, "temporal upscaling initialization failed");
    return 0;
  }
  // The velocity pass needs the normal target, the PBR resources and pipeline 11; lacking any one
  // of them disables the mode.
  if (!scene->normal || !OstrelScenePbr_Ensure(scene) || !OstrelScenePbr_Pipeline(scene, 11, 0)) {
    Ostrel_LogError(kCategory, "temporal velocity rendering is unavailable");
    return 0;
  }
  return 1;
}

// Starts a frame. Returns 0 when no targets can be had, before the camera or queues are touched,
// so the caller must skip the frame.
int OstrelScene_Begin(OstrelScene* scene, const OstrelSceneView* view) {
  if (!scene || !view) return 0;
  int32_t requested = scene->temporal.mode >= 0 && scene->temporal.mode <= 4 ? scene->temporal.mode : 0;
  int configured = 1;
  // The missing colour target is tested too, so a scene whose last rebuild failed gets another
  // attempt even when the mode has not changed.
  if (requested != scene->active_mode || !scene->color) {
    configured = ConfigureMode(scene, requested);
    if (!configured)
      Ostrel_LogError(kCategory, "failed to configure temporal mode %s", OstrelTemporal_ModeName(requested));
  }
  if (configured) configured = TemporalReady(scene);
  // Mended: left in the failed mode, the scene would refuse every later
  // frame until the caller happened to ask for another mode. It falls back
  // to native rendering (mode 0, no jitter) at once, saying so once.
  if (!configured) {
    // When mode 0 itself was requested there is nothing left to fall back to.
    if (requested == 0 || !ConfigureMode(scene, 0)) return 0;
    scene->temporal.mode = 0;
    // Remembered so that SetTemporal can turn down the same mode when the caller asks for it
    // again.
    scene->failed_mode = requested;
    Ostrel_LogWarn(kCategory, "temporal mode %s unavailable; rendering without temporal upscaling",
                   OstrelTemporal_ModeName(requested));
  }
  if (!scene->color || !scene->depth) return 0;

  // Must come before scene->view is overwritten, as it saves the last frame's rotation. On the
  // first frame it copies the zeros left by calloc.
  std::memcpy(scene->previous_rotation, scene->view.rotation, sizeof scene->previous_rotation);
  scene->raw_view = *view;
  scene->view = *view;
  // An empty viewport means the whole output. raw_view keeps what the caller passed, while view
  // holds the corrected rectangle.
  if (scene->view.viewport[2] < 1 || scene->view.viewport[3] < 1) {
    scene->view.viewport[0] = scene->view.viewport[1] = 0;
    scene->view.viewport[2] = scene->max_width;
    scene->view.viewport[3] = scene->max_height;
  }
  OstrelSceneInternal_ScaleViewport(scene->view.viewport, scene->max_width, scene->max_height, scene->render_width,
                                    scene->render_height, scene->render_viewport);

  float p[16], v[16];
  Projection(&scene->view, scene->view.offset_x, scene->view.offset_y, p);
  ViewMatrix(&scene->view, v);
  Multiply(p, v, scene->view_proj);
  scene->jitter[0] = scene->jitter[1] = 0;
  // Without jitter both matrices are equal, so users of the jittered one need no special case.
  std::memcpy(scene->view_proj_jittered, scene->view_proj, sizeof scene->view_proj);
  float jx = 0, jy = 0;
  if (scene->active_mode != 0 && OstrelTemporal_GetJitter(scene->temporal_frame_index, scene->render_viewport[2],
                                                          scene->view.viewport[2], &jx, &jy)) {
    scene->jitter[0] = jx, scene->jitter[1] = jy;
    // Jitter is in render pixels and clip space is 2 units wide, so one pixel is 2 / width: 0.25
    // pixels at width 1280 shifts by about 0.00039. The y term is subtracted because pixel rows
    // count downwards while clip y points up.
    p[2] = scene->view.offset_x + 2 * jx / (float)scene->render_viewport[2];
    p[6] = scene->view.offset_y - 2 * jy / (float)scene->render_viewport[3];
    Multiply(p, v, scene->view_proj_jittered);
  }

  // Clearing the drop counters also re-arms the cap warnings, which are logged at the first drop
  // of a frame only.
  scene->instance_count = scene->instances_dropped = 0;
  scene->caster_count = scene->casters_dropped = 0;
  scene->light_count = scene->lights_dropped = 0;
  scene->blob_count = 0;
  scene->billboards.count = scene->billboards.dropped = 0;
  scene->billboards.vertex_count = 0;
  scene->billboards.velocity = 0;
  scene->overlays.count = scene->overlays.dropped = 0;
  scene->overlays.vertex_total = 0;
  scene->overlays.uploaded = 0;
  // The sun and its shadows are per frame like every other queue: a frame
  // that sets no directional light has none, rather than last frame's.
  OstrelSceneShadowState& shadow = scene->shadow;
  std::memset(&shadow.record, 0, sizeof shadow.record);
  std::memset(&shadow.stats, 0, sizeof shadow.stats);
  std::memset(shadow.counts, 0, sizeof shadow.counts);
  shadow.local_count = 0;
  shadow.active = shadow.local_active = 0;
  // Environment, sky cube and after-meshes callback have to be set again each frame. Pass hooks,
  // clear colour, sky orientation and sky exposure are not reset here and carry over.
  scene->environment = nullptr, scene->environment_sampler = nullptr;
  scene->sky_cube = nullptr;
  scene->after_meshes = nullptr, scene->after_meshes_user = nullptr;
  scene->storage.prepared = 0;
  scene->clusters.active = scene->clusters.bindable = 0;
  scene->clusters.global_count = scene->clusters.clustered_count = 0;

  // Copies the matrix just computed, not the last frame's, so the camera counts as still until
  // SetMotionContext supplies a real previous matrix.
  std::memcpy(scene->previous_view_proj, scene->view_proj, sizeof scene->view_proj);
  scene->motion_valid = 0;
  scene->frame_output = scene->color;
  return 1;
}

// ---- queues ----

void OstrelScene_AddMeshInstance(OstrelScene* scene, const OstrelSceneMeshInstance* instance) {
  if (!scene || !instance || !instance->mesh) return;
  if (scene->instance_count < OSTREL_SCENE_MAX_INSTANCES) {
    scene->instances[scene->instance_count++] = *instance;
  } else if (scene->instances_dropped++ == 0) {
    Ostrel_LogWarn(kCategory, "instance cap (%d) hit; dropping", OSTREL_SCENE_MAX_INSTANCES);
  }
}

void OstrelScene_AddShadowCaster(OstrelScene* scene, const OstrelSceneMeshInstance* instance) {
  // Instances with flag bit 0 set are kept out of this queue, without being counted as dropped.
  if (!scene || !instance || !instance->mesh || (instance->flags & 1)) return;
  if (scene->caster_count < OSTREL_SCENE_MAX_SHADOW_CASTERS) {
    scene->casters[scene->caster_count++] = *instance;
  } else if (scene->casters_dropped++ == 0) {
    Ostrel_LogWarn(kCategory, "shadow-only caster cap (%d) hit; dropping", OSTREL_SCENE_MAX_SHADOW_CASTERS);
  }
}

// Returns 1 if the light was queued and 0 if it was dropped, so callers can react to a full queue.
int OstrelScene_AddLight(OstrelScene* scene, const OstrelScenePointLight* light) {
  if (!scene || !light) return 0;
  if (scene->light_count < OSTREL_SCENE_MAX_LIGHTS) {
    scene->lights[scene->light_count++] = *light;
    return 1;
  }
  if (scene->lights_dropped++ == 0)
    Ostrel_LogWarn(kCategory, "point-light cap (%d) hit; dropping", OSTREL_SCENE_MAX_LIGHTS);
  return 0;
}

// Copies the data, so the caller may reuse its memory at once. Blobs for the same stage and slot
// are not merged: each takes a place in the queue, and PushFrameBlobs binds them in call order.
void OstrelScene_SetFrameUniformData(OstrelScene* scene, uint8_t stage, int32_t slot, const void* data, uint32_t size) {
  if (!scene || !data || size == 0) return;
  if (size > OSTREL_SCENE_UNIFORM_BLOB_BYTES) {
    Ostrel_LogError(kCategory, "frame uniform blob too large (%u > %u)", size, (unsigned)OSTREL_SCENE_UNIFORM_BLOB_BYTES);
    return;
  }
  if (scene->blob_count >= OSTREL_SCENE_MAX_UNIFORM_BLOBS) {
    Ostrel_LogWarn(kCategory, "frame uniform cap (%d) hit; dropping", OSTREL_SCENE_MAX_UNIFORM_BLOBS);
    return;
  }
  OstrelSceneUniformBlob* blob = &scene->blobs[scene->blob_count++];
  blob->stage = stage;
  blob->slot = slot;
  blob->size = size;
  std::memcpy(blob->data, data, size);
}

void OstrelSceneInternal_PushFrameBlobs(const OstrelScene* scene, OstrelRenderPass* pass) {
  for (int32_t i = 0; i < scene->blob_count; ++i) {
    const OstrelSceneUniformBlob& blob = scene->blobs[i];
    g_sceneGpu->bind_uniform_data(pass, blob.stage, (uint32_t)blob.slot, blob.data, blob.size);
  }
}

// ---- settings ----

void OstrelScene_SetTemporal(OstrelScene* scene, const OstrelSceneTemporal* temporal) {
  if (!scene) return;
  int32_t previous = scene->temporal.mode;
  if (!temporal) {
    scene->temporal = OstrelSceneTemporal{};
    scene->failed_mode = 0;
  } else {
    scene->temporal = *temporal;
    if (scene->temporal.mode < 0 || scene->temporal.mode > 4) scene->temporal.mode = 0;
    if (scene->sample_count > 1) scene->temporal.mode = 0;
    // Callers set their configured mode before every frame. A mode that
    // could not be made stays off until another mode is asked for:
    // retrying it would rebuild every target, fail and warn again on each
    // frame.
    if (scene->failed_mode != 0 && scene->temporal.mode == scene->failed_mode)
      scene->temporal.mode = 0;
    else
      scene->failed_mode = 0;
    float s = scene->temporal.sharpness;
    scene->temporal.sharpness = s < 0 ? 0.0f : (s <= 1 ? s : 1.0f);
  }
  // Compared after the clamping and failed-mode rules, so repeating a refused mode does not count
  // as a change and does not reset the history every frame.
  if (scene->temporal.mode != previous) {
    scene->history_reset = 1;
    scene->temporal_frame_index = 0;
  }
  if (!temporal || scene->temporal.mode != previous || scene->temporal.reset) OstrelScenePost_ClearTemporalMotion(scene);
}

// Call after Begin, which overwrites the previous matrix and clears motion_valid. Null means there
// is no usable previous view: the current matrix stands in, giving zero camera motion, and the
// stored history is dropped.
void OstrelScene_SetMotionContext(OstrelScene* scene, const float* previous_view_proj, int32_t flag) {
  if (!scene) return;
  if (previous_view_proj) {
    std::memcpy(scene->previous_view_proj, previous_view_proj, sizeof scene->previous_view_proj);
  } else {
    std::memcpy(scene->previous_view_proj, scene->view_proj, sizeof scene->previous_view_proj);
    scene->motion_history = 0;
    OstrelScenePost_ClearTemporalMotion(scene);
    // A camera cut: the upscaler's retained motion belongs to the old view.
    OstrelTemporalUpscaler_InvalidateRetainedMotionVectors(scene->fsr.upscaler);
  }
  scene->motion_valid = flag != 0;
  // Unlike motion_valid, motion_history survives Begin and is cleared here only by a call with a
  // null matrix.
  if (flag) scene->motion_history = 1;
}

void OstrelScene_SetClearColor(OstrelScene* scene, const float color[4]) {
  if (scene && color) std::memcpy(scene->clear_color, color, sizeof scene->clear_color);
}

// Needed after each Begin that should show a sky, since Begin drops the cube. A null orientation
// means the identity.
void OstrelScene_SetSkyCube(OstrelScene* scene, OstrelTexture* cube, const float* orientation, float exposure) {
  if (!scene) return;
  scene->sky_cube = cube;
  scene->sky_exposure = exposure;
  for (int i = 0; i < 9; ++i) scene->sky_orientation[i] = orientation ? orientation[i] : (i % 4 == 0 ? 1.0f : 0.0f);
}

void OstrelScene_SetPbrEnvironmentMap(OstrelScene* scene, OstrelTexture* texture, OstrelSampler* sampler) {
  if (!scene) return;
  // A texture without a sampler, or the reverse, cannot be bound, so half a pair is treated as no
  // environment.
  int both = texture && sampler;
  scene->environment = both ? texture : nullptr;
  scene->environment_sampler = both ? sampler : nullptr;
}

void OstrelScene_SetPbrDebugViews(OstrelScene*, int32_t) {}

// Derives one variant of the caller's sampler per temporal mode. The caller keeps ownership of the
// original; null returns the scene to its built-in samplers. Returns 0 on failure, with the
// previous samplers still in use.
int OstrelScene_SetMeshSampler(OstrelScene* scene, OstrelSampler* sampler) {
  if (!scene) return 0;
  if (sampler == scene->caller_sampler) return 1;
  if (!sampler) {
    DestroySamplers(scene->derived_samplers);
    scene->caller_sampler = nullptr;
    SelectSamplers(scene);
    return 1;
  }
  OstrelSamplerDesc desc;
  if (!g_sceneGpu->sampler_get_desc(sampler, &desc)) return 0;
  // Starts as all nulls so that a failure midway can pass the whole array to DestroySamplers.
  OstrelSampler* made[OSTREL_SCENE_TEMPORAL_MODES] = {};
  for (int32_t m = 0; m < OSTREL_SCENE_TEMPORAL_MODES; ++m) {
    OstrelSamplerDesc variant = desc;
    // The mode's bias is added to the caller's instead of replacing it: -0.5 from the caller and
    // -1 from the mode give -1.5. Mode 0 adds nothing.
    variant.mip_lod_bias = desc.mip_lod_bias + MipLodBias(scene, m);
    made[m] = g_sceneGpu->create_sampler(&variant);
    if (!made[m]) {
      DestroySamplers(made);
      Ostrel_LogError(kCategory, "failed to create temporal mesh sampler variants");
      return 0;
    }
  }
  // The old variants are destroyed only after the full new set exists, and SelectSamplers must
  // follow because current_derived still points at one of them.
  DestroySamplers(scene->derived_samplers);
  std::memcpy(scene->derived_samplers, made, sizeof made);
  scene->caller_sampler = sampler;
  SelectSamplers(scene);
  return 1;
}

// Lasts for one frame, since Begin zeroes the record; null removes the light set earlier in the
// same frame.
void OstrelScene_SetDirectionalShadow(OstrelScene* scene, const OstrelSceneDirectionalShadow* shadow) {
  if (!scene) return;
  if (shadow)
    scene->shadow.record = *shadow;
  else
    std::memset(&scene->shadow.record, 0, sizeof scene->shadow.record);
}

void OstrelScene_GetDirectionalShadowStats(const OstrelScene* scene, OstrelSceneDirectionalShadowStats* out) {
  if (!out) return;
  if (scene)
    *out = scene->shadow.stats;
  else
    std::memset(out, 0, sizeof *out);
}

// Hooks stay installed across frames until overwritten; a null fn replaces the slot's hook. Slots
// out of range are ignored.
void OstrelScene_SetPassHook(OstrelScene* scene, int32_t slot, OstrelSceneHookFn fn, void* user) {
  if (!scene || slot < 0 || slot >= OSTREL_SCENE_HOOK_SLOTS) return;
  scene->hooks[slot].fn = fn;
  scene->hooks[slot].user = user;
}

void OstrelScene_SetAfterMeshes(OstrelScene* scene, OstrelSceneAfterMeshesFn fn, void* user) {
  if (!scene) return;
  scene->after_meshes = fn;
  scene->after_meshes_user = user;
}

// ---- accessors ----

OstrelRenderTarget* OstrelScene_ColorRt(const OstrelScene* scene) { return scene ? scene->color : nullptr; }
// The same object as OstrelScene_ColorRt, typed for sampling. A mode change in Begin destroys and
// recreates the targets, so fetch these pointers again after each Begin.
OstrelTexture* OstrelScene_ColorTexture(const OstrelScene* scene) { return scene ? scene->color : nullptr; }
OstrelDepthTarget* OstrelScene_DepthRt(const OstrelScene* scene) { return scene ? scene->depth : nullptr; }
OstrelRenderTarget* OstrelScene_NormalRt(const OstrelScene* scene) { return scene ? scene->normal : nullptr; }
int32_t OstrelScene_SampleCount(const OstrelScene* scene) { return scene ? scene->sample_count : 1; }

// The output size, which stays the same when the temporal mode changes; OstrelScene_RenderDims
// gives the size actually drawn. Either pointer may be null.
void OstrelScene_RtDims(const OstrelScene* scene, int32_t* width, int32_t* height) {
  if (width) *width = scene ? scene->max_width : 0;
  if (height) *height = scene ? scene->max_height : 0;
}

void OstrelScene_RenderDims(const OstrelScene* scene, int32_t* width, int32_t* height) {
  if (width) *width = scene ? scene->render_width : 0;
  if (height) *height = scene ? scene->render_height : 0;
}

// Points into the scene, so the values change at the next Begin and the pointer dies with the
// scene. Copy the matrix to keep it.
const float* OstrelScene_ViewProj(const OstrelScene* scene) { return scene ? scene->view_proj : nullptr; }
const float* OstrelScene_JitteredViewProj(const OstrelScene* scene) {
  return scene ? scene->view_proj_jittered : nullptr;
}
OstrelRenderTarget* OstrelScene_SceneRt(const OstrelScene* scene) { return scene ? scene->frame_output : nullptr; }
