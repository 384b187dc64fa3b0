/*
 * Records a whole scene frame into a command buffer, from the upload of its per-frame data to the
 * last pass over the finished image. OstrelScene_Render first packs component tables and lights
 * into GPU buffers and prepares billboards, overlays and shadows, then takes either a single
 * colour pass or a prepass followed by a forward pass, and ends with the passes at output size.
 * The steps share state through the scene: `frame_output` names the image that holds the result so
 * far and moves on as blur or upscaling replace it. Any step that fails goes through FailFrame,
 * which clears that output and marks the command buffer, and the callers then just return 0. The
 * storage must be prepared before anything that looks up a table index.
 */
#include "ostrel/scene/scene_frame.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_lights.h"
#include "ostrel/scene/scene_overlays.h"
#include "ostrel/scene/scene_pbr.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/scene_shadow.h"
#include "ostrel/scene/scene_temporal.h"
#include "ostrel/scene/temporal_upscaler.h"

static const char kCategory[] = "ostrel.scene";

enum : uint32_t { kMapSlots = 4096, kMaxTables = 6208 };

// ---- storage ----

uint32_t OstrelSceneStorage_Slot(const void* address) {
  // Pointers to aligned objects have equal low bits, so higher bits are folded in before and after
  // the multiply. The result is the first slot to probe, from 0 to 4095, and not a unique one.
  uint64_t a = (uint64_t)(uintptr_t)address;
  uint64_t h = (a ^ (a >> 17)) * 0xED5AD4BBull;
  uint32_t i = (uint32_t)h ^ (uint32_t)(h >> 11);
  return i % kMapSlots;
}

// Logs a storage failure once until the next success.
static int StorageFailed(OstrelScene* scene, const char* name, uint64_t bytes) {
  // Returns 0 in every case so that a caller can report and fail in one statement. The flag is
  // cleared by a Prepare that completes, so a failure repeated each frame gives one log line.
  if (!scene->storage.failure_reported) {
    Ostrel_LogError(kCategory, "%s preparation failed (%u bytes): %s", name, (unsigned)bytes, SDL_GetError());
    scene->storage.failure_reported = 1;
  }
  return 0;
}

// Returns the table's index in the frame's CPU array, copying the table in on its first use.
// Tables are told apart by address and not by content: the same pointer used by ten instances
// takes one entry, while two equal tables at different addresses take two. Null stands for the
// identity table, and -1 means that the table could not be stored.
int64_t OstrelSceneStorage_RegisterTable(OstrelScene* scene, const OstrelSceneComponentTable* table) {
  OstrelSceneStorage& s = scene->storage;
  const void* key = table ? (const void*)table : (const void*)OstrelScenePbr_IdentityTable();
  uint32_t slot = OstrelSceneStorage_Slot(key);
  for (uint32_t probe = 0; probe < kMapSlots; ++probe, slot = (slot + 1) % kMapSlots) {
    // Linear probing: a match ends the search, another key moves it to the next slot, and an empty
    // slot proves that the key is new. This holds because keys are not removed one by one; Prepare
    // clears the whole map.
    if (s.map_keys[slot] == key) return s.map_values[slot];
    if (s.map_keys[slot]) continue;
    if (s.table_count >= kMaxTables) return -1;
    if (s.table_count == s.table_capacity) {
      // Capacity goes 16, 32, 64 and so on. The new pointer is kept apart until it is checked,
      // since a failed realloc leaves the old array valid and still owned by the storage.
      uint32_t capacity = s.table_capacity ? s.table_capacity * 2 : 16;
      void* grown = SDL_realloc(s.tables, (size_t)capacity * sizeof(OstrelSceneComponentTable));
      if (!grown) {
        StorageFailed(scene, "scene.mesh_tables.cpu",
                      s.table_count == 0 ? (uint64_t)OSTREL_SCENE_TABLE_BYTES
                                         : (uint64_t)(s.table_count + 1) * OSTREL_SCENE_TABLE_BYTES);
        return -1;
      }
      s.tables = (OstrelSceneComponentTable*)grown;
      s.table_capacity = capacity;
    }
    std::memcpy(&s.tables[s.table_count], key, sizeof(OstrelSceneComponentTable));
    // The key is recorded only once the copy is in place, so a failed growth leaves no slot that
    // points at a missing table.
    s.map_keys[slot] = key;
    s.map_values[slot] = s.table_count;
    return s.table_count++;
  }
  return -1;
}

// Appends min(count, 16) local lights of an instance's block.
static int GatherLocalLights(OstrelScene* scene, const void* block, OstrelSceneInstanceRef* ref) {
  OstrelSceneStorage& s = scene->storage;
  uint32_t count;
  // The block starts with its 32-bit light count. It arrives as an untyped pointer, so the count
  // is copied out and not read through a cast.
  std::memcpy(&count, block, sizeof count);
  if (count > OSTREL_SCENE_LOCAL_LIGHTS_PER_INSTANCE) count = OSTREL_SCENE_LOCAL_LIGHTS_PER_INSTANCE;
  // An instance without lights keeps the zeroed range that Prepare gave its ref, and this counts
  // as success.
  if (count == 0) return 1;
  if (s.local_count + count > s.local_capacity) {
    // Doubles until the new lights fit: with 60 stored and 16 to add, 64 is too small and 128 is
    // taken.
    uint32_t capacity = s.local_capacity ? s.local_capacity : 64;
    while (capacity < s.local_count + count) capacity *= 2;
    void* grown = SDL_realloc(s.local_lights, (size_t)capacity * 32);
    if (!grown) return StorageFailed(scene, "scene.local_lights.cpu", (uint64_t)(s.local_count + count) * 32);
    s.local_lights = (uint8_t*)grown;
    s.local_capacity = capacity;
  }
  // The entries follow the count at the next 16-byte boundary.
  std::memcpy(s.local_lights + (size_t)s.local_count * 32, (const uint8_t*)block + 16, (size_t)count * 32);
  // The instance owns the entries from `first_local_light` up to `first_local_light +
  // local_light_count`. An index is stored and not a pointer, because a later growth can move the
  // array.
  ref->first_local_light = s.local_count;
  ref->local_light_count = count;
  s.local_count += count;
  return 1;
}

// Rebuilds the frame's tables, refs and lights from nothing and uploads them. `prepared` is 0
// until the upload has succeeded, so a failure on the way leaves ShadowTableIndex answering 0
// instead of an index from a half-built frame.
int OstrelSceneStorage_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb) {
  OstrelSceneStorage& s = scene->storage;
  s.prepared = 0;
  s.table_count = 0;
  s.local_count = 0;
  // The map has to be emptied together with `table_count`: a key left from the last frame would
  // return an index into entries that are being overwritten.
  std::memset(s.map_keys, 0, sizeof s.map_keys);
  // Registered first so that the identity table gets index 0, the value that ShadowTableIndex
  // falls back to. Any other index here fails the preparation.
  if (OstrelSceneStorage_RegisterTable(scene, nullptr) != 0) return 0;
  for (int32_t i = 0; i < scene->instance_count; ++i) {
    const OstrelSceneMeshInstance& in = scene->instances[i];
    OstrelSceneInstanceRef& ref = s.refs[i];
    std::memset(&ref, 0, sizeof ref);
    int64_t current = OstrelSceneStorage_RegisterTable(scene, in.component_table);
    // Without a previous table the instance uses its current one for both, so the two indices are
    // equal.
    int64_t previous = in.previous_component_table
                           ? OstrelSceneStorage_RegisterTable(scene, in.previous_component_table)
                           : current;
    if (current < 0 || previous < 0) return 0;
    ref.table_index = (uint32_t)current, ref.previous_table_index = (uint32_t)previous;
    if (!in.local_lights_off && in.local_lights && !GatherLocalLights(scene, in.local_lights, &ref)) return 0;
  }
  for (int32_t i = 0; i < scene->caster_count; ++i) {
    int64_t index = OstrelSceneStorage_RegisterTable(scene, scene->casters[i].component_table);
    if (index < 0) return 0;
    // Casters sit after the full instance range and not after the instances in use, so caster 2 is
    // at OSTREL_SCENE_MAX_INSTANCES + 2 whatever the instance count. ShadowTableIndex relies on
    // this layout.
    OstrelSceneInstanceRef& ref = s.refs[OSTREL_SCENE_MAX_INSTANCES + i];
    std::memset(&ref, 0, sizeof ref);
    ref.table_index = ref.previous_table_index = (uint32_t)index;
  }
  for (int32_t i = 0; i < scene->overlays.count; ++i) {
    int64_t index = OstrelSceneStorage_RegisterTable(scene, scene->overlays.items[i].table);
    if (index < 0) return 0;
    scene->overlays.items[i].table_index = (uint32_t)index;
  }

  // Each light is written twice: in world space for the graphics stages, and relative to the
  // camera for the compute buffer. Both entries of light i are filled at index i here.
  float r[9];
  OstrelSceneInternal_QuatToMat3(scene->view.rotation, r);
  const float* cam = scene->view.position;
  for (int32_t i = 0; i < scene->light_count; ++i) {
    const OstrelScenePointLight& l = scene->lights[i];
    OstrelScenePointLightEntry& p = s.point_lights[i];
    std::memcpy(p.position, l.position, sizeof p.position);
    p.range = l.range;
    std::memcpy(p.color, l.color, sizeof p.color);
    p.zero = 0;
    OstrelSceneClusterLightEntry& c = s.cluster_lights[i];
    // The offset from the camera is taken first and rotated after. With the camera at (1, 0, 0)
    // and a light at (4, 0, 0), d is (3, 0, 0) and the view position is three times the first
    // column of r.
    float d[3] = {l.position[0] - cam[0], l.position[1] - cam[1], l.position[2] - cam[2]};
    for (int row = 0; row < 3; ++row) c.view_position[row] = r[row * 3] * d[0] + r[row * 3 + 1] * d[1] + r[row * 3 + 2] * d[2];
    c.range = l.range;
    c.light_index = (uint32_t)i;
    // The Rec. 709 luminance weights, which add up to 1, so a light of colour (1, 1, 1) gets a
    // luminance of 1.
    c.luminance = 0.2126f * l.color[0] + 0.7152f * l.color[1] + 0.0722f * l.color[2];
    c.zero[0] = c.zero[1] = 0;
  }
  // Has to come after the loop that fills the lights and before the sizes below, which read the
  // clustered count.
  OstrelSceneClusteredLights_Classify(scene);
  static const uint8_t kZeroEntry[32] = {};
  // The point buffer is uploaded with one entry even when there are no lights, so that entry must
  // be zero and not a light left from an earlier frame.
  if (scene->light_count == 0) std::memset(&s.point_lights[0], 0, sizeof s.point_lights[0]);

  uint32_t tables_bytes = s.table_count * OSTREL_SCENE_TABLE_BYTES;
  // A minimum of one 32-byte entry keeps the buffer from having size zero: no lights give 32
  // bytes, three give 96.
  uint32_t local_bytes = (s.local_count ? s.local_count : 1) * 32;
  uint32_t point_bytes = (uint32_t)(scene->light_count ? scene->light_count : 1) * 32;
  uint32_t cluster_count = scene->clusters.clustered_count;
  // Three cases: five clustered lights give 160 bytes, lights of which none is clustered still
  // give one entry, and a scene without lights gives 0, which skips both the buffer and its
  // upload.
  uint32_t cluster_bytes = cluster_count ? cluster_count * 32 : scene->light_count ? 32 : 0;
  const uint32_t graphics = OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ;
  if (!OstrelSceneInternal_GrowBuffer(&s.tables_buffer, tables_bytes, graphics, 256, "scene.mesh_tables"))
    return StorageFailed(scene, "scene.mesh_tables", tables_bytes);
  if (!OstrelSceneInternal_GrowBuffer(&s.local_buffer, local_bytes, graphics, 256, "scene.local_lights"))
    return StorageFailed(scene, "scene.local_lights", local_bytes);
  if (!OstrelSceneInternal_GrowBuffer(&s.point_buffer, point_bytes, graphics, 256, "scene.point_lights"))
    return StorageFailed(scene, "scene.point_lights", point_bytes);
  if (cluster_bytes && !OstrelSceneInternal_GrowBuffer(&s.cluster_buffer, cluster_bytes,
                                                       OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ, 256,
                                                       "scene.cluster_lights"))
    return StorageFailed(scene, "scene.cluster_lights", cluster_bytes);

  // The cluster upload must stay last, since a frame without it is sent by passing a count of 3
  // instead of 4.
  OstrelBufferUpload uploads[4] = {
      {s.tables_buffer, 0, s.tables, tables_bytes},
      {s.local_buffer, 0, s.local_count ? (const void*)s.local_lights : kZeroEntry, local_bytes},
      {s.point_buffer, 0, s.point_lights, point_bytes},
      {s.cluster_buffer, 0, s.cluster_lights, cluster_bytes},
  };
  if (!g_sceneGpu->upload_buffer_batch(cb, uploads, cluster_bytes ? 4 : 3))
    return StorageFailed(scene, "scene.dynamic_storage", (uint64_t)tables_bytes + local_bytes + point_bytes);
  s.prepared = 1;
  s.failure_reported = 0;
  return 1;
}

// Takes one index over both ranges: values below OSTREL_SCENE_MAX_INSTANCES are instances, the
// rest are casters. An index past the entries in use, or a frame whose storage is not prepared,
// gives 0, the identity table.
uint32_t OstrelSceneStorage_ShadowTableIndex(const OstrelScene* scene, uint32_t index) {
  if (!scene || !scene->storage.prepared) return 0;
  if (index < OSTREL_SCENE_MAX_INSTANCES)
    return index < (uint32_t)scene->instance_count ? scene->storage.refs[index].table_index : 0;
  uint32_t caster = index - OSTREL_SCENE_MAX_INSTANCES;
  return caster < (uint32_t)scene->caster_count ? scene->storage.refs[index].table_index : 0;
}

void OstrelSceneStorage_Release(OstrelScene* scene) {
  OstrelSceneStorage& s = scene->storage;
  g_sceneGpu->destroy_buffer(s.tables_buffer);
  g_sceneGpu->destroy_buffer(s.local_buffer);
  g_sceneGpu->destroy_buffer(s.point_buffer);
  g_sceneGpu->destroy_buffer(s.cluster_buffer);
  SDL_free(s.tables);
  SDL_free(s.local_lights);
  // Pointers and capacities are reset together, because the growth code trusts the capacity: a
  // null array with an old capacity would be written to without being allocated. After this the
  // storage can be prepared again.
  s.tables_buffer = s.local_buffer = s.point_buffer = s.cluster_buffer = nullptr;
  s.tables = nullptr, s.local_lights = nullptr;
  s.table_capacity = s.local_capacity = s.table_count = s.local_count = 0;
  s.prepared = 0;
}

// ---- sky cube ----

int OstrelSceneSky_Draw(OstrelScene* scene, OstrelRenderPass* pass) {
  // A scene without a sky is a success; 0 is kept for a real failure, which makes DrawColorContent
  // fail the frame.
  if (!scene->sky_cube) return 1;
  // Compilation is tried once. After a failure each later call returns 0 at the check below
  // without compiling again, until Release resets the flag.
  if (!scene->sky_tried) {
    scene->sky_tried = 1;
    scene->sky_vert = OstrelSceneInternal_CompileShader("scene_sky_cube.vert", 0, 0, 1, 0);
    scene->sky_frag = OstrelSceneInternal_CompileShader("scene_sky_cube.frag", 1, 1, 1, 0);
  }
  if (!scene->sky_vert || !scene->sky_frag) return 0;
  // Made on first use and then kept, with the colour format and sample count of that moment built
  // in. Only the release function drops it here, so a scene that changes either of them has to
  // pass through it.
  if (!scene->sky_pipeline) {
    OstrelGraphicsPipelineDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.vertex_shader = scene->sky_vert;
    desc.fragment_shader = scene->sky_frag;
    desc.color_format = scene->color_format;
    OstrelSceneInternal_BlendOpaque(&desc.blend);
    desc.depth_format = OSTREL_TEXTURE_D32F;
    desc.depth_test_enabled = 1;
    desc.depth_compare = 5;
    desc.sample_count = scene->sample_count;
    scene->sky_pipeline = g_sceneGpu->create_graphics_pipeline(&desc);
    if (!scene->sky_pipeline) return 0;
  }
  g_sceneGpu->bind_graphics_pipeline(pass, scene->sky_pipeline);
  g_sceneGpu->bind_texture_sampler(pass, 1, 0, scene->sky_cube, scene->current_sampler);
  float r[9];
  OstrelSceneInternal_QuatToMat3(scene->view.rotation, r);
  const float* s = scene->sky_orientation;
  // Each matrix row takes four floats, the fourth left at zero, so row 1 starts at block[4] and
  // row 2 at block[8]. The projection values fill the last four.
  float block[16] = {};
  // Rows of S * R^T: (S R^T)[i][j] = sum_k S[i][k] * R[j][k].
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) block[i * 4 + j] = s[i * 3] * r[j * 3] + s[i * 3 + 1] * r[j * 3 + 1] + s[i * 3 + 2] * r[j * 3 + 2];
  block[12] = std::tan(scene->view.half_angle_x);
  block[13] = std::tan(scene->view.half_angle_y);
  block[14] = scene->view.offset_x;
  block[15] = scene->view.offset_y;
  // Moves the sky by the same subpixel jitter as the frame. The factor 2 / width turns pixels into
  // a range two units wide: 0.5 pixel at a width of 1920 adds about 0.00052. The y term has the
  // opposite sign, and the size check avoids a division by zero.
  if (scene->render_viewport[2] > 0 && scene->render_viewport[3] > 0) {
    block[14] += 2 * scene->jitter[0] / (float)scene->render_viewport[2];
    block[15] -= 2 * scene->jitter[1] / (float)scene->render_viewport[3];
  }
  g_sceneGpu->bind_uniform_data(pass, 0, 0, block, sizeof block);
  // An exposure of zero or below counts as unset and becomes 1.
  float exposure[4] = {scene->sky_exposure > 0 ? scene->sky_exposure : 1.0f, 0, 0, 0};
  g_sceneGpu->bind_uniform_data(pass, 1, 0, exposure, sizeof exposure);
  g_sceneGpu->draw(pass, 3, 0);
  return 1;
}

void OstrelSceneSky_Release(OstrelScene* scene) {
  g_sceneGpu->destroy_graphics_pipeline(scene->sky_pipeline);
  g_sceneGpu->destroy_shader(scene->sky_vert);
  g_sceneGpu->destroy_shader(scene->sky_frag);
  scene->sky_pipeline = nullptr, scene->sky_vert = scene->sky_frag = nullptr;
  // Clearing this lets the next draw compile the shaders again.
  scene->sky_tried = 0;
}

// ---- the frame ----

int OstrelScene_PrepareResources(OstrelScene* scene, int32_t cull_mode) {
  // Makes the pipelines and effect resources ahead of the frames that need them. Only the given
  // cull mode, 0 to 2, is covered, so each further mode needs its own call. It stops at the first
  // failure and keeps what was already made.
  if (!scene || cull_mode < 0 || cull_mode > 2) return 0;
  if (!OstrelScenePbr_Ensure(scene) || !OstrelSceneBb3d_Ensure(scene) || !OstrelSceneClusteredLights_Ensure(scene))
    return 0;
  for (int32_t kind = 0; kind < OSTREL_SCENE_PBR_KINDS; ++kind)
    if (!OstrelScenePbr_Pipeline(scene, kind, cull_mode)) return 0;
  if (OstrelScenePost_SsaoWanted(&scene->post_settings) && !OstrelScenePost_EnsureSsao(scene)) return 0;
  if (OstrelScenePost_MbWanted(&scene->post_settings) && !OstrelScenePost_EnsureMb(scene)) return 0;
  if (scene->active_mode != 0 && !OstrelSceneTemporal_Ensure(scene)) return 0;
  return 1;
}

// Fails the frame: no output, the command buffer marked with the step.
static int FailFrame(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelRenderPass* open_pass, const char* message) {
  // An open pass is ended here, so the caller must not end it again. The return value is 0 in
  // every case, which lets callers fail and return in one statement.
  if (open_pass) g_sceneGpu->end_render_pass(open_pass);
  scene->frame_output = nullptr;
  OstrelScenePost_ClearTemporalMotion(scene);
  g_sceneGpu->command_buffer_set_failure(cb, message);
  return 0;
}

static void Marker(OstrelCommandBuffer* cb, const char* name) { g_sceneGpu->debug_marker(cb, name); }

// The slot numbers do not follow the order of the calls. In a frame the hooks run as 4 in the
// prepass, 3 before the opaque meshes, 0 after them, 1 after the transparent ones, 5 at output
// size and 2 before the post-processing. An empty slot leaves no marker either, and slot 2 is
// called with a null pass.
static void RunHook(OstrelScene* scene, int slot, OstrelCommandBuffer* cb, OstrelRenderPass* pass, const char* name,
                    int32_t width, int32_t height) {
  const OstrelSceneHook& hook = scene->hooks[slot];
  if (!hook.fn) return;
  Marker(cb, name);
  hook.fn(cb, pass, width, height, hook.user);
}

// Sets the viewport fields alone, so the caller must have cleared the descriptor first.
static void SetRenderViewport(OstrelScene* scene, OstrelRenderPassDesc* desc) {
  desc->viewport_x = scene->render_viewport[0], desc->viewport_y = scene->render_viewport[1];
  desc->viewport_width = scene->render_viewport[2], desc->viewport_height = scene->render_viewport[3];
}

// The colour pass's content from the sky to the overlay billboards (shared by
// the single main pass and the forward pass after a prepass).
static int DrawColorContent(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t kind,
                            int mesh_frame, const char* mesh_group, const char* mesh_failure,
                            OstrelRenderTarget* drawn, OstrelTexture* visibility) {
  // After a failure the pass has already been ended and the frame failed, so the caller has to
  // return at once without touching the pass.
  int32_t rw = scene->render_width, rh = scene->render_height;
  Marker(cb, "Sky cube");
  if (!OstrelSceneSky_Draw(scene, pass)) return FailFrame(scene, cb, pass, "Scene sky recording failed");
  RunHook(scene, 3, cb, pass, "Game hook: before opaque", rw, rh);
  // Comes after the sky, which binds its own uniform data on this pass, and after the hook, which
  // is handed the pass and can do the same.
  OstrelSceneInternal_PushFrameBlobs(scene, pass);
  Marker(cb, "Sky billboards");
  OstrelSceneBb3d_DrawStage(scene, pass, 0);
  if (mesh_frame) {
    g_sceneGpu->debug_push(cb, mesh_group);
    int ok = OstrelScenePbr_DrawInstances(scene, pass, kind, 0, 0, visibility);
    g_sceneGpu->debug_pop(cb);
    if (!ok) return FailFrame(scene, cb, pass, mesh_failure);
  }
  RunHook(scene, 0, cb, pass, "Game hook: after opaque", rw, rh);
  Marker(cb, "Mesh overlays");
  OstrelSceneMeshOverlay_Draw(scene, pass);
  if (mesh_frame) {
    g_sceneGpu->debug_push(cb, "PBR transparent instances");
    // Blended surfaces need what lies behind them to be in the target already, hence their place
    // after the opaque meshes and the overlays.
    int ok = OstrelScenePbr_DrawTransparentInstances(scene, pass, kind == 1 ? 1 : 0);
    g_sceneGpu->debug_pop(cb);
    if (!ok) return FailFrame(scene, cb, pass, "Scene PBR transparent recording failed");
  }
  if (scene->after_meshes) {
    scene->after_meshes(cb, pass, drawn, scene->after_meshes_user);
    // The callback receives the open pass and can change its viewport and scissor, so both are put
    // back before the billboards are drawn.
    const int32_t* v = scene->render_viewport;
    g_sceneGpu->set_viewport(pass, v[0], v[1], v[2], v[3]);
    g_sceneGpu->set_scissor(pass, v[0], v[1], v[2], v[3]);
  }
  Marker(cb, "Overlay billboards");
  OstrelSceneBb3d_DrawStage(scene, pass, 1);
  return 1;
}

// The quaternions q and -q are the same rotation.
static int SameRotation(const float a[4], const float b[4]) {
  // Both flags are tracked in one loop over exact comparisons. For (0, 0, 0, 1) and (0, 0, 0, -1),
  // `same` falls at the last component while `opposite` holds, since 0 equals -0, and the result
  // is 1.
  int same = 1, opposite = 1;
  for (int i = 0; i < 4; ++i) same &= a[i] == b[i], opposite &= a[i] == -b[i];
  return same || opposite;
}

// The motion blur's camera-velocity fill at the start of the prepass.
static void CameraFill(OstrelScene* scene, OstrelRenderPass* pass, OstrelGraphicsPipeline* pipeline) {
  // Layout of the 32 floats: the projection values in 0 to 3, with offset_y before offset_x unlike
  // in the sky block, the rotation in 4 to 15, and the previous view-projection matrix in 16 to
  // 31.
  float block[32] = {};
  block[0] = std::tan(scene->view.half_angle_x);
  block[1] = std::tan(scene->view.half_angle_y);
  block[2] = scene->view.offset_y;
  block[3] = scene->view.offset_x;
  float r[9];
  OstrelSceneInternal_QuatToMat3(scene->view.rotation, r);
  // Stores the matrix by columns, each padded to four floats: r[1], which is row 0 of column 1,
  // goes to block[8].
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) block[4 + column * 4 + row] = r[row * 3 + column];
  std::memcpy(block + 16, scene->previous_view_proj, 16 * sizeof(float));
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_uniform_data(pass, 1, 0, block, sizeof block);
  g_sceneGpu->draw(pass, 4, 0);
}

// The motion blur of a temporal frame, over the upscaled image with the
// upscaler's motion: its retained motion when the blur reads it directly,
// else the velocity rebuilt from its dilated depth and motion. No motion
// source leaves the frame unblurred. False after failing the frame.
static int TemporalMotionBlur(OstrelScene* scene, OstrelCommandBuffer* cb, int velocity) {
  const OstrelScenePost& post = scene->post_settings;
  OstrelScenePostState& fx = scene->post;
  g_sceneGpu->debug_push(cb, "Motion blur");
  // Stays 1 when there is no velocity to prepare; the source check below then decides whether
  // anything is drawn.
  int prepared = 1;
  if (velocity && !(prepared = OstrelScenePost_MbPrepareTemporalMotion(scene, cb))) {
    g_sceneGpu->debug_pop(cb);
    return FailFrame(scene, cb, nullptr, "Temporal motion preparation failed");
  }
  OstrelTexture* source = fx.direct_motion_in_use
                              ? OstrelTemporalUpscaler_RetainedDilatedMotionVectors(scene->fsr.upscaler)
                              : fx.temporal_velocity_target;
  const char* failure = nullptr;
  // The velocity view takes precedence over the blur, and a shutter scale of 0 with no view leaves
  // the image as it is. The view draws into the frame output and so needs a mutable one first,
  // while the resolve writes to a target of its own.
  if (prepared && source && post.velocity_view) {
    if (!OstrelSceneTemporal_EnsureMutableOutput(scene, cb) ||
        !OstrelScenePost_MbVisualizeTemporal(scene, cb, source, fx.direct_motion_in_use))
      failure = "Temporal motion visualization failed";
  } else if (prepared && source && post.shutter_scale > 0) {
    if (OstrelScenePost_MbResolve(scene, cb, scene->frame_output, source, fx.direct_motion_in_use)) {
      // The blurred image is the scene's own target, free to draw into.
      scene->frame_output = fx.motion_blur;
      scene->fsr.output_borrowed = 0;
    } else {
      failure = "Temporal motion-blur resolve failed";
    }
  }
  // Failures are only noted above, so that the debug group is closed on this one path before the
  // frame is failed.
  g_sceneGpu->debug_pop(cb);
  return failure ? FailFrame(scene, cb, nullptr, failure) : 1;
}

// What a frame draws, decided before its passes.
struct FrameKind {
  // `mesh_frame` is also set for frames without meshes when upscaling, ambient occlusion or motion
  // blur is on, since those need the mesh resources too.
  int ssao, blur, multisampled, temporal, mesh_frame;
};

// The frame's storage, billboards, overlays and shadows. False after
// failing the frame.
static int PrepareFrame(OstrelScene* scene, OstrelCommandBuffer* cb) {
  // The storage goes first because it assigns the table indices that overlays and shadow casters
  // are looked up by. The shadow step runs on every frame, while billboards and overlays are
  // skipped when there are none.
  if (!OstrelSceneStorage_Prepare(scene, cb)) return FailFrame(scene, cb, nullptr, "Scene storage preparation failed");
  if (scene->billboards.count > 0 && !OstrelSceneBb3d_Prepare(scene, cb))
    return FailFrame(scene, cb, nullptr, "Scene billboard preparation failed");
  if (scene->overlays.vertex_total > 0 && !OstrelSceneMeshOverlay_Prepare(scene, cb))
    return FailFrame(scene, cb, nullptr, "Scene mesh-overlay preparation failed");
  if (!OstrelSceneDirectionalShadow_Prepare(scene) || !OstrelSceneDirectionalShadow_Render(scene, cb))
    return FailFrame(scene, cb, nullptr, "Scene directional-shadow preparation failed");
  return 1;
}

// The PBR, light and effect resources of a frame that draws meshes. False
// after failing the frame.
static int PrepareMeshResources(OstrelScene* scene, OstrelCommandBuffer* cb, const FrameKind& k) {
  const OstrelScenePostState& fx = scene->post;
  const int temporal = k.temporal, ssao = k.ssao, blur = k.blur;
  if (!OstrelScenePbr_Ensure(scene)) return FailFrame(scene, cb, nullptr, "Scene PBR resource preparation failed");
  if (!OstrelSceneClusteredLights_Build(scene, cb))
    return FailFrame(scene, cb, nullptr, "Scene clustered-light preparation failed");
  // The effects' mesh pipelines are looked up, not made: PrepareResources
  // (or an earlier frame) made them.
  const OstrelScenePbrState& pbr = scene->pbr;
  // Set only here, after Render has cleared it. A temporal frame always counts as a mesh frame, so
  // it cannot miss this step.
  scene->frame_temporal = temporal;
  if (temporal && (!scene->normal || !OstrelSceneTemporal_Ensure(scene) || !pbr.pipelines[11][0]))
    return FailFrame(scene, cb, nullptr, "Scene temporal resource preparation failed");
  if (ssao && (!scene->normal || !pbr.pipelines[1][0] || !pbr.pipelines[2][0] || !OstrelScenePost_EnsureSsao(scene)))
    return FailFrame(scene, cb, nullptr, "Scene SSAO resource preparation failed");
  // The order inside the condition matters: `camera_fill` is tested after OstrelScenePost_EnsureMb
  // has run, because || evaluates from left to right and stops at the first true part.
  if (blur && (!scene->normal || !pbr.pipelines[1][0] || !pbr.pipelines[3][0] || !OstrelScenePost_EnsureMb(scene) ||
               !fx.camera_fill))
    return FailFrame(scene, cb, nullptr, "Scene motion-blur resource preparation failed");
  return 1;
}

// A frame with a prepass (multisampled, upscaled, with ambient occlusion or
// motion blur): the prepass, the forward pass, the blur's resolve and the
// upscaler. False after failing the frame.
static int RenderWithPrepass(OstrelScene* scene, OstrelCommandBuffer* cb, const FrameKind& k) {
  const OstrelScenePost& post = scene->post_settings;
  OstrelScenePostState& fx = scene->post;
  const int ssao = k.ssao, blur = k.blur, multisampled = k.multisampled, temporal = k.temporal;
  const int mesh_frame = k.mesh_frame;
  int32_t rw = scene->render_width, rh = scene->render_height;
  OstrelRenderPassDesc desc;
  // Motion vectors come from the prepass when the frame is upscaled or
  // has motion to blur; the blur is resolved here when there is history
  // to blur with and no upscaling follows.
  const int velocity = temporal || (blur && scene->motion_valid);
  const int resolve =
      blur && !temporal && !post.velocity_view && post.shutter_scale > 0 && scene->motion_history;
  // The kind has to match the colour targets attached below: 11 goes with normal, velocity and the
  // upscaler's depth, 3 with normal and velocity, and 2 with the normal target alone.
  const int32_t prepass_kind = temporal ? 11 : velocity ? 3 : 2;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = scene->normal;
  desc.clear_color = 1;
  desc.depth_target = scene->depth;
  desc.clear_depth = 1;
  desc.clear_depth_value = 0.0f;
  // The descriptor points at this local array and does not own it, so the array has to outlive the
  // begin call.
  OstrelRenderTarget* extra[2] = {fx.velocity, scene->fsr.depth};
  if (velocity) desc.extra_color_targets = extra, desc.extra_color_target_count = temporal ? 2 : 1;
  SetRenderViewport(scene, &desc);
  OstrelRenderPass* prepass = g_sceneGpu->begin_render_pass(&desc, "Scene prepass (depth + normal + velocity)");
  if (!prepass) return FailFrame(scene, cb, nullptr, "Scene prepass creation failed");
  OstrelGraphicsPipeline* fill = temporal                                           ? scene->fsr.camera_fill
                                 : blur && scene->motion_valid && post.camera_blur ? fx.camera_fill
                                                                                   : nullptr;
  // Runs before the meshes, which then draw over it. A camera that has not turned skips the fill,
  // even if it has moved, and the background keeps the cleared velocity.
  if (fill && !SameRotation(scene->view.rotation, scene->previous_rotation)) {
    Marker(cb, "Motion blur camera velocity");
    CameraFill(scene, prepass, fill);
  }
  g_sceneGpu->debug_push(cb, "PBR prepass instances");
  int ok = OstrelScenePbr_DrawInstances(scene, prepass, prepass_kind, 1, velocity, nullptr);
  g_sceneGpu->debug_pop(cb);
  if (!ok) return FailFrame(scene, cb, prepass, "Scene PBR prepass recording failed");
  // These draws write motion, so they only make sense while the velocity target is attached. The
  // prepass hook is left out of upscaled frames.
  if (velocity) {
    Marker(cb, "Billboard and game velocity");
    OstrelSceneBb3d_DrawVelocity(scene, prepass);
    if (!temporal) RunHook(scene, 4, cb, prepass, "Game hook: prepass", rw, rh);
  }
  g_sceneGpu->end_render_pass(prepass);

  // Must lie between the two passes: it needs the finished prepass, and the forward pass takes the
  // visibility texture it leaves.
  if (ssao) {
    g_sceneGpu->debug_push(cb, "SSAO");
    ok = OstrelScenePost_RunSsao(scene, cb);
    g_sceneGpu->debug_pop(cb);
    if (!ok) return FailFrame(scene, cb, nullptr, "Scene SSAO recording failed");
  }

  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  // The prepass depth has one sample per pixel and cannot be attached beside a multisampled colour
  // target. This case therefore clears a depth buffer of its own, to the 0 left by the memset, and
  // drops it after the colour is resolved into the scene's target.
  if (multisampled) {
    desc.color_target = scene->msaa_color;
    desc.resolve_target = scene->color;
    desc.depth_target = scene->msaa_depth;
    desc.clear_depth = 1;
    desc.discard_depth = 1;
  } else {
    // The prepass depth is kept: opaque meshes shade where it is equal.
    desc.color_target = scene->color;
    desc.depth_target = scene->depth;
  }
  desc.clear_color = 1;
  std::memcpy(desc.clear_color_value, scene->clear_color, sizeof desc.clear_color_value);
  SetRenderViewport(scene, &desc);
  OstrelRenderPass* pass = g_sceneGpu->begin_render_pass(&desc, "Scene forward color");
  if (!pass) return FailFrame(scene, cb, nullptr, "Scene forward pass creation failed");
  if (!DrawColorContent(scene, cb, pass, 1, mesh_frame, "PBR forward instances", "Scene PBR forward recording failed",
                        multisampled ? scene->msaa_color : scene->color, ssao ? fx.visibility : nullptr))
    return 0;
  if (blur && !temporal && post.velocity_view && fx.velocity_view) {
    Marker(cb, "Motion blur velocity view");
    g_sceneGpu->bind_graphics_pipeline(pass, fx.velocity_view);
    g_sceneGpu->bind_texture_sampler(pass, 1, 0, fx.velocity, fx.nearest);
    const float block[4] = {20.0f, 0, 0, 0};
    g_sceneGpu->bind_uniform_data(pass, 1, 0, block, sizeof block);
    g_sceneGpu->draw(pass, 4, 0);
  }
  // The forward pass must end before the resolve can read its colour target.
  if (resolve) {
    g_sceneGpu->end_render_pass(pass);
    g_sceneGpu->debug_push(cb, "Motion blur");
    ok = OstrelScenePost_MbResolve(scene, cb, scene->color, fx.velocity, 0);
    g_sceneGpu->debug_pop(cb);
    if (!ok) return FailFrame(scene, cb, nullptr, "Scene motion-blur resolve failed");
    scene->frame_output = fx.motion_blur;
    // The hook's drawing goes over the blurred image in a second pass and so stays sharp. No clear
    // flag is set, so the blurred colour and the prepass depth are both loaded and the hook can
    // test against the scene.
    if (scene->hooks[1].fn) {
      std::memset(&desc, 0, sizeof desc);
      desc.command_buffer = cb;
      desc.color_target = fx.motion_blur;
      desc.depth_target = scene->depth;
      SetRenderViewport(scene, &desc);
      OstrelRenderPass* sharp = g_sceneGpu->begin_render_pass(&desc, "Scene sharp overlays after motion blur");
      if (!sharp) return FailFrame(scene, cb, nullptr, "Scene sharp-overlay pass creation failed");
      RunHook(scene, 1, cb, sharp, "Game hook: after transparent", rw, rh);
      g_sceneGpu->end_render_pass(sharp);
    }
  } else {
    // Without a resolve the same hook runs inside the forward pass. Each frame takes one of the
    // two branches, so the hook is called once at most.
    RunHook(scene, 1, cb, pass, "Game hook: after transparent", rw, rh);
    g_sceneGpu->end_render_pass(pass);
  }
  if (temporal) {
    char group[48];
    SDL_snprintf(group, sizeof group, "FSR 3.1.4 %s", OstrelTemporal_ModeName(scene->active_mode));
    g_sceneGpu->debug_push(cb, group);
    ok = OstrelSceneTemporal_Dispatch(scene, cb, velocity && post.direct_upscaler_motion);
    g_sceneGpu->debug_pop(cb);
    if (!ok) return FailFrame(scene, cb, nullptr, "Scene temporal dispatch failed");
    // Advanced only after a dispatch that worked: a failed frame leaves a requested history reset
    // pending for the next one.
    scene->temporal_frame_index++;
    scene->history_reset = 0;
    // An upscaled frame is blurred here and not above, because `resolve` is 0 whenever `temporal`
    // is set.
    if (blur && !TemporalMotionBlur(scene, cb, velocity)) return 0;
  }
  return 1;
}

// A frame without a prepass: one pass clears and draws it. False after
// failing the frame.
static int RenderDirect(OstrelScene* scene, OstrelCommandBuffer* cb, const FrameKind& k) {
  const int mesh_frame = k.mesh_frame;
  int32_t rw = scene->render_width, rh = scene->render_height;
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = scene->color;
  desc.depth_target = scene->depth;
  desc.clear_color = 1;
  std::memcpy(desc.clear_color_value, scene->clear_color, sizeof desc.clear_color_value);
  // There is no prepass to fill the depth here, so this pass clears it and the meshes are drawn
  // with kind 0 and without a visibility texture.
  desc.clear_depth = 1;
  desc.clear_depth_value = 0.0f;
  SetRenderViewport(scene, &desc);
  OstrelRenderPass* pass = g_sceneGpu->begin_render_pass(&desc, "Scene main color");
  if (!pass) return FailFrame(scene, cb, nullptr, "Scene main pass creation failed");
  if (!DrawColorContent(scene, cb, pass, 0, mesh_frame, "PBR instances", "Scene PBR mesh recording failed",
                        scene->color, nullptr))
    return 0;
  RunHook(scene, 1, cb, pass, "Game hook: after transparent", rw, rh);
  g_sceneGpu->end_render_pass(pass);
  return 1;
}

// The passes over the output image: the lens billboards, the
// output-resolution overlays, the diagnostic views and the hook before the
// post-processing. False after failing the frame.
static int RenderOverOutput(OstrelScene* scene, OstrelCommandBuffer* cb, const FrameKind& k) {
  const OstrelScenePost& post = scene->post_settings;
  const int ssao = k.ssao;
  OstrelRenderPassDesc desc;
  // Passes that draw into the upscaled image first make it the scene's own:
  // a borrowed output is the upscaler's history.
  const int32_t* v = scene->view.viewport;
  if (scene->billboards.lens) {
    // Called before the descriptor is filled, so that the pass takes `frame_output` as it stands
    // after this step. No clear flag is set and the image below is kept.
    if (!OstrelSceneTemporal_EnsureMutableOutput(scene, cb))
      return FailFrame(scene, cb, nullptr, "Scene lens output materialization failed");
    std::memset(&desc, 0, sizeof desc);
    desc.command_buffer = cb;
    desc.color_target = scene->frame_output;
    desc.viewport_x = v[0], desc.viewport_y = v[1], desc.viewport_width = v[2], desc.viewport_height = v[3];
    OstrelRenderPass* lens = g_sceneGpu->begin_render_pass(&desc, "Scene lens billboards");
    if (!lens) return FailFrame(scene, cb, nullptr, "Scene lens pass creation failed");
    OstrelSceneBb3d_DrawLens(scene, lens);
    g_sceneGpu->end_render_pass(lens);
  }
  if (scene->hooks[5].fn) {
    if (!OstrelSceneTemporal_EnsureMutableOutput(scene, cb))
      return FailFrame(scene, cb, nullptr, "Scene overlay output materialization failed");
    std::memset(&desc, 0, sizeof desc);
    desc.command_buffer = cb;
    desc.color_target = scene->frame_output;
    desc.viewport_x = v[0], desc.viewport_y = v[1], desc.viewport_width = v[2], desc.viewport_height = v[3];
    OstrelRenderPass* overlay = g_sceneGpu->begin_render_pass(&desc, "Scene output-resolution overlays");
    if (!overlay) return FailFrame(scene, cb, nullptr, "Scene output-overlay pass creation failed");
    // Receives the output size, while the hooks in the earlier passes receive the render size.
    RunHook(scene, 5, cb, overlay, "Game hook: after upscale", scene->max_width, scene->max_height);
    g_sceneGpu->end_render_pass(overlay);
  }
  // The SSAO view draws into the frame output too: like every other pass
  // over the upscaled image it must not draw into the upscaler's history.
  if (ssao && post.debug_viz &&
      (!OstrelSceneTemporal_EnsureMutableOutput(scene, cb) || !OstrelScenePost_DebugVisualizeSsao(scene, cb)))
    return FailFrame(scene, cb, nullptr, "SSAO diagnostic visualization failed");
  if (scene->shadow.record.debug_view && !OstrelSceneDirectionalShadow_DebugVisualize(scene, cb))
    return FailFrame(scene, cb, nullptr, "Directional-shadow diagnostic visualization failed");
  // This hook gets no open pass and has to begin its own on the command buffer. The output is only
  // made mutable when the hook exists, which spares other frames the work.
  if (scene->hooks[2].fn && !OstrelSceneTemporal_EnsureMutableOutput(scene, cb))
    return FailFrame(scene, cb, nullptr, "Scene post-hook output materialization failed");
  RunHook(scene, 2, cb, nullptr, "Game hook: before post", scene->max_width, scene->max_height);
  return 1;
}

int OstrelScene_Render(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb) return 0;
  // Defaults for the frame: the result is the scene's own colour target until blur or upscaling
  // put another in its place. They are set before the first step that can fail.
  scene->frame_output = scene->color;
  scene->fsr.output_borrowed = 0;
  OstrelScenePost_ClearTemporalMotion(scene);
  if (!PrepareFrame(scene, cb)) return 0;
  const OstrelScenePost& post = scene->post_settings;
  FrameKind k;
  k.ssao = OstrelScenePost_SsaoWanted(&post);
  k.blur = OstrelScenePost_MbWanted(&post);
  k.multisampled = scene->sample_count > 1;
  k.temporal = scene->active_mode != 0;
  k.mesh_frame = scene->instance_count > 0 || scene->caster_count > 0 || k.temporal || k.ssao || k.blur;
  scene->frame_temporal = 0;
  if (k.mesh_frame && !PrepareMeshResources(scene, cb, k)) return 0;
  // Any one of these four needs the prepass path; a plain frame gets by with one pass. Both paths
  // leave `frame_output` set for the passes that follow.
  if (k.multisampled || k.temporal || k.ssao || k.blur) {
    if (!RenderWithPrepass(scene, cb, k)) return 0;
  } else if (!RenderDirect(scene, cb, k)) {
    return 0;
  }
  return RenderOverOutput(scene, cb, k);
}
