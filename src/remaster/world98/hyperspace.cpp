/*
 * Prepares and draws the background of a hyperspace jump and lends the tunnel's light to the
 * meshes. KsHyperspace_Prepare comes first, outside a pass: it clears the last frame's results,
 * then fills g_hyper with either the star streaks or the tunnel block and its environment cube.
 * KsHyperspace_Draw later reads g_hyper inside the background pass, and KsHyperspace_Lighting
 * answers from it once the cube is ready. GPU objects are made on first use and kept until
 * KsHyperspace_Shutdown.
 */
#include "remaster/world98/hyperspace.h"

#include <cmath>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"

namespace {

// Plain pointers, numbers and float arrays, so KsHyperspace_Shutdown can reset the whole state
// with one memset. A member with a constructor or destructor would break that.
struct HyperspaceState {
  OstrelShader* streak_vertex;
  OstrelShader* streak_fragment;
  OstrelShader* tunnel_vertex;
  OstrelShader* tunnel_fragment;
  OstrelGraphicsPipeline* streak_pipeline;
  OstrelGraphicsPipeline* tunnel_pipeline;
  OstrelComputePipeline* environment_pipeline;
  OstrelTexture* environment_atlas;
  OstrelTexture* environment_cube;
  OstrelSampler* environment_sampler;
  // Set as the last step of PrepareTunnel and only compared by address in KsHyperspace_Lighting;
  // the module does not own the scene.
  const OstrelScene* prepared_scene;
  // Sample count both pipelines were built for; 0 while there are none.
  int32_t pipeline_samples;
  OstrelBuffer* streak_buffer;
  uint32_t streak_capacity;
  // This count and tunnel_active describe the current frame. The phase picks one path, so at most
  // one of them is non-zero.
  uint32_t streak_vertex_count;
  uint32_t tunnel_active;
  // Copy of the scene's jittered view-projection, taken in KsHyperspace_Prepare because
  // KsHyperspace_Draw gets no scene to ask.
  float streak_uniform[16];
  float tunnel_block[48];
};

HyperspaceState g_hyper;

constexpr float kHalfWidth = 1.5625f;  // 64 world units at the 1998 model scale
constexpr float kWidest = 1.3333334f;  // 4:3

// Creates what does not depend on the pass's sample count. Nothing is undone here on failure, so
// the caller must run KsHyperspace_Shutdown; otherwise a valid streak_vertex would make the next
// frame take a half-made set for a finished one.
bool CreateFirstUse(void) {
  OstrelShaderDesc shaders[4] = {{"hyperspace_streak.vert", 0, 0, 1, 0},
                                 {"hyperspace_streak.frag", 1, 0, 0, 0},
                                 {"hyperspace_tunnel.vert", 0, 0, 0, 0},
                                 {"hyperspace_tunnel.frag", 1, 0, 1, 0}};
  // Everything made here and in the preparations goes through the scene's
  // backend table, which hands the debug names on to the device.
  g_hyper.streak_vertex = g_sceneGpu->create_shader(&shaders[0]);
  g_hyper.streak_fragment = g_sceneGpu->create_shader(&shaders[1]);
  g_hyper.tunnel_vertex = g_sceneGpu->create_shader(&shaders[2]);
  g_hyper.tunnel_fragment = g_sceneGpu->create_shader(&shaders[3]);
  OstrelComputePipelineDesc compute = {};
  compute.file_name = "hyperspace_environment.comp";
  compute.readwrite_storage_texture_count = 1;
  compute.uniform_buffer_count = 2;
  compute.thread_count_x = 8;
  compute.thread_count_y = 8;
  compute.thread_count_z = 1;
  g_hyper.environment_pipeline = g_sceneGpu->create_compute_pipeline(&compute);
  // Six 32 x 32 cube faces side by side: 6 x 32 = 192 texels wide, 32 high. The compute shader
  // writes this flat image and PrepareTunnel copies it into the cube.
  OstrelTextureDesc atlas = {192, 32, 1, OSTREL_TEXTURE_RGBA16F, 0x50, 0};
  g_hyper.environment_atlas = g_sceneGpu->create_texture(&atlas, "ks.hyperspace.environment_atlas");
  OstrelTextureDesc cube = {32, 32, 1, OSTREL_TEXTURE_RGBA16F, 9, 1};
  g_hyper.environment_cube = g_sceneGpu->create_texture(&cube, "ks.hyperspace.environment");
  OstrelSamplerDesc sampler = {};
  sampler.min_filter = sampler.mag_filter = 1;
  sampler.mip_mode = 0;
  sampler.max_lod = 0.0f;
  g_hyper.environment_sampler = g_sceneGpu->create_sampler(&sampler);
  return g_hyper.streak_vertex && g_hyper.streak_fragment && g_hyper.tunnel_vertex && g_hyper.tunnel_fragment &&
         g_hyper.environment_pipeline && g_hyper.environment_atlas && g_hyper.environment_cube &&
         g_hyper.environment_sampler;
}

// Builds the streaks on the CPU and records their upload. The vertex count is stored last, so
// after a failure it is still the 0 set by KsHyperspace_Prepare and no streaks are drawn.
bool PrepareStreaks(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, const float rows[9], int32_t width,
                    int32_t height) {
  const uint32_t n = snapshot->sky.streak_count;
  if (n == 0) return true;
  const uint32_t needed = n * KS_HYPERSPACE_STREAK_BYTES;
  if (!g_hyper.streak_buffer || g_hyper.streak_capacity < needed) {
    // Doubles from the present size, or from 65536 bytes, until the data fits. The old contents
    // need no copy, since the upload below writes all the vertices again.
    uint32_t capacity = g_hyper.streak_capacity ? g_hyper.streak_capacity : KS_HYPERSPACE_FIRST_STREAK_CAPACITY;
    while (capacity < needed) capacity *= 2;
    if (g_hyper.streak_buffer) g_sceneGpu->destroy_buffer(g_hyper.streak_buffer);
    OstrelBufferDesc desc = {capacity, OSTREL_BUFFER_USAGE_VERTEX, 0};
    g_hyper.streak_buffer = g_sceneGpu->create_buffer(&desc, "ks.hyperspace.streak_vertices");
    // A failed creation resets the capacity to 0, so a later frame starts over from the first
    // size.
    g_hyper.streak_capacity = g_hyper.streak_buffer ? capacity : 0;
    if (!g_hyper.streak_buffer) return false;
  }
  // Static keeps 32256 bytes (192 streaks x 42 floats x 4) off the stack; sharing one array relies
  // on the main-thread rule.
  static float vertices[KS_RENDER_STREAK_CAPACITY * 6 * 7];
  // Too many streaks give -1 before a float is written, so the array cannot overrun and the frame
  // fails instead.
  const int32_t count = KsHyperspace_StreakVertices(snapshot, rows, width, height, vertices);
  if (count < 0) return false;
  if (!g_sceneGpu->upload_buffer(cb, g_hyper.streak_buffer, 0, vertices, needed)) return false;
  g_hyper.streak_vertex_count = (uint32_t)count;
  return true;
}

bool PrepareTunnel(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, OstrelScene* scene,
                   const KsRenderView* view, int32_t width, int32_t height) {
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings) return false;
  KsHyperspace_TunnelBlock(snapshot, view, settings, width, height, g_hyper.tunnel_block);
  g_hyper.tunnel_active = 1;
  OstrelStorageTextureBinding atlas = {g_hyper.environment_atlas, 0, 0, 0};
  OstrelComputePassDesc desc = {};
  desc.command_buffer = cb;
  desc.storage_textures = &atlas;
  desc.storage_texture_count = 1;
  OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, "Hyperspace diffuse environment");
  if (!pass) return false;
  const float environment[4] = {settings->hyperspace_mesh_environment_roughness, 0.0f, 0.0f, 0.0f};
  g_sceneGpu->bind_compute_pipeline(pass, g_hyper.environment_pipeline);
  // Slot 0 takes the same block that KsHyperspace_Draw gives the tunnel's fragment shader, so the
  // light on the meshes follows the tunnel in the picture.
  g_sceneGpu->bind_compute_uniform_data(pass, 0, g_hyper.tunnel_block, KS_HYPERSPACE_TUNNEL_BLOCK_BYTES);
  g_sceneGpu->bind_compute_uniform_data(pass, 1, environment, sizeof environment);
  // 24 x 4 groups of 8 x 8 threads cover exactly the 192 x 32 atlas. Group size, atlas size and
  // these counts must change together.
  g_sceneGpu->dispatch_compute(pass, 24, 4, 1);
  g_sceneGpu->end_compute_pass(pass);
  // Face n starts at x = 32 x n and becomes cube layer n; face 2 is read from x = 64.
  for (uint32_t face = 0; face < 6; ++face) {
    OstrelTextureCopy copy = {};
    copy.source = g_hyper.environment_atlas;
    copy.source_x = (int32_t)(32 * face);
    copy.destination = g_hyper.environment_cube;
    copy.destination_layer = face;
    copy.width = copy.height = 32;
    if (!Ostrel_CopyTextureCmd(cb, &copy)) return false;
  }
  // Reached only when the pass and all six copies were recorded. tunnel_active is already 1 by
  // then, so this pointer is what keeps KsHyperspace_Lighting from handing out an unfinished cube.
  g_hyper.prepared_scene = scene;
  return true;
}

// The sample count must match the pass the pipeline is used in. The streak flag chooses the
// blending and the vertex input; the tunnel has no vertex buffer.
OstrelGraphicsPipeline* MakePipeline(const OstrelShader* vertex, const OstrelShader* fragment, bool streak,
                                     int32_t samples) {
  OstrelVertexBufferLayout buffer = {0, KS_HYPERSPACE_STREAK_VERTEX_BYTES, 0};
  // Position at byte 0 (three floats) and colour at byte 12 (four floats), the 28-byte layout
  // KsHyperspace_StreakVertices writes.
  OstrelVertexAttribute attributes[2] = {{0, 0, 2, 0}, {1, 0, 3, 12}};
  OstrelColorTargetDesc target = {};
  target.format = OSTREL_TEXTURE_RGBA16F;
  target.blend.enabled = 1;
  if (streak) {
    // Colour adds up; the target's alpha stays as it was.
    target.blend.src_color = 1, target.blend.dst_color = 1;
    target.blend.src_alpha = 0, target.blend.dst_alpha = 1;
  } else {
    // Premultiplied alpha.
    target.blend.src_color = target.blend.src_alpha = 1;
    target.blend.dst_color = target.blend.dst_alpha = 7;
  }
  OstrelGraphicsPipelineDesc desc = {};
  desc.vertex_shader = vertex;
  desc.fragment_shader = fragment;
  if (streak) {
    desc.vertex_buffers = &buffer;
    desc.vertex_buffer_count = 1;
    desc.vertex_attributes = attributes;
    desc.vertex_attribute_count = 2;
  }
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.blend = target.blend;
  desc.color_target_count = 1;
  desc.color_targets = &target;
  desc.sample_count = samples;
  return Ostrel_CreateGraphicsPipeline(&desc);
}

}  // namespace

// A null snapshot counts as phase 0, so KsSky_Prepare can ask before it checks its pointer.
bool KsHyperspace_Active(const KsRenderSnapshot* snapshot) {
  const uint8_t phase = snapshot ? snapshot->sky.hyperspace_state : 0;
  return phase >= 3 && phase <= 5;
}

int32_t KsHyperspace_StreakVertices(const KsRenderSnapshot* snapshot, const float rows[9], int32_t width,
                                    int32_t height, float* out) {
  const uint32_t n = snapshot->sky.streak_count;
  if (n > KS_RENDER_STREAK_CAPACITY) return -1;
  // The picture's aspect over 4:3, but at least 1: 1920 x 1080 gives 1.7778 / 1.3333 = 1.333.
  // Narrower pictures and a height of 0 use 1.
  float widen = height > 0 ? ((float)width / (float)height) / kWidest : 1.0f;
  if (!(widen > 1.0f)) widen = 1.0f;
  const int32_t camera[3] = {snapshot->camera.eye_x, snapshot->camera.eye_y, snapshot->camera.eye_z};
  // Halved as an integer, then scaled by the factor that makes 64 units 1.5625 in kHalfWidth. A
  // length of 4096 becomes 2048 x 0.0244140625 = 50; an odd length loses its last unit.
  const float length = (float)(snapshot->sky.streak_length >> 1) * 0.0244140625f;
  const float corners[4][3] = {{kHalfWidth, 0, 0}, {kHalfWidth, length, 0}, {-kHalfWidth, length, 0}, {-kHalfWidth, 0, 0}};
  // Two triangles that share corners 0 and 2.
  const int order[6] = {0, 1, 2, 0, 2, 3};
  float* v = out;
  for (uint32_t i = 0; i < n; ++i) {
    const KsRenderHyperstar& streak = snapshot->sky.streaks[i];
    // The streak borrows the object matrix: a zeroed object with the streak's position, a fixed
    // pitch and the heading in the roll field.
    KsRenderObject object = {};
    object.x = streak.x;
    object.y = streak.y;
    object.z = streak.z;
    object.pitch = 0x4000;
    object.roll = (uint16_t)streak.heading;
    object.matrix_stale = 1;
    float m[16];
    KsRenderMath_ObjectMatrix(&object, 98, camera, m);
    for (int corner : order) {
      const float* p = corners[corner];
      float w[3];
      // The matrix is row by row, with the translation as the fourth entry of each row.
      for (int r = 0; r < 3; ++r) w[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
      if (widen > 1.0f) {
        // Resolves the corner into view axes, stretches the sideways part alone and goes back with
        // the transposed rows, which needs the rows to be orthonormal. With widen 1.333 a corner
        // 30 to the side moves to 40, while height and depth stay.
        const float side = widen * (rows[0] * w[0] + rows[1] * w[1] + rows[2] * w[2]);
        const float up = rows[3] * w[0] + rows[4] * w[1] + rows[5] * w[2];
        const float forward = rows[6] * w[0] + rows[7] * w[1] + rows[8] * w[2];
        for (int k = 0; k < 3; ++k) w[k] = side * rows[k] + up * rows[3 + k] + forward * rows[6 + k];
      }
      v[0] = w[0], v[1] = w[1], v[2] = w[2];
      v[3] = v[4] = v[5] = v[6] = 1.0f;
      v += 7;
    }
  }
  return (int32_t)(6 * n);
}

// Packs twelve groups of four floats. Places not assigned below, such as 2, 3, 14 and 15, stay 0
// from the memset. The compute pass and the tunnel draw both take this layout, so their shaders
// must change with it.
void KsHyperspace_TunnelBlock(const KsRenderSnapshot* snapshot, const KsRenderView* view,
                              const KsRenderSettings* s, int32_t width, int32_t height, float out[48]) {
  std::memset(out, 0, 48 * sizeof(float));
  float rows[9];
  KsRenderMath_ViewRows(view, rows);
  out[0] = (float)width;
  out[1] = (float)height;
  // Tangents turn the half angles into slopes at the picture's edge: 45 degrees gives 1.
  out[4] = std::tan(view->scene.half_angle_x);
  out[5] = std::tan(view->scene.half_angle_y);
  out[6] = view->scene.offset_x;
  out[7] = view->scene.offset_y;
  // Linear and not clamped: 1652 gives 0, 1770 gives 0.5, 1888 gives 1, and earlier values are
  // negative.
  out[8] = ((float)snapshot->sky.hyperspace_elapsed - 1652.0f) / 236.0f;
  out[9] = s->hyperspace_travel_speed;
  out[10] = s->hyperspace_rotation_speed;
  out[11] = s->hyperspace_noise_scale;
  out[12] = s->hyperspace_brightness;
  out[13] = s->hyperspace_highlight_strength;
  out[16] = s->hyperspace_focal_length;
  out[17] = s->hyperspace_twist;
  out[18] = s->hyperspace_cap_radius;
  out[19] = s->hyperspace_cap_falloff;
  // Each view row holds one view axis, so a world axis is a column: world x is rows[0], rows[3],
  // rows[6]. World z is stored before world y.
  for (int n = 0; n < 3; ++n) {
    out[20 + n] = rows[3 * n + 0];  // the world x axis in view coordinates
    out[24 + n] = rows[3 * n + 2];  // the world z axis
    out[28 + n] = rows[3 * n + 1];  // the world y axis
    out[32 + n] = s->hyperspace_dark_color[n];
    out[36 + n] = s->hyperspace_body_color[n];
    out[40 + n] = s->hyperspace_highlight_color[n];
    out[44 + n] = s->hyperspace_cap_color[n];
  }
}

bool KsHyperspace_Prepare(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, OstrelScene* scene,
                          const KsRenderView* view) {
  // Cleared before any return, so an inactive or failed frame cannot draw or light with the
  // results of an earlier one.
  g_hyper.streak_vertex_count = 0;
  g_hyper.tunnel_active = 0;
  g_hyper.prepared_scene = nullptr;
  if (!KsHyperspace_Active(snapshot)) return true;
  if (!cb || !scene || !view) return false;
  // streak_vertex stands for the whole first-use set, which is why a partial set is torn down at
  // once.
  if (!g_hyper.streak_vertex && !CreateFirstUse()) {
    KsHyperspace_Shutdown();
    return false;
  }
  int32_t width = 0, height = 0;
  OstrelScene_RenderDims(scene, &width, &height);
  const float* jittered = OstrelScene_JitteredViewProj(scene);
  if (jittered) std::memcpy(g_hyper.streak_uniform, jittered, sizeof g_hyper.streak_uniform);
  float rows[9];
  KsRenderMath_ViewRows(view, rows);
  if (snapshot->sky.hyperspace_state == 4) return PrepareTunnel(cb, snapshot, scene, view, width, height);
  return PrepareStreaks(cb, snapshot, rows, width, height);
}

void KsHyperspace_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height) {
  if (!pass) return;
  const int32_t samples = Ostrel_RenderPassGetSampleCount(pass);
  // The sample count is known only inside the pass, so the pipelines are made here and rebuilt as
  // a pair when it changes or one is missing.
  if (samples != g_hyper.pipeline_samples || !g_hyper.streak_pipeline || !g_hyper.tunnel_pipeline) {
    Ostrel_DestroyGraphicsPipeline(g_hyper.streak_pipeline);
    Ostrel_DestroyGraphicsPipeline(g_hyper.tunnel_pipeline);
    g_hyper.streak_pipeline = MakePipeline(g_hyper.streak_vertex, g_hyper.streak_fragment, true, samples);
    g_hyper.tunnel_pipeline = MakePipeline(g_hyper.tunnel_vertex, g_hyper.tunnel_fragment, false, samples);
    if (!g_hyper.streak_pipeline || !g_hyper.tunnel_pipeline) {
      Ostrel_DestroyGraphicsPipeline(g_hyper.streak_pipeline);
      Ostrel_DestroyGraphicsPipeline(g_hyper.tunnel_pipeline);
      g_hyper.streak_pipeline = g_hyper.tunnel_pipeline = nullptr;
      g_hyper.pipeline_samples = 0;
      // The function returns nothing, so the failure travels on the command buffer. The cleared
      // pipelines make the next draw try again.
      Ostrel_CommandBufferSetFailure(cb, "Hyperspace pipeline preparation failed");
      return;
    }
    g_hyper.pipeline_samples = samples;
  }
  Ostrel_SetViewport(pass, 0, 0, width, height);
  if (g_hyper.tunnel_active) {
    Ostrel_BindGraphicsPipeline(pass, g_hyper.tunnel_pipeline);
    Ostrel_BindUniformData(pass, 1, 0, g_hyper.tunnel_block, KS_HYPERSPACE_TUNNEL_BLOCK_BYTES);
    Ostrel_Draw(pass, 3, 0);
  }
  if (g_hyper.streak_vertex_count > 0 && g_hyper.streak_buffer) {
    Ostrel_BindGraphicsPipeline(pass, g_hyper.streak_pipeline);
    Ostrel_BindVertexBuffer(pass, 0, g_hyper.streak_buffer, 0);
    Ostrel_BindUniformData(pass, 0, 0, g_hyper.streak_uniform, sizeof g_hyper.streak_uniform);
    Ostrel_Draw(pass, g_hyper.streak_vertex_count, 0);
  }
}

// Needs this frame's KsHyperspace_Prepare to have run for the same scene. The cube and sampler
// stay owned by this module, so the caller must not destroy them or keep them past
// KsHyperspace_Shutdown.
bool KsHyperspace_Lighting(const OstrelScene* scene, KsHyperspaceLight* out) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  if (!g_hyper.tunnel_active || !scene || scene != g_hyper.prepared_scene || !out || !s) return false;
  out->environment = g_hyper.environment_cube;
  out->sampler = g_hyper.environment_sampler;
  out->direction[0] = 0.0f, out->direction[1] = 1.0f, out->direction[2] = 0.0f;
  // A plain product per channel: brightness 2, cap colour 0.5, highlight 1.5 and key strength 0.8
  // give 1.2.
  for (int k = 0; k < 3; ++k)
    out->colour[k] = s->hyperspace_brightness * s->hyperspace_cap_color[k] * s->hyperspace_highlight_strength *
                     s->hyperspace_mesh_key_strength;
  return true;
}

// Also cleans up after a partly failed CreateFirstUse, hence the separate checks.
void KsHyperspace_Shutdown(void) {
  // What the preparations made goes back through the table that made it.
  if (g_hyper.streak_vertex) g_sceneGpu->destroy_shader(g_hyper.streak_vertex);
  if (g_hyper.streak_fragment) g_sceneGpu->destroy_shader(g_hyper.streak_fragment);
  if (g_hyper.tunnel_vertex) g_sceneGpu->destroy_shader(g_hyper.tunnel_vertex);
  if (g_hyper.tunnel_fragment) g_sceneGpu->destroy_shader(g_hyper.tunnel_fragment);
  Ostrel_DestroyGraphicsPipeline(g_hyper.streak_pipeline);
  Ostrel_DestroyGraphicsPipeline(g_hyper.tunnel_pipeline);
  if (g_hyper.environment_pipeline) g_sceneGpu->destroy_compute_pipeline(g_hyper.environment_pipeline);
  if (g_hyper.environment_atlas) g_sceneGpu->destroy_texture(g_hyper.environment_atlas);
  if (g_hyper.environment_cube) g_sceneGpu->destroy_texture(g_hyper.environment_cube);
  if (g_hyper.environment_sampler) g_sceneGpu->destroy_sampler(g_hyper.environment_sampler);
  if (g_hyper.streak_buffer) g_sceneGpu->destroy_buffer(g_hyper.streak_buffer);
  // Clears streak_vertex too, so the next active frame creates everything again.
  std::memset(&g_hyper, 0, sizeof g_hyper);
}

uint32_t KsHyperspace_StreakVertexCount(void) { return g_hyper.streak_vertex_count; }
uint32_t KsHyperspace_StreakCapacity(void) { return g_hyper.streak_capacity; }
