/*
 * Collects mesh overlays on the CPU, uploads them in one piece and draws them inside a render
 * pass. OstrelScene_AddMeshOverlay appends each overlay's vertices to one shared array and notes
 * where they start, OstrelSceneMeshOverlay_Prepare sends that array to one GPU buffer, and
 * OstrelSceneMeshOverlay_Draw issues a draw per stored item from it. The calls must come in that
 * order, since vertices added later reach the buffer only with another Prepare. The state they
 * share lives in scene->overlays until Release clears it.
 */
#include "ostrel/scene/scene_overlays.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "ostrel.scene";

// Counts each refused overlay but warns only when the counter was still zero, so a full scene does
// not flood the log.
static void Drop(OstrelSceneOverlayState& s, int warn) {
  if (s.dropped++ == 0 && warn) Ostrel_LogWarn(kCategory, "mesh-overlay cap hit; dropping");
}

void OstrelScene_AddMeshOverlay(OstrelScene* scene, const OstrelSceneMeshOverlay* o) {
  if (!scene || !o || !o->vertices || o->vertex_count == 0 || !o->texture) return;
  OstrelSceneOverlayState& s = scene->overlays;
  // The sum is taken in 64 bits, as a huge vertex_count could wrap a 32-bit one and slip under the
  // limit.
  if (s.count >= OSTREL_SCENE_MAX_OVERLAYS ||
      (uint64_t)s.vertex_total + o->vertex_count > OSTREL_SCENE_MAX_OVERLAY_VERTICES)
    return Drop(s, 1);
  uint32_t need = s.vertex_total + o->vertex_count;
  if (need > s.vertex_capacity) {
    // Doubling keeps reallocations rare: from 4096, a need of 10000 leads to 16384. Cutting to the
    // limit still leaves room, because need was checked against it.
    uint32_t capacity = s.vertex_capacity ? s.vertex_capacity : 4096;
    while (capacity < need) capacity *= 2;
    if (capacity > OSTREL_SCENE_MAX_OVERLAY_VERTICES) capacity = OSTREL_SCENE_MAX_OVERLAY_VERTICES;
    void* grown = SDL_realloc(s.vertices, (size_t)capacity * OSTREL_SCENE_OVERLAY_VERTEX_BYTES);
    // A failed realloc leaves the old array valid, so overlays stored earlier survive.
    if (!grown) return Drop(s, 0);
    s.vertices = (uint8_t*)grown;
    s.vertex_capacity = capacity;
  }
  // Nothing can fail from here on, so count and vertex_total stay in step.
  OstrelSceneStoredOverlay& out = s.items[s.count++];
  out.texture = o->texture;
  out.table = o->component_table;
  out.first_vertex = s.vertex_total;
  out.vertex_count = o->vertex_count;
  out.table_index = 0;
  std::memcpy(out.world, o->world, sizeof out.world);
  std::memcpy(out.fragment_params, o->fragment_params, sizeof out.fragment_params);
  out.vertex_param = o->vertex_param;
  // Both values index the 3 by 3 pipeline table in Draw, so anything above 2 becomes 0.
  out.blend = o->blend <= 2 ? o->blend : 0;
  out.cull_mode = o->cull_mode <= 2 ? o->cull_mode : 0;
  std::memcpy(s.vertices + (size_t)s.vertex_total * OSTREL_SCENE_OVERLAY_VERTEX_BYTES, o->vertices,
              (size_t)o->vertex_count * OSTREL_SCENE_OVERLAY_VERTEX_BYTES);
  s.vertex_total = need;
}

static void CreatePipelines(OstrelScene* scene) {
  OstrelSceneOverlayState& s = scene->overlays;
  static const OstrelVertexAttribute kAttributes[3] = {{0, 0, 2, 0}, {1, 0, 1, 12}, {2, 0, 0, 20}};
  static const OstrelVertexBufferLayout kLayout = {0, OSTREL_SCENE_OVERLAY_VERTEX_BYTES, 0};
  for (int32_t blend = 0; blend < 3; ++blend)
    for (int32_t cull = 0; cull < 3; ++cull) {
      OstrelGraphicsPipelineDesc desc;
      std::memset(&desc, 0, sizeof desc);
      desc.vertex_shader = s.vert;
      desc.fragment_shader = s.frag;
      desc.cull_mode = cull;
      desc.vertex_buffers = &kLayout;
      desc.vertex_buffer_count = 1;
      desc.vertex_attributes = kAttributes;
      desc.vertex_attribute_count = 3;
      // The format and sample count are those the scene has when Prepare first compiles the
      // shaders.
      desc.color_format = scene->color_format;
      OstrelSceneInternal_BlendMode(&desc.blend, blend);
      desc.depth_format = OSTREL_TEXTURE_D32F;
      desc.depth_test_enabled = 1;
      desc.depth_compare = 5;
      desc.sample_count = scene->sample_count;
      s.pipelines[blend][cull] = g_sceneGpu->create_graphics_pipeline(&desc);
    }
}

int OstrelSceneMeshOverlay_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb) {
  OstrelSceneOverlayState& s = scene->overlays;
  if (s.vertex_total == 0) return 0;
  if (!s.shaders_tried) {
    // Set before compiling, so a failure is not retried on each call; Release clears it.
    s.shaders_tried = 1;
    s.vert = OstrelSceneInternal_CompileShader("scene_mesh_overlay.vert", 0, 0, 1, 1);
    s.frag = OstrelSceneInternal_CompileShader("scene_mesh_overlay.frag", 1, 1, 1, 0);
    if (s.vert && s.frag) CreatePipelines(scene);
  }
  if (!s.pipelines[0][0]) return 0;
  uint32_t bytes = s.vertex_total * OSTREL_SCENE_OVERLAY_VERTEX_BYTES;
  // The old buffer can go without a copy, because the whole array is uploaded again below. Sizes
  // double from 65536, so 100000 bytes get 131072.
  if (!s.buffer || s.buffer_capacity < bytes) {
    g_sceneGpu->destroy_buffer(s.buffer);
    s.buffer = nullptr;
    uint32_t capacity = s.buffer_capacity ? s.buffer_capacity : 65536;
    while (capacity < bytes) capacity *= 2;
    OstrelBufferDesc desc = {capacity, OSTREL_BUFFER_USAGE_VERTEX, 0};
    s.buffer = g_sceneGpu->create_buffer(&desc, "scene.mesh_overlays.vertices");
    if (!s.buffer) {
      // The next attempt starts from 65536 again, and Draw does nothing meanwhile.
      s.buffer_capacity = 0;
      s.uploaded = 0;
      return 0;
    }
    s.buffer_capacity = capacity;
  }
  s.uploaded = g_sceneGpu->upload_buffer(cb, s.buffer, 0, s.vertices, bytes);
  return s.uploaded;
}

void OstrelSceneMeshOverlay_Draw(OstrelScene* scene, OstrelRenderPass* pass) {
  OstrelSceneOverlayState& s = scene->overlays;
  if (!scene->storage.prepared || !s.uploaded || !s.buffer || s.count == 0) return;
  g_sceneGpu->bind_vertex_buffer(pass, 0, s.buffer, 0);
  g_sceneGpu->bind_storage_buffer(pass, 0, 0, scene->storage.tables_buffer);
  for (int32_t i = 0; i < s.count; ++i) {
    const OstrelSceneStoredOverlay& o = s.items[i];
    OstrelGraphicsPipeline* pipeline = s.pipelines[o.blend][o.cull_mode];
    // Prepare checks only the first pipeline, so a missing one is caught here and skips just its
    // own overlays.
    if (!pipeline) continue;
    g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
    // 40 words, 160 bytes: the view-projection matrix in 0 to 15, the world matrix in 16 to 31,
    // vertex_param in 32 and table_index in 36. The others stay zero.
    uint32_t block[40] = {};
    std::memcpy(block, scene->view_proj_jittered, 64);
    std::memcpy(block + 16, o.world, 64);
    std::memcpy(block + 32, &o.vertex_param, 4);
    block[36] = o.table_index;
    g_sceneGpu->bind_uniform_data(pass, 0, 0, block, sizeof block);
    g_sceneGpu->bind_uniform_data(pass, 1, 0, o.fragment_params, sizeof o.fragment_params);
    g_sceneGpu->bind_texture_sampler(pass, 1, 0, o.texture, OstrelSceneInternal_MeshSampler(scene));
    g_sceneGpu->draw(pass, o.vertex_count, o.first_vertex);
  }
}

void OstrelSceneMeshOverlay_Release(OstrelScene* scene) {
  OstrelSceneOverlayState& s = scene->overlays;
  for (auto& row : s.pipelines)
    for (OstrelGraphicsPipeline* p : row) g_sceneGpu->destroy_graphics_pipeline(p);
  g_sceneGpu->destroy_shader(s.vert);
  g_sceneGpu->destroy_shader(s.frag);
  g_sceneGpu->destroy_buffer(s.buffer);
  SDL_free(s.vertices);
  // Leaves no stale pointers or capacities, so a later add and Prepare start afresh.
  std::memset(&s, 0, sizeof s);
}
