// Bloom: the bright part of a scene image extracted into a half-resolution
// target, blurred down a chain of four levels and back up with additive
// blending. The result stays in level 0, which the tone-map present chain
// adds to the image. The caller owns one effect per source size.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"

enum : int32_t { OSTREL_BLOOM_LEVELS = 4 };

struct OstrelSceneBloom {
  int32_t width, height;
  OstrelShader *vert, *bright_frag, *down_frag, *up_frag;
  OstrelGraphicsPipeline *bright, *down, *up;
  OstrelSampler* sampler;
  OstrelRenderTarget* levels[OSTREL_BLOOM_LEVELS];
  int32_t level_width[OSTREL_BLOOM_LEVELS], level_height[OSTREL_BLOOM_LEVELS];
  int32_t ready;
};

// Null for a size not above 0 or when any shader, pipeline, the sampler or a
// level cannot be made (each failure logged).
OstrelSceneBloom* OstrelSceneBloom_Create(int32_t width, int32_t height);
void OstrelSceneBloom_Destroy(OstrelSceneBloom* bloom);
// Bright pass, three down passes and three additive up passes. `valid_rows`
// between 0 and the source height limits the bright pass to the rows that
// hold the image. True when every pass ran.
int OstrelSceneBloom_Apply(OstrelSceneBloom* bloom, OstrelCommandBuffer* cb, OstrelTexture* source, int32_t source_width,
                           int32_t source_height, int32_t valid_rows);
// Level 0 (the result), or null when the effect is not ready.
OstrelRenderTarget* OstrelSceneBloom_ColorRt(const OstrelSceneBloom* bloom);
float OstrelSceneBloom_Intensity(void);
void OstrelSceneBloom_SetIntensity(float value);
