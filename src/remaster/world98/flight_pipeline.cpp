/*
 * Turns the scene renderer's finished colour into the flight picture, holding one frame's state in
 * the globals below. Finish renders the scene and passes its colour to Resolve, which records bars
 * and bloom ahead of the composition pass, then either composes into g_target or leaves the
 * picture for DirectCallback. SetDirect has to come before Resolve, because g_directWanted picks
 * that route. Both routes share DrawComposition, so they draw the same layers in the same order.
 * Output, SubmitDirect and the callback give nothing until Commit has set g_valid.
 */
#include "remaster/world98/flight_pipeline.h"

#include <cstring>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/pacing.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_bloom.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/scene_present.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/core/remaster_config.h"

namespace {

const OstrelTextureFormat kTargetFormat = (OstrelTextureFormat)18;  // RGBA16F
const float kDefaultFrameMs = 16.6667f;

// Set by Commit alone, and cleared by Begin, a new composition, ForgetFrame and Shutdown.
uint8_t g_valid;
// Borrowed from whoever called Resolve: the pipeline drops this pointer but never destroys the
// texture.
OstrelTexture* g_color;
OstrelTexture* g_bloomTexture;
float g_intensity;
// 1 while g_target holds the composition of g_color; a direct frame leaves it 0 until Retain.
int32_t g_retained;
int32_t g_directWanted;
int32_t g_barsVisible;
OstrelDrawList* g_bars;
OstrelRenderTarget* g_target;
int32_t g_width, g_height;
OstrelSceneBloom* g_bloom;
OstrelScenePresentChain* g_present;
OstrelScenePresentChain* g_direct;
int32_t g_directFormat;
OstrelSampler* g_sampler;
uint64_t g_lastHostUs;
// The flight view of the last Begin: the bars frame its picture rectangle.
bool g_hasView;
int32_t g_picture[4];

void ForgetFrame(void) {
  g_valid = 0;
  g_color = nullptr;
  g_bloomTexture = nullptr;
  g_retained = 0;
}

// The new bloom and target are both made before the old pair is destroyed, so a failed resize
// returns false with the old pair and its size still in place.
bool EnsureTargets(int32_t width, int32_t height) {
  if (!g_present) g_present = OstrelScenePresentChain_Create(kTargetFormat);
  if (!g_sampler) {
    OstrelSamplerDesc desc = {};
    desc.min_filter = desc.mag_filter = 1;
    desc.max_lod = 1000.0f;
    g_sampler = Ostrel_CreateSampler(&desc);
  }
  if (!g_present || !g_sampler) return false;
  if (g_target && g_width == width && g_height == height) return true;
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(width, height);
  OstrelRenderTargetDesc desc = {width, height, kTargetFormat, 0, 0, "ks.flight.present"};
  OstrelRenderTarget* target = bloom ? Ostrel_CreateRenderTarget(&desc) : nullptr;
  if (!bloom || !target) {
    OstrelSceneBloom_Destroy(bloom);
    Ostrel_DestroyRenderTarget(target);
    return false;
  }
  OstrelSceneBloom_Destroy(g_bloom);
  Ostrel_DestroyRenderTarget(g_target);
  g_bloom = bloom;
  g_target = target;
  g_color = nullptr;
  g_bloomTexture = nullptr;
  g_retained = 0;
  g_width = width;
  g_height = height;
  return true;
}

// A present chain is made for one output format, so a changed swapchain format means a new chain.
// If creation fails, g_direct is null and the next call tries again.
bool EnsureDirectChain(void) {
  int32_t format = Ostrel_SwapchainFormat();
  if (g_direct && g_directFormat == format) return true;
  OstrelScenePresentChain_Destroy(g_direct);
  g_direct = OstrelScenePresentChain_Create((OstrelTextureFormat)format);
  g_directFormat = g_direct ? format : 0;
  return g_direct != nullptr;
}

void SetTemporal(OstrelScene* scene, float frame_ms, bool cut) {
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  OstrelSceneTemporal temporal = {};
  temporal.mode = settings ? settings->temporal_upscaling_mode : 0;
  temporal.sharpness = settings ? settings->temporal_upscaling_sharpness : 0.0f;
  temporal.frame_time_ms = frame_ms;
  temporal.reset = cut ? 1 : 0;
  OstrelScene_SetTemporal(scene, &temporal);
}

// A target that stores what it is given as linear light: float targets (the
// composition target, which the window's compositor takes as linear light,
// the published output mode) and sRGB targets (the GPU encodes on store).
// Only 8- and 10-bit unorm targets store display-encoded values as they are.
bool TakesLinearLight(OstrelTextureFormat format) {
  return format != OSTREL_TEXTURE_RGBA8 && format != OSTREL_TEXTURE_BGRA8 && format != OSTREL_TEXTURE_RGB10A2;
}

// The tone map, the HUD and the bars into an open pass. The tone map's
// display encoding is handed over as linear light wherever the target takes
// linear light: encoded as it was into those targets, the picture was
// encoded twice on its way to the window, and a mid-grey craft lit by the
// sun read near white with its shaded side near its lit one.
void DrawComposition(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target,
                     OstrelScenePresentChain* chain) {
  static const float kWhite[4] = {1, 1, 1, 1};
  Ostrel_GpuDebugPush(cb, "Kestra flight tonemap");
  const int32_t flag = TakesLinearLight(chain->output_format) ? OSTREL_TONEMAP_LINEAR_OUTPUT : 0;
  OstrelScenePresentChain_Draw(chain, pass, g_color, g_sampler, g_bloomTexture, g_intensity, g_width, g_height, 1.0f,
                               kWhite, flag);
  Ostrel_GpuDebugPop(cb);
  // Drawn after the tone map, so the HUD's colours do not pass through it; the bars come last and
  // cover whatever reached outside the picture.
  KsHudRenderer_Draw(cb, pass, target);
  if (g_barsVisible && g_bars) OstrelDrawList_RenderIntoPass(g_bars, cb, pass, target);
}

// g_valid drops first because g_target is about to be overwritten: Output stays null until a
// Commit follows the submit. That holds for Retain as well, which ends here.
bool ComposeIntoTarget(OstrelCommandBuffer* cb) {
  g_valid = 0;
  OstrelRenderPassDesc desc = {};
  desc.color_target = g_target;
  desc.clear_color = 1;
  desc.clear_color_value[3] = 1.0f;
  desc.command_buffer = cb;
  // The pass records carry no name: the debug group names it in captures.
  Ostrel_GpuDebugPush(cb, "Kestra flight composition");
  OstrelRenderPass* pass = g_target ? Ostrel_BeginRenderPass(&desc) : nullptr;
  if (!pass) {
    Ostrel_GpuDebugPop(cb);
    g_retained = 0;
    return false;
  }
  DrawComposition(cb, pass, g_target, g_present);
  Ostrel_EndRenderPass(pass);
  Ostrel_GpuDebugPop(cb);
  g_retained = 1;
  return true;
}

// Runs before the composition pass opens, since preparing the list takes the command buffer
// itself. A 1440x1080 picture at x 240 in a 1920x1080 output gives a left bar 240 wide, a right
// bar from 1680 that is 240 wide, and top and bottom bars of height 0. A picture that fills the
// output needs no bars and counts as success.
bool BuildBars(OstrelCommandBuffer* cb, int32_t width, int32_t height) {
  g_barsVisible = 0;
  if (!g_hasView) return true;
  const int32_t x = g_picture[0], y = g_picture[1], w = g_picture[2], h = g_picture[3];
  if (x == 0 && y == 0 && w == width && h == height) return true;
  if (!g_bars) g_bars = OstrelDrawList_Create(4);
  if (!g_bars) return false;
  static const float kBlack[4] = {0, 0, 0, 1};
  OstrelDrawList_Begin(g_bars, g_target, width, height, 1, nullptr);
  OstrelDrawList_AddFill(g_bars, 0, 0, (float)x, (float)height, kBlack, 1, nullptr);
  OstrelDrawList_AddFill(g_bars, (float)(x + w), 0, (float)(width - x - w), (float)height, kBlack, 1, nullptr);
  OstrelDrawList_AddFill(g_bars, (float)x, 0, (float)w, (float)y, kBlack, 1, nullptr);
  OstrelDrawList_AddFill(g_bars, (float)x, (float)(y + h), (float)w, (float)(height - y - h), kBlack, 1, nullptr);
  if (!OstrelDrawList_Prepare(g_bars, cb)) return false;
  g_barsVisible = 1;
  return true;
}

// Runs at present time, after the frame was recorded, so it tests the state again: an Invalidate
// or a changed size since then makes it draw nothing.
void DirectCallback(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target, uint32_t width,
                    uint32_t height, void*) {
  if (!g_valid || !g_directWanted || !g_color || (int32_t)width != g_width || (int32_t)height != g_height) return;
  Ostrel_SetViewport(pass, 0, 0, (int32_t)width, (int32_t)height);
  Ostrel_SetScissor(pass, 0, 0, (int32_t)width, (int32_t)height);
  DrawComposition(cb, pass, target, g_direct);
}

}  // namespace


bool KsFlightPipeline_PrepareResources(OstrelScene* scene, int32_t width, int32_t height) {
  if (!scene) return false;
  SetTemporal(scene, kDefaultFrameMs, true);
  KsFlightPipeline_Post(scene, 0.0f, true);
  if (!EnsureTargets(width, height) || !EnsureDirectChain()) return false;
  OstrelSceneView view = {};
  view.rotation[0] = 1.0f;
  view.half_angle_x = view.half_angle_y = 0.7853982f;
  view.near_plane = 1.0f;
  view.viewport[2] = width;
  view.viewport[3] = height;
  if (!OstrelScene_Begin(scene, &view)) return false;
  return OstrelScene_PrepareResources(scene, 2) && OstrelScene_PrepareResources(scene, 0);
}

bool KsFlightPipeline_Begin(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsFlightPipelineView* view,
                            bool cut) {
  g_valid = 0;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!scene || !view || !view->main_view || !settings) return false;
  OstrelScenePresent_ApplySettings(&settings->tonemap);
  const uint64_t now = Ostrel_NowUs();
  // Measured between Begin calls: 20000 microseconds apart gives 20 ms. The first frame, or a
  // clock that has not moved, keeps the default.
  float frame_ms = kDefaultFrameMs;
  if (g_lastHostUs && now > g_lastHostUs) frame_ms = (float)((double)(now - g_lastHostUs) / 1000.0);
  g_lastHostUs = now;
  SetTemporal(scene, frame_ms, cut);
  if (!OstrelScene_Begin(scene, &view->main_view->scene)) return false;
  if (!OstrelScene_SetMeshSampler(scene, KsRemasterConfig_MeshSampler())) return false;
  g_hasView = true;
  std::memcpy(g_picture, view->picture_rect, sizeof g_picture);
  float scale = 0.0f;
  // The scale shrinks as the capture gap grows: with a shutter of 0.5, a gap of 16000 microseconds
  // gives 1.0 and 32000 gives 0.5. A zero gap skips the division and leaves the scale at 0.
  if (!cut && view->elapsed_us) scale = 32000.0f * settings->motion_blur_shutter / (float)view->elapsed_us;
  const bool still = (snapshot && snapshot->paused) || !view->advanced;
  if (still && !settings->motion_blur_pause_keep_blur) scale = 0.0f;
  KsFlightPipeline_Post(scene, scale, true);
  // A cut has no earlier camera to compare with. When the world has not advanced, the current
  // matrix is passed as the previous one, so the camera shows no motion.
  if (cut)
    OstrelScene_SetMotionContext(scene, nullptr, 0);
  else if (view->advanced && view->previous_view)
    OstrelScene_SetMotionContext(scene, view->previous_view->view_proj, 1);
  else
    OstrelScene_SetMotionContext(scene, view->main_view->view_proj, 1);
  return true;
}

void KsFlightPipeline_Post(OstrelScene* scene, float blur_scale, bool motion) {
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  OstrelScenePost post = {};
  if (settings) {
    static_assert(sizeof(OstrelSceneSsaoSettings) == 40, "ten SSAO values");
    // The SSAO block is copied over the start of OstrelScenePost, so the two layouts must stay in
    // step; the assert stops the build if the size of the SSAO struct changes.
    std::memcpy(&post, &settings->ssao, sizeof settings->ssao);
    post.motion_blur_quality = motion ? settings->motion_blur_quality : 0;
    post.camera_blur = settings->motion_blur_camera_blur;
    post.velocity_view = motion ? settings->motion_blur_velocity_viz : 0;
    post.direct_upscaler_motion = settings->motion_blur_fsr_direct_motion;
  }
  post.shutter_scale = blur_scale;
  OstrelScene_SetPost(scene, &post);
}

bool KsFlightPipeline_SetDirect(bool wanted, int32_t width, int32_t height) {
  // Cleared first, so a refusal falls back to composing into g_target. A chain that cannot be made
  // is different: it ends in a fatal renderer request.
  g_directWanted = 0;
  if (!wanted || !Ostrel_CanRenderDirectToSwapchain(width, height)) return false;
  if (!EnsureDirectChain()) {
    Ostrel_RequestFatalRendererError("direct flight tonemap preparation");
    return false;
  }
  g_directWanted = 1;
  return true;
}

// A scene without a finished target gives a null colour: Resolve then succeeds without a picture,
// and Commit returns false.
bool KsFlightPipeline_Finish(OstrelCommandBuffer* cb, OstrelScene* scene) {
  int32_t width = 0, height = 0;
  OstrelScene_RtDims(scene, &width, &height);
  if (!EnsureTargets(width, height) || !OstrelScene_Render(scene, cb)) return false;
  OstrelRenderTarget* finished = OstrelScene_SceneRt(scene);
  return KsFlightPipeline_Resolve(cb, finished ? Ostrel_RenderTargetGetTexture(finished) : nullptr, width, height,
                                  true);
}

bool KsFlightPipeline_Resolve(OstrelCommandBuffer* cb, OstrelTexture* color, int32_t width, int32_t height,
                              bool bloom) {
  if (!EnsureTargets(width, height)) return false;
  if (!BuildBars(cb, width, height)) return false;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  OstrelTexture* bloom_texture = nullptr;
  float intensity = 0.0f;
  if (bloom && color && settings && settings->bloom_intensity > 0.0f) {
    if (!OstrelSceneBloom_Apply(g_bloom, cb, color, width, height, height)) return false;
    OstrelRenderTarget* result = OstrelSceneBloom_ColorRt(g_bloom);
    if (!result) return false;
    bloom_texture = Ostrel_RenderTargetGetTexture(result);
    intensity = settings->bloom_intensity;
  }
  g_color = color;
  g_bloomTexture = bloom_texture;
  g_intensity = intensity;
  g_retained = 0;
  // A direct frame is drawn at present time, so g_target is left alone and g_retained stays 0.
  if (g_directWanted || !color) return true;
  return ComposeIntoTarget(cb);
}

// Opens the picture to its readers once its commands were really submitted; a failed submit or a
// null colour forgets the frame.
bool KsFlightPipeline_Commit(bool submitted) {
  if (submitted && g_color) {
    g_valid = 1;
    return true;
  }
  ForgetFrame();
  return false;
}

OstrelTexture* KsFlightPipeline_Output(void) {
  // Null for a direct frame too, as its g_retained is 0 until Retain composes it.
  return g_valid && g_retained && g_target ? Ostrel_RenderTargetGetTexture(g_target) : nullptr;
}

// Does nothing when there is no frame or g_target already holds it. After a composition here
// g_valid is 0, so the caller has to submit and Commit again before Output returns the texture.
bool KsFlightPipeline_Retain(OstrelCommandBuffer* cb) {
  if (!g_color || g_retained) return true;
  return ComposeIntoTarget(cb);
}

// True for a frame resolved as direct when SetDirect has since turned direct drawing off: without
// Retain it has no texture to show.
bool KsFlightPipeline_NeedsRetain(void) { return g_valid && g_color && !g_retained && !g_directWanted; }

int KsFlightPipeline_SubmitDirect(void) {
  if (!g_valid || !g_directWanted || !g_color) return 0;
  OstrelSwapchainLayerDesc desc = {DirectCallback, nullptr, g_width, g_height, "Kestra flight direct presentation"};
  return Ostrel_SubmitSwapchainRenderLayer(&desc);
}

void KsFlightPipeline_Invalidate(void) { ForgetFrame(); }

// Pointers and sizes return to zero, so a later use rebuilds them and Begin times its first frame
// with the default.
void KsFlightPipeline_Shutdown(void) {
  g_valid = 0;
  OstrelDrawList_Destroy(g_bars);
  g_bars = nullptr;
  g_barsVisible = g_retained = g_directWanted = 0;
  g_color = g_bloomTexture = nullptr;
  OstrelScenePresentChain_Destroy(g_direct);
  OstrelSceneBloom_Destroy(g_bloom);
  OstrelScenePresentChain_Destroy(g_present);
  Ostrel_DestroySampler(g_sampler);
  Ostrel_DestroyRenderTarget(g_target);
  g_direct = g_present = nullptr;
  g_bloom = nullptr;
  g_sampler = nullptr;
  g_target = nullptr;
  g_directFormat = 0;
  g_lastHostUs = 0;
  g_width = g_height = 0;
  g_intensity = 0.0f;
  g_hasView = false;
}

bool KsFlightPipeline_BarsVisible(void) { return g_barsVisible != 0; }
