/*
 * Keeps one process-wide set of tonemap and bloom-kernel settings and draws a scene texture with
 * them as a full-screen pass. The setters check or clamp each value before storing it, and the
 * block filler copies the stored values into the shader's uniform data at each draw, so a change
 * takes effect on the next draw without rebuilding a pipeline. A chain owns its shaders and up to
 * two pipelines, one for standard and one for HDR output, both built for a single output format.
 * It must be created before drawing and is released by its destroy function.
 */
#include "ostrel/scene/scene_present.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "ostrel.scene";

// ---- process-wide settings ----

struct PresentSettings {
  int32_t op, look;
  float eotf, punchy_power, punchy_saturation, aces_exposure;
  int32_t bloom_kernel;
};
// The values are positional, so they must stay in the struct's field order. Each one lies within
// the range its setter accepts, because a reset copies them without passing through the setters.
static const PresentSettings kInitial = {OSTREL_TONEMAP_AGX, 1, 2.2f, 1.1f, 1.3f, 1.6f, 1};
static PresentSettings s_present = kInitial;

static const char* OperatorName(int32_t op) { return op == OSTREL_TONEMAP_ACES_FITTED ? "ACES Fitted" : "AGX (parametric)"; }

// Only values below the minimum or above the maximum move, so a NaN is kept
// as given.
static float Clamp(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

int32_t OstrelScenePresent_TonemapOp(void) { return s_present.op; }

void OstrelScenePresent_SetTonemapOp(int32_t op) {
  // An unknown operator is ignored, not clamped, and an unchanged one returns early, so applying
  // the same settings repeatedly logs nothing.
  if ((op != 0 && op != 1) || op == s_present.op) return;
  s_present.op = op;
  Ostrel_LogInfo(kCategory, "tonemap operator: %s", OperatorName(op));
}

void OstrelScenePresent_ToggleTonemapOp(void) {
  s_present.op = (s_present.op + 1) % 2;
  Ostrel_LogInfo(kCategory, "tonemap operator: %s", OperatorName(s_present.op));
}

int32_t OstrelScenePresent_AgxLook(void) { return s_present.look; }

void OstrelScenePresent_SetAgxLook(int32_t look) {
  if ((look != 0 && look != 1) || look == s_present.look) return;
  s_present.look = look;
  Ostrel_LogInfo(kCategory, "AgX look: %s", look ? "punchy" : "base");
}

float OstrelScenePresent_AgxPunchyPower(void) { return s_present.punchy_power; }
// The result is the value actually stored, so a caller passing 3.0 gets 2.0 back.
float OstrelScenePresent_SetAgxPunchyPower(float value) { return s_present.punchy_power = Clamp(value, 0.5f, 2.0f); }
float OstrelScenePresent_AgxPunchySaturation(void) { return s_present.punchy_saturation; }
float OstrelScenePresent_SetAgxPunchySaturation(float value) {
  return s_present.punchy_saturation = Clamp(value, 0.0f, 2.0f);
}

int32_t OstrelScenePresent_BloomKernel(void) { return s_present.bloom_kernel; }

void OstrelScenePresent_SetBloomKernel(int32_t kernel) {
  if ((kernel != 0 && kernel != 1) || kernel == s_present.bloom_kernel) return;
  s_present.bloom_kernel = kernel;
  Ostrel_LogInfo(kCategory, "bloom kernel: %s", kernel ? "4 tap" : "1 tap");
}

float OstrelScenePresent_EotfExponent(void) { return s_present.eotf; }
float OstrelScenePresent_SetEotfExponent(float value) { return s_present.eotf = Clamp(value, 1.8f, 2.6f); }
float OstrelScenePresent_AcesExposure(void) { return s_present.aces_exposure; }
float OstrelScenePresent_SetAcesExposure(float value) { return s_present.aces_exposure = Clamp(value, 1.0f, 3.0f); }

// Going through the setters gives every field its usual check: an invalid operator keeps the
// current one while the other fields still apply. The bloom kernel is not set from this record and
// keeps its value.
void OstrelScenePresent_ApplySettings(const OstrelSceneTonemapSettings* settings) {
  if (!settings) return;
  OstrelScenePresent_SetTonemapOp(settings->tone_operator);
  OstrelScenePresent_SetAgxLook(settings->agx_look);
  OstrelScenePresent_SetEotfExponent(settings->agx_eotf_exponent);
  OstrelScenePresent_SetAgxPunchyPower(settings->agx_punchy_power);
  OstrelScenePresent_SetAgxPunchySaturation(settings->agx_punchy_saturation);
  OstrelScenePresent_SetAcesExposure(settings->aces_pre_exposure);
}

void OstrelScenePresent_ResetSettings(void) { s_present = kInitial; }

// ---- the chain ----

static OstrelGraphicsPipeline* ChainPipeline(const OstrelShader* vert, const OstrelShader* frag,
                                             OstrelTextureFormat format) {
  // A shader that failed to compile costs only the pipelines that use it.
  if (!vert || !frag) return nullptr;
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = vert;
  desc.fragment_shader = frag;
  desc.primitive = 3;
  desc.color_format = format;
  desc.sample_count = 1;
  OstrelSceneInternal_BlendMode(&desc.blend, 2);  // premultiplied alpha
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

OstrelScenePresentChain* OstrelScenePresentChain_Create(OstrelTextureFormat output_format) {
  OstrelScenePresentChain* chain = (OstrelScenePresentChain*)std::calloc(1, sizeof(OstrelScenePresentChain));
  if (!chain) return nullptr;
  chain->output_format = output_format;
  chain->vert = OstrelSceneInternal_CompileShader("scene_fullscreen_quad.vert", 0, 0, 0, 0);
  chain->frag = OstrelSceneInternal_CompileShader("scene_tonemap.frag", 1, 2, 1, 0);
  chain->frag_hdr = OstrelSceneInternal_CompileShader("scene_tonemap_hdr.frag", 1, 2, 1, 0);
  chain->standard = ChainPipeline(chain->vert, chain->frag, output_format);
  chain->hdr = ChainPipeline(chain->vert, chain->frag_hdr, output_format);
  // One pipeline is enough, since drawing falls back to whichever exists. Only when both are
  // missing is the chain torn down, along with any shaders that did compile.
  if (!chain->standard && !chain->hdr) {
    OstrelScenePresentChain_Destroy(chain);
    return nullptr;
  }
  return chain;
}

void OstrelScenePresentChain_Destroy(OstrelScenePresentChain* chain) {
  if (!chain) return;
  g_sceneGpu->destroy_graphics_pipeline(chain->standard);
  g_sceneGpu->destroy_graphics_pipeline(chain->hdr);
  g_sceneGpu->destroy_shader(chain->vert);
  g_sceneGpu->destroy_shader(chain->frag);
  g_sceneGpu->destroy_shader(chain->frag_hdr);
  std::free(chain);
}

// The index of each value is the layout the shader reads, so moving one means changing the shader
// too. Integer settings are passed as floats, and entries not written stay 0.
void OstrelScenePresentChain_FillBlock(int32_t has_bloom, float bloom_strength, int32_t output_width,
                                       int32_t output_height, float scale, float output_rgb_scale,
                                       const float* color, int32_t flag, float out[20]) {
  std::memset(out, 0, 20 * sizeof(float));
  out[0] = has_bloom ? bloom_strength : 0.0f;
  // Guards the divisions: 1920 x 1080 gives about 0.00104 and 0.00185, while a zero or negative
  // size leaves both entries 0.
  if (output_width >= 1 && output_height >= 1) {
    out[1] = 2.0f / (float)output_width;
    out[2] = 2.0f / (float)output_height;
  }
  out[3] = scale;
  out[4] = 1.0f;
  out[5] = (float)s_present.op;
  float headroom = 1.0f;
  if (g_sceneGpu->output_hdr_enabled()) {
    float reported = g_sceneGpu->output_hdr_headroom();
    // Headroom never drops below 1: a reported 4 is kept, while 0.8 or a NaN, which fails the
    // comparison, becomes 1.
    headroom = reported > 1.0f ? reported : 1.0f;
  }
  out[6] = headroom;
  out[7] = output_rgb_scale;
  // Without a colour all four components are 1.
  for (int i = 0; i < 4; ++i) out[8 + i] = color ? color[i] : 1.0f;
  out[12] = (float)s_present.bloom_kernel;
  out[13] = s_present.eotf;
  out[14] = s_present.aces_exposure;
  out[15] = flag ? 1.0f : 0.0f;
  out[16] = (float)s_present.look;
  out[17] = s_present.punchy_power;
  out[18] = s_present.punchy_saturation;
}

void OstrelScenePresentChain_Draw(OstrelScenePresentChain* chain, OstrelRenderPass* pass, OstrelTexture* scene_texture,
                                  OstrelSampler* sampler, OstrelTexture* bloom_texture, float bloom_strength,
                                  int32_t output_width, int32_t output_height, float scale, const float* color,
                                  int32_t flag) {
  if (!chain || !pass || !scene_texture || !sampler) return;
  // The output mode is read at each draw, and the pipeline made for the other mode stands in when
  // the preferred one is missing.
  OstrelGraphicsPipeline* pipeline = g_sceneGpu->output_hdr_enabled() ? (chain->hdr ? chain->hdr : chain->standard)
                                                                      : (chain->standard ? chain->standard : chain->hdr);
  if (!pipeline) return;
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_texture_sampler(pass, 1, 0, scene_texture, sampler);
  // The second slot is filled even without bloom. The scene texture takes its place, and the block
  // then carries a bloom strength of 0.
  g_sceneGpu->bind_texture_sampler(pass, 1, 1, bloom_texture ? bloom_texture : scene_texture, sampler);
  float block[20];
  // The RGB scale is asked of the pass being drawn into, so the block is filled anew for each
  // draw.
  OstrelScenePresentChain_FillBlock(bloom_texture != nullptr, bloom_strength, output_width, output_height, scale,
                                    g_sceneGpu->render_pass_output_rgb_scale(pass), color, flag, block);
  g_sceneGpu->bind_uniform_data(pass, 1, 0, block, sizeof block);
  g_sceneGpu->draw(pass, 4, 0);
}
