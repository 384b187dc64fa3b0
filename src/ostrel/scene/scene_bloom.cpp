/*
 * Turns a scene texture into a glow image by running full-screen passes over a chain of shrinking
 * render targets. Create builds the shaders, pipelines, sampler and levels as one all-or-nothing
 * set, and Apply then records the passes in a fixed order, each one reading the target that the
 * pass before it wrote. The levels hold all the intermediate results, so one effect serves one
 * image at a time, and its level 0 is only meaningful after an Apply that returned 1. The
 * intensity is kept apart from the effects, for whoever combines the result with the image.
 */
#include "ostrel/scene/scene_bloom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "ostrel.scene";
static const OstrelTextureFormat kLevelFormat = 17;  // R11G11B10F

// One value for the whole process, not one per effect. No pass here reads it, so a change needs no
// new Apply.
static float s_bloom_intensity = 0.5f;

float OstrelSceneBloom_Intensity(void) { return s_bloom_intensity; }
void OstrelSceneBloom_SetIntensity(float value) { s_bloom_intensity = value < 0 ? 0.0f : value; }

static OstrelGraphicsPipeline* LevelPipeline(const OstrelShader* vert, const OstrelShader* frag, int additive) {
  if (!vert || !frag) return nullptr;
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = vert;
  desc.fragment_shader = frag;
  desc.primitive = 3;
  desc.color_format = kLevelFormat;
  desc.sample_count = 1;
  // The opaque state is filled in first and the additive case then overrides it, so the order of
  // these two steps matters.
  OstrelSceneInternal_BlendOpaque(&desc.blend);
  if (additive) {
    desc.blend.enabled = 1;
    desc.blend.src_color = desc.blend.dst_color = 1;
    desc.blend.src_alpha = desc.blend.dst_alpha = 1;
  }
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

OstrelSceneBloom* OstrelSceneBloom_Create(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  OstrelSceneBloom* bloom = (OstrelSceneBloom*)std::calloc(1, sizeof(OstrelSceneBloom));
  if (!bloom) return nullptr;
  bloom->width = width, bloom->height = height;
  // Each later stage runs only while this stays 1, so a failure falls through to the single
  // cleanup at the end. The calloc leaves members that were not reached null.
  int ok = 1;
  bloom->vert = OstrelSceneInternal_CompileShader("scene_fullscreen_quad.vert", 0, 0, 0, 0);
  bloom->bright_frag = OstrelSceneInternal_CompileShader("scene_bloom_brightpass.frag", 1, 1, 1, 0);
  bloom->down_frag = OstrelSceneInternal_CompileShader("scene_bloom_downsample.frag", 1, 1, 1, 0);
  bloom->up_frag = OstrelSceneInternal_CompileShader("scene_bloom_upsample.frag", 1, 1, 1, 0);
  if (!bloom->vert || !bloom->bright_frag || !bloom->down_frag || !bloom->up_frag) {
    Ostrel_LogError(kCategory, "bloom shader compilation failed");
    ok = 0;
  }
  if (ok) {
    bloom->bright = LevelPipeline(bloom->vert, bloom->bright_frag, 0);
    bloom->down = LevelPipeline(bloom->vert, bloom->down_frag, 0);
    bloom->up = LevelPipeline(bloom->vert, bloom->up_frag, 1);
    if (!bloom->bright || !bloom->down || !bloom->up) {
      Ostrel_LogError(kCategory, "bloom pipeline creation failed");
      ok = 0;
    }
  }
  if (ok) {
    OstrelSamplerDesc desc = {};
    desc.min_filter = desc.mag_filter = 1;  // linear, nearest mip, clamp
    bloom->sampler = g_sceneGpu->create_sampler(&desc);
    if (!bloom->sampler) {
      Ostrel_LogError(kCategory, "bloom sampler creation failed");
      ok = 0;
    }
  }
  for (int i = 0; ok && i < OSTREL_BLOOM_LEVELS; ++i) {
    // Each level halves the source again, rounding down: 1920x1080 gives 960x540, 480x270, 240x135
    // and 120x67. Small sources are held at one texel, so a width of 8 gives 4, 2, 1 and then 1
    // instead of 0.
    int32_t w = width >> (i + 1), h = height >> (i + 1);
    bloom->level_width[i] = w > 1 ? w : 1;
    bloom->level_height[i] = h > 1 ? h : 1;
    char name[32];
    std::snprintf(name, sizeof name, "bloom.level%d", i);
    bloom->levels[i] =
        OstrelSceneInternal_CreateColorRt(bloom->level_width[i], bloom->level_height[i], kLevelFormat, name);
    if (!bloom->levels[i]) {
      Ostrel_LogError(kCategory, "bloom mip %d (%dx%d) creation failed", i, bloom->level_width[i],
                      bloom->level_height[i]);
      ok = 0;
    }
  }
  if (!ok) {
    OstrelSceneBloom_Destroy(bloom);
    return nullptr;
  }
  bloom->ready = 1;
  return bloom;
}

// Also the cleanup path of a Create that failed halfway, so it must cope with an effect whose
// later members are still null.
void OstrelSceneBloom_Destroy(OstrelSceneBloom* bloom) {
  if (!bloom) return;
  for (OstrelRenderTarget* level : bloom->levels) g_sceneGpu->destroy_render_target(level);
  g_sceneGpu->destroy_graphics_pipeline(bloom->bright);
  g_sceneGpu->destroy_graphics_pipeline(bloom->down);
  g_sceneGpu->destroy_graphics_pipeline(bloom->up);
  g_sceneGpu->destroy_shader(bloom->vert);
  g_sceneGpu->destroy_shader(bloom->bright_frag);
  g_sceneGpu->destroy_shader(bloom->down_frag);
  g_sceneGpu->destroy_shader(bloom->up_frag);
  g_sceneGpu->destroy_sampler(bloom->sampler);
  std::free(bloom);
}

// One full-screen pass into a level: cleared first unless `keep`, the
// level's whole size as viewport, an optional scissor height (0: none).
static int LevelPass(OstrelSceneBloom* bloom, OstrelCommandBuffer* cb, const char* name, int32_t level, int keep,
                     OstrelGraphicsPipeline* pipeline, OstrelTexture* source, const float block[4],
                     int32_t scissor_height) {
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.color_target = bloom->levels[level];
  desc.command_buffer = cb;
  desc.viewport_width = desc.scissor_width = bloom->level_width[level];
  desc.viewport_height = desc.scissor_height = bloom->level_height[level];
  // The up passes add to what the down passes left in the level, so clearing there would lose the
  // finer levels' own contribution.
  desc.clear_color = keep ? 0 : 1;
  OstrelRenderPass* pass = g_sceneGpu->begin_render_pass(&desc, name);
  if (!pass) return 0;
  g_sceneGpu->set_viewport(pass, 0, 0, bloom->level_width[level], bloom->level_height[level]);
  // Set after the pass is open, to narrow the full-height scissor from the descriptor. The
  // viewport stays full size, so the image is cut off and not squeezed.
  if (scissor_height > 0) g_sceneGpu->set_scissor(pass, 0, 0, bloom->level_width[level], scissor_height);
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_texture_sampler(pass, 1, 0, source, bloom->sampler);
  g_sceneGpu->bind_uniform_data(pass, 1, 0, block, 4 * sizeof(float));
  g_sceneGpu->draw(pass, 4, 0);
  g_sceneGpu->end_render_pass(pass);
  return 1;
}

int OstrelSceneBloom_Apply(OstrelSceneBloom* bloom, OstrelCommandBuffer* cb, OstrelTexture* source, int32_t source_width,
                           int32_t source_height, int32_t valid_rows) {
  if (!bloom || !bloom->ready || !cb || !source || source_width <= 0 || source_height <= 0) return 0;
  g_sceneGpu->debug_push(cb, "Bloom");
  int32_t scissor = 0;
  if (valid_rows > 0 && valid_rows < source_height) {
    // Scales the row count to level 0: 900 valid rows of 1080 with a level height of 540 give 450.
    // The product is taken in 64 bits so that it cannot overflow, and a result of 0 is raised to 1
    // because LevelPass reads 0 as no scissor.
    int64_t rows = (int64_t)valid_rows * bloom->level_height[0] / source_height;
    scissor = rows < 1 ? 1 : rows > bloom->level_height[0] ? bloom->level_height[0] : (int32_t)rows;
  }
  // The last two values are the size of one source texel in texture coordinates; the blocks of the
  // other passes carry the same for the level they read, in their first two.
  const float bright[4] = {1.0f, 0.3f, 1.0f / (float)source_width, 1.0f / (float)source_height};
  int ok = LevelPass(bloom, cb, "Bloom brightpass", 0, 0, bloom->bright, source, bright, scissor);
  char name[32];
  for (int i = 1; ok && i < OSTREL_BLOOM_LEVELS; ++i) {
    std::snprintf(name, sizeof name, "Bloom down %d->%d", i - 1, i);
    const float block[4] = {1.0f / (float)bloom->level_width[i - 1], 1.0f / (float)bloom->level_height[i - 1], 0, 0};
    ok = LevelPass(bloom, cb, name, i, 0, bloom->down, bloom->levels[i - 1], block, 0);
  }
  // Walks back from the smallest level: 3 is added into 2, 2 into 1 and 1 into 0. Each level must
  // be complete before it is read, so the order cannot change.
  for (int i = OSTREL_BLOOM_LEVELS - 1; ok && i >= 1; --i) {
    std::snprintf(name, sizeof name, "Bloom up %d->%d", i, i - 1);
    const float block[4] = {1.0f / (float)bloom->level_width[i], 1.0f / (float)bloom->level_height[i], 1.0f, 0};
    ok = LevelPass(bloom, cb, name, i - 1, 1, bloom->up, bloom->levels[i], block, 0);
  }
  // Reached on failure too, because the loops stop on `ok` and do not return, which keeps the
  // debug groups balanced.
  g_sceneGpu->debug_pop(cb);
  return ok;
}

OstrelRenderTarget* OstrelSceneBloom_ColorRt(const OstrelSceneBloom* bloom) {
  return bloom && bloom->ready ? bloom->levels[0] : nullptr;
}
