/*
 * Queues textured quads for a frame, turns them into one vertex buffer and draws them in up to
 * three kinds of pass. OstrelScene_AddBillboard copies each quad into a fixed array;
 * OstrelSceneBb3d_Prepare then expands the whole array and uploads it, and must succeed before a
 * draw call has anything to show. Billboard i owns vertices 12*i to 12*i+11, so the draw functions
 * walk the same array and turn array indices straight into vertex ranges. The queue must therefore
 * stay unchanged between Prepare and the last draw. Pipelines and shaders are made on first need
 * and kept until OstrelSceneBb3d_Release.
 */
#include "ostrel/scene/scene_billboards.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "ostrel.scene";

// Corners, colours and the other values are copied, so the caller's arrays may go once this
// returns. The texture is kept as a bare pointer and has to stay valid until the frame's draws are
// recorded.
void OstrelScene_AddBillboard(OstrelScene* scene, const OstrelSceneBillboard* b) {
  if (!scene || !b || !b->texture) return;
  OstrelSceneBillboardState& s = scene->billboards;
  if (!s.items) {
    s.items = (OstrelSceneStoredBillboard*)SDL_calloc(OSTREL_SCENE_MAX_BILLBOARDS, sizeof *s.items);
    s.staging = (uint8_t*)SDL_malloc((size_t)OSTREL_SCENE_MAX_BILLBOARDS * OSTREL_SCENE_BILLBOARD_BYTES);
    // The two allocations stand or fall together, so a non-null items implies a usable staging
    // block. After a failure both are null and the next call tries again.
    if (!s.items || !s.staging) {
      SDL_free(s.items);
      SDL_free(s.staging);
      s.items = nullptr, s.staging = nullptr;
      return;
    }
  }
  if (s.count >= OSTREL_SCENE_MAX_BILLBOARDS) {
    // Only the first drop is logged; later ones just raise the counter while it stays above zero.
    if (s.dropped++ == 0) Ostrel_LogWarn(kCategory, "billboard cap (%d) hit; dropping", OSTREL_SCENE_MAX_BILLBOARDS);
    return;
  }
  OstrelSceneStoredBillboard& out = s.items[s.count++];
  out.texture = b->texture;
  out.blend = (uint8_t)b->blend;
  out.stage = (uint8_t)b->stage;
  // Values outside 0-2 must stay out of every run and pipeline: a byte of 255
  // keeps them apart from any real blend or stage.
  if (b->blend < 0 || b->blend > 2) out.blend = 255;
  // The range tests read the caller's int rather than the narrowed byte: 256 would narrow to 0 and
  // pass for a real stage or blend.
  if (b->stage < 0 || b->stage > 2) out.stage = 255;
  out.has_previous = b->previous_corners != nullptr;
  out.parameter = b->parameter;
  std::memcpy(out.corners, b->corners, sizeof out.corners);
  // Without previous corners the current ones are stored, so the vertex data is defined either
  // way; has_previous alone decides whether motion is drawn.
  std::memcpy(out.previous, b->previous_corners ? b->previous_corners : b->corners, sizeof out.previous);
  std::memcpy(out.uv, b->uv, sizeof out.uv);
  std::memcpy(out.colors, b->colors, sizeof out.colors);
  for (int c = 0; c < 4; ++c)
    out.center_color[c] = b->center_color
                              ? b->center_color[c]
                              : (b->colors[0][c] + b->colors[1][c] + b->colors[2][c] + b->colors[3][c]) * 0.25f;
  std::memcpy(out.lens_point, b->lens_point, sizeof out.lens_point);
}

// Offsets follow the 13 floats of EmitVertex: position at 0, uv at 12, colour at 20, parameter at
// 36, previous position at 40. A change to one has to be made in the other.
static const OstrelVertexAttribute kAttributes[5] = {
    {0, 0, 2, 0}, {1, 0, 1, 12}, {2, 0, 3, 20}, {3, 0, 0, 36}, {4, 0, 2, 40},
};
static const OstrelVertexBufferLayout kLayout = {0, OSTREL_SCENE_BILLBOARD_VERTEX_BYTES, 0};

// With depth set, builds a pipeline for the scene's own targets and sample count; without it, one
// for the lens draws, which read scene depth as a texture and so declare no depth target.
static OstrelGraphicsPipeline* ColorPipeline(OstrelScene* scene, OstrelShader* vert, OstrelShader* frag, int32_t blend,
                                             int depth) {
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = vert;
  desc.fragment_shader = frag;
  desc.vertex_buffers = &kLayout;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = kAttributes;
  desc.vertex_attribute_count = 5;
  desc.color_format = scene->color_format;
  OstrelSceneInternal_BlendMode(&desc.blend, blend);
  if (depth) {
    desc.depth_format = OSTREL_TEXTURE_D32F;
    desc.depth_test_enabled = 1;
    desc.depth_compare = 5;
    // Colour format and sample count are fixed into the pipeline here, so a change to either needs
    // a release before the pipelines can match again.
    desc.sample_count = scene->sample_count;
  } else {
    desc.sample_count = 1;
  }
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

// The prepass's targets: the normals and (with three) the upscaler depth
// untouched, the velocity written; depth tested, not written.
static OstrelGraphicsPipeline* VelocityPipeline(OstrelScene* scene, int32_t targets) {
  OstrelSceneBillboardState& s = scene->billboards;
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = s.vel_vert;
  desc.fragment_shader = s.vel_frag;
  desc.vertex_buffers = &kLayout;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = kAttributes;
  desc.vertex_attribute_count = 5;
  OstrelColorTargetDesc color[3];
  std::memset(color, 0, sizeof color);
  const OstrelTextureFormat formats[3] = {15, 14, 12};  // RG16 snorm, RG16F, R32F
  for (int32_t i = 0; i < targets; ++i) {
    color[i].format = formats[i];
    OstrelSceneInternal_BlendOpaque(&color[i].blend);
    if (i != 1) color[i].blend.write_mask = 0;
  }
  desc.color_targets = color;
  desc.color_target_count = (uint32_t)targets;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.depth_test_enabled = 1;
  desc.depth_compare = 5;
  desc.sample_count = 1;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

// Returns whether the alpha pipeline exists. The velocity pipelines are optional: if their shaders
// or creation fail, colour drawing still works and DrawVelocity returns early.
int OstrelSceneBb3d_Ensure(OstrelScene* scene) {
  OstrelSceneBillboardState& s = scene->billboards;
  if (s.ensured) return s.color[0] != nullptr;
  // Set before the work starts, so a failure is remembered and not retried, or logged again, each
  // frame. Release clears it.
  s.ensured = 1;
  s.vert = OstrelSceneInternal_CompileShader("scene_billboard3d.vert", 0, 0, 1, 0);
  s.frag = OstrelSceneInternal_CompileShader("scene_billboard3d.frag", 1, 1, 0, 0);
  OstrelSamplerDesc sampler;
  std::memset(&sampler, 0, sizeof sampler);
  sampler.min_filter = sampler.mag_filter = sampler.mip_mode = 1;
  // The zeroed description would leave the maximum at 0 and hold sampling to the first mip level.
  sampler.max_lod = 1000.0f;
  s.sampler = g_sceneGpu->create_sampler(&sampler);
  if (!s.vert || !s.frag || !s.sampler) {
    Ostrel_LogError(kCategory, "billboard3d shader/sampler creation failed");
    return 0;
  }
  for (int32_t blend = 0; blend < 3; ++blend) s.color[blend] = ColorPipeline(scene, s.vert, s.frag, blend, 1);
  s.vel_vert = OstrelSceneInternal_CompileShader("scene_billboard3d_vel.vert", 0, 0, 1, 0);
  s.vel_frag = OstrelSceneInternal_CompileShader("scene_billboard3d_vel.frag", 1, 1, 0, 0);
  if (s.vel_vert && s.vel_frag)
    for (int32_t targets = 2; targets <= 3; ++targets) s.velocity_pipelines[targets - 2] = VelocityPipeline(scene, targets);
  if (!s.color[0] || !s.color[1] || !s.color[2]) Ostrel_LogError(kCategory, "billboard3d pipeline creation failed");
  return s.color[0] != nullptr;
}

// Writes one vertex of 13 floats, 52 bytes, which the offsets 52, 104 and 156 in Prepare rely on.
static void EmitVertex(uint8_t* out, const float position[3], const float uv[2], const float color[4],
                       float parameter, const float previous[3]) {
  float v[13] = {position[0], position[1], position[2], uv[0],       uv[1],       color[0],   color[1],
                 color[2],    color[3],    parameter,   previous[0], previous[1], previous[2]};
  std::memcpy(out, v, sizeof v);
}

// Rebuilds all vertices from the queue and records their upload into cb. Returns 0 when there is
// nothing to draw or a resource or the upload failed.
int OstrelSceneBb3d_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb) {
  OstrelSceneBillboardState& s = scene->billboards;
  if (s.count == 0 || !OstrelSceneBb3d_Ensure(scene)) return 0;
  s.vertex_count = 0;
  // Recomputed from this queue, so the velocity and lens draws can return at once when no
  // billboard needs them.
  s.velocity = s.lens = 0;
  uint8_t* out = s.staging;
  for (int32_t i = 0; i < s.count; ++i) {
    const OstrelSceneStoredBillboard& b = s.items[i];
    float center[3], center_uv[2], center_previous[3];
    for (int k = 0; k < 3; ++k) {
      center[k] = (b.corners[0][k] + b.corners[1][k] + b.corners[2][k] + b.corners[3][k]) * 0.25f;
      center_previous[k] = (b.previous[0][k] + b.previous[1][k] + b.previous[2][k] + b.previous[3][k]) * 0.25f;
    }
    for (int k = 0; k < 2; ++k) center_uv[k] = (b.uv[0][k] + b.uv[1][k] + b.uv[2][k] + b.uv[3][k]) * 0.25f;
    // Each quad becomes four triangles around its centre, which lets the centre carry its own
    // colour and keeps the blend free of a diagonal seam. For t = 3, c wraps to corner 0 and
    // closes the ring. That is 12 vertices, or 624 bytes, a billboard.
    for (int t = 0; t < 4; ++t) {
      int a = t, c = (t + 1) % 4;
      EmitVertex(out, center, center_uv, b.center_color, b.parameter, center_previous);
      EmitVertex(out + 52, b.corners[a], b.uv[a], b.colors[a], b.parameter, b.previous[a]);
      EmitVertex(out + 104, b.corners[c], b.uv[c], b.colors[c], b.parameter, b.previous[c]);
      out += 156;
    }
    s.vertex_count += 12;
    if (b.stage == 1 && b.has_previous) s.velocity = 1;
    if (b.stage == 2) s.lens = 1;
  }
  uint32_t bytes = (uint32_t)s.count * OSTREL_SCENE_BILLBOARD_BYTES;
  if (!s.vertices || s.capacity < bytes) {
    g_sceneGpu->destroy_buffer(s.vertices);
    s.vertices = nullptr;
    // Capacity doubles from 65536 until it fits. At 624 bytes each, 200 billboards need 124800
    // bytes and get 131072. Old contents need no copy because the whole buffer is uploaded again
    // below.
    uint32_t capacity = s.capacity ? s.capacity : 65536;
    while (capacity < bytes) capacity *= 2;
    OstrelBufferDesc desc = {capacity, OSTREL_BUFFER_USAGE_VERTEX, 0};
    s.vertices = g_sceneGpu->create_buffer(&desc, "scene.billboards.vertices");
    if (!s.vertices) {
      // A zero capacity restarts growth from 65536 next time, and a zero vertex count makes the
      // draw functions return early.
      s.capacity = 0;
      s.vertex_count = 0;
      return 0;
    }
    s.capacity = capacity;
  }
  if (!g_sceneGpu->upload_buffer(cb, s.vertices, 0, s.staging, bytes)) {
    s.vertex_count = 0;
    return 0;
  }
  return 1;
}

// Draws the sky or overlay stage; lens billboards go through DrawLens, which needs other pipelines
// and per-billboard uniforms.
void OstrelSceneBb3d_DrawStage(OstrelScene* scene, OstrelRenderPass* pass, int32_t stage) {
  OstrelSceneBillboardState& s = scene->billboards;
  if (s.vertex_count == 0 || !s.vertices || (stage != 0 && stage != 1)) return;
  g_sceneGpu->bind_vertex_buffer(pass, 0, s.vertices, 0);
  float block[20];
  std::memcpy(block, scene->view_proj_jittered, 16 * sizeof(float));
  // Marks the sky stage for the vertex shader; overlays pass 0.
  block[16] = stage == 0 ? 1.0f : 0.0f;
  block[17] = block[18] = block[19] = 0;
  g_sceneGpu->bind_uniform_data(pass, 0, 0, block, sizeof block);
  OstrelGraphicsPipeline* bound = nullptr;
  int32_t i = 0;
  while (i < s.count) {
    const OstrelSceneStoredBillboard& first = s.items[i];
    int32_t end = i + 1;
    if (first.stage != stage) {
      i = end;
      continue;
    }
    // Only neighbours in the queue are merged, so submission order, which blending depends on, is
    // kept. An item of another stage, texture or blend ends the run, as one draw covers one
    // contiguous vertex range.
    while (end < s.count && s.items[end].stage == stage && s.items[end].texture == first.texture &&
           s.items[end].blend == first.blend)
      ++end;
    OstrelGraphicsPipeline* pipeline = first.blend <= 2 ? s.color[first.blend] : nullptr;
    if (pipeline) {
      if (pipeline != bound) g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
      bound = pipeline;
      g_sceneGpu->bind_texture_sampler(pass, 1, 0, first.texture, OstrelSceneInternal_MeshSampler(scene));
      // Items 2 to 4 as one run give 12 * 3 = 36 vertices starting at vertex 24.
      g_sceneGpu->draw(pass, 12 * (uint32_t)(end - i), 12 * (uint32_t)i);
    }
    i = end;
  }
}

// Draws motion for overlay billboards that came with previous corners.
void OstrelSceneBb3d_DrawVelocity(OstrelScene* scene, OstrelRenderPass* pass) {
  OstrelSceneBillboardState& s = scene->billboards;
  if (!s.velocity || s.vertex_count == 0 || !s.vertices) return;
  // A temporal frame has the extra upscaler depth target, so it takes the three-target pipeline;
  // the pipeline's targets have to match those of the pass.
  OstrelGraphicsPipeline* pipeline = s.velocity_pipelines[scene->frame_temporal ? 1 : 0];
  if (!pipeline) return;
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_vertex_buffer(pass, 0, s.vertices, 0);
  float block[52] = {};
  // Three matrices in a row, at floats 0, 16 and 32: current with jitter, current without, and the
  // previous frame's.
  std::memcpy(block, scene->view_proj_jittered, 16 * sizeof(float));
  std::memcpy(block + 16, scene->view_proj, 16 * sizeof(float));
  std::memcpy(block + 32, scene->previous_view_proj, 16 * sizeof(float));
  block[48] = scene->frame_temporal || scene->post_settings.camera_blur ? 1.0f : 0.0f;
  g_sceneGpu->bind_uniform_data(pass, 0, 0, block, sizeof block);
  int32_t i = 0;
  while (i < s.count) {
    const OstrelSceneStoredBillboard& first = s.items[i];
    int32_t end = i + 1;
    if (first.stage != 1 || !first.has_previous) {
      i = end;
      continue;
    }
    // Blend is not compared here, since one pipeline serves the whole pass.
    while (end < s.count && s.items[end].stage == 1 && s.items[end].has_previous &&
           s.items[end].texture == first.texture)
      ++end;
    g_sceneGpu->bind_texture_sampler(pass, 1, 0, first.texture, OstrelSceneInternal_MeshSampler(scene));
    g_sceneGpu->draw(pass, 12 * (uint32_t)(end - i), 12 * (uint32_t)i);
    i = end;
  }
}

// Like OstrelSceneBb3d_Ensure, tries once and remembers failure until a release.
static int EnsureLens(OstrelScene* scene) {
  OstrelSceneBillboardState& s = scene->billboards;
  if (s.lens_ensured) return s.lens_pipelines[0] != nullptr;
  s.lens_ensured = 1;
  s.lens_vert = OstrelSceneInternal_CompileShader("scene_billboard3d_lens.vert", 0, 0, 1, 0);
  s.lens_frag = OstrelSceneInternal_CompileShader("scene_billboard3d_lens.frag", 1, 2, 1, 0);
  OstrelSamplerDesc sampler;
  std::memset(&sampler, 0, sizeof sampler);
  s.depth_sampler = g_sceneGpu->create_sampler(&sampler);
  if (!s.lens_vert || !s.lens_frag || !s.depth_sampler) {
    Ostrel_LogError(kCategory, "billboard3d lens shader/sampler creation failed");
    return 0;
  }
  for (int32_t blend = 0; blend < 3; ++blend)
    s.lens_pipelines[blend] = ColorPipeline(scene, s.lens_vert, s.lens_frag, blend, 0);
  if (!s.lens_pipelines[0] || !s.lens_pipelines[1] || !s.lens_pipelines[2])
    Ostrel_LogError(kCategory, "billboard3d lens pipeline creation failed");
  return s.lens_pipelines[0] != nullptr;
}

void OstrelSceneBb3d_DrawLens(OstrelScene* scene, OstrelRenderPass* pass) {
  OstrelSceneBillboardState& s = scene->billboards;
  OstrelTexture* depth = g_sceneGpu->depth_target_texture(scene->depth);
  // EnsureLens comes last so that the lens shaders are compiled only once a lens billboard is
  // really about to be drawn.
  if (!s.lens || s.vertex_count == 0 || !s.vertices || !depth || !EnsureLens(scene)) return;
  g_sceneGpu->bind_vertex_buffer(pass, 0, s.vertices, 0);
  int32_t previous_blend = -1;
  for (int32_t i = 0; i < s.count; ++i) {
    const OstrelSceneStoredBillboard& b = s.items[i];
    if (b.stage != 2 || b.blend > 2 || !s.lens_pipelines[b.blend]) continue;
    // Pipeline, screen size and depth texture are the same for every billboard of one blend, so
    // they are bound again only when the blend changes.
    if (b.blend != previous_blend) {
      g_sceneGpu->bind_graphics_pipeline(pass, s.lens_pipelines[b.blend]);
      float params[4] = {2.0f, (float)scene->render_width, (float)scene->render_height, 0};
      g_sceneGpu->bind_uniform_data(pass, 1, 0, params, sizeof params);
      g_sceneGpu->bind_texture_sampler(pass, 1, 1, depth, s.depth_sampler);
      previous_blend = b.blend;
    }
    float block[20];
    std::memcpy(block, scene->view_proj, 16 * sizeof(float));
    // The lens point differs per billboard and travels as a uniform, so each one needs its own
    // draw instead of joining a run.
    std::memcpy(block + 16, b.lens_point, 3 * sizeof(float));
    block[19] = 1.0f;
    g_sceneGpu->bind_uniform_data(pass, 0, 0, block, sizeof block);
    g_sceneGpu->bind_texture_sampler(pass, 1, 0, b.texture, s.sampler);
    g_sceneGpu->draw(pass, 12, 12 * (uint32_t)i);
  }
}

// Frees what this state owns; the billboards' textures belong to the caller and are left alone.
void OstrelSceneBb3d_Release(OstrelScene* scene) {
  OstrelSceneBillboardState& s = scene->billboards;
  for (OstrelGraphicsPipeline* p : s.color) g_sceneGpu->destroy_graphics_pipeline(p);
  for (OstrelGraphicsPipeline* p : s.lens_pipelines) g_sceneGpu->destroy_graphics_pipeline(p);
  for (OstrelGraphicsPipeline* p : s.velocity_pipelines) g_sceneGpu->destroy_graphics_pipeline(p);
  OstrelShader* shaders[6] = {s.vert, s.frag, s.lens_vert, s.lens_frag, s.vel_vert, s.vel_frag};
  for (OstrelShader* shader : shaders) g_sceneGpu->destroy_shader(shader);
  g_sceneGpu->destroy_sampler(s.sampler);
  g_sceneGpu->destroy_sampler(s.depth_sampler);
  g_sceneGpu->destroy_buffer(s.vertices);
  SDL_free(s.items);
  SDL_free(s.staging);
  // Also clears the queue and the tried-once flags, so later use allocates and builds everything
  // afresh.
  std::memset(&s, 0, sizeof s);
}
