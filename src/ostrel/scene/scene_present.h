// The last step of a scene frame: a full-screen pass that tone-maps the
// linear scene image, with the bloom result added when one is given, into
// the caller's render pass for standard or HDR output. The operator and its
// parameters are process-wide settings with clamped setters.
#pragma once
#include <cstdint>

#include "ostrel/config/scene_settings.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"

enum : int32_t {
  OSTREL_TONEMAP_ACES_FITTED = 0,
  OSTREL_TONEMAP_AGX = 1,
  OSTREL_PRESENT_BLOCK_BYTES = 80,
  // Draw's flag: the pass's target holds linear light (a float target that
  // is composed onto the window later), so the standard output hands its
  // display-encoded value over decoded by the sRGB curve.
  OSTREL_TONEMAP_LINEAR_OUTPUT = 1,
};

int32_t OstrelScenePresent_TonemapOp(void);
void OstrelScenePresent_SetTonemapOp(int32_t op);
void OstrelScenePresent_ToggleTonemapOp(void);
int32_t OstrelScenePresent_AgxLook(void);
void OstrelScenePresent_SetAgxLook(int32_t look);
float OstrelScenePresent_AgxPunchyPower(void);
float OstrelScenePresent_SetAgxPunchyPower(float value);
float OstrelScenePresent_AgxPunchySaturation(void);
float OstrelScenePresent_SetAgxPunchySaturation(float value);
int32_t OstrelScenePresent_BloomKernel(void);
void OstrelScenePresent_SetBloomKernel(int32_t kernel);
float OstrelScenePresent_EotfExponent(void);
float OstrelScenePresent_SetEotfExponent(float value);
float OstrelScenePresent_AcesExposure(void);
float OstrelScenePresent_SetAcesExposure(float value);
// Operator and look as their setters (logged only on a change), then the
// four floats through their clamps; null is ignored.
void OstrelScenePresent_ApplySettings(const OstrelSceneTonemapSettings* settings);
// Back to the settings a process starts with (tests).
void OstrelScenePresent_ResetSettings(void);

struct OstrelScenePresentChain {
  OstrelTextureFormat output_format;
  OstrelShader *vert, *frag, *frag_hdr;
  OstrelGraphicsPipeline *standard, *hdr;
};

// Null when neither the standard nor the HDR pipeline could be built.
OstrelScenePresentChain* OstrelScenePresentChain_Create(OstrelTextureFormat output_format);
void OstrelScenePresentChain_Destroy(OstrelScenePresentChain* chain);
// Draws 4 vertices into the caller's pass (viewport and scissor are the
// caller's). The scene texture is the viewport's size: each pixel reads its
// own texel, unfiltered. Without a bloom texture the scene texture stands in at sampler
// 1 and the bloom strength is 0. `color` is four multipliers (null: 1s).
void OstrelScenePresentChain_Draw(OstrelScenePresentChain* chain, OstrelRenderPass* pass, OstrelTexture* scene_texture,
                                  OstrelSampler* sampler, OstrelTexture* bloom_texture, float bloom_strength,
                                  int32_t output_width, int32_t output_height, float scale, const float* color,
                                  int32_t flag);
// The 80-byte block Draw pushes (exposed for tests).
void OstrelScenePresentChain_FillBlock(int32_t has_bloom, float bloom_strength, int32_t output_width,
                                       int32_t output_height, float scale, float output_rgb_scale,
                                       const float* color, int32_t flag, float out[20]);
